/*
 * Runs one table of amount texts through both conversion functions and expects the same capitals
 * from each, so a change to either that makes them differ fails here.
 */
#include <gtest/gtest.h>

#include "common/amount_chinese.h"

TEST(AmountToChinese, WritesAmountsInCapitals) {
    struct Case { const char* amount; const char* capitals; };
    // An empty result stands for zero, for text with no number and for amounts of sixteen integer
    // digits. The limit applies after rounding: 999999999999999.99995 rounds up to
    // 1000000000000000 and gives nothing. A minus sign is dropped, and 整 ends only amounts with no
    // fraction. 零 marks skipped places after a written digit, so 1.05 has it but 0.05 does not.
    const Case cases[] = {
        {"0.00", ""},
        {"0", ""},
        {"", ""},
        {"元", ""},
        {"-0.00", ""},
        {"0.50", "伍角"},
        {"0.05", "伍分"},
        {"1.00", "壹圆整"},
        {"1.05", "壹圆零伍分"},
        {"1.50", "壹圆伍角"},
        {"10.50", "壹拾圆伍角"},
        {"100.00", "壹佰圆整"},
        {"1005.00", "壹仟零伍圆整"},
        {"1050.00", "壹仟零伍拾圆整"},
        {"1100.00", "壹仟壹佰圆整"},
        {"20.05", "贰拾圆零伍分"},
        {"300.40", "叁佰圆肆角"},
        {"1234.56", "壹仟贰佰叁拾肆圆伍角陆分"},
        {"-12.50", "壹拾贰圆伍角"},
        {"10000.00", "壹万圆整"},
        {"10001.00", "壹万零壹圆整"},
        {"10100.00", "壹万零壹佰圆整"},
        {"100010.00", "壹拾万零壹拾圆整"},
        {"1000000.00", "壹佰万圆整"},
        {"10001000.00", "壹仟万壹仟圆整"},
        {"60000000.01", "陆仟万圆零壹分"},
        {"120000000.10", "壹亿贰仟万圆壹角"},
        {"100000000.00", "壹亿圆整"},
        {"100000001.00", "壹亿零壹圆整"},
        {"100001000.00", "壹亿壹仟圆整"},
        {"1000000000.00", "壹拾亿圆整"},
        {"1000000000000.00", "壹万亿圆整"},
        {"12.3456", "壹拾贰圆叁角肆分伍厘陆毫"},
        {"5.001", "伍圆零壹厘"},
        // The leading number of the text, as the windows' fields hold it.
        {" 12.5元", "壹拾贰圆伍角"},
        {"007", "柒圆整"},
        // Four places, the fifth rounded half away from zero.
        {"12.34565", "壹拾贰圆叁角肆分伍厘柒毫"},
        {"0.00004", ""},
        {"0.99995", "壹圆整"},
        // Past what Decimal holds, still inside the unit names.
        {"999999999999999.9999", "玖佰玖拾玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖圆玖角玖分玖厘玖毫"},
        {"1000000000000000", ""},
        {"999999999999999.99995", ""},
    };
    for (const auto& c : cases) {
        const QString amount = QString::fromUtf8(c.amount);
        // EXPECT_EQ lets the loop go on after a mismatch, so the trace names the row that failed.
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(Module1::AmountToChinese(amount), QString::fromUtf8(c.capitals));
        EXPECT_EQ(Module1::AmountToChinese2(amount), QString::fromUtf8(c.capitals));
    }
}
