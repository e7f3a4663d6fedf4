#include <QLineEdit>
#include <gtest/gtest.h>

#include "common/key_filter.h"
#include "support/harness.h"

TEST(NumericKeyFilter, DigitsBackspaceEnterAndMinusPass) {
    QLineEdit box;
    box.setText(QStringLiteral("-12-"));
    for (int code : {int('0'), int('5'), int('9'), 8, 13, int('-')}) EXPECT_EQ(Module1::NumericKeyFilter(code, box), code) << code;
}

TEST(NumericKeyFilter, OnePointPerBox) {
    QLineEdit box;
    EXPECT_EQ(Module1::NumericKeyFilter('.', box), '.');
    box.setText(QStringLiteral("12.5"));
    box.selectAll();  // even a selected point, which the key would replace
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("小数点已经存在"));
    EXPECT_EQ(Module1::NumericKeyFilter('.', box), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("小数点已经存在"));
    EXPECT_EQ(boxes.shown()[0].title, platform::programTitle());
}

TEST(NumericKeyFilter, AnyOtherKeyIsRefused) {
    QLineEdit box;
    testsupport::Boxes boxes;
    for (int code : {int('a'), int(','), int(' '), int('+'), 0x4e2d /* 中 */}) {
        boxes.expect(QStringLiteral("只能输入数字和小数点"));
        EXPECT_EQ(Module1::NumericKeyFilter(code, box), 0) << code;
    }
    for (const auto& b : boxes.shown()) EXPECT_EQ(b.text, QStringLiteral("只能输入数字和小数点"));
}

TEST(IsAfterClosingDate, EmptyClosingDateAdmitsEveryDateAndABadOneRefuses) {
    EXPECT_TRUE(Module1::IsAfterClosingDate(QDate(2000, 1, 1), QString()));
    EXPECT_TRUE(Module1::IsAfterClosingDate(QDate(), QString()));
    EXPECT_FALSE(Module1::IsAfterClosingDate(QDate(2024, 1, 31), QStringLiteral("2024-01-31")));
    EXPECT_TRUE(Module1::IsAfterClosingDate(QDate(2024, 2, 1), QStringLiteral("2024-01-31")));
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("类型不匹配"));
    EXPECT_FALSE(Module1::IsAfterClosingDate(QDate(2024, 2, 1), QStringLiteral("月底")));
}
