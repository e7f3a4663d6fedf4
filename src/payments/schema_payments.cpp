/*
 * Builds the descriptions of twenty tables, one function to a table, and hands them out as one
 * list. Each builder chains its columns and indexes onto a fresh Table, and paymentTables() calls
 * each builder once, so a table reaches its callers only by being named there. Rows of different
 * tables refer to each other through plain integer or text columns; no foreign key is declared, so
 * the code that writes rows has to keep the references matched. The column names are repeated as
 * literals in the SQL of the voucher and mapping code, so a name changed here must change there
 * too.
 */
#include "payments/schema_payments.h"

using db::Table;

namespace {

// Neither index is unique, so several payments may carry one 合同付款计划ID or one 凭证编号.
Table paymentRecords() {
    return Table("合同付款记录")
        .identity("ID")
        .integer("合同付款计划ID")
        .date("付款日期")
        .money("付款金额")
        .text("凭证编号")  // the reimbursement form's 报销单编号
        .text("支付确认单编号")
        .text("科目代号")
        .text("税金科目")
        .text("备注")
        // Never written on insert, and a record counts as paid only while it
        // is 0.
        .flag("作废", "0").notNull()
        .index({"合同付款计划ID"})
        .index({"凭证编号"});
}

// Lines, approval path and approvals refer to a form by 报销单ID, while 报销单编号 is the number that must
// be unique. 凭证编号 has no such rule, so the table accepts the same voucher number on two forms.
Table forms() {
    return Table("报销单表")
        .identity("报销单ID")
        .text("报销单编号")
        .text("部门类别编号")
        .text("部门代号")
        .integer("流水号")
        .text("报销费用类别")
        .text("报销类型")
        .date("报销日期")
        .text("付款方式")
        .text("对方单位名称")
        .text("对方帐号")
        .text("对方银行")
        .text("发卡银行")
        .text("银行卡种类")
        .text("银行卡号")
        .text("报销单类型")
        .text("制单人")
        .text("报销人")
        .text("备注")
        .flag("一事一报")
        .text("合同编号")
        .text("合同名称")
        .money("金额")
        .changeStamp()
        .text("审批路径编号")
        .date("报批日期")
        .integer("审批环节序号")
        .flag("审批通过")
        .date("审批日期")
        .date("作废日期")
        // Set only by the cashier's screens; the budget sums count a form only
        // while it is 0.
        .flag("出纳退回", "0").notNull()
        .text("出纳退回原因")
        .date("出纳退回日期")
        .text("出纳")
        .date("财务支付确认日期")
        .integer("凭证流水号")
        .text("凭证编号")
        .date("凭证打印日期")
        .unique({"报销单编号"})
        .index({"流水号"})
        .index({"合同编号"})
        .index({"部门代号"});
}

// The voucher prints these rows in ID order. 金额 may be null and is then read as 0.
Table formLines() {
    return Table("报销单明细")
        .identity("ID")
        .integer("报销单ID")
        .text("摘要")
        .text("科目代号")
        .money("金额")
        .money("税额")
        .text("应税科目")
        .changeStamp()
        .index({"报销单ID"})
        .index({"科目代号"});
}

// A document belongs to a form line, not to the form, so the voucher's attachment count joins
// through 报销单明细 and sums 附件数量: rows of 2 and 3 on two lines of one form give 5.
Table formDocuments() {
    return Table("报销附件")
        .identity("ID")
        .integer("报销单明细ID")
        .text("附件类型")
        .text("项目")
        .money("金额")
        .integer("附件数量")
        .text("票据编号")
        .text("合同编号")
        .text("出票单位")
        .changeStamp()
        .index({"报销单明细ID"});
}

Table bankCards() {
    return Table("银行卡设置")
        .text("员工编号")
        .text("银行")
        .text("卡名")
        .text("卡号")
        .index({"员工编号"});
}

Table formPath() {
    return Table("报销单审批路径")
        .integer("报销单ID")
        .integer("序号")  // 0 for the department-head step
        .text("部门代号")
        .text("层次")
        .text("岗位代号")
        .index({"报销单ID"});
}

// The voucher takes only rows with an 审批日期, highest 审批环节序号 first; ID settles the order within one
// step number.
Table formApprovals() {
    return Table("报销单审批")
        .identity("ID")
        .integer("报销单ID")
        .text("层次")
        .text("部门代号")
        .text("岗位代号")
        .integer("审批环节序号")
        .flag("同意")
        .text("审批意见")
        .date("审批日期")
        .text("审批人")
        .index({"报销单ID"});
}

// Nothing here keeps 金额下限 below 金额上限, or the ranges of two rules apart.
Table approvalRules() {
    return Table("报销审批路径设置")
        .integerKey("ID")
        .text("审批路径代号")
        .text("审批路径名称")
        .text("报销部门类别代号")
        .text("报销类别")
        .money("金额下限")
        .money("金额上限")
        .integer("本部门主管审批")  // any value but 0 adds the head's step
        .text("本部门审批岗位");
}

Table approvalRuleSteps() {
    return Table("报销审批路径")
        .integer("报销审批ID")
        .integer("审批环节序号")
        .text("部门代号")
        .text("岗位代号")
        .text("层次")
        .index({"报销审批ID"});
}

// The index starts with 部门代号, so it serves a search by department, with or without the year, but
// not well one by year alone. It is not unique: a department may have several plans in a year.
Table budgetPlans() {
    return Table("预算计划")
        .textKey("计划编号")
        .text("部门代号")
        .integer("年度")
        .flag("审核通过")
        .date("审核完成日期")
        .index({"部门代号", "年度"});
}

Table budgetLines() {
    // The month columns carry the names that 预算调整详细.月份 uses.
    return Table("预算详细")
        .text("计划编号")
        .text("科目代码")
        .integer("序")
        .money("一月")
        .money("二月")
        .money("三月")
        .money("四月")
        .money("五月")
        .money("六月")
        .money("七月")
        .money("八月")
        .money("九月")
        .money("十月")
        .money("十一月")
        .money("十二月")
        .text("数据来源")
        .text("公式")
        .text("数据代号")
        .index({"计划编号"});
}

Table budgetAdjustments() {
    return Table("预算调整审批单")
        .integerKey("ID")
        .text("预算计划编号")
        .flag("是否通过")
        .index({"预算计划编号"});
}

// One row changes one month, so altering three months of a subject takes three rows.
Table budgetAdjustmentLines() {
    return Table("预算调整详细")
        .integer("预算调整ID")
        .text("科目代码")
        .text("月份")
        .money("拟调整预算额")
        .money("原预算金额")
        .index({"预算调整ID"});
}

Table incomeVouchers() {
    return Table("收入凭证")
        .integerKey("ID")
        .text("收款部门编号")
        .date("凭证日期")
        .date("交审日期")
        .date("作废日期")
        .date("审批日期")
        .flag("审批同意")
        .index({"收款部门编号"});
}

// The subject's name is stored beside its code, unlike 报销单明细, whose names the voucher looks up in
// 财务科目.
Table incomeVoucherLines() {
    return Table("收入凭证明细")
        .integer("凭证ID")
        .text("科目代号")
        .text("科目名称")
        .money("贷方金额")
        .money("借方金额")
        .index({"凭证ID"});
}

// The blobs lie apart from 报销附件, so a query on that table, such as the voucher's count, does not
// read them.
Table documentFiles() {
    return Table("报销附件图片")
        .identity("ID")
        .integer("附件ID")  // 报销附件.ID
        .text("后缀")
        .blob("J图片")
        .blob("J图标")
        .index({"附件ID"});
}

Table paymentConfirmations() {
    return Table("报销支付确认单")
        .text("报销支付单编号")
        .date("支付日期")
        .index({"报销支付单编号"});
}

Table expenseCategories() {
    return Table("科目类别")
        .text("类别")
        .text("税额科目")
        .flag("终止");
}

Table categorySubjects() {
    return Table("科目类别对应科目")
        .text("科目代号")
        .text("类别")
        .index({"科目代号"});
}

// The index on 发票科目代号 is not unique, so only the check in saveSubjectMapping keeps a new code from
// being added twice. A unique index would be refused where old rows share a code. CzyDH and
// updatedate, which that function writes, come from changeStamp().
Table subjectMapping() {
    return Table("票据科目转换")
        .text("发票科目代号")
        .text("发票科目名称")
        .text("会计科目代号")
        .text("会计科目名称")
        .text("备注")
        .changeStamp()
        .index({"发票科目代号"});
}

}  // namespace

QList<Table> paymentTables() {
    return {paymentRecords(),   forms(),          formLines(),          formDocuments(),
            bankCards(),        formPath(),       formApprovals(),      approvalRules(),
            approvalRuleSteps(), budgetPlans(),   budgetLines(),        budgetAdjustments(),
            budgetAdjustmentLines(), incomeVouchers(), incomeVoucherLines(), documentFiles(),
            paymentConfirmations(), expenseCategories(), categorySubjects(), subjectMapping()};
}
