/*
 * Describes the tables behind the bill register and the receipt records as db::Table values, one
 * function per table, each a chain of column, key and index calls. receiptTables() gathers them
 * for the caller. Links between tables, such as a line's 票据ID or a record's 合同收款计划ID, are plain
 * columns with no constraint declared, so the code that writes the rows must keep them right. The
 * SQL in receipt_records.cpp spells out these names, so a rename here has to be made there too.
 */
#include "receipts/schema_receipts.h"

using db::Table;

namespace {

// A bill is free while 开票日期 and 作废日期 are both NULL: the updates that issue one test for exactly
// that and throw BillNotFree when no row matches. A default value or NOT NULL on either column
// would leave no bill free.
Table bills() {
    return Table("票据")
        .identity("ID")
        // A bill is known by its book and number; numbering retries on a clash
        // with the unique index below.
        .text("入库单编号").notNull()
        .text("票据编号").notNull()
        .integer("流水号")
        .text("开票部门编号")
        .date("开票日期")
        .date("收款日期")
        .flag("预开")
        .text("付款人")
        .money("金额")
        .money("税额")
        .text("开票人")
        .text("收款人")
        .text("收款方式")
        .text("管理处")
        .text("合同编号")
        .text("地址")
        .text("税号")
        .text("账号")
        .text("备注")
        .flag("无需打印票据")
        .text("手机号码")
        .text("邮箱地址")
        .text("PDFURL")
        .text("SPURL")
        .text("DJ_ID")
        .text("ZH_ID")
        .text("CW_ID")
        .dateTime("作废日期")
        .text("作废原因")
        .text("作废人")
        .date("核销日期")
        .text("核销人")
        .text("收款凭证编号")
        .text("税额凭证编号")
        .date("内换日期")
        .text("被换票入库单编号")
        .text("被换票票据编号")
        .text("实际票据编号")
        // Columns of other modules of the suite, selected but never set here.
        .text("内换票据编号")
        .text("内换凭证编号")
        .date("退票日期")
        .text("退票凭证编号")
        .date("退款日期")
        .text("退款原因")
        .text("对应调换票据入库单")
        .text("对应调换票据编号")
        .text("学号")
        .unique({"入库单编号", "票据编号"})
        .index({"合同编号"})
        .index({"开票部门编号"});
}

// Each line carries its bill twice, as 票据ID and as book and number, and insertBillLines writes
// both. 数量, 单价 and 金额 must accept NULL, since a VAT invoice's empty cells are stored that way.
Table billLines() {
    return Table("票据开票数据")
        .identity("ID")
        .integer("票据ID")
        .text("入库单编号")
        .text("票据编号")
        .text("项目")
        .text("摘要")
        .text("单位")
        .real("数量")
        .price("单价")
        .money("金额")
        .real("税率")  // a fraction: 0.06 for 6 %
        .money("税额")
        .text("科目代号")
        .text("收费项目代号")
        .text("应税科目")
        .price("不含税单价")
        .money("不含税金额")
        .flag("非日常")
        .text("品名")
        .text("规格")
        .index({"票据ID"})
        .index({"入库单编号", "票据编号"});
}

// registerBook counts on this key: when two stations add the same book, the second insert fails as
// a unique violation, which it takes as done.
Table billBooks() {
    return Table("票据入库单")
        .textKey("入库单编号")
        .text("票据类型编号")
        .dateTime("入库时间");
}

// The indexes are not unique, as one plan row may be received on in parts and one bill may settle
// several rows.
Table receiptRecords() {
    return Table("合同收款记录")
        .integer("合同收款计划ID")
        .dateTime("收款日期")
        .money("收款金额")
        .text("入库单编号")
        .text("票据编号")
        // Never written on insert, and a record counts as received only while
        // it is 0.
        .flag("作废", "0").notNull()
        .text("科目代号")
        .index({"合同收款计划ID"})
        .index({"入库单编号", "票据编号"});
}

Table chargeItems() {
    return Table("SETUPSFXM")
        .textKey("DH")
        .text("XM")
        .text("对应科目")
        .text("收费类别")
        .date("终止日期")
        .text("显示名称")
        .text("应税科目");
}

Table billTypes() {
    return Table("票据类型")
        .textKey("票据类型代号")
        .text("票据类型")
        .flag("无票据编号")
        .flag("定额");
}

Table bookIssues() {
    return Table("票据领用记录")
        .textKey("票据领用记录编号")
        .text("领用部门代号");
}

Table bookIssueLines() {
    return Table("票据领用清单")
        .text("领用记录编号")
        .text("入库单编号")
        .date("核销日期")
        .date("归还日期")
        .index({"领用记录编号"})
        .index({"入库单编号"});
}

Table bookSharing() {
    return Table("票据共用设置")
        .text("共用部门编号")
        .text("领用部门编号")
        .index({"共用部门编号"});
}

Table paymentMethods() {
    return Table("收款方式列表")
        .identity("id")
        .text("收款方式");
}

Table settings() {
    return Table("系统设置表")
        .textKey("名称")
        .text("值");
}

Table apiLog() {
    return Table("API日志记录")
        .text("operation")
        .text("requestUrl")
        .text("method")
        .text("params")
        .dateTime("create_date")
        .text("result");
}

}  // namespace

// The functions above are local to this file, so a table reaches the caller only by being listed
// here.
QList<Table> receiptTables() {
    return {bills(),      billLines(),      billBooks(),   receiptRecords(),
            chargeItems(), billTypes(),     bookIssues(),  bookIssueLines(),
            bookSharing(), paymentMethods(), settings(),   apiLog()};
}
