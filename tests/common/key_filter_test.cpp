/*
 * Checks how keys are filtered before they reach an input box. KeyAscii turns a key event into a
 * character code, and the filters return that code to let the key pass or 0 to swallow it. Editing
 * shortcuts travel as control codes, and a paste, code 22, is judged by the clipboard's text. A
 * refusal shows a box that the test has to announce first. One test sends real key events through
 * an installed event filter, and the last one covers the closing date check.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "common/key_filter.h"
#include "support/harness.h"

TEST(NumericKeyFilter, DigitsBackspaceEnterAndMinusPass) {
    QLineEdit box;
    // The box already holds two minus signs, one of them at the end, and another still passes: the
    // filter does not check where a minus stands or how many there are.
    box.setText(QStringLiteral("-12-"));
    for (int code : {int('0'), int('5'), int('9'), 8, 13, int('-')}) EXPECT_EQ(Module1::NumericKeyFilter(code, box), code) << code;
}

TEST(NumericKeyFilter, OnePointPerBox) {
    QLineEdit box;
    EXPECT_EQ(Module1::NumericKeyFilter('.', box), '.');
    box.setText(QStringLiteral("12.5"));
    box.selectAll();  // even a selected point, which the key would replace
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("小数点已经存在"));
    EXPECT_EQ(Module1::NumericKeyFilter('.', box), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("小数点已经存在"));
    EXPECT_EQ(boxes.shown()[0].title, platform::programTitle());
}

TEST(NumericKeyFilter, AnyOtherKeyIsRefused) {
    QLineEdit box;
    testsupport::Boxes boxes;
    for (int code : {int('a'), int(','), int(' '), int('+'), 0x4e2d /* 中 */}) {
        // Each refused key shows its own box, so one is announced for every round.
        boxes.expect(QStringLiteral("只能输入数字和小数点"));
        EXPECT_EQ(Module1::NumericKeyFilter(code, box), 0) << code;
    }
    for (const auto& b : boxes.shown()) EXPECT_EQ(b.text, QStringLiteral("只能输入数字和小数点"));
}

TEST(NumericKeyFilter, EditingShortcutsPassWithoutABox) {
    QLineEdit box;
    box.setText(QStringLiteral("12.5"));
    // Code 22 is judged by this text, so it has to be acceptable: "3" adds no second point to
    // "12.5".
    QGuiApplication::clipboard()->setText(QStringLiteral("3"));
    testsupport::Boxes boxes;  // any box would fail the test
    for (int code : {1, 3, 22, 24, 25, 26}) EXPECT_EQ(Module1::NumericKeyFilter(code, box), code) << code;
}

TEST(NumericKeyFilter, APasteIsCheckedAsTypedText) {
    struct Case { const char* box; const char* pasted; const char* refusal; };  // refusal nullptr: passes
    // The points of the box and of the pasted text count together: ".5" is fine by itself but
    // clashes with the one in "12.5", while "1.2.3" fails within the paste. A space is refused
    // even between digits.
    const Case cases[] = {
        {"", "-1200.50", nullptr},
        {"", "", nullptr},
        {"", "6000x", "只能输入数字和小数点"},
        {"", "1 000", "只能输入数字和小数点"},
        {"", "1.2.3", "小数点已经存在"},
        {"12.5", ".5", "小数点已经存在"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        QLineEdit box;
        box.setText(QString::fromUtf8(c.box));
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
        testsupport::Boxes boxes;
        if (c.refusal) boxes.expect(QString::fromUtf8(c.refusal));
        EXPECT_EQ(Module1::NumericKeyFilter(22, box), c.refusal ? 0 : 22);
        // A refused paste shows one box for the whole text, not one for each character.
        EXPECT_EQ(boxes.shown().size(), c.refusal ? 1u : 0u);
    }
}

TEST(KeyAscii, EditingShortcutsAreKnownByWhatTheyDo) {
    struct Case { int key; Qt::KeyboardModifiers mods; QString text; int code; };
    // Shortcuts are told by key and modifiers, so Ctrl+V gives 22 with or without text, while a
    // plain V gives the character typed. A result of 0 means that there is nothing for a filter to
    // judge.
    const Case cases[] = {
        {Qt::Key_V, Qt::ControlModifier, QString(), 22},  // some platforms send no control character
        {Qt::Key_V, Qt::ControlModifier, QString(QChar(22)), 22},
        {Qt::Key_Insert, Qt::ShiftModifier, QString(), 22},
        {Qt::Key_C, Qt::ControlModifier, QString(), 3},
        {Qt::Key_X, Qt::ControlModifier, QString(), 24},
        {Qt::Key_A, Qt::ControlModifier, QString(), 1},
        {Qt::Key_Z, Qt::ControlModifier, QString(), 26},
        {Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), 13},
        {Qt::Key_Backspace, Qt::NoModifier, QString(), 8},
        {Qt::Key_V, Qt::NoModifier, QStringLiteral("v"), 'v'},
        {Qt::Key_Shift, Qt::ShiftModifier, QString(), 0},
        // Keys that move on or cancel, never typed into the box.
        {Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"), 0},
        {Qt::Key_Backtab, Qt::ShiftModifier, QStringLiteral("\t"), 0},
        {Qt::Key_Backtab, Qt::ShiftModifier, QString(), 0},
        {Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)), 0},
    };
    for (const auto& c : cases) {
        const QKeyEvent e(QEvent::KeyPress, c.key, c.mods, c.text);
        EXPECT_EQ(Module1::KeyAscii(e), c.code) << c.key;
    }
}

