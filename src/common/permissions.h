#pragma once
// Rights a post holds beyond its own department, read where any window needs
// them.
#include <QString>

namespace permissions {

// A 专项审核权限表 row of type 合同管理 for the department and post: the post
// sees the contracts, types and statistics of every department.
bool hasAllDepartmentsRight(const QString& deptCode, const QString& postCode);

}  // namespace permissions
