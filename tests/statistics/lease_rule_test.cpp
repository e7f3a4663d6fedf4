// Which contracts the lists leave out: only those of the lease type. A type
// that has no name is no lease type, so its contracts are listed, reminded
// and counted like any other, in every window alike.
#include <gtest/gtest.h>

#include <QListWidget>

#include "contractlist/grid_find_sort.h"
#include "platform/controls.h"
#include "statistics/frm合同汇总统计.h"
#include "statistics/reminder_rules.h"
#include "stats_fixture.h"

using namespace statistics;
using namespace statstest;

namespace {

class LeaseRule : public StatsTest {
protected:
    void SetUp() override {
        StatsTest::SetUp();
        using namespace listseed;
        addDepartment("02", "分公司");
        setCategory("02", "职能部门");
        addType("R", "服务合同", "收款合同");
        addType("L", "租赁合同", "收款合同");
        addType("N", "", "收款合同");
        db::exec(QStringLiteral("UPDATE 合同类型 SET 合同类型 = NULL WHERE 合同类型编号 = 'N'"));
        db::exec(QStringLiteral("UPDATE 合同类型 SET 公用 = 1"));
        const QDate due = QDate::currentDate();
        addContract(Contract{"R1", "R", "02"}.set("合同终止日期", due).set("对方单位", "甲方"));
        addContract(Contract{"L1", "L", "02"}.set("合同终止日期", due).set("对方单位", "租户"));
        addContract(Contract{"N1", "N", "02"}.set("合同终止日期", due).set("对方单位", "无名类型方"));
    }
};

}  // namespace

TEST_F(LeaseRule, AContractOfAnUnnamedTypeIsLeftOutNowhere) {
    QStringList listed = contractlist::findCounterparties(QString());
    listed.sort();
    EXPECT_EQ(listed, (QStringList{"无名类型方", "甲方"}));

    QStringList due;
    for (const DueContract& c : dueContracts(QStringLiteral("收款合同"), std::nullopt, QDate::currentDate()))
        due << c.number;
    due.sort();
    EXPECT_EQ(due, (QStringList{"N1", "R1"}));

    auto& w = platform::form<frm合同汇总统计>();
    w.showChild();
    w.activate();
    EXPECT_NE(w.TreeView2->node("TN"), nullptr);
    EXPECT_EQ(w.TreeView2->node("TL"), nullptr);
    QStringList offered;
    for (int i = 0; i < w.List2->count(); ++i) offered << w.List2->item(i)->text();
    offered.sort();
    EXPECT_EQ(offered, (QStringList{"无名类型方", "甲方"}));
}
