/*
 * Checks Decimal, a 64-bit count of millionths, mostly through its text form. Values enter through
 * parse, whole numbers, doubles, raw millionths or database variants, and leave through toString
 * or a comparison. Case tables pair an input with the exact result expected, covering both
 * rounding modes, the ends of the range, and the zero that stands for a null, an unreadable
 * variant or a division by zero. One test holds fromDouble against a separate route through text,
 * over fixed edge values and many generated ones.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <vector>

#include "values/decimal.h"

namespace {

using R = Decimal::Rounding;

// Reads a literal the test takes to be valid. A text that does not parse marks the test failed and
// yields zero, so the caller's own comparison still runs.
Decimal dec(const char* text) {
    auto d = Decimal::parse(QString::fromLatin1(text));
    EXPECT_TRUE(d.has_value()) << text;
    return d.value_or(Decimal());
}

// 9223372036854.775807, the int64 maximum counted in millionths; results too large for the range
// are expected to stop here.
constexpr Decimal kMaxDecimal = Decimal::fromRaw(std::numeric_limits<std::int64_t>::max());

}  // namespace

// The modes part only at a tie: 2.345 to two places goes to the even 2.34 or away from zero to
// 2.35, while 2.355 goes to 2.36 under HalfEven because its second place, 5, is odd.
TEST(Decimal, RoundsInTheModeTheCallerNames) {
    struct Case { const char* value; int places; R mode; const char* expected; };
    const Case cases[] = {
        {"2.345", 2, R::HalfEven, "2.34"},
        {"2.345", 2, R::HalfAwayFromZero, "2.35"},
        {"-2.345", 2, R::HalfEven, "-2.34"},
        {"-2.345", 2, R::HalfAwayFromZero, "-2.35"},
        {"2.355", 2, R::HalfEven, "2.36"},
        {"2.3451", 2, R::HalfEven, "2.35"},    // past the tie
        {"2.3449", 2, R::HalfAwayFromZero, "2.34"},
        {"2.5", 0, R::HalfEven, "2"},
        {"3.5", 0, R::HalfEven, "4"},
        {"-2.5", 0, R::HalfEven, "-2"},
        {"-2.5", 0, R::HalfAwayFromZero, "-3"},
        {"0.000005", 5, R::HalfEven, "0"},
        {"0.000015", 5, R::HalfEven, "0.00002"},
        {"7.123456", 6, R::HalfEven, "7.123456"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(dec(c.value).round(c.places, c.mode).toString(), QString::fromLatin1(c.expected));
    }
}

// Outer spaces, a leading plus and a missing digit on one side of the point are taken; exponents,
// grouping commas and inner spaces are not. Extra places are rounded rather than refused, and in
// one step: 1.23456749999 gives 1.234567, where rounding to seven places first would make a tie of
// it.
TEST(Decimal, ParseAcceptsOnlyAWholeNumber) {
    struct Case { const char* text; const char* expected; };  // nullptr: rejected
    const Case cases[] = {
        {"12.5", "12.5"},
        {"  -3 ", "-3"},
        {"+4.25", "4.25"},
        {".5", "0.5"},
        {"5.", "5"},
        {"007", "7"},
        {"1.2345675", "1.234568"},     // seventh place rounds half away from zero
        {"-1.2345675", "-1.234568"},
        {"1.23456749999", "1.234567"},
        {"0.0000005", "0.000001"},
        {"9223372036854.775807", "9223372036854.775807"},
        {"9223372036854.775808", nullptr},  // one millionth past the range
        {"100000000000000", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"-", nullptr},
        {".", nullptr},
        {"1.2.3", nullptr},
        {"1,234", nullptr},
        {"12x", nullptr},
        {"1 2", nullptr},
        {"- 5", nullptr},
        {"1e3", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = Decimal::parse(QString::fromLatin1(c.text));
        if (c.expected) {
            // Fatal, because the next line dereferences d. It leaves the whole test, so the rows
            // after a failing one are not tried.
            ASSERT_TRUE(d.has_value());
            EXPECT_EQ(d->toString(), QString::fromLatin1(c.expected));
        } else {
            EXPECT_FALSE(d.has_value()) << d->toString().toStdString();
        }
    }
    // QChar::isDigit accepts these as digits, so a parser that relied on it would fail here.
    EXPECT_FALSE(Decimal::parse(QStringLiteral("１２")).has_value());  // full-width digits
}

// Without an argument trailing zeros are dropped. With one, the text is rounded half away from
// zero or padded, even past the six stored places.
TEST(Decimal, ToStringWritesExactlyTheAskedPlaces) {
    EXPECT_EQ(dec("12.5").toString(), "12.5");
    EXPECT_EQ(Decimal(3).toString(), "3");
    EXPECT_EQ(Decimal::fromRaw(-1).toString(), "-0.000001");
    EXPECT_EQ(dec("2.345").toString(2), "2.35");
    EXPECT_EQ(dec("-2.345").toString(2), "-2.35");
    EXPECT_EQ(dec("2.5").toString(0), "3");
    EXPECT_EQ(dec("1.5").toString(8), "1.50000000");
    EXPECT_EQ(Decimal().toString(2), "0.00");
    // The minimum has no positive counterpart in 64 bits, so writing a minus sign and then
    // negating the raw value would overflow.
    EXPECT_EQ(Decimal::fromRaw(std::numeric_limits<std::int64_t>::min()).toString(),
              "-9223372036854.775808");
}

TEST(Decimal, ProductsAndQuotientsKeepSixPlacesRoundedHalfAway) {
    // In millionths this is 1234567 * 500000 / 1000000 = 617283.5, a tie that goes up to 617284.
    EXPECT_EQ((dec("1.234567") * dec("0.5")).toString(), "0.617284");  // 0.6172835
    EXPECT_EQ((dec("-1.234567") * dec("0.5")).toString(), "-0.617284");
    // The intermediate product of millionths needs more than 64 bits.
    EXPECT_EQ((Decimal(1000000000000LL) * dec("1.5")).toString(), "1500000000000");
    EXPECT_EQ((dec("12345.678901") * dec("0.01")).toString(), "123.456789");
    EXPECT_EQ((Decimal(1) / Decimal(3)).toString(), "0.333333");
    EXPECT_EQ((Decimal(2) / Decimal(3)).toString(), "0.666667");
    EXPECT_EQ((Decimal(-2) / Decimal(3)).toString(), "-0.666667");
    EXPECT_EQ((Decimal(5000000) / dec("0.001")).toString(), "5000000000");
    // A zero divisor gives zero, not an error, so a caller that must tell the two apart has to
    // look at the divisor first.
    EXPECT_EQ((Decimal(7) / Decimal()).toString(), "0");
    EXPECT_EQ((kMaxDecimal * Decimal(2)), kMaxDecimal);  // held at the limit, not wrapped
}

TEST(Decimal, DivideRoundsExactlyAtTheAskedPlaces) {
    struct Case { int a, b, places; R mode; const char* expected; };
    const Case cases[] = {
        {1, 8, 2, R::HalfEven, "0.12"},
        {1, 8, 2, R::HalfAwayFromZero, "0.13"},
        {-1, 8, 2, R::HalfEven, "-0.12"},
        {-1, 8, 2, R::HalfAwayFromZero, "-0.13"},
        {3, 8, 2, R::HalfEven, "0.38"},
        {1, -8, 2, R::HalfAwayFromZero, "-0.13"},
        {2, 3, 0, R::HalfEven, "1"},
        {10, 4, 0, R::HalfEven, "2"},
        {14, 4, 0, R::HalfEven, "4"},
        {1, 3, 9, R::HalfEven, "0.333333"},  // never more than six places
        {1, 0, 2, R::HalfEven, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << "/" << c.b << " to " << c.places);
        EXPECT_EQ(Decimal(c.a).divide(Decimal(c.b), c.places, c.mode).toString(),
                  QString::fromLatin1(c.expected));
    }
}

// 0.1 + 0.2 is stored as 0.30000000000000004 and must read as 0.3. 2.0000005 has no exact binary
// form, so the tie is judged on its shortest decimal text and goes away from zero to 2.000001.
TEST(Decimal, FromDoubleRoundsTheMeantDecimalToSixPlaces) {
    struct Case { double v; const char* expected; };
    const Case cases[] = {
        {0.1 + 0.2, "0.3"},
        {0.3 - 0.1, "0.2"},
        {1.1 * 1.1, "1.21"},
        {1234.5678, "1234.5678"},
        {-1234.5678, "-1234.5678"},
        {2.0000005, "2.000001"},   // a decimal tie, whichever side the binary value lies
        {-2.0000005, "-2.000001"},
        {1.0000004999, "1"},
        {1e-9, "0"},
        {123456789.123456, "123456789.123456"},
        {std::nan(""), "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(Decimal::fromDouble(c.v).toString(), QString::fromLatin1(c.expected));
    }
    // Scaling such a value to millionths and casting it to int64 would be undefined behaviour, so
    // the limit has to be applied before any cast.
    EXPECT_EQ(Decimal::fromDouble(1e300), kMaxDecimal);
    EXPECT_EQ(Decimal::fromDouble(-std::numeric_limits<double>::infinity()),
              Decimal::fromRaw(std::numeric_limits<std::int64_t>::min()));
}

// What a double reads as: its shortest round-trip text, rounded to six places.
Decimal fromShortestText(double v) {
    char buf[400];
    // Fixed notation, since parse refuses an exponent. The buffer has room for the long texts this
    // gives: 5e-324 takes 326 characters.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    // to_chars writes no terminating null, so the length comes from res.ptr.
    return Decimal::parse(QString::fromLatin1(buf, res.ptr - buf)).value_or(Decimal());
}

// Amounts that are whole cents are read without the text round trip; every
// double must still read as its shortest text does.
TEST(Decimal, FromDoubleReadsEveryDoubleAsItsShortestText) {
    // Edges picked by hand: both zeros, the smallest positive double, sums that miss their decimal
    // slightly, and the neighbours one step either side of 0.01 and 1e11.
    std::vector<double> values = {
        0.0, -0.0, 0.01, -0.01, 0.1 + 0.2, 0.3 - 0.1, 1.1 * 1.1, 0.005, 0.015, -0.015, 0.125, 0.995,
        2.0000005, -2.0000005, 1.0000004999, 1234.5678, 19.99, -19.99, 1e-9, 5e-324, 1e-7,
        0.07 * 3, 100.0 / 3, 99999999999.99, -99999999999.99, 99999999999.995, 1e11, -1e11,
        std::nextafter(1e11, 0.0), std::nextafter(1e11, 2e11), 123456789012.34, 4503599627370.49,
        9223372036854.77, -9223372036854.77, std::nextafter(9223372036854.775807, 0.0), std::nextafter(0.01, 1.0),
        std::nextafter(0.01, 0.0), std::nextafter(12345678.9, 0.0), 0.1 * 3, 1.005, 2.675, 1.45,
    };
    // A fixed seed, so that a failing value comes up again on the next run with the same standard
    // library.
    std::mt19937_64 random(20261214);
    // Divided by 100 below, these reach 100 billion either way, well inside the range of about 9.2
    // trillion.
    std::uniform_int_distribution<std::int64_t> cents(-10'000'000'000'000, 10'000'000'000'000);
    std::uniform_int_distribution<std::int64_t> smallCents(-10'000'000, 10'000'000);
    std::uniform_real_distribution<double> anyPlaces(-1e6, 1e6);
    std::uniform_int_distribution<int> exponent(-12, 12);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(double(cents(random)) / 100);
        values.push_back(double(smallCents(random)) / 100);
        // As thousandths, about nine in ten of these are not whole cents.
        values.push_back(double(smallCents(random)) / 1000);
        values.push_back(double(smallCents(random)) / 100 + 0.1 + 0.2);  // just off whole cents
        values.push_back(anyPlaces(random));
        // Scaled by a power of two from 2^-12 to 2^12, so at most about 4.1 billion in size.
        values.push_back(std::ldexp(anyPlaces(random), exponent(random)));
    }
    for (double v : values) {
        // Past the limit the two routes differ by design: fromDouble saturates, while parse
        // refuses the text and the helper falls back to zero.
        ASSERT_LT(std::abs(v), 9223372036854.775807);  // below saturation
        // Seventeen significant digits identify a double exactly, so the message is enough to
        // reproduce the failure.
        ASSERT_EQ(Decimal::fromDouble(v), fromShortestText(v)) << std::setprecision(17) << v;
    }
}

// Nulls, typed or not, and text that is no number all become zero without an error, so a caller
// cannot tell them from a stored zero.
TEST(Decimal, FromVariantTakesWhatTheDatabaseHandsBack) {
    EXPECT_EQ(Decimal::fromVariant(QVariant()), Decimal());
    EXPECT_EQ(Decimal::fromVariant(QVariant(QMetaType(QMetaType::Double))), Decimal());  // SQL NULL
    EXPECT_EQ(Decimal::fromVariant(QVariant(QMetaType(QMetaType::QString))), Decimal());
    EXPECT_EQ(Decimal::fromVariant(QStringLiteral("1234.5600")), dec("1234.56"));
    EXPECT_EQ(Decimal::fromVariant(QStringLiteral(" -3.5 ")), dec("-3.5"));
    EXPECT_EQ(Decimal::fromVariant(QStringLiteral("abc")), Decimal());
    EXPECT_EQ(Decimal::fromVariant(QByteArray("12.25")), dec("12.25"));
    EXPECT_EQ(Decimal::fromVariant(0.1 + 0.2), dec("0.3"));
    EXPECT_EQ(Decimal::fromVariant(42), Decimal(42));
    EXPECT_EQ(Decimal::fromVariant(qlonglong(-5000000000LL)), Decimal(-5000000000LL));
    // 2^62 whole units would wrap when multiplied by a million; the integer route has to saturate
    // as well.
    EXPECT_EQ(Decimal::fromVariant(qlonglong(1) << 62), kMaxDecimal);
    // Whatever type toVariant picks, the value must survive the way out and back.
    EXPECT_EQ(Decimal::fromVariant(dec("99.5").toVariant()), dec("99.5"));
}

TEST(Decimal, ComparesExactly) {
    EXPECT_LT(Decimal(1), dec("1.000001"));
    EXPECT_EQ(dec("0.10"), dec("0.1"));
    EXPECT_GT(dec("-0.5"), Decimal(-1));
    // Cut toward zero; rounding down would give -8.
    EXPECT_EQ(dec("-7.9").integerPart(), -7);
    EXPECT_EQ(dec("-7.9").abs(), dec("7.9"));
}
