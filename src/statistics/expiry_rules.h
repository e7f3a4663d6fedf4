#pragma once
// Ending a contract at expiry or early: its termination data, the write-off
// of untouched plan rows, and the renewal contract with its yearly number.
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include "values/decimal.h"

namespace statistics {

// The termination categories in the order the window lists them; the first
// alone completes the contract.
const QStringList& terminationKinds();
QStringList penaltyHandlings();  // 无, 收取违约金, 支付违约金
// 合同状态 written for a category index.
QString stateForKind(int index);

// A picked date on or before 1978-01-01 stands for no date.
inline const QDate kEarliestPickerDate{1001, 1, 1};
bool isBeforeValidDates(const QDate& d);   // before 1978-01-01: refused as a termination date
bool isEmptyPickerDate(const QDate& d);    // on or before 1978-01-01: stored as no date

// What the window shows of a contract.
struct ExpiryContract {
    QString effective;      // "YYYY-MM-DD" or empty
    QString end;            // "YYYY-MM-DD" or "长期"
    QString kind;           // 中止类别
    std::optional<QDate> terminated;
    QString reason;
    QString penaltyHandling;
    std::optional<Decimal> penalty;
    std::optional<QDate> penaltyDate;
    bool writeOff = false;
    bool renew = false;
    std::optional<Decimal> amount;
    // Sum of 余额 over the payment plan; nothing when there are no rows or
    // all are empty.
    std::optional<Decimal> openBalance;
};
std::optional<ExpiryContract> readExpiryContract(const QString& number);

// Contracts created as renewals of this one.
int renewalCount(const QString& number);

struct Termination {
    QString number;
    int kindIndex = 0;
    QDate date;
    QString reason;
    QString penaltyHandling;
    QString penaltyText;     // as typed; empty stores no amount
    QDate penaltyDate;       // an empty picker date stores no date
    bool writeOff = false;
    bool renew = false;
};
// Stores the termination (and the write-off) in one transaction and returns
// the state written. Throws db::Error, or std::runtime_error for a penalty
// that is not a number.
QString storeTermination(const Termination& t);

// "2024-0000012".
QString renewalNumber(int year, int serial);
// The renewal's end: the start plus the term in 年, 月 or 日; nothing for any
// other unit or no term. The term is stored with decimals, but the date
// steps only by whole years, months or days: a term that is not a whole
// number, or that steps past the calendar, is refused (std::runtime_error,
// what() is the message) rather than cut.
std::optional<QDate> renewalEndDate(const QDate& start, const std::optional<Decimal>& term, const QString& unit);
// Creates the renewal of `oldNumber` starting on `date` and returns its
// number. The serial is the year's highest plus one, stepped on past numbers
// in use; a clash on the unique number with another user's renewal starts
// again. Throws db::Error (also when the old contract is gone) or
// std::runtime_error past the year's last serial.
QString createRenewal(const QString& oldNumber, const QDate& date, const QString& userCode, const QDate& today);

}  // namespace statistics
