/*
 * Gives a test the department, contract type, contract, plan and receipt tables. SetUp lets DbTest
 * prepare first, then collects the definitions in one list and creates them in a single call. Rows
 * are tied together by codes, contract numbers and plan IDs without declared foreign keys.
 */
#pragma once
#include "support/db_fixture.h"
#include "db/schema.h"

// Until the system's table definitions are on this branch: the tables the
// list reads, in their definitions' shape.
class ListDbTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        using db::Table;
        QList<Table> t;
        t << Table("职能部门new").text("职能部门编号").notNull().text("职能部门名称").date("终止日期")
                 .flag("发票领用").primaryKey({"职能部门编号"});
        // No primary key: a department may have several links, each with its own start and end
        // dates.
        t << Table("上级部门new").text("职能部门编号").text("上级部门编号").date("起始日期").date("终止日期")
                 .index({"职能部门编号"});
        t << Table("合同类型").text("合同类型编号").notNull().text("合同类型").text("合同类别").flag("公用")
                 .text("字").flag("单级流转").flag("部门主管审批").text("对应科目").primaryKey({"合同类型编号"});
        t << Table("专项审核权限表").text("类型").text("部门代号").text("岗位代号");
        t << Table("合同信息").identity("id").text("合同编号").notNull().text("合同名称").text("合同类型")
                 .text("对应部门").money("合同金额").date("合同终止日期").integer("合同期限").text("签约人")
                 .text("对方签约人").date("合同签订日期").date("合同生效日期").text("对方单位").text("对方开户行")
                 .text("对方帐号").text("合同状态").dateTime("提交日期").dateTime("流转结束日期").flag("流转通过")
                 .date("合同中止日期").text("对应续约合同编号").unique({"合同编号"}).index({"对应部门"});
        t << Table("合同单元信息").integer("合同ID");
        t << Table("合同收款计划表").identity("ID").text("合同编号").date("收款日期").money("收款金额")
                 .money("余额").text("收款条件").index({"合同编号"});
        t << Table("合同付款计划表").identity("ID").text("合同编号").date("付款日期").money("付款金额")
                 .money("余额").text("付款条件").index({"合同编号"});
        // 合同收款计划ID holds the ID of a row in 合同收款计划表, while the plan rows refer to their contract
        // by number.
        t << Table("合同收款记录").integer("合同收款计划ID").money("收款金额").flag("作废", "0").notNull()
                 .index({"合同收款计划ID"});
        db::createTables(conn(), t);
    }
};