TEST(FilterKey, TabAndEscapeAreNotJudgedAsTypedCharacters) {
    // The rule fails the test as soon as it is called, so codes 9 and 27 have to be passed on
    // before any rule is asked.
    const Module1::CharacterRule refuseAll = [](QChar, QStringView) {
        ADD_FAILURE() << "judged as typed";
        return false;
    };
    for (int code : {9, 27}) EXPECT_EQ(Module1::FilterKey(code, refuseAll), code) << code;
}

namespace {

// A box filtered as the windows filter theirs, between two other boxes.
class DigitBoxFilter : public QObject {
public:
    // Returning true swallows the key. A code of 0 from KeyAscii means no character, whereas 0
    // from FilterKey means refused; testing the first before calling the second keeps keys such as
    // Tab from being taken for refused ones.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int code = Module1::KeyAscii(*static_cast<QKeyEvent*>(event));
        return code != 0 && Module1::FilterKey(code, Module1::IsDigitCharacter) == 0;
    }
};

}  // namespace

TEST(FilterKey, TabAndShiftTabMoveOnFromAFilteredBox) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* box = new QLineEdit(&window);
    auto* after = new QLineEdit(&window);
    for (QLineEdit* b : {before, box, after}) column->addWidget(b);
    DigitBoxFilter filter;
    box->installEventFilter(&filter);
    window.show();
    // Keyboard focus belongs to the active window, and the checks below read where the focus went.
    QApplication::setActiveWindow(&window);
    testsupport::Boxes boxes;  // any box would fail the test
    struct Case { Qt::Key key; Qt::KeyboardModifiers mods; QLineEdit* lands; };
    const Case cases[] = {
        {Qt::Key_Tab, Qt::NoModifier, after},
        {Qt::Key_Backtab, Qt::ShiftModifier, before},
        {Qt::Key_Escape, Qt::NoModifier, box},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        box->setFocus();
        // Lets the pending focus change take effect before keys are sent to the box.
        QCoreApplication::processEvents();
        QTest::keyClicks(box, QStringLiteral("12"));
        QTest::keyClick(box, c.key, c.mods);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), c.lands);
        // The digits pass the filter and stay, and the key that followed has added nothing to
        // them.
        EXPECT_EQ(box->text(), QStringLiteral("12"));
        // The cases share one box, so the next one must start from an empty text.
        box->clear();
    }
    EXPECT_TRUE(boxes.shown().empty());
}

TEST(IsAfterClosingDate, EmptyClosingDateAdmitsEveryDateAndABadOneRefuses) {
    EXPECT_TRUE(Module1::IsAfterClosingDate(QDate(2000, 1, 1), QString()));
    EXPECT_TRUE(Module1::IsAfterClosingDate(QDate(), QString()));
    // The date must lie strictly after the closing date: 31 January is refused when it is the
    // closing date itself, and 1 February is the first day admitted.
    EXPECT_FALSE(Module1::IsAfterClosingDate(QDate(2024, 1, 31), QStringLiteral("2024-01-31")));
    EXPECT_TRUE(Module1::IsAfterClosingDate(QDate(2024, 2, 1), QStringLiteral("2024-01-31")));
    testsupport::Boxes boxes;
    // A closing date that cannot be read as a date shows a box and refuses, unlike an empty one,
    // which admits even an invalid date.
    boxes.expect(QStringLiteral("类型不匹配"));
    EXPECT_FALSE(Module1::IsAfterClosingDate(QDate(2024, 2, 1), QStringLiteral("月底")));
}
