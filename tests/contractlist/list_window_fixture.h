/*
 * Prepares data and a session for tests that drive the contract list window, and offers helpers to
 * open it, filter it and read its grid. SetUp seeds the tables before any window exists, then
 * replaces the shared session. A test calls open, works on the returned window through the static
 * helpers, and leaves it loaded. TearDown unloads the windows and puts the shared state back
 * before the database fixture ends.
 */
#pragma once
// The contract list window on a small organisation: departments 01 (top),
// 02 with 021 below it, and 03; contracts of every state in 02, one each in
// 03 and 021, and a lease contract. The session works in 02.
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>

#include "common/session.h"
#include "contract/frm合同信息.h"
#include "contractlist/frm合同管理.h"
#include "contractlist/hand_offs.h"
#include "list_seed.h"
#include "platform/grid.h"
#include "support/db_fixture.h"

namespace listtest {

using namespace contractlist;
using listseed::Contract;

// Read once at program start, so all seeded dates are offsets from the same day even if a run
// passes midnight.
inline const QDate kToday = QDate::currentDate();

class ListWindow : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        using namespace listseed;
        addDepartment("01", "总公司");
        addDepartment("02", "财务部");
        addDepartment("021", "出纳室");
        addDepartment("03", "工程部");
        addLink("02", "01", QDate(2020, 1, 1));
        addLink("021", "02", QDate(2020, 1, 1));
        addLink("03", "01", QDate(2020, 1, 1));
        addType("R", "服务合同", "收款合同", "6001");
        addType("P", "采购合同", "付款合同", "5001");
        addType("L", "租赁合同", "收款合同");

        addContract(Contract{"C1", "R", "02"}.set("合同金额", "1000").set("对方单位", "甲公司")
                        .set("合同终止日期", kToday.addDays(10)));
        // Still in the default state 履行中 although its end date was five days ago, unlike C1, which
        // has ten days left.
        addContract(Contract{"C2", "P", "02"}.set("合同金额", "900").set("对方单位", "乙公司")
                        .set("对方开户行", "工行").set("对方帐号", "6222").set("合同终止日期", kToday.addDays(-5)));
        addContract(Contract{"C3", "R", "02", "签约中"}.set("合同金额", "50.5").set("对方单位", "丙公司"));
        // Same state and counterparty as C3, but submitted and with its route ended without
        // approval (流转通过 is 0), so the two differ only by their route columns and amounts.
        addContract(Contract{"C4", "R", "02", "签约中"}.set("合同金额", "20000").set("对方单位", "丙公司")
                        .set("提交日期", QDateTime(kToday, QTime(9, 0)))
                        .set("流转结束日期", QDateTime(kToday, QTime(10, 0))).set("流转通过", 0));
        addContract(Contract{"C5", "P", "02", "未提交"}.set("合同金额", "7").set("对方单位", "丁公司"));
        addContract(Contract{"C6", "R", "02", "已中止"}.set("合同金额", "300").set("对方单位", "甲公司")
                        .set("合同生效日期", kToday));
        addContract(Contract{"C7", "R", "02", "中止"}.set("合同生效日期", kToday));
        addContract(Contract{"D1", "R", "03"}.set("对方单位", "戊公司"));
        addContract(Contract{"E1", "R", "021"});
        addContract(Contract{"L1", "L", "02"}.set("对方单位", "租户"));

        // One open payment 30 days ahead, inside the default 60 days of filter, and one receipt a
        // day overdue.
        addPlan(false, "C2", kToday.addDays(30), "100", "100");
        addPlan(true, "C1", kToday.addDays(-1), "50", "50");

        Session& s = session();
        // The copy must be taken before the fields change, because TearDown restores the session
        // from it.
        saved_ = s;
        s.SessionUserName = QStringLiteral("张三");
        s.SessionDeptCode = QStringLiteral("02");
        s.SessionDeptName = QStringLiteral("财务部");
        s.SessionPostCode = QStringLiteral("P02");
        s.SessionPostName = QStringLiteral("会计");
    }

    void TearDown() override {
        platform::unloadForm<frm合同管理>();
        platform::unloadForm<Frm合同信息>();
        // Qt leaves deferred deletions waiting while no event loop runs, so they are sent here,
        // while the session and database are still in place.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        handOffs() = HandOffs{};
        // An empty callback replaces any reload still registered, so that a later test cannot call
        // into a window that is gone.
        contract::setContractListReload({});
        session() = saved_;
        SchemaDbTest::TearDown();
    }

    frm合同管理& open() {
        frm合同管理& w = platform::form<frm合同管理>();
        w.showChild();
        w.activate();
        w.resize(1400, 800);
        // Works off the show and resize events, so a test starts on a window that is laid out.
        QCoreApplication::processEvents();
        return w;
    }

    static QStringList numbers(const frm合同管理& w) {
        QStringList out;
        for (int r = 1; r < w.MSFlexGrid1->rows(); ++r) out << w.MSFlexGrid1->textMatrix(r, ColNumber);
        return out;
    }
    // For tests that care which contracts are listed and not in what order; the sort is by text.
    static QStringList sortedNumbers(const frm合同管理& w) {
        QStringList out = numbers(w);
        out.sort();
        return out;
    }
    // Returns the first row whose number matches exactly, or -1. Row 0 holds the headers, so a
    // found row is at least 1.
    static int rowOf(const frm合同管理& w, const QString& number) {
        for (int r = 1; r < w.MSFlexGrid1->rows(); ++r)
            if (w.MSFlexGrid1->textMatrix(r, ColNumber) == number) return r;
        return -1;
    }
    // Chooses a filter in the panel and confirms it, as the user does.
    static void filter(frm合同管理& w, QRadioButton* option, const QString& days = QStringLiteral("60")) {
        // The panel must be open before an option is clicked, and confirming must close it again;
        // both are checked so that a failure shows up here and not in the caller's list.
        w.Command6->click();
        EXPECT_TRUE(w.Picture2->isVisible());
        option->click();
        w.Text2->setText(days);
        w.Command1->click();
        EXPECT_FALSE(w.Picture2->isVisible());
    }

    Session saved_;
};

}  // namespace listtest
