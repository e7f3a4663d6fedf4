#include "platform/server_wait_window.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "db/wait.h"

namespace platform {
namespace {

// Holds back what would start other work while a statement waits: timers
// fire again once it has ended (a timer not delivered is not stopped), but
// a window's own, which paces its repaints; and
// a window is not closed under the action. Input stays queued by the event
// processing's own flag.
class HoldBack : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        // A window's own timer brings its repaint.
        case QEvent::Timer: return !o->isWindowType();
        case QEvent::Close: e->ignore(); return true;
        default: return false;
        }
    }
};

QWidget* waitingWindow() {
    if (QWidget* w = QApplication::activeWindow()) return w;
    QWidget* last = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip && w->objectName() != QLatin1String("serverWaitLine"))
            last = w;
    return last;
}

struct Shown {
    QPointer<QLabel> line;
    HoldBack holdBack;
    bool on = false;
};

Shown& shown() {
    static Shown* s = new Shown;
    return *s;
}

void observe(int elapsedMs) {
    Shown& s = shown();
    if (elapsedMs < 0) {
        if (!s.on) return;
        s.on = false;
        if (s.line) s.line->deleteLater();
        s.line = nullptr;
        qApp->removeEventFilter(&s.holdBack);
        QGuiApplication::restoreOverrideCursor();
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (!s.on) {
        s.on = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        qApp->installEventFilter(&s.holdBack);
        if (QWidget* w = waitingWindow()) {
            s.line = new QLabel(w);
            s.line->setObjectName(QStringLiteral("serverWaitLine"));
            s.line->setAutoFillBackground(true);
            s.line->setFrameShape(QFrame::Panel);
            s.line->setMargin(4);
        }
    }
    if (s.line) {
        s.line->setText(serverWaitLine(elapsedMs / 1000));
        s.line->adjustSize();
        const QWidget* w = s.line->parentWidget();
        s.line->move(0, std::max(0, w->height() - s.line->height()));
        s.line->show();
        s.line->raise();
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
}

}  // namespace

QString serverWaitLine(int seconds) {
    return QStringLiteral("正在等待数据库服务器…（已等待 %1 秒）").arg(seconds);
}

void showServerWaits() { db::setWaitObserver(observe); }

}  // namespace platform
