/*
 * Plays the user for real modal loops: a timer that keeps firing inside a nested loop looks for
 * the modal widget on top and answers or closes it. Boxes are answered at once, while a
 * platform::Form is handed to the test's handler, or hidden when there is none. A separate plain
 * window stays open throughout, and a click on it shows afterwards whether anything still blocks
 * the program. The texts and class names met on the way are kept in order for the test.
 */
#include "support/modal_loop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "platform/form.h"
#include "platform/msgbox.h"

namespace testsupport {

RealModalLoop::RealModalLoop() : button_(new QPushButton(QStringLiteral("按钮"), &bystander_)) {
    platform::setMsgBoxHandler({});
    platform::setModalHook({});
    bystander_.setWindowTitle(QStringLiteral("bystander"));
    bystander_.resize(120, 60);
    // The button fills the window, so a click at the window's centre always lands on it.
    button_->setGeometry(bystander_.rect());
    bystander_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&bystander_));
    // Often enough not to slow a test down, seldom enough that a box is
    // up and waiting in its own loop when it is answered.
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
}

RealModalLoop::~RealModalLoop() { timer_.stop(); }

void RealModalLoop::tick() {
    // Forgets a window once it is hidden, so that the same one shown again is driven again. A
    // deleted one clears itself through the QPointer.
    if (driven_ && !driven_->isVisible()) driven_ = nullptr;
    QWidget* up = QApplication::activeModalWidget();
    if (!up || !up->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(up)) {
        boxes_ << box->text();
        // The box's acceptance (OK, or Yes where it asks).
        QAbstractButton* answer = box->buttons().value(0);
        // The last button with an accepting role wins; if none has one, the first button is
        // pressed, and a box without buttons is left alone.
        for (QAbstractButton* b : box->buttons()) {
            const auto role = box->buttonRole(b);
            if (role == QMessageBox::AcceptRole || role == QMessageBox::YesRole) answer = b;
        }
        if (answer) answer->click();
        return;
    }
    auto* form = dynamic_cast<platform::Form*>(up);
    // Without the second test a window that its handler leaves open would be driven again at every
    // tick, 5 ms apart.
    if (!form || form == driven_) return;
    driven_ = form;
    // Noted before driving, since the handler may close or destroy the window. The name is the
    // compiler's own spelling of the class, not always the plain one.
    windows_ << QString::fromUtf8(typeid(*form).name());
    if (drive_) drive_(*form);
    else form->hideForm();
}

namespace {

QString describe(const QWidget* w) {
    return QStringLiteral("%1 \"%2\"").arg(QString::fromUtf8(typeid(*w).name()), w->windowTitle());
}

}  // namespace

// A click sent as the window system sends it, which a window blocked by a
// modal one never receives.
bool RealModalLoop::clickGoesThrough() {
    bool clicked = false;
    const auto c = QObject::connect(button_, &QPushButton::clicked, [&] { clicked = true; });
    QTest::mouseClick(bystander_.windowHandle(), Qt::LeftButton, {}, bystander_.rect().center());
    // The slot refers to a local variable, so it must not outlive this call.
    QObject::disconnect(c);
    return clicked;
}

// Deferred deletions are sent explicitly because processEvents() does not carry them out by
// itself. The checks then go from Qt's own view of modality to the window system's, and end with a
// real click and one more modal window.
void RealModalLoop::expectNothingModalLeft() {
    // What the program's own loop would have done by the next click.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr)
        << describe(QApplication::activeModalWidget()).toStdString() << " is still modal";
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr) << "a modal window is still on show to the window system";
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_EQ(w->windowModality(), Qt::NonModal) << describe(w).toStdString() << " is left modal";
        // The widget and its native window each hold a modality of their own, so one can be reset
        // while the other is not.
        if (const QWindow* h = w->windowHandle())
            EXPECT_EQ(h->modality(), Qt::NonModal) << describe(w).toStdString() << " is left modal";
        if (w->isVisible()) EXPECT_TRUE(w->isEnabled()) << describe(w).toStdString() << " is left disabled";
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the pointer is left waiting";
    EXPECT_TRUE(clickGoesThrough()) << "a click on a window does not reach it";

    platform::Form next;
    next.setWindowTitle(QStringLiteral("next"));
    const qsizetype before = windows_.size();
    // Returns only when tick() has had the window closed, so the timer must still be running and a
    // handler given to onWindow() must close a plain Form too. If two windows were seen before,
    // three must be listed after.
    next.showModal();
    EXPECT_EQ(windows_.size(), before + 1) << "the next modal window did not come up";
    EXPECT_FALSE(next.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the next modal window left the program modal";
}

}  // namespace testsupport
