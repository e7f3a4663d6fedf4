#pragma once
// The planned receipts and payments of the chosen departments over a range
// of plan dates, one row per plan line with its contract's data and what the
// contract has received or paid, as the receipt/payment statistics show them.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>

namespace statistics {

// Cells 1 to 12 of one grid row (column 0 is the running number).
using PlanStatCells = std::array<QString, 13>;

// The statement a run executes and the values it binds, in order.
struct PlanStatQuery {
    QString sql;
    QList<QVariant> binds;
};
PlanStatQuery receiptStatisticsQuery(const QStringList& departments, const QDate& from, const QDate& to);
PlanStatQuery paymentStatisticsQuery(const QStringList& departments, const QDate& from, const QDate& to);

// Receipt plan lines of 收款合同 dated from..to (both included) of contracts
// of the departments: amounts "#0.00" (NULL "0.00"), 已收金额 the valid
// receipts on the contract's plan lines within the range, 应收余额 the line's
// amount less its valid receipts as a plain number. A contract's lines stand
// together. Throws db::Error.
QList<PlanStatCells> receiptStatistics(const QStringList& departments, const QDate& from, const QDate& to);
// Payment plan lines of 付款合同 likewise: every value as plain text,
// 已付金额 the contract's payments on plan lines of any date (empty when
// none), 应付余额 the line's 余额.
QList<PlanStatCells> paymentStatistics(const QStringList& departments, const QDate& from, const QDate& to);

}  // namespace statistics
