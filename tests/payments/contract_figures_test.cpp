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
        addContract(QStringLiteral("HT-1"), 1, 13);
        const long long row = addPlanRow(QStringLiteral("HT-1"), QDate::currentDate().addMonths(-1), QStringLiteral("300"));
        addPayment(row, QStringLiteral("150"));
    }
    void TearDown() override {
        platform::unloadForm<Window>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        session() = Session{};
        SchemaDbTest::TearDown();
    }

    // Opens the window for HT-1 of `amount` and runs `drive` while it shows.
    static void open(const QString& amount, const std::function<void(Window&)>& drive) {
        testsupport::Modals modals;
        modals.then([&](platform::Form& f) {
            auto& w = static_cast<Window&>(f);
            drive(w);
            if (platform::loadedForm<Window>()) w.Command2->click();
        });
        payments::openPaymentWindow({QStringLiteral("HT-1"), QStringLiteral("7"), QStringLiteral("保洁服务"), amount,
                                     QStringLiteral("0200 物业部"), QStringLiteral("6601"),
                                     QStringLiteral("0105 财务部"), QStringLiteral("0105"), QStringLiteral("甲公司"),
                                     QStringLiteral("工行"), QStringLiteral("6222")});
    }
};

TEST_F(PaymentContractFigures, TheTotalPaidAndBalanceShowWholeOrMarked) {
    testsupport::ProgramFont font;
    struct Case {
        const char* amount;
        const char* balance;
    };
    for (const Case& c : {Case{"1000", "850.00"}, Case{"123456789012.34", "123456788862.34"},
                          Case{"-123456789012.34", "-123456789162.34"}}) {
        SCOPED_TRACE(c.amount);
        open(QString::fromLatin1(c.amount), [&](Window& w) {
            EXPECT_EQ(w.Text3[2]->text(), QString::fromLatin1(c.amount));
            EXPECT_EQ(w.Text3[4]->text(), QString::fromLatin1(c.balance));
            for (int i : {2, 3, 4, 6}) EXPECT_EQ(misshown(*w.Text3[i]), QString()) << "box " << i;
        });
    }
}
