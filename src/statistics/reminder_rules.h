#pragma once
// The expiry reminder's rules: the reminder setting of a post (合同提醒设置)
// and the contracts in performance that end on or before a limit date.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "statistics/listed_contract.h"

namespace db {
class Reads;
}

namespace statistics {

struct ReminderSetting {
    int days = 60;         // 提前天数; an empty value reads as 0
    bool enabled = true;   // 启用提醒; an empty value reads as off
};

// The setting of the department and post; the defaults when there is none.
ReminderSetting readReminderSetting(const QString& deptCode, const QString& postCode);
// The same read added to a group of reads: `setting` holds it once they ran.
void readReminderSetting(db::Reads& reads, const QString& deptCode, const QString& postCode, ReminderSetting& setting);

// Updates the post's row or adds it. The days text must be a whole number
// (the box lets only digits through; an empty box is refused). Throws.
void saveReminderSetting(const QString& deptCode, const QString& postCode, const QString& daysText, bool enabled);

// Today plus the leading number of the days text (empty text: 0); throws
// "天数范围超出日期范围" when that leaves the calendar.
QDate reminderLimitDate(const QDate& today, const QString& daysText);

// A contract in performance that ends on or before the limit date.
using DueContract = ListedContract;
struct TypeCount {
    QString type;
    int count = 0;
};

// Contracts 履行中 of the category (收款合同 / 付款合同), not of the lease type,
// ending on or before the limit, in the scope (nothing: all departments).
// Receipt contracts come by department name, then type; payment contracts by
// type alone.
QList<DueContract> dueContracts(const QString& category, const std::optional<QStringList>& scope,
                                const QDate& limit);
// Their number per type (合同类型), types in the database's order.
QList<TypeCount> dueCounts(const QString& category, const std::optional<QStringList>& scope, const QDate& limit);
// Both in one read added to a group of reads: the counts are taken from the
// contracts read, once the group ran.
void readDue(db::Reads& reads, const QString& category, const std::optional<QStringList>& scope, const QDate& limit,
             QList<DueContract>& contracts, QList<TypeCount>& counts);

}  // namespace statistics
