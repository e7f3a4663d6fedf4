#include "common/permissions.h"

#include "db/query.h"

namespace permissions {

bool hasAllDepartmentsRight(const QString& deptCode, const QString& postCode) {
    db::Query q(QStringLiteral("SELECT COUNT(*) FROM 专项审核权限表 WHERE 类型 = ? AND 部门代号 = ? AND 岗位代号 = ?"));
    q.bind(QStringLiteral("合同管理")).bind(deptCode).bind(postCode).exec();
    return db::scalar(q).toInt() > 0;
}

}  // namespace permissions
