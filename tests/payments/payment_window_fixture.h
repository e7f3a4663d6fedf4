// The payment window opened from the contract list's hand-off on a contract
// with one paid, one part-paid and one later plan row, the staff, subjects
// and approval rule a payment form needs.
#pragma once

#include <QCoreApplication>
#include <QDate>
#include <functional>

#include "common/session.h"
#include "contractlist/hand_offs.h"
#include "payment_seed.h"
#include "payments/frm合同付款处理.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "support/db_fixture.h"
#include "support/harness.h"

using namespace payseed;

// Seeds one contract with its plan rows, payments, staff and approval data, then drives the real
// payment window against that database. A test calls open with a lambda: open hands the contract
// to openPaymentWindow, and the lambda runs while the window is up. Tests read grid lines back
// through row and compare them as text. TearDown drops the window before the session and the
// database, and that order must stay.
class PaymentWindowFixture : public SchemaDbTest {
protected:
    using Window = frm合同付款处理;
    // Plan dates are counted from the real current day, so the rows stay due or not due whenever
    // the tests run. addMonths stops at the month's end: 31 March plus one month is 30 April,
    // never a day in May.
    const QDate today = QDate::currentDate();
    long long due = 0, later = 0, paid = 0;

    void SetUp() override {
        SchemaDbTest::SetUp();
        session().SessionUserCode = QStringLiteral("002");
        addContract(QStringLiteral("HT-1"), 1, 13);
        paid = addPlanRow(QStringLiteral("HT-1"), today.addMonths(-2), QStringLiteral("100"));
        addPayment(paid, QStringLiteral("100"));
        // 300 planned less the 50 paid below leaves 250 open, the most an allocation can put on
        // this row.
        due = addPlanRow(QStringLiteral("HT-1"), today.addMonths(-1), QStringLiteral("300"));
        addPayment(due, QStringLiteral("50"));
        later = addPlanRow(QStringLiteral("HT-1"), today.addMonths(1), QStringLiteral("600"));
        addStaff(QStringLiteral("001"), QStringLiteral("李四"));
        addStaff(QStringLiteral("002"), QStringLiteral("张三"));
        addPost(QStringLiteral("P1"), QStringLiteral("0105"), QStringLiteral("001"));
        addPost(QStringLiteral("P2"), QStringLiteral("0105"), QStringLiteral("002"));
        // The signed-in user 002 holds two posts in department 0105, P2 and P3, so a user code
        // alone does not settle the post.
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
        // Deferred deletes need an event loop or this call; without it the window's widgets would
        // live on into the next test.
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
        // The handler has to be in place before openPaymentWindow is called, because the form is
        // shown inside that call.
        modals.then([&](platform::Form& f) {
            auto& w = static_cast<Window&>(f);
            drive(w);
            // drive may already have closed the window, and w is then unusable, so the click goes
            // only to a form that is still loaded.
            if (platform::loadedForm<Window>()) w.Command2->click();
        });
        payments::openPaymentWindow(h);
    }
    // The tick comes first as + or nothing, then the cells from ColDate to ColThis, so the last
    // section is the amount paid this time.
    static QString row(const Window& w, int r) {
        QStringList cells{w.isTicked(r) ? QStringLiteral("+") : QString()};
        for (int c = Window::ColDate; c <= Window::ColThis; ++c) cells << w.MSFlexGrid1->textMatrix(r, c);
        return cells.join(u'|');
    }
};
