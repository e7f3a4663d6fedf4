/*
 * Reads and saves the reminder setting of a post, and finds the contracts in performance that end
 * by a limit date. The due query is built from a shared FROM and WHERE text plus a matching bind
 * routine, and one pass over its rows yields both the contracts and their number per type. Reads
 * are registered on a db::Reads group and fill the caller's variables when it runs; the
 * stand-alone variants wrap the same reads in db::readAlone.
 */
#include "statistics/reminder_rules.h"

#include <QMap>
#include <stdexcept>

#include "contractlist/contract_list_query.h"
#include "contractlist/listed_types.h"
#include "db/connection.h"
#include "db/query.h"

namespace statistics {

namespace {

const QString kKind = QStringLiteral("普通合同");

// The joins and conditions both reminder queries share; binds follow the
// order of the "?" marks.
QString dueFrom(const std::optional<QStringList>& scope) {
    // The marks stand in the order state, category, limit date, then one per scope code; bindDue
    // must bind in exactly that order.
    QString sql = QStringLiteral(
        " FROM 合同信息 c INNER JOIN 合同类型 t ON c.合同类型 = t.合同类型编号 "
        "INNER JOIN 职能部门new d ON d.职能部门编号 = c.对应部门 "
        "WHERE c.合同状态 = ? AND t.合同类别 = ? AND c.合同终止日期 <= ? AND ") +
        contractlist::notLeaseType(QStringLiteral("t.合同类型"));
    if (scope) {
        sql += QStringLiteral(" AND d.职能部门编号 IN (") + db::placeholders(scope->size()) + u')';
    }
    return sql;
}

// Without a scope only the three fixed values are bound, matching the text dueFrom builds without
// its IN list.
void bindDue(db::Query& q, const QString& category, const std::optional<QStringList>& scope, const QDate& limit) {
    q.bind(QStringLiteral("履行中")).bind(category).bind(limit);
    if (scope)
        for (const QString& code : *scope) q.bind(code);
}

}  // namespace

void readReminderSetting(db::Reads& reads, const QString& deptCode, const QString& postCode, ReminderSetting& setting) {
    reads.add(QStringLiteral("SELECT 提前天数, 启用提醒 FROM 合同提醒设置 WHERE 类型 = ? AND 部门代号 = ? AND 岗位代号 = ?"),
              [&setting](db::Query& q) {
                  // Resetting first means a missing row leaves the defaults, 60 days and enabled,
                  // even if the caller reuses an old object. A row holding NULLs gives 0 days and
                  // disabled instead.
                  setting = ReminderSetting();
                  if (!q.next()) return;
                  setting.days = q.isNull(0) ? 0 : q.toInt(0);
                  setting.enabled = !q.isNull(1) && q.toInt(1) != 0;
              })
        .bind(kKind)
        .bind(deptCode)
        .bind(postCode);
}

ReminderSetting readReminderSetting(const QString& deptCode, const QString& postCode) {
    return db::readAlone<ReminderSetting>([&](db::Reads& r, ReminderSetting& s) { readReminderSetting(r, deptCode, postCode, s); });
}

void saveReminderSetting(const QString& deptCode, const QString& postCode, const QString& daysText, bool enabled) {
    bool ok = false;
    // The whole trimmed text must parse: " 30 " gives 30, while "" and "3.5" throw before the
    // transaction is opened.
    const int days = daysText.trimmed().toInt(&ok);
    if (!ok) throw std::runtime_error("提前天数必须是整数");
    db::Transaction tx;
    db::Query up(QStringLiteral("UPDATE 合同提醒设置 SET 提前天数 = ?, 启用提醒 = ? WHERE 类型 = ? AND 部门代号 = ? AND 岗位代号 = ?"));
    up.bind(days).bind(enabled ? 1 : 0).bind(kKind).bind(deptCode).bind(postCode).exec();
    // The insert runs only when the update reports no affected row, and inside the same
    // transaction, so the key gets one row.
    if (up.rowsAffected() == 0)
        db::Query(QStringLiteral("INSERT INTO 合同提醒设置 (类型, 部门代号, 岗位代号, 提前天数, 启用提醒) VALUES (?, ?, ?, ?, ?)"))
            .bind(kKind).bind(deptCode).bind(postCode).bind(days).bind(enabled ? 1 : 0).exec();
    // Written twice, the setting reads the same: kept is as this save wrote.
    tx.commit();
}

QDate reminderLimitDate(const QDate& today, const QString& daysText) {
    // The contract list's cut-off: it refuses a count that leaves the calendar
    // ("天数范围超出日期范围") instead of listing nothing or failing on the server.
    return contractlist::dueCutOff(today, daysText);
}

void readDue(db::Reads& reads, const QString& category, const std::optional<QStringList>& scope, const QDate& limit,
             QList<DueContract>& contracts, QList<TypeCount>& counts) {
    // A department without a name sorts first, as the original server did.
    const QString order =
        category == u"收款合同"
            ? QStringLiteral(" ORDER BY ") + db::Connection::shared().dialect().nullsFirst(QStringLiteral("d.职能部门名称")) +
                  QStringLiteral(", t.合同类型")
            : QStringLiteral(" ORDER BY t.合同类型");
    // The type's place in the database's own order of types, so that the
    // counts follow it as its ORDER BY would.
    const int rankColumn = int(kListedContractColumns.count(u',')) + 1;
    // The shared column list has eight commas, so the rank lands at index 9, right after the last
    // shared column. The callback holds references to both lists, so they must outlive the run of
    // the group.
    db::Query& q = reads.add(
        QStringLiteral("SELECT ") + kListedContractColumns + QStringLiteral(", DENSE_RANK() OVER (ORDER BY t.合同类型)") +
            dueFrom(scope) + order,
        [&contracts, &counts, rankColumn](db::Query& row) {
            contracts.clear();
            counts.clear();
            // QMap keeps its keys sorted, so values() returns the counts in rank order whatever
            // order the rows come in. Rows ranked 2, 1, 2 give a count of 1 for rank 1, then 2 for
            // rank 2.
            QMap<long long, TypeCount> byRank;
            while (row.next()) {
                DueContract c;
                readListedContract(row, c);
                // The first row of a rank creates an entry with count 0, which is then raised to
                // 1.
                TypeCount& t = byRank[row.toLongLong(rankColumn)];
                t.type = c.type;
                ++t.count;
                contracts.push_back(std::move(c));
            }
            counts = byRank.values();
        });
    bindDue(q, category, scope, limit);
}

namespace {
struct Due {
    QList<DueContract> contracts;
    QList<TypeCount> counts;
};
// Runs the full read and returns both results; dueContracts and dueCounts each keep one half, so
// calling both queries the database twice.
Due readDueAlone(const QString& category, const std::optional<QStringList>& scope, const QDate& limit) {
    return db::readAlone<Due>([&](db::Reads& r, Due& d) { readDue(r, category, scope, limit, d.contracts, d.counts); });
}
}  // namespace

QList<DueContract> dueContracts(const QString& category, const std::optional<QStringList>& scope,
                                const QDate& limit) {
    return readDueAlone(category, scope, limit).contracts;
}

QList<TypeCount> dueCounts(const QString& category, const std::optional<QStringList>& scope, const QDate& limit) {
    return readDueAlone(category, scope, limit).counts;
}

}  // namespace statistics
