#pragma once
// Amounts in Chinese capital numerals (大写金额), as bills, vouchers and the
// payment window print them: "1234.56" -> "壹仟贰佰叁拾肆圆伍角陆分".
#include <QString>
#include <QStringView>

namespace Module1 {

// Reads the leading number of the text (callers pass "0.00" text, perhaps
// with a minus sign, which is dropped) and writes it to four places, 厘 and 毫
// included. Zero and a text without a leading number give the empty text, and
// so do amounts of 10^15 and above, which the unit names do not reach.
QString AmountToChinese(QStringView amount);
// The same conversion under the name the bill printer and payment window use.
QString AmountToChinese2(QStringView amount);

}  // namespace Module1
