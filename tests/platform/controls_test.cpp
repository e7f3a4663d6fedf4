/*
 * Drives the controls both through their methods and with simulated mouse and keyboard input. The
 * tree tests follow nodes by key through adding, copying and removing; the date picker tests cover
 * which values are accepted, when onChange runs and how typed text is taken over. The list
 * controls are checked for the number kept beside each entry. Refused calls are expected to throw
 * ControlError and leave the control as it was.
 */
#include <QApplication>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QtTest/QTest>
#include <QPixmap>
#include <gtest/gtest.h>

#include "platform/controls.h"
#include "support/fit_check.h"
#include "support/harness.h"
#include "values/values.h"

using platform::ControlError;
using platform::KeyedTree;

TEST(KeyedTree, NodesAreFoundByKeyAndCountedInTheOrderAdded) {
    KeyedTree tree;
    QPixmap px(8, 8);
    px.fill(Qt::red);
    tree.setImageList({{QStringLiteral("dept"), QIcon(px)}});
    tree.addNode(QString(), QStringLiteral("$01"), QStringLiteral("01 总公司"), QStringLiteral("dept"));
    tree.addNode(QStringLiteral("$01"), QStringLiteral("$0101"), QStringLiteral("0101 财务部"));
    tree.addNode(QString(), QStringLiteral("$02"), QStringLiteral("02 分公司"));
    // Added after $02 although it belongs under $01, so the order of adding differs from the order
    // on screen.
    tree.addNode(QStringLiteral("$01"), QStringLiteral("$0102"), QStringLiteral("0102 工程部"), QStringLiteral("dept"));

    EXPECT_EQ(tree.nodeCount(), 4);
    auto* fin = tree.node(QStringLiteral("$0101"));
    ASSERT_TRUE(fin);
    EXPECT_EQ(fin->text(0), QStringLiteral("0101 财务部"));
    EXPECT_EQ(KeyedTree::parentKeyOf(fin), QStringLiteral("$01"));
    EXPECT_EQ(KeyedTree::parentKeyOf(tree.node(QStringLiteral("$02"))), QString());
    EXPECT_EQ(KeyedTree::imageOf(tree.node(QStringLiteral("$0102"))), QStringLiteral("dept"));
    EXPECT_FALSE(tree.node(QStringLiteral("$01"))->icon(0).isNull());
    EXPECT_EQ(tree.node(QStringLiteral("$99")), nullptr);

    // A key already in use and a parent that does not exist are both refused, and the count shows
    // that no half-added node stays behind.
    EXPECT_THROW(tree.addNode(QString(), QStringLiteral("$02"), QStringLiteral("dup")), ControlError);
    EXPECT_THROW(tree.addNode(QStringLiteral("$99"), QStringLiteral("$9901"), QStringLiteral("x")), ControlError);
    EXPECT_EQ(tree.nodeCount(), 4);

    // A copy made node by node in index order, roots as roots and children
    // under their parent's key, is the same tree.
    KeyedTree copy;
    // A parent must exist before its child is added. nodes() gives the order of adding, so each
    // parent comes up before its children and the copy never meets an unknown key.
    for (auto* n : tree.nodes())
        copy.addNode(KeyedTree::parentKeyOf(n), KeyedTree::keyOf(n), n->text(0), KeyedTree::imageOf(n));
    QStringList keys;
    for (auto* n : copy.nodes()) keys << KeyedTree::keyOf(n) + QLatin1Char('<') + KeyedTree::parentKeyOf(n);
    EXPECT_EQ(keys, (QStringList{QStringLiteral("$01<"), QStringLiteral("$0101<$01"), QStringLiteral("$02<"),
                                 QStringLiteral("$0102<$01")}));

    // Removing a node takes its children along: $0101 and $0102 go with $01, and of the four nodes
    // only $02 is left.
    tree.removeNode(QStringLiteral("$01"));
    EXPECT_EQ(tree.nodeCount(), 1);
    EXPECT_EQ(tree.node(QStringLiteral("$0101")), nullptr);
    tree.addNode(QString(), QStringLiteral("$0101"), QStringLiteral("again"));  // the key is free again
    tree.clearNodes();
    EXPECT_EQ(tree.nodeCount(), 0);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
}

