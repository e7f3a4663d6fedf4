#include "common/permissions.h"

#include <QHash>

#include "db/query.h"

namespace permissions {
namespace {
// Keyed by the database as well, so that a session that moves to another
// database (a log-in to another one) never carries a right over.
QHash<QString, bool>& knownRights() {
    static QHash<QString, bool> known;
    return known;
}

QString keyOf(const QString& deptCode, const QString& postCode) {
    return db::Connection::shared().connectionString() + u'\n' + deptCode + u'\n' + postCode;
}
}  // namespace

void readAllDepartmentsRight(db::Reads& reads, const QString& deptCode, const QString& postCode) {
    const QString key = keyOf(deptCode, postCode);
    if (knownRights().contains(key)) return;
    reads.add(QStringLiteral("SELECT COUNT(*) FROM 专项审核权限表 WHERE 类型 = ? AND 部门代号 = ? AND 岗位代号 = ?"),
              [key](db::Query& q) { knownRights().insert(key, db::scalar(q).toInt() > 0); })
        .bind(QStringLiteral("合同管理"))
        .bind(deptCode)
        .bind(postCode);
}

bool hasAllDepartmentsRight(const QString& deptCode, const QString& postCode) {
    db::Reads reads;
    readAllDepartmentsRight(reads, deptCode, postCode);
    reads.run();
    return knownRights().value(keyOf(deptCode, postCode));
}

void forgetSessionRights() { knownRights().clear(); }

}  // namespace permissions
