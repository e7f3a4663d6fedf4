/*
 * Checks the contract rules as plain functions on text and dates, with no fixture and no stored
 * rows. Most tests walk a table of cases and stream the inputs into the failure text, so a failing
 * row can be found. Form values go in as the raw text of the boxes, and messages are compared
 * whole, so changing one character of a message fails here. The message tests also fix which fault
 * is reported first when an input has several.
 */
#include <gtest/gtest.h>

#include "contract/contract_rules.h"

using namespace contract;

namespace {
// Text that is no real date gives an invalid QDate, and two invalid dates compare equal, so a
// mistyped expectation can hide a wrong result.
QDate d(const char* iso) { return QDate::fromString(QString::fromUtf8(iso), Qt::ISODate); }
}  // namespace

TEST(ContractRules, MonthLengthFollowsTheGregorianLeapYears) {
    // 2000 divides by 400 and has the leap day; 2100 divides by 100 but not by 400 and has none.
    // The length is compared as text because the function returns a string.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-02-10", "29"}, {"2000-02-01", "29"}, {"2023-02-28", "28"}, {"2100-02-01", "28"},
        {"2024-04-15", "30"}, {"2024-11-30", "30"}, {"2024-01-31", "31"}, {"2024-12-01", "31"},
    };
    for (const auto& [date, days] : cases) EXPECT_EQ(月底日期(d(date)), QString::fromUtf8(days)) << date;
}

TEST(ContractRules, RenewalPeriodRunsAsManyMonthsAndEndsOnAValidDate) {
    struct Case { const char *start, *end, *newStart, *newEnd; };
    // The new period starts the day after the old end. An old end on the last day of its month
    // stays on a last day: 2023-02-28 plus one month gives 2023-03-31, not 03-28, and 2024-02-29
    // plus twelve gives 2025-02-28.
    const Case cases[] = {
        {"2023-01-01", "2023-12-31", "2024-01-01", "2024-12-31"},
        {"2023-01-16", "2024-01-15", "2024-01-16", "2025-01-15"},
        {"2023-03-01", "2024-02-29", "2024-03-01", "2025-02-28"},
        // The old end's day does not exist in the target month: its last day.
        {"2023-12-01", "2024-01-30", "2024-01-31", "2024-02-29"},
        {"2023-02-01", "2023-02-28", "2023-03-01", "2023-03-31"},
    };
    for (const auto& c : cases) {
        const Period p = renewalPeriod(d(c.start), d(c.end));
        EXPECT_EQ(p.start, d(c.newStart)) << c.start << ".." << c.end;
        EXPECT_EQ(p.end, d(c.newEnd)) << c.start << ".." << c.end;
    }
}

TEST(ContractRules, NumbersCarryThePrefixAndEightDigits) {
    EXPECT_EQ(automaticNumber(QStringLiteral("HT"), 42), QStringLiteral("HT-00000042"));
    // With no prefix automaticNumber keeps the hyphen, while followUpNumber drops it.
    EXPECT_EQ(automaticNumber(QString(), 42), QStringLiteral("-00000042"));
    EXPECT_EQ(followUpNumber(QString(), 42), QStringLiteral("00000042"));
    EXPECT_EQ(followUpNumber(QStringLiteral("BC"), 7), QStringLiteral("BC-00000007"));
    // The type text splits at its first space, so later spaces stay in the name; without a space
    // there is no code.
    EXPECT_EQ(typeCodeOf(QStringLiteral("01 维修 合同")), QStringLiteral("01"));
    EXPECT_EQ(typeNameOf(QStringLiteral("01 维修 合同")), QStringLiteral("维修 合同"));
    EXPECT_FALSE(typeCodeOf(QStringLiteral("维修合同")).has_value());
}