// Qt reports a changed text and a changed tick through the same itemChanged signal, so the tree
// has to tell them apart. Renaming the node and ticking it a second time must both stay silent,
// which leaves one call for the tick and one for its removal.
TEST(KeyedTree, NodeCheckRunsOnlyWhenATickChanges) {
    KeyedTree tree;
    tree.setCheckBoxes(true);
    auto* a = tree.addNode(QString(), QStringLiteral("a"), QStringLiteral("A"));
    QStringList seen;
    tree.onNodeCheck = [&](QTreeWidgetItem* n) {
        seen << KeyedTree::keyOf(n) + (KeyedTree::isChecked(n) ? QStringLiteral("+") : QStringLiteral("-"));
    };
    KeyedTree::setChecked(a, true);
    a->setText(0, QStringLiteral("renamed"));
    KeyedTree::setChecked(a, true);
    KeyedTree::setChecked(a, false);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("a+"), QStringLiteral("a-")}));
}

TEST(DatePicker, ValueMayBeEmptyOnlyWithTheCheckBox) {
    platform::DatePicker p;
    int changes = 0;
    p.onChange = [&] { ++changes; };
    p.setValue(QDate(2024, 1, 31));
    EXPECT_EQ(p.value(), QDate(2024, 1, 31));
    EXPECT_EQ(p.edit()->text(), QStringLiteral("2024-01-31"));
    // Setting the date already held is not a change, so the count stays at 1.
    p.setValue(QDate(2024, 1, 31));
    EXPECT_EQ(changes, 1);
    EXPECT_THROW(p.setValue(std::nullopt), ControlError);

    // The earliest date stands for a missing one in some windows; it is accepted.
    p.setValue(QDate(1000, 1, 1));
    EXPECT_EQ(p.value(), QDate(1000, 1, 1));
    // The lower bound is 1000-01-01 itself, so one day earlier is refused. An invalid QDate is
    // refused as well; it does not stand for an empty value.
    EXPECT_THROW(p.setValue(QDate(999, 12, 31)), ControlError);
    EXPECT_THROW(p.setValue(QDate()), ControlError);
    EXPECT_EQ(p.value(), QDate(1000, 1, 1));

    p.setCheckBox(true);
    // The count restarts here because setting the earliest date was a change too.
    changes = 0;
    p.setValue(std::nullopt);
    EXPECT_EQ(p.value(), std::nullopt);
    // While the value is empty, date() still gives the last date held; code that must notice an
    // empty picker has to ask value().
    EXPECT_EQ(p.date(), QDate(1000, 1, 1));
    EXPECT_FALSE(p.edit()->isEnabled());
    p.setValue(QDate(2024, 2, 1));
    EXPECT_EQ(p.value(), QDate(2024, 2, 1));
    EXPECT_TRUE(p.edit()->isEnabled());
    EXPECT_EQ(changes, 2);
}

TEST(ItemData, CombosAndListsKeepANumberWithEachEntry) {
    platform::ComboBox combo;
    combo.addItemWithData(QStringLiteral("0001 收据"), 17);
    // The number is larger than 32 bits can hold, so it would come back altered if it passed
    // through an int on the way.
    combo.addItemWithData(QStringLiteral("0002 发票"), 5000000000LL);
    combo.setDataAt(0, 18);
    EXPECT_EQ(combo.dataAt(0), 18);
    EXPECT_EQ(combo.dataAt(1), 5000000000LL);
    EXPECT_EQ(combo.indexOfData(5000000000LL), 1);
    // 17 was replaced by 18 above, so a search for it finds nothing and gives -1.
    EXPECT_EQ(combo.indexOfData(17), -1);
    // An index past the end gives 0 rather than failing, so a caller cannot tell it from an entry
    // whose number is 0.
    EXPECT_EQ(combo.dataAt(9), 0);

    platform::ListBox list;
    list.addItemWithData(QStringLiteral("A"), 3);
    list.addItemWithData(QStringLiteral("B"));
    list.setDataAt(1, 4);
    EXPECT_EQ(list.dataAt(1), 4);
    EXPECT_EQ(list.textAt(0), QStringLiteral("A"));
    EXPECT_EQ(list.indexOfData(4), 1);
    EXPECT_EQ(list.dataAt(5), 0);
}

