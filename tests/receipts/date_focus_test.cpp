// The receipt date typed in the bill panel and left by a click or Tab for
// the next box: the date is the one recorded, and the keys typed next go to
// the box the user chose; a date refused on the way out records nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QtTest/QTest>

#include "receipt_window_fixture.h"

using namespace receipttest;
using testsupport::Boxes;

namespace {

void settle() { QCoreApplication::processEvents(); }

void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, w->height() / 2));
    settle();
}

// Keys go where the focus is, as the keyboard sends them.
void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
    QWidget* to = QApplication::focusWidget();
    ASSERT_NE(to, nullptr);
    QTest::keyClick(to, k, mods);
    settle();
}
void keys(const QString& text) {
    for (QChar c : text) {
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        QTest::keyClick(to, c.toLatin1());
        settle();
    }
}

}  // namespace

TEST_F(ReceiptWindow, AReceiptDateLeftForThePhoneBoxIsTheOneRecorded) {
    for (bool byTab : {false, true}) {
        SCOPED_TRACE(byTab ? "Tab" : "click");
        withWindow([&](frm合同收款& w) {
            QApplication::setActiveWindow(&w);
            prepare(w);
            choose(w.Combo5, QStringLiteral("BK1 增值税普通发票"));
            ASSERT_TRUE(w.DTPicker1->isEnabled());
            settle();

            click(w.DTPicker1->edit()->findChild<QLineEdit*>());
            key(Qt::Key_A, Qt::ControlModifier);
            keys(QStringLiteral("2026-02-10"));
            if (byTab) {
                // The next stop after the receipt date, one press away.
                key(Qt::Key_Tab);
                EXPECT_FALSE(w.DTPicker1->isAncestorOf(QApplication::focusWidget()));
                click(w.Text1[4]);
            } else {
                click(w.Text1[4]);
            }
            EXPECT_EQ(QApplication::focusWidget(), w.Text1[4]);
            keys(QStringLiteral("13800138000"));
            EXPECT_EQ(w.Text1[4]->text(), QStringLiteral("13800138000"));
            EXPECT_EQ(w.DTPicker1->date(), QDate(2026, 2, 10));

            Boxes boxes;
            boxes.expect(QStringLiteral("收款记录处理完成！"));
            w.Command1->click();
            EXPECT_TRUE(boxes.allShown());
            w.Command4->click();
        });
        const QString number = byTab ? QStringLiteral("00000102") : QStringLiteral("00000101");
        EXPECT_EQ(one("SELECT 收款日期 FROM 票据 WHERE 票据编号 = ?", number).left(10), QStringLiteral("2026-02-10"));
    }
}

TEST_F(ReceiptWindow, ARefusedReceiptDateStopsTheClickThatLeftIt) {
    withWindow([&](frm合同收款& w) {
        QApplication::setActiveWindow(&w);
        prepare(w);
        choose(w.Combo5, QStringLiteral("BK1 增值税普通发票"));
        settle();
        click(w.DTPicker1->edit()->findChild<QLineEdit*>());
        key(Qt::Key_A, Qt::ControlModifier);
        keys(QStringLiteral("2026-02-30"));
        Boxes boxes;
        boxes.expect(QStringLiteral("“2026-02-30”不是日期，请按yyyy-MM-dd输入！"));
        click(w.Command1);
        EXPECT_TRUE(boxes.allShown());
        EXPECT_TRUE(w.DTPicker1->isAncestorOf(QApplication::focusWidget()));
        EXPECT_EQ(count("SELECT COUNT(*) FROM 票据 WHERE 收款日期 IS NOT NULL"), 0);
        w.Command4->click();
    });
}
