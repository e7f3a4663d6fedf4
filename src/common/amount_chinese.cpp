#include "common/amount_chinese.h"

#include "values/values.h"

namespace Module1 {

namespace {

constexpr QStringView kDigitNames = u"零壹贰叁肆伍陆柒捌玖";
// By position from the right of a digit string with four decimal places.
constexpr QStringView kUnits = u"毫厘分角圆拾佰仟万拾佰仟亿拾佰仟万拾佰";

bool closesGroup(qsizetype position) {
    return position == 4 || position == 8 || position == 12 || position == 16;
}

// The amount's magnitude as a digit string with four decimal places and no
// point, without leading zeros ("0.5" -> "5000", "12.34565" -> "123457").
// Worked on the digits themselves so that the full width of the unit table
// is reachable and no binary rounding creeps in.
QString scaledDigits(QStringView text) {
    QStringView number = values::leadingNumberText(text);
    if (!number.isEmpty() && (number.front() == u'-' || number.front() == u'+'))
        number = number.mid(1);

    const qsizetype point = number.indexOf(u'.');
    QStringView whole = point < 0 ? number : number.left(point);
    const QStringView fraction = point < 0 ? QStringView() : number.mid(point + 1);
    while (!whole.isEmpty() && whole.front() == u'0') whole = whole.mid(1);

    QString digits = whole.toString();
    digits += fraction.left(4);
    if (fraction.size() < 4) digits += QString(4 - fraction.size(), u'0');

    // Half away from zero on the fifth place; the sign is already gone.
    if (fraction.size() > 4 && fraction[4] >= u'5') {
        qsizetype i = digits.size() - 1;
        for (; i >= 0 && digits[i] == u'9'; --i) digits[i] = u'0';
        if (i >= 0)
            digits[i] = QChar(digits[i].unicode() + 1);
        else
            digits.prepend(u'1');
    }
    return digits;
}

}  // namespace

QString AmountToChinese(QStringView amount) {
    const QString digits = scaledDigits(amount);
    if (digits.size() > kUnits.size()) return {};

    QString result;
    QChar last;  // the last piece put in front; null while there is none
    for (qsizetype p = 0; p < digits.size(); ++p) {
        const int digit = digits[digits.size() - 1 - p].unicode() - u'0';
        if (digit != 0 || closesGroup(p)) {
            last = kUnits[p];
            result.prepend(last);
        }
        const bool silentZero = digit == 0 && (last.isNull() || last == u'零' || last == u'圆' ||
                                               last == u'万' || last == u'亿');
        if (!silentZero) {
            last = kDigitNames[digit];
            result.prepend(last);
        }
    }

    // A 万 group of zeros under 亿 leaves its closing 万 behind.
    result.replace(QStringLiteral("亿万"), QStringLiteral("亿"));
    if (result.startsWith(u'零')) result.remove(0, 1);
    if (result.endsWith(u'圆')) result += u'整';
    return result;
}

QString AmountToChinese2(QStringView amount) { return AmountToChinese(amount); }

}  // namespace Module1
