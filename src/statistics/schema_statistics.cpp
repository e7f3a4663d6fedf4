/*
 * Declares the reminder setting's table, whose three-part key allows one row per 类型, 部门代号 and
 * 岗位代号.
 */
#include "statistics/schema_statistics.h"

using db::Table;

QList<Table> statisticsTables() {
    return {Table("合同提醒设置")
                .text("类型").notNull()
                .text("部门代号").notNull()
                .text("岗位代号").notNull()
                .integer("提前天数")
                .flag("启用提醒")
                .primaryKey({"类型", "部门代号", "岗位代号"})};
}
