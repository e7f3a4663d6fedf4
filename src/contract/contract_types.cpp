#include "contract/contract_types.h"

#include "common/permissions.h"
#include "db/query.h"

namespace contract {

namespace {
// From a row that begins with 合同类型编号, 合同类别, 合同类型.
TypeEntry typeEntry(const db::Query& q) { return {q.text(0) + u' ' + q.text(2), q.text(1)}; }
}  // namespace

QList<TypeEntry> contractTypeEntries(const QString& deptCode, const QString& sessionDept,
                                     const QString& sessionPost, db::Reads* with) {
    // The department's own types are read with the others, though the right
    // may make them unneeded: one round trip.
    db::Reads alone;
    db::Reads& reads = with ? *with : alone;
    permissions::readAllDepartmentsRight(reads, sessionDept, sessionPost);
    db::Query& types = reads.add(QStringLiteral("SELECT 合同类型编号, 合同类别, 合同类型, 公用 FROM 合同类型"));
    db::Query& own = reads.add(QStringLiteral(
        "SELECT t.合同类型编号, t.合同类别, t.合同类型 FROM 合同类型 t "
        "JOIN 合同使用部门设置 s ON s.合同类型编号 = t.合同类型编号 "
        "WHERE t.公用 = 0 AND s.部门 = ? "
        "GROUP BY t.合同类型编号, t.合同类型, t.合同类别"));
    own.bind(deptCode);
    reads.run();
    const bool allTypes = permissions::hasAllDepartmentsRight(sessionDept, sessionPost);

    QList<TypeEntry> out;
    while (types.next()) {
        if (!allTypes && types.toInt(3) != 1) continue;
        out.append(typeEntry(types));
    }
    if (allTypes) return out;
    while (own.next()) out.append(typeEntry(own));
    return out;
}

QString planCaption(const QString& category) {
    return category == u"付款合同" ? QStringLiteral("付款计划") : QStringLiteral("收款计划");
}

}  // namespace contract
