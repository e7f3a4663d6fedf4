// 分摊 takes the payment amount as 确定 does: an amount with more places
// than money keeps is refused with the same message, not spread rounded; the
// invoice amount box beside it is not rounded unseen either.
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "common/session.h"
#include "contractlist/hand_offs.h"
#include "payment_seed.h"
#include "payments/frm合同付款处理.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "support/db_fixture.h"
#include "support/harness.h"
#include "payment_window_fixture.h"

using namespace payseed;

namespace {

class PaymentSpread : public PaymentWindowFixture {};

}  // namespace

TEST_F(PaymentSpread, RefusesAnAmountWithMorePlacesAsTheSubmitDoes) {
    open([&](Window& w) {
        const auto rows = [&] { return QStringList{row(w, 1), row(w, 2), row(w, 3)}.join(u'\n').toStdString(); };
        const std::string before = rows();
        w.Command1->setEnabled(false);
        for (const char* typed : {"300.123", "1000.123", "0.001"}) {
            SCOPED_TRACE(typed);
            w.Text1->setText(QString::fromUtf8(typed));
            testsupport::Boxes boxes;
            boxes.expect(QStringLiteral("付款金额“%1”的小数位数超过2位，请核对！").arg(QString::fromUtf8(typed)));
            w.Command4->click();
            EXPECT_TRUE(boxes.allShown());
            // Nothing is spread and the box keeps what was typed.
            EXPECT_EQ(rows(), before);
            EXPECT_EQ(w.Text1->text().toStdString(), typed);
            EXPECT_FALSE(w.Command1->isEnabled());
        }

        // Trailing zeros are no places of their own.
        w.Text1->setText(QStringLiteral("300.1200"));
        w.Command4->click();
        EXPECT_EQ(row(w, 2).section(u'|', -1).toStdString(), "250.00");
        EXPECT_EQ(row(w, 3).section(u'|', -1).toStdString(), "50.12");
        EXPECT_TRUE(w.Command1->isEnabled());
    });
}

// Beside it, leaving the invoice amount box works out the tax from it; an
// amount with more places is left as typed for the submit to refuse, not
// rewritten rounded so that the submit takes it.
TEST_F(PaymentSpread, LeavingTheInvoiceAmountKeepsAnAmountWithMorePlacesAsTyped) {
    open([&](Window& w) {
        w.Text1->setText(QStringLiteral("1130"));
        w.Text13->setText(QStringLiteral("7"));
        w.Text12->setText(QStringLiteral("1000.123"));
        w.Text12_LostFocus();
        EXPECT_EQ(w.Text12->text().toStdString(), "1000.123");
        EXPECT_EQ(w.Text13->text().toStdString(), "7");
        w.Text12->setText(QStringLiteral("1000.10"));
        w.Text12_LostFocus();
        EXPECT_EQ(w.Text12->text().toStdString(), "1000.10");
        EXPECT_EQ(w.Text13->text().toStdString(), "129.90");
    });
}
