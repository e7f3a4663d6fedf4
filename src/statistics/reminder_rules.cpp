#include "statistics/reminder_rules.h"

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

void bindDue(db::Query& q, const QString& category, const std::optional<QStringList>& scope, const QDate& limit) {
    q.bind(QStringLiteral("履行中")).bind(category).bind(limit);
    if (scope)
        for (const QString& code : *scope) q.bind(code);
}

}  // namespace

ReminderSetting readReminderSetting(const QString& deptCode, const QString& postCode) {
    db::Query q(QStringLiteral("SELECT 提前天数, 启用提醒 FROM 合同提醒设置 WHERE 类型 = ? AND 部门代号 = ? AND 岗位代号 = ?"));
    q.bind(kKind).bind(deptCode).bind(postCode).exec();
    ReminderSetting s;
    if (!q.next()) return s;
    s.days = q.isNull(0) ? 0 : q.toInt(0);
    s.enabled = !q.isNull(1) && q.toInt(1) != 0;
    return s;
}

void saveReminderSetting(const QString& deptCode, const QString& postCode, const QString& daysText, bool enabled) {
    bool ok = false;
    const int days = daysText.trimmed().toInt(&ok);
    if (!ok) throw std::runtime_error("提前天数必须是整数");
    db::Transaction tx;
    db::Query up(QStringLiteral("UPDATE 合同提醒设置 SET 提前天数 = ?, 启用提醒 = ? WHERE 类型 = ? AND 部门代号 = ? AND 岗位代号 = ?"));
    up.bind(days).bind(enabled ? 1 : 0).bind(kKind).bind(deptCode).bind(postCode).exec();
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

QList<DueContract> dueContracts(const QString& category, const std::optional<QStringList>& scope,
                                const QDate& limit) {
    // A department without a name sorts first, as the original server did.
    const QString order =
        category == u"收款合同"
            ? QStringLiteral(" ORDER BY ") + db::Connection::shared().dialect().nullsFirst(QStringLiteral("d.职能部门名称")) +
                  QStringLiteral(", t.合同类型")
            : QStringLiteral(" ORDER BY t.合同类型");
    db::Query q(QStringLiteral("SELECT ") + kListedContractColumns + dueFrom(scope) + order);
    bindDue(q, category, scope, limit);
    return q.rows([](const db::Query& row) {
        DueContract c;
        readListedContract(row, c);
        return c;
    });
}

QList<TypeCount> dueCounts(const QString& category, const std::optional<QStringList>& scope, const QDate& limit) {
    db::Query q(QStringLiteral("SELECT t.合同类型, COUNT(*)") + dueFrom(scope) +
                QStringLiteral(" GROUP BY t.合同类型 HAVING COUNT(*) > 0 ORDER BY t.合同类型"));
    bindDue(q, category, scope, limit);
    return q.rows([](const db::Query& row) { return TypeCount{row.text(0), row.toInt(1)}; });
}

}  // namespace statistics