TEST(DatePicker, DigitsTypedAfterAClickReplaceTheSectionClicked) {
    platform::DatePicker p;
    p.resize(200, 30);
    p.setValue(QDate(2026, 12, 14));
    p.show();
    QApplication::setActiveWindow(&p);
    QLineEdit* line = p.edit()->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    // Eight pixels from the left edge, the click lands on the year, the first section of the date.
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(8, line->height() / 2));
    QCoreApplication::processEvents();
    // All four digits must go into the year, while month and day stay 12 and 14.
    QTest::keyClicks(p.edit(), QStringLiteral("2030"));
    EXPECT_EQ(p.date(), QDate(2030, 12, 14));
}

TEST(DatePicker, LaidOutAtItsLeastWidthItShowsTheWholeDate) {
    testsupport::ProgramFont font;
    for (bool checkBox : {false, true}) {
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* p = new platform::DatePicker(&window);
        p->setCheckBox(checkBox);
        p->setValue(QDate(2026, 12, 28));
        row->addWidget(p);
        // The stretch takes any spare width, so the picker is not widened beyond what it asks for.
        // With the window at its minimum hint, the test sees the picker at the width its own size
        // hints claim, with and without the check box.
        row->addStretch(1);
        window.resize(window.minimumSizeHint());
        window.show();
        QApplication::processEvents();
        EXPECT_TRUE(testsupport::showsWhole(*p)) << "check box " << checkBox << ", " << p->width() << " px";
    }
}

// Typing over the whole selection must not be taken section by section. 2027-1-5 lacks its leading
// zeros and is still accepted; 2027-02-30 has the right form but is no day of the calendar, so it
// is refused like the text that is no date at all.
TEST(DatePicker, AWholeDateTypedOverTheSelectedBoxIsTakenWhole) {
    struct Case { const char* typed; QDate taken; };  // taken invalid: refused
    const Case cases[] = {
        {"2027-12-31", QDate(2027, 12, 31)},
        {"2027-1-5", QDate(2027, 1, 5)},
        {"2027-02-30", QDate()},
        {"31.12.2027x", QDate()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        platform::DatePicker p;
        p.resize(200, 30);
        p.setValue(QDate(2026, 6, 14));
        p.show();
        QApplication::setActiveWindow(&p);
        p.setFocus();
        QCoreApplication::processEvents();
        QTest::keyClick(p.edit(), Qt::Key_A, Qt::ControlModifier);
        int changes = 0;
        // Hooked up only after the starting date is set, so it counts just what the typing causes.
        // A whole date typed key by key must report one change, not one for each key.
        p.onChange = [&] { ++changes; };
        testsupport::Boxes boxes;
        // The expected box is announced before the keys are sent, because it comes up while they
        // are being handled.
        if (!c.taken.isValid()) boxes.expect(QStringLiteral("不是日期"));
        QTest::keyClicks(p.edit(), QString::fromLatin1(c.typed));
        QTest::keyClick(p.edit(), Qt::Key_Return);
        EXPECT_TRUE(boxes.allShown());
        // After a refusal the picker goes back to the date it had before, without reporting a
        // change.
        EXPECT_EQ(p.date(), c.taken.isValid() ? c.taken : QDate(2026, 6, 14));
        EXPECT_EQ(changes, c.taken.isValid() ? 1 : 0);
        // The text shown is rewritten from the date held: 2027-1-5 reads 2027-01-05 afterwards,
        // and a refused text gives way to 2026-06-14.
        EXPECT_EQ(p.edit()->text(), values::formatDate(p.date()));
    }
}
