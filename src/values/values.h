#pragma once
// The value helpers every window uses: reading numbers and dates out of text
// and the display formats. No window parses or formats these on its own.
#include "values/decimal.h"
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

namespace values {

// The leading number of a text, as the classic Val() reads it: "12x" -> 12,
// " 3.5kg" -> 3.5, "abc" -> 0, "" -> 0.
// Out-of-range values are held at the limit of Decimal.
Decimal leadingNumber(QStringView text);
// The part of the text that leadingNumber reads (sign, digits, one point),
// without the blanks before it; empty when the text does not begin with a
// number. For callers that need the digits themselves, beyond Decimal's range.
QStringView leadingNumberText(QStringView text);

// The whole text (blanks around allowed) is one number; thousands separators
// are not accepted. Used wherever a value must be a number.
std::optional<Decimal> parseNumber(QStringView text);
bool isNumeric(QStringView text);

// What an amount or quantity box holds when it is saved or submitted: a
// blank box is 0, any other text must be a number as a whole ("6000x" is
// none, though leadingNumber reads it as 6000).
std::optional<Decimal> boxNumber(QStringView text);
// The message that refuses such a box: the field's caption and its text.
QString notANumberMessage(const QString& field, const QString& text);

// What must be a whole number written plainly, as its box takes it from the
// keys: digits only, no sign, blank, point or leading zero, from `least` to
// `most`; nothing otherwise ("7a7", "1e3", "７７７", "030", a number too big).
std::optional<qint64> plainWholeNumber(QStringView text, qint64 least, qint64 most);
// The message that refuses such a text: the field's caption, its text and
// the range.
QString notAWholeNumberMessage(const QString& field, const QString& text, qint64 least, qint64 most);

// The decimal places an amount keeps where it is stored and shown: two for
// money, six for a unit price.
inline constexpr int kMoneyPlaces = 2;
inline constexpr int kUnitPricePlaces = 6;
// What an amount box holds when it is taken: a number as boxNumber reads it,
// with no more decimal places than `places` (trailing zeros not counted), so
// that what is stored is what was typed and nothing is rounded unseen.
std::optional<Decimal> boxAmount(QStringView text, int places = kMoneyPlaces);
// Why such a box is refused (the not-a-number message, or the one for too
// many places), empty when it is taken.
QString amountRefusal(const QString& field, const QString& text, int places = kMoneyPlaces);

// Dates as users and generators write them: "2009-01-08", "2009/01/08",
// "2009-3-5", "2009年3月5日", "20090108", optionally followed by a time.
std::optional<QDate> parseDate(QStringView text);
bool isDate(QStringView text);
std::optional<QDateTime> parseDateTime(QStringView text);

// Display formats: "0.00", "#0.00", "#.00" (zero shows as ".00"),
// "0.000000"; rounding half away from zero as the classic Format() does.
QString format(const Decimal& v, QStringView fmt);
inline QString money(const Decimal& v) { return format(v, u"0.00"); }
// The same written over `out`, whose room is used again: a large list
// formats an amount per row into the same few texts.
void formatInto(QString& out, const Decimal& v, QStringView fmt);
inline void moneyInto(QString& out, const Decimal& v) { formatInto(out, v, u"0.00"); }
// A whole number's plain text ("-12", no grouping), written over `out` in
// the same way.
void numberInto(QString& out, qint64 n);

// "yyyy-MM-dd", the system short date format; empty for an invalid date.
QString formatDate(const QDate& d);
// "yyyy-MM-dd HH:mm:ss".
QString formatDateTime(const QDateTime& t);
// "yyyyMMdd", for day-by-day comparison and file names.
QString ymd(const QDate& d);

// Bill and document numbers: zero-padded to eight digits, never cut.
QString eightDigits(qint64 number);
QString eightDigits(const QString& digits);

// The text before the first blank, the whole text when it has none: the code
// of a "code name" entry in a list, a tree or a caption.
QString firstWord(const QString& text);
// The text after the first blank, empty when it has none: the name of such
// an entry.
QString afterFirstWord(const QString& text);

}  // namespace values
