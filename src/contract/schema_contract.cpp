/*
 * Declares the database tables behind contracts, their approval and the office documents. Each
 * builder function returns one db::Table described by a chain of calls, and contractTables()
 * collects the results into a single list. Columns that two tables share are written once, in a
 * function that takes a Table&, and added through with(). Rows refer to each other by plain
 * columns such as 合同编号 or 合同ID; no foreign keys are declared here.
 */
#include "contract/schema_contract.h"

using db::Table;

namespace {

// A contract carries two keys: the identity id, which attachments hold as 合同ID, and the unique
// 合同编号, which routes and approval tasks hold as text. 合同编号 is the one column marked notNull, so
// readers must expect Null in the others. saveCounterparty() takes a Null 提交日期 to mean the
// contract is not submitted.
Table contractInfo() {
    return Table("合同信息")
        .identity("id")
        .text("合同编号").notNull()
        // Serial of an automatic number; renewals at expiry count it per 年份.
        .integer("流水号")
        .integer("年份")
        .text("合同名称")
        .text("合同类型")  // the type's code, not its name
        .text("对应部门")
        .money("合同金额")
        .date("合同起始日期")
        .date("合同终止日期")
        // A number of the unit in 字 (1.5 年 is a term), added to a date at
        // renewal.
        .real("合同期限")
        .text("字")
        .text("主要条款")
        .text("签约人")
        .text("对方签约人")
        .date("合同签订日期")
        .date("合同生效日期")
        .text("对方单位")
        .text("对方开户行")
        .text("对方帐号")
        .text("对方税号")
        .flag("是否是合格供方")
        .text("合格供方代码")
        .text("合同状态")
        .dateTime("提交日期")
        .text("行政审批编号")
        .dateTime("流转结束日期")
        .flag("流转通过")
        .date("作废日期")
        .date("合同中止日期")
        .text("中止原因")
        .text("中止类别")
        .text("违约金处理方式")
        .money("违约金")
        .date("违约金收付日期")
        .flag("余款勾销")
        .flag("合同续签")
        .text("对应续约合同编号")
        .flag("补充")
        .text("主合同编号")
        .flag("收付款计划合并")
        .flag("是否含税")
        .real("约定税率")  // percent
        .changeStamp()
        .unique({"合同编号"})
        .index({"对应部门"})
        .index({"主合同编号"})
        .index({"合同类型"})
        .index({"流水号"});
}

// The key is the type's code, which 合同信息 stores in its own 合同类型 column. The browse window reads a
// contract through an inner join on it, so deleting a type that is in use makes its contracts
// unreadable there. 合同类别 selects the plan table: 付款合同 or 收款合同.
Table contractType() {
    return Table("合同类型")
        .textKey("合同类型编号")
        .text("合同类型")
        .text("合同类别")
        .flag("公用")
        .text("字")  // prefix of automatic contract numbers
        .flag("单级流转")
        .flag("部门主管审批")
        .text("对应科目");
}

// Indexed but not unique, so one department can have a row for each of several types, and a
// repeated pair is not rejected.
Table typeDepartments() {
    return Table("合同使用部门设置")
        .text("部门")
        .text("合同类型编号")
        .index({"部门"});
}

// The index leads with 部门代号, so it also serves a search by department alone, but not one by 岗位代号
// alone.
Table specialRights() {
    return Table("专项审核权限表")
        .text("类型")
        .text("部门代号")
        .text("岗位代号")
        .index({"部门代号", "岗位代号"});
}

Table contractUnits() {
    return Table("合同单元信息")
        .integer("合同ID")
        .index({"合同ID"});
}

// A step of an approval route: a type's route and the copy a contract takes
// of it at submission hold the same steps.
void routeStep(Table& t) {
    // Nothing is returned, so the columns reach the table only because each call changes t itself.
    // A column added here appears in both route tables.
    t.text("部门编号")
        .text("岗位编号")
        .integer("环节序号")
        .flag("决策权")
        .flag("单级流转");
}

// No key is declared, so the table itself does not stop two steps of a type from having the same
// 环节序号.
Table typeRoute() {
    return Table("合同类型流转路径设置")
        .text("合同类型编号")
        .with(routeStep)
        .index({"合同类型编号"});
}

// Because the steps are copied, editing a type's route leaves the routes of contracts already
// submitted unchanged.
Table contractRoute() {
    return Table("合同实际流转路径设置")
        .identity("ID")
        .text("合同编号")
        .with(routeStep)
        .index({"合同编号"});
}

// The step columns are spelled out instead of taken from routeStep(), because that would also add
// 单级流转, which a task does not have.
Table approvalTasks() {
    return Table("合同流转信息表")
        .identity("ID")
        .text("合同编号")
        .integer("环节序号")
        .text("部门编号")
        .text("岗位编号")
        .flag("决策权")
        .text("意见")
        .flag("同意")
        .dateTime("日期")
        .text("审批人")
        .index({"合同编号"});
}

// The unique rule is on the full 编号; 文头 with 流水号 is only indexed, so the database accepts a
// repeated pair. 年, 月 and 日 are separate integers, unlike 拟稿日期, and must be combined before they
// can be compared as a date.
Table officeDocument() {
    return Table("XZ文件记录")
        .identity("UniqueID")
        .text("文头")
        .integer("年")
        .integer("月")
        .integer("日")
        .text("编号")
        .integer("流水号")
        .text("文件类型")
        .flag("审批文件")
        .flag("是否通知")
        .flag("是否公告")
        .integer("关联文件ID")
        .text("文件标题")
        .text("模板类型")
        .blob("文件内容")  // UTF-16LE HTML
        .text("部门")
        .text("岗位")
        .flag("是否回复")
        .flag("是否发送")
        .dateTime("发送日期")
        .flag("是否作废")
        .flag("是否结束")
        .dateTime("结束日期")
        .flag("是否同意")
        .text("拟稿人")
        .date("拟稿日期")
        .text("紧急程度")
        .date("到期日期")
        .text("流转类型")
        .flag("允许修改")
        .text("对应合同编号")
        .changeStamp()
        .unique({"编号"})
        .index({"文头", "流水号"})
        .index({"对应合同编号"});
}

Table officeAttachment() {
    return Table("XZ文件附件")
        .identity("UniqueID")
        .integer("行政文件ID")
        .text("附件标题")
        .text("扩展名")
        .blob("附件内容")
        .flag("模板附件")
        .text("编辑人")
        .changeStamp()
        .index({"行政文件ID"});
}

// A recipient on a document's route: the route as drafted and its
// deliveries name them alike.
void routeRecipient(Table& t) {
    t.integer("文件ID")
        .text("部门")
        .text("岗位")
        .integer("顺序")
        .flag("是否主送");
}

Table officeRoute() {
    return Table("XZ文件流转路径")
        .with(routeRecipient)
        .index({"文件ID"});
}

// Starts from the same recipient columns as the drafted route and adds what happens to each
// delivery, such as reading and reply. A change to routeRecipient() therefore alters this table
// too.
Table officeDeliveries() {
    return Table("XZ文件流转情况")
        .identity("UniqueID")
        .with(routeRecipient)
        .flag("是否查阅")
        .dateTime("送达时间")
        .changeStamp()
        .text("查阅人")
        .text("回复内容")
        .dateTime("回复日期")
        .flag("是否同意")
        .integer("附加顺序")
        .flag("公开")
        .index({"文件ID"});
}

Table urgencyLevels() {
    return Table("XZ紧急程度")
        .text("紧急程度")
        .integer("序");
}

// A Null 结束日期 marks a current supplier, and the supplier lists select on it. The index on the code
// cannot be made unique while codes repeat.
Table suppliers() {
    // Several rows may share a code in the suite's data; readers take the first.
    return Table("供方信息")
        .text("供应商编号")
        .text("供应商名称")
        .flag("合格供方")
        .date("结束日期")
        .index({"供应商编号"});
}

Table supplierBankData() {
    return Table("供方单位基本信息")
        .text("供应商编号")
        .text("开户行")
        .text("帐号")
        .text("税号")
        .index({"供应商编号"});
}

// Attachments hang on the contract's id, not on its 合同编号, so they stay attached if the number
// changes.
Table contractAttachments() {
    return Table("合同信息附件")
        .identity("ID")
        .integer("合同ID")  // 合同信息.id
        .text("名称")
        .blob("附件")
        .text("类别")
        .index({"合同ID"});
}

}  // namespace

// The builders above are local to this source, so a table left out of this list cannot be reached
// from anywhere else.
QList<Table> contractTables() {
    return {contractInfo(),     contractType(),     typeDepartments(),  specialRights(),
            contractUnits(),    typeRoute(),        contractRoute(),    approvalTasks(),
            officeDocument(),   officeAttachment(), officeRoute(),      officeDeliveries(),
            urgencyLevels(),    suppliers(),        supplierBankData(), contractAttachments()};
}
