/*
 * Pins down how the helpers in namespace values turn typed text into numbers, amounts and dates,
 * and write them back as text. Most tests walk a table of inputs and expected results, with
 * SCOPED_TRACE naming the failing row, and mark a refused input by a sentinel in the expected
 * column. Lenient readers take what they can from the front of a text, while strict ones refuse
 * the whole text. Where a yes/no check or a refusal message accompanies a parser, both are run on
 * the same row so that they cannot drift apart. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <limits>

#include "values/values.h"

namespace {

// Unwraps the parse result unchecked, so the text must be a valid number; fromLatin1 limits it to
// Latin-1 characters.
Decimal dec(const char* text) { return Decimal::parse(QString::fromLatin1(text)).value(); }

}  // namespace

// Reading skips leading blanks, takes a sign, digits and one point, and stops at the first
// character that does not fit. "1.2.3" stops at the second point and gives 1.2, "1,234.5" stops at
// the comma and gives 1. "- 5" gives 0 because a blank may not follow the sign. Having no digits
// is zero, not an error, and extra decimals are rounded: 1.23456789 becomes 1.234568.
TEST(Values, LeadingNumberReadsLikeVal) {
    struct Case { QString text; const char* expected; };
    const Case cases[] = {
        {"12x", "12"},
        {" 3.5kg", "3.5"},
        {"abc", "0"},
        {"", "0"},
        {"   ", "0"},
        {"-4.5元", "-4.5"},
        {"+.5", "0.5"},
        {"-", "0"},
        {".", "0"},
        {"1.2.3", "1.2"},
        {"- 5", "0"},
        {"\t 7", "7"},
        {"1,234.5", "1"},
        {"12.50 ", "12.5"},
        {"1.23456789", "1.234568"},
        {"x12", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(values::leadingNumber(c.text).toString(), QString::fromLatin1(c.expected));
    }
    // Too large for Decimal: held at its limit with the text's sign.
    EXPECT_EQ(values::leadingNumber(u"99999999999999999999元").raw(), std::numeric_limits<std::int64_t>::max());
    // The limits are not mirror images: the minimum lies one further from zero than the maximum,
    // so negating the positive limit would miss this value by one.
    EXPECT_EQ(values::leadingNumber(u"-99999999999999999999").raw(), std::numeric_limits<std::int64_t>::min());
}

// The span comes back as text, so neither size nor leading zeros are lost: the 21 digits before
// the point survive unchanged. A sign and point without a digit count as no number and give an
// empty span.
TEST(Values, LeadingNumberTextIsTheSpanValReads) {
    EXPECT_EQ(values::leadingNumberText(u"  -12.5x"), u"-12.5");
    EXPECT_EQ(values::leadingNumberText(u"000123456789012345678.9"), u"000123456789012345678.9");
    EXPECT_TRUE(values::leadingNumberText(u"abc").isEmpty());
    EXPECT_TRUE(values::leadingNumberText(u"-.").isEmpty());
}

// Blanks around the number are tolerated, but anything else left over refuses it, including a
// grouping comma and full-width digits. Blank text is refused here, whereas leadingNumber reads it
// as 0.
TEST(Values, ParseNumberWantsTheWholeText) {
    struct Case { QString text; const char* expected; };  // nullptr: not a number
    const Case cases[] = {
        {"12.50", "12.5"}, {" 12 ", "12"}, {"-0.5", "-0.5"},
        {"1,234", nullptr}, {"12x", nullptr}, {"", nullptr}, {"  ", nullptr}, {"abc", nullptr},
        {"１２", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto n = values::parseNumber(c.text);
        EXPECT_EQ(values::isNumeric(c.text), c.expected != nullptr);
        if (c.expected) {
            // ASSERT rather than EXPECT: it leaves the test at once, so the dereference below
            // never touches an empty result.
            ASSERT_TRUE(n.has_value());
            EXPECT_EQ(n->toString(), QString::fromLatin1(c.expected));
        } else {
            EXPECT_FALSE(n.has_value());
        }
    }
}

TEST(Values, ABoxNumberIsZeroWhenBlankAndOtherwiseAWholeNumber) {
    EXPECT_EQ(values::boxNumber(u""), Decimal());
    EXPECT_EQ(values::boxNumber(u"  "), Decimal());
    EXPECT_EQ(values::boxNumber(u" 6000.5 "), Decimal::parse(u"6000.5"));
    // There is no SCOPED_TRACE in this loop, so the offending text is streamed into the failure
    // message instead.
    for (const char16_t* bad : {u"6000x", u"13%", u"1,000", u"-", u"."}) EXPECT_FALSE(values::boxNumber(bad)) << QString::fromUtf16(bad).toStdString();
    EXPECT_EQ(values::notANumberMessage(QStringLiteral("发票金额"), QStringLiteral("6000x")),
              QStringLiteral("发票金额“6000x”不是数字，请核对！"));
}

// Both bounds are inclusive: 1 and 999 pass, 0 and 1000 do not. Only one spelling of each number
// is taken, so "030", "+30" and "30.0" are refused although their value is in range. Twenty nines
// exceed qint64 and must be refused, not wrapped into range.
TEST(Values, APlainWholeNumberIsDigitsOnlyWithinItsRange) {
    struct Case { QString text; qint64 expected; };  // 0: refused
    const Case cases[] = {
        {"1", 1}, {"999", 999}, {"1000", 0}, {"0", 0}, {"030", 0}, {" 30", 0}, {"30 ", 0}, {"+30", 0},
        {"-3", 0}, {"30.0", 0}, {"3e1", 0}, {"7a7", 0}, {"７７７", 0}, {"", 0},
        {"99999999999999999999", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto n = values::plainWholeNumber(c.text, 1, 999);
        // 0 can stand for refusal because it lies below the lower bound of 1 and so is never a
        // valid result.
        if (c.expected) {
            ASSERT_TRUE(n.has_value());
            EXPECT_EQ(*n, c.expected);
        } else {
            EXPECT_FALSE(n.has_value());
        }
    }
    EXPECT_EQ(values::notAWholeNumberMessage(QStringLiteral("编号字"), QStringLiteral("7a7"), 1, 999),
              QStringLiteral("编号字“7a7”不是1到999之间的整数，请核对！"));
}

// Trailing zeros do not count as places, but digits beyond the sixth do. "12.1234567" is refused
// at six places; a check made after rounding to 12.123457 would let it through.
TEST(Values, AnAmountBoxRefusesMorePlacesThanItsColumnKeeps) {
    struct Case { const char* text; int places; const char* refusal; };  // refusal nullptr: taken
    const Case cases[] = {
        {"12.34", 2, nullptr},
        {" 12.3400 ", 2, nullptr},  // the value has two places; nothing is rounded
        {"", 2, nullptr},
        {"-5", 2, nullptr},
        {"12.345", 2, "本次收款“12.345”的小数位数超过2位，请核对！"},
        {"12.3456789", 2, "本次收款“12.3456789”的小数位数超过2位，请核对！"},
        {"12.123456", 6, nullptr},
        {"12.1234567", 6, "本次收款“12.1234567”的小数位数超过6位，请核对！"},
        {"12x", 2, "本次收款“12x”不是数字，请核对！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        // A taken amount gives an empty message. QString compares null and empty as equal, so
        // either satisfies this.
        EXPECT_EQ(values::amountRefusal(QStringLiteral("本次收款"), text, c.places),
                  c.refusal ? QString::fromUtf8(c.refusal) : QString());
        // boxAmount must yield a value exactly when amountRefusal has nothing to say; blank text
        // counts as taken.
        EXPECT_EQ(values::boxAmount(text, c.places).has_value(), c.refusal == nullptr);
    }
    EXPECT_EQ(values::boxAmount(u"12.3400"), Decimal::parse(u"12.34"));
}

// The year needs four digits, while month and day may have one or two when separated. Impossible
// days are refused rather than rolled into the next month: 29 February passes for 2024 but not for
// 2023. A time may follow and is dropped from the result, yet it must be valid, so "25:00" refuses
// the whole text.
TEST(Values, ParseDateTakesTheWrittenForms) {
    struct Case { QString text; QDate expected; };  // invalid date: not a date
    const Case cases[] = {
        {"2009-01-08", QDate(2009, 1, 8)},
        {"2009/01/08", QDate(2009, 1, 8)},
        {"2009-3-5", QDate(2009, 3, 5)},
        {"2009-03-5", QDate(2009, 3, 5)},
        {"2009/3/05", QDate(2009, 3, 5)},
        {"2009年3月5日", QDate(2009, 3, 5)},
        {"2009年03月05日", QDate(2009, 3, 5)},
        {"20090108", QDate(2009, 1, 8)},
        {" 2009-01-08 ", QDate(2009, 1, 8)},
        {"2009-01-08 13:45:10", QDate(2009, 1, 8)},
        {"2009/1/8 8:05", QDate(2009, 1, 8)},
        {"20090108 23:59:59", QDate(2009, 1, 8)},
        {"2024-02-29", QDate(2024, 2, 29)},
        {"2023-02-30", QDate()},
        {"2023-02-29", QDate()},
        {"2009-13-01", QDate()},
        {"2009-00-10", QDate()},
        {"2009-04-31", QDate()},
        {"20230230", QDate()},
        {"2009-01/08", QDate()},   // mixed separators
        {"2009-1-8x", QDate()},
        {"09-1-8", QDate()},
        {"2009-01-08 25:00", QDate()},
        {"2009-01-08 12:60:00", QDate()},
        {"２００９-01-08", QDate()},
        {"", QDate()},
        {"abc", QDate()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto d = values::parseDate(c.text);
        EXPECT_EQ(values::isDate(c.text), c.expected.isValid());
        if (c.expected.isValid()) {
            ASSERT_TRUE(d.has_value());
            EXPECT_EQ(*d, c.expected);
        } else {
            EXPECT_FALSE(d.has_value());
        }
    }
}

TEST(Values, ParseDateTimeKeepsTheTimeOrMidnight) {
    EXPECT_EQ(values::parseDateTime(u"2009-01-08 13:45:10"),
              QDateTime(QDate(2009, 1, 8), QTime(13, 45, 10)));
    EXPECT_EQ(values::parseDateTime(u"2009/1/8 8:05"), QDateTime(QDate(2009, 1, 8), QTime(8, 5)));
    EXPECT_EQ(values::parseDateTime(u"2009-01-08"), QDateTime(QDate(2009, 1, 8), QTime(0, 0)));
    // The digits after the point are a fraction of a second, so .25 means 250 milliseconds, not
    // 25.
    EXPECT_EQ(values::parseDateTime(u"2009-01-08T13:45:10.25"),
              QDateTime(QDate(2009, 1, 8), QTime(13, 45, 10, 250)));
    EXPECT_FALSE(values::parseDateTime(u"2009-02-30 10:00:00").has_value());
    // A colon with no seconds after it refuses the text instead of falling back to 13:45.
    EXPECT_FALSE(values::parseDateTime(u"2009-01-08 13:45:").has_value());
}

// A 0 before the point forces a digit there, while a lone # drops a zero whole part: 0.5 is "0.50"
// under "0.00" but ".50" under "#.00". Rounding comes before that choice, so 0.9999 under "#.00"
// carries into "1.00".
TEST(Values, FormatWritesTheDisplayPatterns) {
    struct Case { const char* value; const char* fmt; const char* expected; };
    const Case cases[] = {
        {"0", "0.00", "0.00"},
        {"0", "#0.00", "0.00"},
        {"0", "#.00", ".00"},
        {"0.5", "#.00", ".50"},
        {"-0.5", "#.00", "-.50"},
        {"12.5", "#.00", "12.50"},
        {"12.345", "0.00", "12.35"},      // half away from zero, not to even
        {"-12.345", "0.00", "-12.35"},
        {"0.125", "#0.00", "0.13"},
        {"-0.004", "0.00", "0.00"},       // rounds to nothing: no sign
        {"1234567.891", "#0.00", "1234567.89"},
        {"0.9999", "#.00", "1.00"},
        {"1.5", "0.000000", "1.500000"},
        {"-0.0000005", "0.000000", "-0.000001"},
        {"2.5", "0", "3"},
    };
    // Written over a text, the text's room is used again; a copy sharing
    // the old text keeps it.
    QString reused = QStringLiteral("a longer text than any result");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " as " << c.fmt);
        EXPECT_EQ(values::format(dec(c.value), QString::fromLatin1(c.fmt)), QString::fromLatin1(c.expected));
        // Must run before the write. sharer shares reused's buffer, while oldText is built from
        // pointer and size and so owns a deep copy. Writing in place without detaching would
        // change sharer too, and the comparison with oldText would show it.
        const QString sharer = reused, oldText(reused.constData(), reused.size());
        values::formatInto(reused, dec(c.value), QString::fromLatin1(c.fmt));
        EXPECT_EQ(reused, QString::fromLatin1(c.expected));
        EXPECT_EQ(sharer, oldText);
    }
    EXPECT_EQ(values::money(Decimal(3)), "3.00");
    values::moneyInto(reused, Decimal(-3));
    EXPECT_EQ(reused, "-3.00");
}

TEST(Values, NumberIntoWritesThePlainTextOfAWholeNumber) {
    QString reused = QStringLiteral("a longer text");
    // The list needs a single element type, hence the qint64 casts. The minimum is the hard case:
    // its magnitude does not fit in qint64, so plain negation before taking digits would overflow.
    for (qint64 n : {qint64(0), qint64(7), qint64(-7), qint64(10), qint64(1234567890), qint64(-1000000),
                     std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()}) {
        const QString sharer = reused, oldText(reused.constData(), reused.size());
        values::numberInto(reused, n);
        EXPECT_EQ(reused, QString::number(n));
        EXPECT_EQ(sharer, oldText);
    }
    // Starts from a null string, which has no earlier text whose room could be used.
    QString empty;
    values::numberInto(empty, 42);
    EXPECT_EQ(empty, "42");
}

TEST(Values, FormatsDates) {
    const QDate d(2009, 3, 5);
    EXPECT_EQ(values::formatDate(d), "2009-03-05");
    EXPECT_EQ(values::ymd(d), "20090305");
    EXPECT_EQ(values::formatDateTime(QDateTime(d, QTime(8, 5, 9))), "2009-03-05 08:05:09");
    // Invalid dates are written as empty text, which parseDate refuses, so the round trip below
    // holds for valid dates only.
    EXPECT_EQ(values::formatDate(QDate()), "");
    EXPECT_EQ(values::ymd(QDate()), "");
    EXPECT_EQ(values::formatDateTime(QDateTime()), "");
    // What is shown reads back as the same date.
    EXPECT_EQ(values::parseDate(values::formatDate(d)), d);
    EXPECT_EQ(values::parseDate(values::ymd(d)), d);
}

// Only the first blank splits, so "01 物业 管理费" keeps the second blank inside its name. Without a
// blank the whole entry is the code, and the name is empty.
TEST(Values, CodeAndNameEntriesSplitAtTheFirstBlank) {
    struct Case { QString entry, code, name; };
    const Case cases[] = {
        {QStringLiteral("1001 张三"), QStringLiteral("1001"), QStringLiteral("张三")},
        {QStringLiteral("01 物业 管理费"), QStringLiteral("01"), QStringLiteral("物业 管理费")},
        {QStringLiteral("1001"), QStringLiteral("1001"), QString()},
        {QStringLiteral("1001 "), QStringLiteral("1001"), QString()},
        {QString(), QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        EXPECT_EQ(values::firstWord(c.entry), c.code);
        EXPECT_EQ(values::afterFirstWord(c.entry), c.name);
    }
}
