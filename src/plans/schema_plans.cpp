#include "plans/schema_plans.h"

using db::Table;

namespace {

// Both plan tables have the same shape; only the names of the date, amount
// and condition columns differ.
Table planTable(const QString& name, const QString& date, const QString& amount,
                const QString& condition) {
    return Table(name)
        .identity("ID")
        .text("合同编号")
        .date(date)
        .money(amount)
        .money("余额")
        .text(condition)
        .index({"合同编号"});
}

}  // namespace

QList<Table> planTables() {
    QList<Table> t;
    t << planTable("合同收款计划表", "收款日期", "收款金额", "收款条件");
    t << planTable("合同付款计划表", "付款日期", "付款金额", "付款条件");

    t << Table("合同履行计划表")
             .identity("ID")
             .text("合同编号")
             .text("阶段")
             .text("要求")
             .date("时间节点")
             .text("完成情况")
             .text("检查人")
             .date("检查日期")
             .index({"合同编号"});
    return t;
}
