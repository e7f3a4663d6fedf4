#include "common/permissions.h"

#include <QHash>

#include "db/query.h"

namespace permissions {
namespace {
// What was read, for the database it was read from: a session that finds
// the shared connection on another database (a log-in to another one)
// reads afresh, never carrying a right over.
struct KnownRights {
    QString database;
    QHash<QString, bool> byPost;
};
KnownRights& known() {
    static KnownRights k;
    return k;
}

QHash<QString, bool>& knownRights() {
    KnownRights& k = known();
    const QString& database = db::Connection::shared().connectionString();
    if (k.database != database) {
        k.byPost.clear();
        k.database = database;
    }
    return k.byPost;
}

QString keyOf(const QString& deptCode, const QString& postCode) { return deptCode + u'\n' + postCode; }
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

void forgetSessionRights() { known().byPost.clear(); }

}  // namespace permissions
