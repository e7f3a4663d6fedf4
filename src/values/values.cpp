/*
 * Turns text into numbers and dates, and turns them back into display text. Strict reading goes
 * through parseNumber, on which the box and whole-number checks build; leadingNumber instead
 * accepts a numeric start and ignores the rest. The date readers share splitDate, so they agree on
 * which texts are dates. Amounts are formatted by reading the pattern, rounding once and writing
 * digits from the raw count of millionths.
 */
#include "values/values.h"

#include <algorithm>
#include <QRegularExpression>
#include <QTime>
#include <limits>

namespace values {

namespace {

// QChar::isDigit would also take full-width and other Unicode digits, which Decimal::parse
// refuses; leadingNumber relies on both agreeing.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

struct DateParts {
    QDate date;
    std::optional<QTime> time;
};

// One pattern for every accepted form, so that a text is either wholly a
// date (with an optional time) or not one at all. Digits are ASCII only.
std::optional<DateParts> splitDate(QStringView text) {
    // Group 2 is the separator and the back-reference demands the same one again, so 2009-01/08
    // fails. Groups 3 to 8 are month and day in three spellings, 9 to 12 the time.
    static const QRegularExpression re(QStringLiteral(
        "^\\s*([0-9]{4})"
        "(?:([-/])([0-9]{1,2})\\2([0-9]{1,2})"
        "|年([0-9]{1,2})月([0-9]{1,2})日"
        "|([0-9]{2})([0-9]{2}))"
        "(?:(?:\\s+|T)([0-9]{1,2}):([0-9]{2})(?::([0-9]{2})(?:\\.([0-9]{1,6}))?)?)?"
        "\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;

    const int year = m.capturedView(1).toInt();
    int month = 0, day = 0;
    // Only the alternative that matched has captures: for 20090108 groups 3 and 5 are unset and
    // the month comes from group 7.
    if (m.hasCaptured(3)) {
        month = m.capturedView(3).toInt();
        day = m.capturedView(4).toInt();
    } else if (m.hasCaptured(5)) {
        month = m.capturedView(5).toInt();
        day = m.capturedView(6).toInt();
    } else {
        month = m.capturedView(7).toInt();
        day = m.capturedView(8).toInt();
    }
    DateParts parts;
    parts.date = QDate(year, month, day);  // invalid for 2023-02-30 and the like
    if (!parts.date.isValid()) return std::nullopt;

    if (m.hasCaptured(9)) {
        int ms = 0;
        if (m.hasCaptured(12)) {
            // Fractions of a second are kept to the millisecond.
            const QString frac = (m.captured(12) + QStringLiteral("00")).left(3);
            // The padding makes the digits milliseconds: .5 becomes 500, .05 becomes 050 and
            // .123456 is cut to 123.
            ms = frac.toInt();
        }
        const QTime t(m.capturedView(9).toInt(), m.capturedView(10).toInt(),
                      m.hasCaptured(11) ? m.capturedView(11).toInt() : 0, ms);
        // An impossible time such as 25:00 refuses the whole text, even for parseDate, which drops
        // the time.
        if (!t.isValid()) return std::nullopt;
        parts.time = t;
    }
    return parts;
}

// What readPattern takes from a format: #0.00 gives one integer digit and two places, #.00 gives
// none and two.
struct Pattern {
    int minIntegerDigits = 0;
    int places = 0;
};

// Only the plain patterns the windows use: '0'/'#' placeholders, optionally a
// point followed by '0's.
std::optional<Pattern> readPattern(QStringView fmt) {
    Pattern p;
    qsizetype i = 0;
    for (; i < fmt.size() && (fmt[i] == u'0' || fmt[i] == u'#'); ++i)
        if (fmt[i] == u'0') ++p.minIntegerDigits;
    if (i == fmt.size()) return i > 0 ? std::optional(p) : std::nullopt;
    if (fmt[i] != u'.') return std::nullopt;
    for (++i; i < fmt.size(); ++i) {
        if (fmt[i] != u'0') return std::nullopt;
        ++p.places;
    }
    return p;
}

}  // namespace

// The result is a view into the caller's text and must not outlive it. A second point ends the
// number, so 12.5.3 gives 12.5, and a sign or point without a digit gives an empty view.
QStringView leadingNumberText(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    bool pointSeen = false;
    bool digitSeen = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i])) {
            digitSeen = true;
        } else if (text[i] == u'.' && !pointSeen) {
            pointSeen = true;
        } else {
            break;
        }
    }
    if (!digitSeen) return {};
    return text.mid(start, i - start);
}

