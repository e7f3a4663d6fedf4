#include "app/schema_app.h"

using db::Table;

QList<Table> appTables() {
    QList<Table> t;

    t << Table("员工档案")
             .textKey("工号")
             .text("姓名")
             .text("帐号密码")
             .date("离职日期")
             .text("英文名");

    // One assignment of an employee to a post; an employee may hold several.
    t << Table("岗位员工new")
             .text("员工代号")
             .text("岗位代号")
             .flag("主要岗位")
             .date("入岗日期")
             .date("离岗日期")
             .index({"员工代号"})
             .index({"岗位代号"});

    t << Table("岗位信息new")
             .textKey("岗位代号")
             .text("岗位名称")
             .text("职能部门代号")
             .text("岗位类别代号")
             .text("工号")
             .flag("部门主管")
             .date("起始日期")
             .date("终止日期")
             .text("终止原因")
             .index({"职能部门代号"})
             .index({"工号"});

    t << Table("职能部门new")
             .textKey("职能部门编号")
             .text("职能部门名称")
             .text("职能部门类别代号")
             .date("终止日期")
             .text("app部门类别")
             .flag("发票领用");

    t << Table("职能部门类别")
             .textKey("部门类别代号")
             .text("部门类别名称");

    t << Table("岗位类别")
             .textKey("岗位类别编号")
             .text("岗位类别名称");

    // A grant of a permission group to a post.
    t << Table("岗位权限设置")
             .identity("ID")
             .text("组代号")
             .text("岗位代号")
             .flag("授权")
             .index({"岗位代号"});

    // One menu setting of a permission group; FormName names a menu.
    t << Table("GroupPrivilege")
             .text("GroupID")
             .text("FormName")
             .flag("Popedom")
             .index({"GroupID"});

    // Named settings of the suite. The key keeps the synchronisation guard
    // row from being inserted twice by two instances starting together.
    t << Table("SystemSetup")
             .textKey("Code")
             .text("Value");

    return t;
}
