// A panel that holds the focus is hidden only after the focus is given to a
// control of its own window (platform::hidePanel). Hidden while the main
// window is not active (a box has just closed, the user is in another
// program), a panel keeping the focus would leave it, when the main window
// is next activated, to whatever control the main window finds next, in
// another child window, which would come to the front. A stand-in for the
// box takes the activation, as a box does; the main window is activated
// again afterwards, as the window manager does once the box is gone.
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

#include "platform/control_build.h"
#include "platform/form.h"
#include "support/mdi_main.h"

namespace {

// A child window with a box and a button of its own and a panel over it
// holding a button.
class Child : public platform::Form {
public:
    explicit Child(const QString& title) {
        setWindowTitle(title);
        edit = platform::placed<QLineEdit>(this, {10, 10, 120, 24});
        other = platform::placed<QPushButton>(QStringLiteral("其他"), this, {10, 40, 120, 24});
        panel = platform::placed<QFrame>(this, {150, 10, 160, 100});
        button = platform::placed<QPushButton>(QStringLiteral("确定"), panel, {10, 10, 100, 28});
        resize(340, 200);
    }
    QLineEdit* edit;
    QPushButton* other;
    QFrame* panel;
    QPushButton* button;
};

class HidePanel : public ::testing::Test {
protected:
    void SetUp() override {
        b = new Child(QStringLiteral("B"));
        b->showChild();
        a = new Child(QStringLiteral("A"));
        a->showChild();
        ASSERT_TRUE(main.activate());
    }
    void TearDown() override {
        delete a;
        delete b;
    }
    // `act` runs while a box is up and after it has gone, before the main
    // window is active again.
    void overABox(const std::function<void()>& act) {
        QWidget box;
        box.resize(200, 100);
        box.show();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        box.hide();
        QCoreApplication::processEvents();
        ASSERT_NE(QApplication::activeWindow(), &main.window);
        act();
        ASSERT_TRUE(main.activate());
        QCoreApplication::processEvents();
    }
    testsupport::MdiMain main;
    QMdiArea* area = main.area;
    Child* a = nullptr;
    Child* b = nullptr;
};

}  // namespace

TEST_F(HidePanel, AfterABoxThePanelsWindowStaysInFrontWithTheFocusWhereTold) {
    a->button->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), a->button);
    overABox([&] { platform::hidePanel(a->panel, a->other); });
    EXPECT_FALSE(a->panel->isVisible());
    EXPECT_EQ(area->activeSubWindow(), a->subWindow());
    EXPECT_EQ(QApplication::focusWidget(), a->other);
}

TEST_F(HidePanel, AControlThatCannotTakeTheFocusLeavesItToTheNextOfTheSameWindow) {
    a->other->setEnabled(false);
    a->button->setFocus();
    overABox([&] { platform::hidePanel(a->panel, a->other); });
    EXPECT_EQ(area->activeSubWindow(), a->subWindow());
    EXPECT_EQ(QApplication::focusWidget(), a->edit);

    // A control of another window is not the panel's to give the focus to.
    a->panel->show();
    a->button->setFocus();
    overABox([&] { platform::hidePanel(a->panel, b->edit); });
    EXPECT_EQ(area->activeSubWindow(), a->subWindow());
    EXPECT_EQ(QApplication::focusWidget(), a->edit);
}

TEST_F(HidePanel, InTheActiveWindowTheFocusMovesAtOnce) {
    a->button->setFocus();
    platform::hidePanel(a->panel, a->other);
    EXPECT_EQ(QApplication::focusWidget(), a->other);
    EXPECT_EQ(area->activeSubWindow(), a->subWindow());
}

TEST_F(HidePanel, APanelWithoutTheFocusLeavesTheFocusWhereItIs) {
    a->edit->setFocus();
    overABox([&] { platform::hidePanel(a->panel, a->other); });
    EXPECT_EQ(QApplication::focusWidget(), a->edit);

    // Nor does a panel of a window behind take the focus from the one in
    // front.
    a->panel->show();
    a->button->setFocus();
    area->setActiveSubWindow(b->subWindow());
    b->edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), b->edit);
    platform::hidePanel(a->panel, a->other);
    EXPECT_EQ(QApplication::focusWidget(), b->edit);
    EXPECT_EQ(area->activeSubWindow(), b->subWindow());
}
