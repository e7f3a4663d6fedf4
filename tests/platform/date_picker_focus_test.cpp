// Leaving a date box: the focus goes where the user sent it and stays
// there, whatever was typed into the box.
#include <QApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "platform/controls.h"
#include "support/harness.h"

namespace {

// A box, the date picker, another box and a button in a row, as a window
// lays them.
class DatePickerFocus : public ::testing::Test {
protected:
    void SetUp() override {
        auto* row = new QHBoxLayout(&window);
        // Qt's default tab order follows the order in which widgets are created, so making these
        // four in this order is what sends Tab from the picker to after and Shift+Tab to before.
        before = new QLineEdit(&window);
        picker = new platform::DatePicker(&window);
        after = new QLineEdit(&window);
        button = new QPushButton(QStringLiteral("确定"), &window);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        row->addWidget(before);
        row->addWidget(picker);
        row->addWidget(after);
        row->addWidget(button);
        picker->setValue(QDate(2026, 6, 14));
        window.resize(600, 40);
        window.show();
        // Without an active window focusWidget() may be null, and the key helpers would stop at
        // their assertion.
        QApplication::setActiveWindow(&window);
        settle();
    }

    // Runs what is already queued, so a focus change or other work that was posted is done before
    // the test looks. It does not wait for timers still to come.
    static void settle() { QCoreApplication::processEvents(); }

    // Keys go where the focus is, as the user's keyboard sends them.
    static void keys(const QString& text) {
        for (QChar c : text) {
            // Looked up again for each character: if the focus moves halfway through the text, the
            // rest lands in the new widget and the text comparisons show it. Only Latin-1
            // characters get through toLatin1(), which is enough for digits and dashes.
            QWidget* to = QApplication::focusWidget();
            ASSERT_NE(to, nullptr);
            QTest::keyClick(to, c.toLatin1());
            settle();
        }
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        QTest::keyClick(to, k, mods);
        settle();
    }
    static void click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, w->height() / 2));
        settle();
    }

    // Into the date box and over its whole text, as a user selects it.
    void selectWholeDate() {
        click(picker->edit()->findChild<QLineEdit*>());
        // A failed assertion leaves only this helper, not the test that called it.
        ASSERT_TRUE(inPicker());
        key(Qt::Key_A, Qt::ControlModifier);
    }
    bool inPicker() const {
        QWidget* f = QApplication::focusWidget();
        // Accepts whichever inner widget of the picker holds the focus, so the tests do not depend
        // on how the picker is built.
        return f && picker->isAncestorOf(f);
    }

    // Parent of the layout and the widgets below, which it deletes; the fixture must not delete
    // them itself.
    QWidget window;
    QLineEdit* before = nullptr;
    platform::DatePicker* picker = nullptr;
    QLineEdit* after = nullptr;
    QPushButton* button = nullptr;
    int clicks = 0;
};

}  // namespace

TEST_F(DatePickerFocus, ATypedDateIsTakenAndTheFocusGoesWhereTheUserSentIt) {
    enum class Leave { Click, Tab, Backtab };
    struct Case { const char* name; Leave leave; bool typed; };
    const Case cases[] = {
        {"click after typing", Leave::Click, true},
        {"Tab after typing", Leave::Tab, true},
        {"Shift+Tab after typing", Leave::Backtab, true},
        {"click", Leave::Click, false},
        {"Tab", Leave::Tab, false},
        {"Shift+Tab", Leave::Backtab, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one window, so each starts from the same date and empty boxes.
        picker->setValue(QDate(2026, 6, 14));
        before->clear();
        after->clear();
        selectWholeDate();
        if (c.typed) keys(QStringLiteral("2026-02-10"));
        QLineEdit* target = c.leave == Leave::Backtab ? before : after;
        switch (c.leave) {
        case Leave::Click: click(after); break;
        case Leave::Tab: key(Qt::Key_Tab); break;
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier.
        case Leave::Backtab: key(Qt::Key_Backtab, Qt::ShiftModifier); break;
        }
        // One press leaves the box, and nothing pulls the focus back.
        EXPECT_EQ(QApplication::focusWidget(), target);
        keys(QStringLiteral("13800138000"));
        EXPECT_EQ(target->text(), QStringLiteral("13800138000"));
        // Selecting the text without typing must leave 14 June in place; after typing, both the
        // value and the text must be 10 February.
        EXPECT_EQ(picker->date(), c.typed ? QDate(2026, 2, 10) : QDate(2026, 6, 14));
        EXPECT_EQ(picker->edit()->text(), c.typed ? QStringLiteral("2026-02-10") : QStringLiteral("2026-06-14"));
    }
}

TEST_F(DatePickerFocus, ARefusedDateKeepsTheFocusInTheBoxForMending) {
    enum class Leave { ClickBox, ClickButton, Tab };
    struct Case { const char* name; Leave leave; };
    const Case cases[] = {{"click on a box", Leave::ClickBox}, {"click on a button", Leave::ClickButton}, {"Tab", Leave::Tab}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picker->setValue(QDate(2026, 6, 14));
        after->clear();
        // The case before ended with one accepted click, which would otherwise count here.
        clicks = 0;
        selectWholeDate();
        keys(QStringLiteral("2026-02-30"));
        testsupport::Boxes boxes;
        // Announced before the leaving action, because the message comes up while that action is
        // handled.
        boxes.expect(QStringLiteral("“2026-02-30”不是日期，请按yyyy-MM-dd输入！"));
        switch (c.leave) {
        case Leave::ClickBox: click(after); break;
        case Leave::ClickButton: click(button); break;
        case Leave::Tab: key(Qt::Key_Tab); break;
        }
        EXPECT_TRUE(boxes.allShown());
        EXPECT_TRUE(inPicker());
        EXPECT_EQ(picker->date(), QDate(2026, 6, 14));
        // The button does not act on the date still shown.
        EXPECT_EQ(clicks, 0);
        // The text stays as typed: mended, it is taken.
        key(Qt::Key_Backspace);
        // Two deletions turn 2026-02-30 into 2026-02-, and typing 28 makes it 2026-02-28. This
        // works only if the refusal left both the text and the cursor at its end.
        key(Qt::Key_Backspace);
        keys(QStringLiteral("28"));
        key(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), after);
        EXPECT_EQ(picker->date(), QDate(2026, 2, 28));
        // Shows that none of the mending keys went to the box the user first tried to reach.
        EXPECT_TRUE(after->text().isEmpty());
        // The next click is the user's again.
        click(button);
        EXPECT_EQ(clicks, 1);
    }
}

TEST_F(DatePickerFocus, EnterTakesTheDateAndEscapeDropsItBothStayingInTheBox) {
    selectWholeDate();
    keys(QStringLiteral("2026-02-10"));
    key(Qt::Key_Return);
    EXPECT_TRUE(inPicker());
    EXPECT_EQ(picker->date(), QDate(2026, 2, 10));

    key(Qt::Key_A, Qt::ControlModifier);
    keys(QStringLiteral("2027-01-01"));
    key(Qt::Key_Escape);
    EXPECT_TRUE(inPicker());
    EXPECT_EQ(picker->date(), QDate(2026, 2, 10));
    // Leaving after Escape must not bring the dropped 2027 date back.
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    EXPECT_EQ(picker->date(), QDate(2026, 2, 10));
}