Decimal leadingNumber(QStringView text) {
    const QStringView number = leadingNumberText(text);
    if (number.isEmpty()) return Decimal();
    if (auto d = Decimal::parse(number)) return *d;
    // The text is a well-formed number, so only its size can have failed.
    return Decimal::fromRaw(number.front() == u'-' ? std::numeric_limits<std::int64_t>::min()
                                                   : std::numeric_limits<std::int64_t>::max());
}

std::optional<Decimal> parseNumber(QStringView text) { return Decimal::parse(text); }

bool isNumeric(QStringView text) { return parseNumber(text).has_value(); }

std::optional<Decimal> boxNumber(QStringView text) {
    if (text.trimmed().isEmpty()) return Decimal();
    return parseNumber(text);
}

QString notANumberMessage(const QString& field, const QString& text) {
    return field + QStringLiteral("“") + text + QStringLiteral("”不是数字，请核对！");
}

std::optional<qint64> plainWholeNumber(QStringView text, qint64 least, qint64 most) {
    const auto n = parseNumber(text);
    // The bounds become Decimal, which multiplies by a million, so they must stay within about 9.2
    // million million either way.
    if (!n || *n < Decimal(least) || *n > Decimal(most)) return std::nullopt;
    const qint64 whole = n->integerPart();
    // parseNumber also reads " 30", "+30" and "30.0"; only the plain form is one.
    if (QString::number(whole) != text) return std::nullopt;
    return whole;
}

QString notAWholeNumberMessage(const QString& field, const QString& text, qint64 least, qint64 most) {
    return field + QStringLiteral("“") + text + QStringLiteral("”不是%1到%2之间的整数，请核对！").arg(least).arg(most);
}

namespace {
// The places a strictly parsed number's text carries after its point,
// trailing zeros not counted.
int decimalPlaces(QStringView text) {
    text = text.trimmed();
    const qsizetype point = text.indexOf(u'.');
    if (point < 0) return 0;
    // For 12.500 the point is at 2 and end moves from 6 back to 4, giving one place; 5.00 gives 0.
    qsizetype end = text.size();
    while (end > point + 1 && text[end - 1] == u'0') --end;
    return int(end - point - 1);
}
}  // namespace

std::optional<Decimal> boxAmount(QStringView text, int places) {
    const auto value = boxNumber(text);
    // Places are counted in the text because parsing rounds to six: with places at 6, 1.0000001
    // would otherwise pass as 1.
    if (!value || decimalPlaces(text) > places) return std::nullopt;
    return value;
}

QString amountRefusal(const QString& field, const QString& text, int places) {
    // The tests mirror boxAmount's, so a message appears exactly when that function refuses;
    // change both together.
    if (!boxNumber(text)) return notANumberMessage(field, text);
    if (decimalPlaces(text) > places)
        return field + QStringLiteral("“") + text + QStringLiteral("”的小数位数超过%1位，请核对！").arg(places);
    return {};
}

std::optional<QDate> parseDate(QStringView text) {
    if (auto p = splitDate(text)) return p->date;
    return std::nullopt;
}

bool isDate(QStringView text) { return splitDate(text).has_value(); }

std::optional<QDateTime> parseDateTime(QStringView text) {
    auto p = splitDate(text);
    if (!p) return std::nullopt;
    // A date without a time means midnight, in local time.
    return QDateTime(p->date, p->time.value_or(QTime(0, 0)));
}

QString format(const Decimal& v, QStringView fmt) {
    QString out;
    formatInto(out, v, fmt);
    return out;
}

