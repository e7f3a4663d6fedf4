#pragma once
// The rules of the contract record that need no window and no database:
// the input checks of the save and of the follow-up panel, contract numbers,
// the renewal period, and the reading of the boxes into values.
#include <QDate>
#include <QString>
#include <optional>

#include "db/error.h"
#include "values/decimal.h"

namespace contract {

// Placeholders of the number box.
inline const QString kTypeNumberHint = QStringLiteral("<请输入合同编号>");
inline const QString kAutoNumberHint = QStringLiteral("<保存时自动生成编号>");
inline const QString kNameHint = QStringLiteral("<请输入合同名称>");

// A value that cannot go into its column. It is found before anything is
// written and shown in the box the window uses for a failing statement, so
// it carries a number and a description like one.
class ValueError : public db::Error {
public:
    using db::Error::Error;
};

// The message of an action whose contract row has gone meanwhile.
QString goneMessage(const QString& number);

// The message of the first failing check of the record's save, in the order
// the users know; empty when the save may go on.
QString saveCheck(const QString& name, const QString& number, const QString& typeText,
                  const QString& start, const QString& end);

enum class FollowUpKind { Renewal, Supplement };

struct FollowUpInput {
    FollowUpKind kind = FollowUpKind::Renewal;
    QString currentRenewalNumber;  // the current contract's 续签合同编号 box
    QString name;
    QString number;
    bool autoNumber = true;
    QString start;
    QString end;
    QString typeText;  // the supplement's type box
    QString amount;
};
// The message of an action whose contract row has gone meanwhile.
QString goneMessage(const QString& number);

// The message of the first failing check of a supplementary or renewal
// contract; empty when it may go on.
QString followUpCheck(const FollowUpInput& in);
// A supplement whose amount reads as 0 (empty, "0", or no leading number)
// needs the user's confirmation.
bool needsZeroAmountQuestion(const FollowUpInput& in);

// Type boxes hold "code name". The code is the text before the first blank;
// a text without a blank has none.
std::optional<QString> typeCodeOf(const QString& typeText);
QString typeNameOf(const QString& typeText);
// Thrown when a type text has no code part.
ValueError noTypeCode();

// Automatic numbers: prefix, "-", the serial as eight digits. Supplementary
// and renewal contracts leave the "-" out when the prefix is empty.
QString automaticNumber(const QString& prefix, long long serial);
QString followUpNumber(const QString& prefix, long long serial);

// The boxes as values. Empty gives no value; text that is no amount (or an
// amount with more than two places) or no date throws a ValueError naming
// the field.
std::optional<Decimal> amountValue(const QString& text, const QString& field);
QDate dateValue(const QString& text, const QString& field);
// An empty box is written as Null, any other text as it stands.
QVariant textOrNull(const QString& text);
// A box written as it stands: empty text stays empty text, never Null.
QString asItStands(const QString& text);

// The number of days of a date's month: "28", "29", "30" or "31".
QString 月底日期(const QDate& d);

// The proposed period of a renewal: it starts the day after the current
// period ends and runs as many month boundaries as the current one did. A
// period that ended on a month's last day gets a new one that ends on a
// month's last day; otherwise the new one ends on the old end's day of the
// month, or on the month's last day where the month is shorter.
struct Period {
    QDate start;
    QDate end;
};
Period renewalPeriod(const QDate& start, const QDate& end);

// "YYYYMMDD" of the end date box against today: a contract in force whose
// end is today or earlier, or has no end date, counts as due.
bool isDue(const QString& endDateText, const QDate& today);

}  // namespace contract
