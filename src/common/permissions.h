#pragma once
// Rights a post holds beyond its own department, read where any window needs
// them.
#include <QString>

namespace db {
class Reads;
}

namespace permissions {

// A 专项审核权限表 row of type 合同管理 for the department and post: the post
// sees the contracts, types and statistics of every department. Constant for
// a log-in: read once per department and post on a database until
// forgetSessionRights (a new log-in) and kept meanwhile.
bool hasAllDepartmentsRight(const QString& deptCode, const QString& postCode);
// Adds the right's read to a group of reads sent together, unless it is
// known already; hasAllDepartmentsRight answers from it after the group ran.
void readAllDepartmentsRight(db::Reads& reads, const QString& deptCode, const QString& postCode);
// Forgets what hasAllDepartmentsRight has read; Session::clearUser calls it.
void forgetSessionRights();

}  // namespace permissions