void formatInto(QString& out, const Decimal& v, QStringView fmt) {
    const auto pattern = readPattern(fmt);
    if (!pattern) {
        // An unreadable pattern falls back to the shortest exact text rather than failing.
        out = v.toString();
        return;
    }

    const Decimal rounded = v.round(pattern->places, Decimal::Rounding::HalfAwayFromZero);
    // An amount that rounds to nothing shows no sign.
    const bool negative = rounded.isNegative();
    const auto raw = static_cast<unsigned long long>(rounded.raw());
    // Negating as unsigned also works for the lowest 64-bit value, which has no positive signed
    // counterpart.
    const unsigned long long mag = negative ? 0ULL - raw : raw;

    // Written digit by digit into one text: lists format an amount per row.
    // A whole part of 0 is written only as the pattern's '0's.
    char16_t whole[24];
    int w = 0;
    for (unsigned long long i = mag / Decimal::kOne; i; i /= 10) whole[w++] = char16_t(u'0' + i % 10);
    char16_t fraction[Decimal::kScale];
    // Filled from the right so leading zeros stay: 12.05 leaves 50000 millionths, written as
    // 050000.
    for (unsigned long long f = mag % Decimal::kOne, i = Decimal::kScale; i-- > 0; f /= 10)
        fraction[i] = char16_t(u'0' + f % 10);

    const int integerDigits = std::max(w, pattern->minIntegerDigits);
    // The exact length is needed before writing through the raw pointer: -12.05 under 0.00 takes 1
    // + 2 + 3 = 6 characters.
    out.resize((negative ? 1 : 0) + integerDigits + (pattern->places > 0 ? 1 + pattern->places : 0));
    QChar* p = out.data();
    if (negative) *p++ = u'-';
    for (int i = w; i < pattern->minIntegerDigits; ++i) *p++ = u'0';
    while (w > 0) *p++ = QChar(whole[--w]);
    if (pattern->places > 0) {
        *p++ = u'.';
        for (int i = 0; i < pattern->places; ++i) *p++ = QChar(i < Decimal::kScale ? fraction[i] : u'0');
    }
}

void numberInto(QString& out, qint64 n) {
    char16_t digits[20];
    int i = 20;
    unsigned long long m = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    // Runs at least once so that 0 is written as one digit; 20 slots hold the 19 digits a 64-bit
    // magnitude can have here.
    do {
        digits[--i] = char16_t(u'0' + m % 10);
        m /= 10;
    } while (m);
    out.resize((n < 0 ? 1 : 0) + 20 - i);
    QChar* p = out.data();
    if (n < 0) *p++ = u'-';
    std::copy_n(digits + i, 20 - i, reinterpret_cast<char16_t*>(p));
}

QString formatDate(const QDate& d) {
    if (!d.isValid()) return QString();
    int y = 0, m = 0, day = 0;
    d.getDate(&y, &m, &day);
    if (y < 1 || y > 9999) return d.toString(QStringLiteral("yyyy-MM-dd"));
    // Written digit by digit: lists format a date per row, and the locale
    // machinery behind toString() is most of the time of a large list.
    const QChar text[10] = {QChar(u'0' + y / 1000), QChar(u'0' + y / 100 % 10), QChar(u'0' + y / 10 % 10),
                            QChar(u'0' + y % 10), QChar(u'-'), QChar(u'0' + m / 10), QChar(u'0' + m % 10),
                            QChar(u'-'), QChar(u'0' + day / 10), QChar(u'0' + day % 10)};
    return QString(text, 10);
}

QString formatDateTime(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString ymd(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString();
}

QString eightDigits(qint64 number) { return QStringLiteral("%1").arg(number, 8, 10, QLatin1Char('0')); }

// Longer texts pass unchanged: 123 becomes 00000123, 123456789 stays.
QString eightDigits(const QString& digits) { return digits.rightJustified(8, u'0'); }

// Splits at the space character only, and each space counts: "01 A B" gives "01" here and "A B"
// below, while a leading space makes this empty.
QString firstWord(const QString& text) { return text.section(u' ', 0, 0); }
QString afterFirstWord(const QString& text) { return text.section(u' ', 1); }

}  // namespace values
