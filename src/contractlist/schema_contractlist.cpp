#include "contractlist/schema_contractlist.h"

using db::Table;

QList<Table> contractListTables() {
    QList<Table> t;

    // One row per period in which a department had a given superior; the row
    // with the latest 起始日期 names the current superior, so a department has
    // several rows and the code is no key.
    t << Table("上级部门new")
             .text("职能部门编号")
             .text("上级部门编号")
             .date("起始日期")
             .date("终止日期")
             .index({"职能部门编号"});

    t << Table("供方对应部门")
             .text("供应商编号")
             .text("职能部门编号")
             .index({"职能部门编号"});

    return t;
}
