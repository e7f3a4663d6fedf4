#include "platform/msgbox.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

namespace platform {
namespace {
QString g_title = QStringLiteral("合同管理");
MsgBoxHandler g_handler;

QMessageBox::StandardButtons standardButtons(Buttons b) {
    switch (b) {
    case Buttons::Ok: return QMessageBox::Ok;
    case Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case Buttons::AbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon standardIcon(Icon i) {
    switch (i) {
    case Icon::None: return QMessageBox::NoIcon;
    case Icon::Information: return QMessageBox::Information;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

Answer toAnswer(int button) {
    switch (button) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Ignore: return Answer::Ignore;
    default: return Answer::Cancel;
    }
}
// A line is broken only where its text allows: a path or a name of a few
// hundred characters without a blank would run past the box's edge, and its
// end (the file's name) could not be seen. Such a run is given places to
// break after its separators and at least every kLongRun characters.
constexpr int kLongRun = 48;
QString breakable(const QString& text) {
    const auto breaksAnyway = [](QChar c) { return c.isSpace() || c.unicode() >= 0x2E80 || c.unicode() == 0x200B; };
    // Left as it is unless it holds such a run.
    int run = 0;
    bool any = false;
    for (QChar c : text) {
        run = breaksAnyway(c) ? 0 : run + 1;
        if (run > kLongRun) any = true;
    }
    if (!any) return text;
    QString out;
    out.reserve(text.size() + text.size() / 8);
    run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        out += c;
        run = breaksAnyway(c) ? 0 : run + 1;
        // A surrogate pair stays whole.
        if (c.isHighSurrogate()) continue;
        if (run > 0 && (c == u'/' || c == u'\\' || run >= kLongRun)) {
            out += QChar(0x200B);
            run = 0;
        }
    }
    return out;
}

}  // namespace

void setProgramTitle(const QString& title) { g_title = title; }
QString programTitle() { return g_title; }
QString programFileTitle() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }
void setMsgBoxHandler(MsgBoxHandler h) { g_handler = std::move(h); }

std::unique_ptr<QMessageBox> makeMessageBox(const MsgBoxRequest& req, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(standardIcon(req.icon), req.title, breakable(req.text),
                                             standardButtons(req.buttons), parent);
    // The buttons speak the program's language whatever Qt translations the
    // machine has.
    const std::pair<QMessageBox::StandardButton, const char16_t*> captions[] = {
        {QMessageBox::Ok, u"确定"},          {QMessageBox::Cancel, u"取消"},    {QMessageBox::Yes, u"是(&Y)"},
        {QMessageBox::No, u"否(&N)"},        {QMessageBox::Retry, u"重试(&R)"}, {QMessageBox::Abort, u"终止(&A)"},
        {QMessageBox::Ignore, u"忽略(&I)"}};
    for (const auto& [b, caption] : captions)
        if (auto* button = box->button(b)) button->setText(QString::fromUtf16(caption));
    // A box sized to a short text cuts its own title to "…". The title bar
    // also holds the window manager's icon and buttons; the title bar's font
    // is taken as bold, as most managers draw it.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const int titleBarRoom = 140;
    const int wanted = QFontMetrics(titleFont).horizontalAdvance(req.title) + titleBarRoom;
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    return box;
}

Answer msgBox(const QString& text, Buttons buttons, Icon icon, const QString& title) {
    MsgBoxRequest req{text, title.isEmpty() ? g_title : title, buttons, icon};
    if (g_handler) return g_handler(req);
    return toAnswer(makeMessageBox(req, QApplication::activeWindow())->exec());
}

}  // namespace platform
