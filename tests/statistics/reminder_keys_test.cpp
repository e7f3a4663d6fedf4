// The expiry reminder's days box takes digits only, and Tab and Shift+Tab
// still move on from it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QtTest/QTest>

#include "statistics/Frm合同到期提醒.h"
#include "stats_fixture.h"

namespace {
class ReminderKeys : public statstest::StatsTest {};
}  // namespace

TEST_F(ReminderKeys, DaysBoxLetsTabAndShiftTabMoveOn) {
    auto& w = platform::form<Frm合同到期提醒>();
    w.showChild();
    w.activate();
    QApplication::setActiveWindow(w.window());
    testsupport::Boxes boxes;  // any box fails the test
    for (Qt::Key k : {Qt::Key_Tab, Qt::Key_Backtab}) {
        SCOPED_TRACE(k);
        w.Text1->setText(QStringLiteral("6"));
        w.Text1->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), w.Text1);
        w.Text1->end(false);
        QTest::keyClicks(w.Text1, QStringLiteral("5x"));
        QTest::keyClick(w.Text1, k, k == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::processEvents();
        EXPECT_NE(QApplication::focusWidget(), w.Text1);
        EXPECT_EQ(w.Text1->text(), QStringLiteral("65"));
    }
    EXPECT_TRUE(boxes.shown().empty());
}
