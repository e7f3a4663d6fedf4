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

using namespace payseed;

namespace {

class PaymentSpread : public SchemaDbTest {
protected:
    using Window = frm合同付款处理;
    const QDate today = QDate::currentDate();
    long long due = 0, later = 0, paid = 0;

    void SetUp() override {
        SchemaDbTest::SetUp();
        session().SessionUserCode = QStringLiteral("002");
        addContract(QStringLiteral("HT-1"), 1, 13);
        paid = addPlanRow(QStringLiteral("HT-1"), today.addMonths(-2), QStringLiteral("100"));
        addPayment(paid, QStringLiteral("100"));
        due = addPlanRow(QStringLiteral("HT-1"), today.addMonths(-1), QStringLiteral("300"));
        addPayment(due, QStringLiteral("50"));
        later = addPlanRow(QStringLiteral("HT-1"), today.addMonths(1), QStringLiteral("600"));
        addStaff(QStringLiteral("001"), QStringLiteral("李四"));
        addStaff(QStringLiteral("002"), QStringLiteral("张三"));
        addPost(QStringLiteral("P1"), QStringLiteral("0105"), QStringLiteral("001"));
        addPost(QStringLiteral("P2"), QStringLiteral("0105"), QStringLiteral("002"));
        addPost(QStringLiteral("P3"), QStringLiteral("0105"), QStringLiteral("002"));
        addPost(QStringLiteral("HEAD"), QStringLiteral("0200"), QStringLiteral("001"), 1);
        addDepartment(QStringLiteral("0200"), QStringLiteral("C1"));
        addSubject(QStringLiteral("6601"), QStringLiteral("办公费用"), QStringLiteral("办公费"));
        addSubject(QStringLiteral("2221"), QStringLiteral("进项税"));
        addCategory(QStringLiteral("办公费"), QStringLiteral("2221"));
        addCategory(QStringLiteral("差旅费"));
        addCategory(QStringLiteral("停用"), QVariant(), 1);
        addRule(1, QStringLiteral("C1"), QStringLiteral("办公费"), QStringLiteral("0"), QStringLiteral("100000"), 1);
        addRuleStep(1, 1, QStringLiteral("0300"), QStringLiteral("FIN"));
    }
    void TearDown() override {
        platform::unloadForm<Window>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        session() = Session{};
        SchemaDbTest::TearDown();
    }

    static contractlist::PaymentHandOff handOff(const QString& subject = QStringLiteral("6601")) {
        return {QStringLiteral("HT-1"), QStringLiteral("7"), QStringLiteral(" 保洁服务 "), QStringLiteral("1000"),
                QStringLiteral("0200 物业部"), subject, QStringLiteral("0105 财务部"), QStringLiteral("0105"),
                QStringLiteral("甲公司"), QStringLiteral("工行"), QStringLiteral("6222")};
    }
    static void open(const std::function<void(Window&)>& drive, const contractlist::PaymentHandOff& h = handOff()) {
        testsupport::Modals modals;
        modals.then([&](platform::Form& f) {
            auto& w = static_cast<Window&>(f);
            drive(w);
            if (platform::loadedForm<Window>()) w.Command2->click();
        });
        payments::openPaymentWindow(h);
    }
    static QString row(const Window& w, int r) {
        QStringList cells{w.isTicked(r) ? QStringLiteral("+") : QString()};
        for (int c = Window::ColDate; c <= Window::ColThis; ++c) cells << w.MSFlexGrid1->textMatrix(r, c);
        return cells.join(u'|');
    }
};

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
