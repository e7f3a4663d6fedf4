// The payment window's contract boxes show a large contract's figures whole
// or marked with the figure in the tooltip, never with their first digits cut.
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "common/session.h"
#include "contractlist/hand_offs.h"
#include "payment_seed.h"
#include "payments/frm合同付款处理.h"
#include "platform/fit_text.h"
#include "support/db_fixture.h"
#include "support/fit_check.h"
#include "support/harness.h"

using namespace payseed;

namespace {

// Why a box does not show its figure whole or marked; empty when it does.
QString misshown(const QLineEdit& box) {
    const QString text = box.text();
    const bool marked = platform::markedNotFitting(box);
    if (!marked && testsupport::showsWhole(box)) return {};
    if (marked && box.toolTip() == text && box.cursorPosition() == 0) return {};
    return QStringLiteral("%1 in %2 pt, %3 pixels wide, tooltip \"%4\": neither whole nor marked")
        .arg(text)
        .arg(box.font().pointSizeF())
        .arg(box.width())
        .arg(box.toolTip());
}

}  // namespace

class PaymentContractFigures : public SchemaDbTest {
protected:
    using Window = frm合同付款处理;

    void SetUp() override {
        SchemaDbTest::SetUp();
        session().SessionUserCode = QStringLiteral("002");
    }
    // A contract with a due plan row of `due`, 150 of it paid.
    static void contractDue(const QString& number, const QString& due) {
        addContract(number, 1, 13);
        addPayment(addPlanRow(number, QDate::currentDate().addMonths(-1), due), QStringLiteral("150"));
    }
    void TearDown() override {
        platform::unloadForm<Window>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        session() = Session{};
        SchemaDbTest::TearDown();
    }

    // Opens the window for contract `number` of `amount` and runs `drive` while it shows.
    static void open(const QString& number, const QString& amount, const std::function<void(Window&)>& drive) {
        testsupport::Modals modals;
        modals.then([&](platform::Form& f) {
            auto& w = static_cast<Window&>(f);
            drive(w);
            if (platform::loadedForm<Window>()) w.Command2->click();
        });
        payments::openPaymentWindow({number, QStringLiteral("7"), QStringLiteral("保洁服务"), amount,
                                     QStringLiteral("0200 物业部"), QStringLiteral("6601"),
                                     QStringLiteral("0105 财务部"), QStringLiteral("0105"), QStringLiteral("甲公司"),
                                     QStringLiteral("工行"), QStringLiteral("6222")});
    }
};

TEST_F(PaymentContractFigures, TheContractsFiguresAndThePaymentAmountShowWholeOrMarked) {
    testsupport::ProgramFont font;
    struct Case {
        const char* amount;   // the contract's
        const char* balance;  // of the contract
        const char* due;      // the plan row's, and the payment's after the 150 paid
        const char* payment;
    };
    const Case cases[] = {{"1000", "850.00", "300", "150.00"},
                          {"123456789012.34", "123456788862.34", "123456789012.34", "123456788862.34"},
                          {"-123456789012.34", "-123456789162.34", "300", "150.00"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        const QString number = QStringLiteral("HT-%1").arg(++n);
        contractDue(number, QString::fromLatin1(c.due));
        open(number, QString::fromLatin1(c.amount), [&](Window& w) {
            EXPECT_EQ(w.Text3[2]->text(), QString::fromLatin1(c.amount));
            EXPECT_EQ(w.Text3[4]->text(), QString::fromLatin1(c.balance));
            for (int i : {2, 3, 4, 6}) EXPECT_EQ(misshown(*w.Text3[i]), QString()) << "box " << i;
            // The amount the user may type over is fitted once the cursor is elsewhere.
            w.Text17->setFocus();
            QCoreApplication::processEvents();
            EXPECT_EQ(w.Text1->text(), QString::fromLatin1(c.payment));
            EXPECT_EQ(misshown(*w.Text1), QString());
        });
    }
}

// The agreed rate's box is the narrowest: two digits fit it, and are shown.
TEST_F(PaymentContractFigures, TheAgreedRateShowsInItsNarrowBox) {
    testsupport::ProgramFont font;
    for (int rate : {13, 6}) {
        SCOPED_TRACE(rate);
        const QString number = QStringLiteral("HT-R%1").arg(rate);
        addContract(number, 1, rate);
        addPayment(addPlanRow(number, QDate::currentDate().addMonths(-1), QStringLiteral("300")), QStringLiteral("150"));
        open(number, QStringLiteral("1000"), [&](Window& w) {
            QLineEdit& box = *w.Text3[6];
            EXPECT_EQ(box.text(), QString::number(rate));
            EXPECT_FALSE(platform::markedNotFitting(box)) << box.width() << " pixels";
            EXPECT_TRUE(testsupport::showsWhole(box));
            EXPECT_EQ(box.toolTip(), QString());
        });
    }
}
