/*
 * Shows a reimbursement form as voucher sheets in a preview and prints it. The opener leaves the
 * form's id in Command4Tag[1]; showing the window runs activate, which turns the form into the
 * list Sheets, one entry per preview page. The page buttons change Command4Tag[0], from which
 * PreviewCertificate picks the sheet to draw. Printing does not use Sheets: it walks
 * CertificateIds, reads the form again and draws all its sheets. The print date is stamped after
 * the print job has ended without an error.
 */
#include "payments/frm财务凭证打印.h"

#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <cmath>

#include "common/error_box.h"
#include "common/session.h"
#include "payments/preview_drawer.h"
#include "payments/voucher.h"
#include "platform/control_build.h"
#include "platform/fonts.h"
#include "platform/msgbox.h"
#include "platform/printer.h"
#include "values/values.h"

namespace {

// The tag that lets activate run. openVoucherPrinter writes the same text as its own literal, so
// the two must be changed together.
const QString kOneForm = QStringLiteral("报销单");
constexpr double kScreenDpi = 96;
const QSizeF kPreviewMm(191.0, 118.8);

// Millimetres to whole pixels at 96 dpi, rounded to the nearest: 191.0 mm is 721.9, so 722 pixels.
int mm(double v) { return int(std::lround(v / 25.4 * kScreenDpi)); }

template <class W>
W* place(W* w, double left, double top, double width, double height) {
    w->setGeometry(mm(left), mm(top), mm(width), mm(height));
    return w;
}

// A number held in a tag: the number its text begins with, 0 for none.
int tagNumber(const QString& tag) {
    return int(values::leadingNumber(tag).round(0, Decimal::Rounding::HalfEven).integerPart());
}

// Errors of the window's actions show their description alone.
void showError(const std::exception& e, const QString& more = QString()) {
    platform::msgBox(errbox::info(e).description + more, platform::Buttons::Ok, platform::Icon::None);
}

const QString kNothingPrinted = QStringLiteral("打印已取消，没有打印任何凭证。");

void showLookupError(const std::exception& e, const QString& more = QString()) {
    platform::msgBox(errbox::text(errbox::Form::Numbered, errbox::info(e)) + more, platform::Buttons::Ok,
                     platform::Icon::Information, QStringLiteral("提示"));
}

// A print stopped by a failure whose box has been shown.
struct PrintStopped {};

}  // namespace

frm财务凭证打印::frm财务凭证打印() {
    platform::fixedDialog(*this, QStringLiteral("财务凭证打印"));
    setFixedSize(mm(197.6), mm(138.6));
    Picture1 = place(new QLabel(this), 3.7, 4.2, kPreviewMm.width(), kPreviewMm.height());
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture1->setFocusPolicy(Qt::StrongFocus);
    Picture1->setAutoFillBackground(true);
    const QFont buttons = platform::makeFont(QStringLiteral("微软雅黑"), 9);
    const struct {
        int index;
        double left;
        const char16_t* caption;
    } pageButtons[] = {{2, 6.3, u"|<"}, {0, 13.2, u"<"}, {1, 20.1, u">"}, {3, 27.0, u">|"}};
    // The index is the action Command4_Click carries out, not the position: from left to right the
    // buttons are 2, 0, 1, 3.
    for (const auto& b : pageButtons) {
        Command4[b.index] = place(new QPushButton(QString::fromUtf16(b.caption), this), b.left, 125.9, 6.6, 6.1);
        // A copy for the lambda to hold, because the button table is gone once the constructor
        // returns.
        const int index = b.index;
        connect(Command4[index], &QPushButton::clicked, this, [this, index] { Command4_Click(index); });
    }
    Label1 = new QLabel(this);
    Label1->move(mm(43.4), mm(127.0));
    Command2 = place(new QPushButton(QStringLiteral("打印设置"), this), 110.1, 125.9, 18.3, 6.1);
    Command1 = place(new QPushButton(QStringLiteral("打印"), this), 128.6, 125.9, 18.8, 6.1);
    Command3 = place(new QPushButton(QStringLiteral("取消"), this), 149.8, 125.9, 18.3, 6.1);
    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Command1), static_cast<QWidget*>(Command2),
                       static_cast<QWidget*>(Command3)})
        w->setFont(buttons);
    for (auto* b : Command4) b->setFont(buttons);
    // Each call links a pair, so the next one starts from the widget the last one ended with.
    // Together they give one chain from Command1 to Command4[3].
    setTabOrder(Command1, Picture1);
    setTabOrder(Picture1, Command3);
    setTabOrder(Command3, Command2);
    setTabOrder(Command2, Command4[0]);
    for (int i = 0; i < 3; ++i) setTabOrder(Command4[i], Command4[i + 1]);
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    // Built with the same size and dpi as Picture1, and before the first use of its image below.
    preview_ = std::make_unique<payments::ImagePageDrawer>(kPreviewMm, kScreenDpi);
    Picture1->setPixmap(QPixmap::fromImage(preview_->image()));
}