TEST(ContractRules, SaveChecksComeInTheirOrder) {
    struct Case { const char *name, *number, *type, *start, *end, *message; };
    // Rows with several faults fix the order: name, number, type, dates. The prompt texts in angle
    // brackets count as empty, except the one for automatic numbering, which passes as a number so
    // that the missing type is reported. An empty message means the check passed.
    const Case cases[] = {
        {"", "", "", "", "", "合同名称不能为空，请填写合同名称!"},
        {"<请输入合同名称>", "X", "01 a", "2024-01-01", "2024-02-01", "合同名称不能为空，请填写合同名称!"},
        {"甲", "", "", "", "", "请输入合同编号"},
        {"甲", "<请输入合同编号>", "01 a", "2024-01-01", "2024-02-01", "请输入合同编号"},
        {"甲", "<保存时自动生成编号>", "", "", "", "请选择合同类型"},
        {"甲", "X", "01 a", "2024-01-01", "", "请输入正确合同的起止日期"},
        {"甲", "X", "01 a", "2024-02-30", "2024-03-01", "请输入正确合同的起止日期"},
        // Neither the order of the dates nor the amount is a save check.
        {"甲", "X", "01 a", "2024-03-01", "2024-01-01", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(saveCheck(QString::fromUtf8(c.name), QString::fromUtf8(c.number), QString::fromUtf8(c.type),
                            QString::fromUtf8(c.start), QString::fromUtf8(c.end)),
                  QString::fromUtf8(c.message))
            << c.name << "|" << c.number << "|" << c.type << "|" << c.start << "|" << c.end;
}

TEST(ContractRules, FollowUpChecksAndTheZeroAmountQuestion) {
    // A valid input that each case copies and spoils. It leaves kind and autoNumber at their
    // defaults, and the cases rely on these: a renewal that is numbered automatically.
    FollowUpInput ok;
    ok.name = QStringLiteral("续");
    ok.start = QStringLiteral("2024-01-01");
    ok.end = QStringLiteral("2024-12-31");
    ok.typeText = QStringLiteral("01 维修合同");
    ok.amount = QStringLiteral("100");

    struct Case {
        const char* what;
        std::function<void(FollowUpInput&)> change;
        const char* message;
    };
    // The first case also clears the name, which shows that an existing renewal is reported before
    // a missing name.
    const Case cases[] = {
        {"renewal already made", [](FollowUpInput& i) { i.currentRenewalNumber = QStringLiteral("HT-1"); i.name.clear(); },
         "已经有续签合同，不能生成多份续签合同"},
        {"no name", [](FollowUpInput& i) { i.name.clear(); }, "合同名称不能为空，请填写合同名称!"},
        {"typed number missing", [](FollowUpInput& i) { i.autoNumber = false; }, "请输入合同编号"},
        {"automatic number needs none", [](FollowUpInput&) {}, ""},
        {"bad end", [](FollowUpInput& i) { i.end = QStringLiteral("2024-02-30"); }, "请输入正确合同的起止日期"},
        {"supplement without type",
         [](FollowUpInput& i) { i.kind = FollowUpKind::Supplement; i.typeText.clear(); }, "请确定补充合同的合同类型"},
        {"renewal needs no type", [](FollowUpInput& i) { i.typeText.clear(); }, ""},
    };
    for (const auto& c : cases) {
        FollowUpInput in = ok;
        c.change(in);
        EXPECT_EQ(followUpCheck(in), QString::fromUtf8(c.message)) << c.what;
    }

    // Text without a number, such as "abc", counts as zero, but "12x" does not, although
    // amountValue refuses it. A negative amount is not zero either.
    const std::pair<const char*, bool> amounts[] = {
        {"", true}, {"0", true}, {"abc", true}, {"0.00", true}, {"-5", false}, {"12x", false}, {"0.01", false}};
    for (const auto& [amount, asks] : amounts) {
        FollowUpInput in = ok;
        in.kind = FollowUpKind::Supplement;
        in.amount = QString::fromUtf8(amount);
        EXPECT_EQ(needsZeroAmountQuestion(in), asks) << amount;
        // The same amounts raise no question for a renewal.
        in.kind = FollowUpKind::Renewal;
        EXPECT_FALSE(needsZeroAmountQuestion(in)) << amount;
    }
}

TEST(ContractRules, BoxValuesAreCheckedBeforeTheyAreWritten) {
    EXPECT_FALSE(amountValue(QString(), QStringLiteral("合同金额")).has_value());
    EXPECT_EQ(amountValue(QStringLiteral("-12.50"), QStringLiteral("合同金额")), Decimal::parse(u"-12.5"));
    // EXPECT_THROW would check only the type; catching the error lets its number and text be
    // compared too.
    try {
        amountValue(QStringLiteral("12x"), QStringLiteral("合同金额"));
        FAIL() << "12x taken as an amount";
    } catch (const ValueError& e) {
        EXPECT_EQ(e.number(), 13);
        EXPECT_EQ(e.description(), QStringLiteral("类型不匹配（合同金额）"));
    }
    // Seven decimals exceed the limit of two, so the text is refused instead of being rounded.
    try {
        amountValue(QStringLiteral("12.3456789"), QStringLiteral("合同金额"));
        FAIL() << "12.3456789 would be stored rounded";
    } catch (const ValueError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("合同金额“12.3456789”的小数位数超过2位，请核对！"));
    }
    EXPECT_FALSE(dateValue(QString(), QStringLiteral("x")).isValid());
    EXPECT_EQ(dateValue(QStringLiteral("2024-02-29"), QStringLiteral("x")), d("2024-02-29"));
    EXPECT_THROW(dateValue(QStringLiteral("2023-02-29"), QStringLiteral("x")), ValueError);
    // The same null string becomes null through one function and a non-null value through the
    // other.
    EXPECT_TRUE(textOrNull(QString()).isNull());
    EXPECT_FALSE(asItStands(QString()).isNull());
}

TEST(ContractRules, ContractInForceIsDueFromItsEndDateOn) {
    const QDate today = d("2024-06-15");
    EXPECT_TRUE(isDue(QStringLiteral("2024-06-15"), today));
    EXPECT_TRUE(isDue(QStringLiteral("2024-01-01"), today));
    EXPECT_FALSE(isDue(QStringLiteral("2024-06-16"), today));
    EXPECT_TRUE(isDue(QString(), today));  // no end date sorts before any date
}
