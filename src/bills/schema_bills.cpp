#include "bills/schema_bills.h"

using db::Table;

namespace {

// Positions and sizes of the template tables are millimetres.
Table templates() {
    return Table("票据自定义格式")
        .identity("ID")
        .text("部门编号")
        .text("格式名称")
        .real("高")
        .real("宽")
        .text("编号字")
        .flag("票据管理")
        .date("停用日期")
        .index({"部门编号"});
}

Table templateLines() {
    return Table("票据自定义格式线")
        .integer("格式ID")
        .real("X1")
        .real("Y1")
        .real("X2")
        .real("Y2")
        .integer("W")  // thickness in device pixels
        .index({"格式ID"});
}

// A template's fixed texts and its fields alike: the template, the text (a
// field's key) and its top left corner; then, after what only a field has,
// the font it is printed in.
void placedText(Table& t) {
    t.integer("格式ID")
        .text("内容")
        .real("L")
        .real("T");
}

void font(Table& t) {
    t.text("字体")
        .real("字号")
        .flag("粗体");
}

Table templateTexts() {
    return Table("票据自定义格式文字")
        .with(placedText)
        .with(font)
        .index({"格式ID"});
}

Table templateFields() {
    return Table("票据自定义格式内容")
        .with(placedText)
        .real("W")
        .integer("行")
        .with(font)
        .index({"格式ID"});
}

Table fwxzk() {
    return Table("FWXZK").integer("FWXZ_ID");
}

Table taxItemSettings() {
    return Table("税控盘收费项目设置")
        .identity("ID")
        .text("管理处")
        .text("DH")
        .text("SKDH")
        .text("SKXM")
        .real("税率")  // percent: 6 means 6 %
        .text("应税科目")
        .index({"管理处", "DH"});
}

Table subjects() {
    return Table("财务科目")
        .textKey("科目代号")
        .text("科目名称")
        .text("上级科目代号")
        .text("费用类别")
        .flag("支出项")
        .flag("非预算")
        .flag("其他")
        .index({"上级科目代号"});
}

Table offices() {
    return Table("设置管理处")
        .textKey("GYD_DH")
        .text("GYD_Name")
        .text("对应部门代号")
        // Interface file prefix and next number; both travel as numbers.
        .integer("编号字")
        .integer("起始编号")
        .index({"对应部门代号"});
}

// The highest interface document number of each prefix that has left an
// office's row: 设置管理处 holds only the prefix in use, and a prefix taken up
// again, by any office, must not issue those numbers a second time.
Table issuedNumbers() {
    return Table("接口文件已用编号")
        .integerKey("编号字")
        .integer("已用编号");
}

}  // namespace

QList<Table> billTables() {
    return {templates(),       templateLines(),   templateTexts(), templateFields(),
            fwxzk(),           taxItemSettings(), subjects(),      offices(),
            issuedNumbers()};
}