// Defined here because the header only declares ImagePageDrawer, and unique_ptr needs the complete
// type to delete it.
frm财务凭证打印::~frm财务凭证打印() = default;

void frm财务凭证打印::showEvent(QShowEvent* e) {
    Form::showEvent(e);
    // The window system sends such events too, for instance on restoring a minimised window. Going
    // on would set the page back to 1 and read the form again.
    if (e->spontaneous()) return;
    // Centre minus half the window gives its top left corner: a 747 × 524 window on a free area of
    // 1920 × 1040 at the origin goes to 959 - 373 = 586 and 519 - 261 = 258.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    activate();
}

int frm财务凭证打印::currentPage() const { return tagNumber(Command4Tag[0]); }
int frm财务凭证打印::pageCount() const { return tagNumber(Label1Tag); }

void frm财务凭证打印::showPageLabel() {
    Label1->setText(QStringLiteral("第 %1 张 共 %2 张").arg(currentPage()).arg(pageCount()));
    Label1->adjustSize();
}

void frm财务凭证打印::activate() {
    if (tag != kOneForm) return;
    try {
        // The state of a single page is set before anything is read, so a failed read leaves page
        // 1 of 1 with the page buttons off.
        Command4Tag[0] = QStringLiteral("1");
        for (auto* b : Command4) b->setEnabled(false);
        Label1Tag = QStringLiteral("1");
        Label1->hide();
        CertificateIds = {std::int32_t(tagNumber(Command4Tag[1]))};
        // A form of more than seven lines takes continuation sheets; each is
        // a page of the preview.
        Sheets.clear();
        // Pages follow form order, then sheet order: one form of two sheets gives {0, 0} and {0,
        // 1}, shown as pages 1 and 2.
        for (int f = 0; f < int(CertificateIds.size()); ++f) {
            const int sheets = payments::readVoucherForm(CertificateIds[f]).sheets();
            for (int s = 0; s < sheets; ++s) Sheets.push_back({f, s});
        }
        Label1Tag = QString::number(Sheets.size());
        if (Sheets.size() > 1) {
            for (auto* b : Command4) b->setEnabled(true);
            showPageLabel();
            Label1->show();
        }
        PreviewCertificate();
    } catch (const std::exception& e) {
        // The window stays with what was drawn: printing reads the form
        // afresh, page by page, and stops at what it cannot read.
        showError(e);
    }
}

// Draws the current page from a fresh read of its form. The old picture is wiped first, so a page
// number outside Sheets leaves an empty page and not the previous voucher.
void frm财务凭证打印::PreviewCertificate() {
    preview_->killDoc();
    preview_->clear();
    Picture1->setPixmap(QPixmap::fromImage(preview_->image()));
    const int page = currentPage();
    if (page < 1 || page > int(Sheets.size())) return;
    const Sheet s = Sheets[page - 1];
    // Whatever was drawn before a failure stays on show.
    struct Show {
        frm财务凭证打印& w;
        // Runs on a normal return and on an exception alike, so the caller's error box appears
        // over whatever was drawn so far.
        ~Show() {
            w.preview_->endDoc();
            w.Picture1->setPixmap(QPixmap::fromImage(w.preview_->image()));
        }
    } show{*this};
    const auto form = payments::readVoucherForm(CertificateIds[s.form]);
    payments::drawVoucherSheet(*preview_, form, s.sheet, session().SessionOrgName,
                               [this](const QString& code, int mode, const QString& date) { return LookupName(code, mode, date); });
}

void frm财务凭证打印::PrintCertificate(int page) {
    auto& printer = platform::printer();
    // Here `page` counts forms, not the sheets the page buttons count. A number outside the list
    // makes at() throw before anything is drawn.
    const auto form = payments::readVoucherForm(CertificateIds.at(page - 1));
    // A name not read stops the print: a voucher is never printed with the
    // name left blank and then stamped as printed.
    const auto lookup = [](const QString& code, int mode, const QString& date) {
        try {
            return payments::lookupName(code, mode, date);
        } catch (const std::exception& e) {
            showLookupError(e, u'\n' + kNothingPrinted);
            // Carries no text, as the box is already shown. It is not a std::exception, so
            // Command1_Click can tell it apart and show no second box.
            throw PrintStopped{};
        }
    };
    for (int s = 0; s < form.sheets(); ++s) {
        payments::drawVoucherSheet(printer, form, s, session().SessionOrgName, lookup);
        printer.newPage();
    }
}

// Same cell fitting as ShouData, on the printer instead of the preview. Note that top comes before
// left.
void frm财务凭证打印::PrintData(const QString& text, double top, double left, double width, bool rightAlign) {
    payments::fitCell(platform::printer(), text, top, left, width, rightAlign);
}

void frm财务凭证打印::ShouData(const QString& text, double top, double left, double width, bool rightAlign) {
    payments::fitCell(*preview_, text, top, left, width, rightAlign);
}

QString frm财务凭证打印::LookupName(const QString& code, int mode, const QString& date) {
    // The preview writes nothing: it goes on with the name left blank.
    try {
        return payments::lookupName(code, mode, date);
    } catch (const std::exception& e) {
        showLookupError(e);
        return QString();
    }
}

// Draws all forms as one job, ends it, then stamps. The ids are gathered along the way, and a
// failure before the job has ended returns without reaching the stamp.
void frm财务凭证打印::Command1_Click() {
    auto& printer = platform::printer();
    std::vector<long long> printed;
    // Nothing of a job that failed half way reaches the printer, and no form
    // is stamped as printed.
    try {
        for (int p = 1; p <= int(CertificateIds.size()); ++p) {
            PrintCertificate(p);
            printed.push_back(CertificateIds[p - 1]);
        }
        printer.endDoc();
    } catch (const PrintStopped&) {
        printer.killDoc();
        return;
    } catch (const std::exception& e) {
        printer.killDoc();
        showError(e, QStringLiteral("\n\n") + kNothingPrinted);
        return;
    }
    // The vouchers are on paper; a stamp that cannot be written is reported.
    try {
        // Kept out of the first try block: by now the job has ended, so a failure here must not
        // drop it or say that nothing was printed.
        payments::stampPrintDate(printed, QDate::currentDate());
    } catch (const std::exception& e) {
        showError(e);
    }
}

void frm财务凭证打印::Command2_Click() {
    try {
        platform::choosePrinter(this);
    } catch (...) {
        // The set-up dialog's failures change nothing and are not shown.
    }
}

void frm财务凭证打印::Command3_Click() { unload(); }

// Moves within 1 to pageCount. On page 1 of 3, index 1 gives 2 and index 3 gives 3, while index 0
// stays on 1 and just draws it again.
void frm财务凭证打印::Command4_Click(int index) {
    int page = currentPage();
    switch (index) {
    case 0: if (page > 1) --page; break;
    case 1: if (pageCount() > page) ++page; break;
    case 2: page = 1; break;
    case 3: page = pageCount(); break;
    default: break;
    }
    // Must come before the two calls below, which both read the page back from this tag.
    Command4Tag[0] = QString::number(page);
    showPageLabel();
    try {
        PreviewCertificate();
    } catch (const std::exception& e) {
        showError(e);
    }
}

const QImage& frm财务凭证打印::previewImage() const { return preview_->image(); }

namespace payments {

// The tag and the id must be set before showModal, because activate reads them while the window is
// being shown. The id travels as text and has to fit in 32 bits.
void openVoucherPrinter(long long formId) {
    auto& w = platform::form<frm财务凭证打印>();
    w.tag = QStringLiteral("报销单");
    w.Command1Tag.clear();
    w.Command4Tag[1] = QString::number(formId);
    w.showModal();
}

}  // namespace payments
