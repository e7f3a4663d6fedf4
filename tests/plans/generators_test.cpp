// The five plan generators, called directly with the panel's inputs.
#include <gtest/gtest.h>

#include "plans/plan_generators.h"
#include "support/qt_print.h"
#include "values/values.h"

using namespace plans;

namespace {

// Calls the plan generators directly and compares their results with tables of cases. A generator
// returns a Generated, a variant that holds either the list of rows or a Refusal with its text,
// box and focus. The helpers turn either side into plain texts, so one comparison per case covers
// dates and amounts, or the reason for refusing. The cases fix how rounding remainders, dates and
// the order of the checks behave.
QDate d(int y, int m, int day) { return QDate(y, m, day); }

// The rows as "date amount" texts, amounts as the grid shows them.
QStringList texts(const Generated& g) {
    QStringList out;
    if (const auto* rows = std::get_if<QList<GeneratedRow>>(&g))
        for (const GeneratedRow& r : *rows) out << r.date + u' ' + values::money(r.amount);
    return out;
}

// Cuts at the space that texts puts between date and amount, and takes everything after it.
QStringList amounts(const Generated& g) {
    QStringList out;
    for (const QString& t : texts(g)) out << t.section(u' ', 1);
    return out;
}

// Rows give an empty text, so a case that should be refused but was not fails against its message.
QString refusal(const Generated& g) {
    const auto* r = std::get_if<Refusal>(&g);
    return r ? r->text : QString();
}

// Adds the amounts as the generator holds them, before any formatting. std::get throws on a
// Refusal, so this is only for results expected to have rows.
Decimal sum(const Generated& g) {
    Decimal s;
    for (const GeneratedRow& r : std::get<QList<GeneratedRow>>(g)) s += r.amount;
    return s;
}

// Fills in a valid request for day 25 from 2009-01-10 to 2009-12-20. Tests overwrite the fields
// they are about and leave the others valid, so that no other check gets in the way.
EqualInput equal(const char* total, const char* count, int places, bool lastTakes) {
    EqualInput in;
    in.total = QString::fromUtf8(total);
    in.count = QString::fromUtf8(count);
    in.places = places;
    in.day = QStringLiteral("25");
    in.start = d(2009, 1, 10);
    in.end = d(2009, 12, 20);
    in.lastTakesRemainder = lastTakes;
    return in;
}

}  // namespace

// ---------------------------------------------------------------- equal amounts

struct EqualAmountCase {
    const char* total;
    const char* count;
    int places;  // 元 0, 角 1, 分 2
    // Says which row carries the rounding remainder: the last when true, the first when false.
    bool lastTakes;
    QStringList expected;
};

// Each share is rounded to the chosen places and one row takes the total less the others. 1005 in
// 2 is 502.5, rounded to 502, leaving 503; 1015 in 2 is 507.5, rounded to 508, leaving 507. For
// 100 in 7 the share is 14.29, six of them make 85.74, and the last row gets 14.26.
TEST(EqualAmounts, OneRowTakesWhatTheRoundingLeft) {
    const EqualAmountCase cases[] = {
        EqualAmountCase{"1000", "3", 0, true, {"333.00", "333.00", "334.00"}},
        EqualAmountCase{"1000", "3", 0, false, {"334.00", "333.00", "333.00"}},
        EqualAmountCase{"1000", "3", 1, true, {"333.30", "333.30", "333.40"}},
        EqualAmountCase{"1000", "3", 2, true, {"333.33", "333.33", "333.34"}},
        // Halves go to the even neighbour, so the remainder may be negative.
        EqualAmountCase{"1005", "2", 0, true, {"502.00", "503.00"}},
        EqualAmountCase{"1015", "2", 0, true, {"508.00", "507.00"}},
        EqualAmountCase{"1015", "2", 0, false, {"507.00", "508.00"}},
        EqualAmountCase{"100", "7", 2, true, {"14.29", "14.29", "14.29", "14.29", "14.29", "14.29", "14.26"}},
        EqualAmountCase{"0", "2", 0, true, {"0.00", "0.00"}}};
    for (const EqualAmountCase& c : cases) {
        const Generated g = equalAmounts(equal(c.total, c.count, c.places, c.lastTakes));
        EXPECT_EQ(amounts(g), c.expected) << c.total << " in " << c.count;
        // The formatted amounts could hide a lost fraction, so the unformatted ones must add up to
        // the total exactly.
        EXPECT_EQ(sum(g), *values::parseNumber(QString::fromUtf8(c.total))) << c.total << " in " << c.count;
    }
}

struct EqualDateCase {
    const char* name;
    // Kept as typed, because the text decides the way of stepping: 0, 30 or a word such as 月底
    // steps by days, the other days here by months.
    QString day;
    QDate start, end;
    QString count;
    // Moves each date one step later, so the first payment falls a step after the start.
    bool afterWork;
    QStringList dates;
};

// The month step is the span in months divided by the count and rounded: 11 months in 4 gives 3,
// in 2 gives 6, and 1 month in 3 gives 0, which repeats the date. Dates are not cut off at the end
// date: 2009-12-25 lies after 2009-12-20. By days, January in 3 steps by 10, and an end before the
// start steps backwards, here by 14 days.
TEST(EqualAmounts, StepByMonthsOnTheDayOrByDays) {
    const EqualDateCase cases[] = {
        EqualDateCase{"12 monthly", "25", d(2009, 1, 10), d(2009, 12, 20), "12", false,
                      {"2009-01-25", "2009-02-25", "2009-03-25", "2009-04-25", "2009-05-25", "2009-06-25",
                       "2009-07-25", "2009-08-25", "2009-09-25", "2009-10-25", "2009-11-25", "2009-12-25"}},
        EqualDateCase{"4 over 11 months step 3", "25", d(2009, 1, 10), d(2009, 12, 20), "4", false,
                      {"2009-01-25", "2009-04-25", "2009-07-25", "2009-10-25"}},
        EqualDateCase{"after the work", "25", d(2009, 1, 10), d(2009, 12, 20), "2", true,
                      {"2009-07-25", "2010-01-25"}},
        EqualDateCase{"the day as typed", "5", d(2009, 3, 31), d(2009, 4, 1), "1", false, {"2009-03-5"}},
        EqualDateCase{"span of one month, step 0", "25", d(2009, 1, 10), d(2009, 2, 1), "3", false,
                      {"2009-01-25", "2009-01-25", "2009-01-25"}},
        EqualDateCase{"month end start", "28", d(2009, 1, 31), d(2009, 3, 31), "2", false, {"2009-01-28", "2009-02-28"}},
        EqualDateCase{"days for 0", "0", d(2009, 1, 1), d(2009, 1, 30), "3", false,
                      {"2009-01-01", "2009-01-11", "2009-01-21"}},
        EqualDateCase{"days for 30, after the work", "30", d(2009, 1, 1), d(2009, 1, 30), "3", true,
                      {"2009-01-11", "2009-01-21", "2009-01-31"}},
        EqualDateCase{"days for a word", "月底", d(2009, 1, 1), d(2009, 1, 30), "1", false, {"2009-01-01"}},
        EqualDateCase{"end before start runs back", "0", d(2009, 1, 30), d(2009, 1, 1), "2", true,
                      {"2009-01-16", "2009-01-02"}}};
    for (const EqualDateCase& c : cases) {
        // The amount plays no part here, and the count of 1 is replaced on the next line.
        EqualInput in = equal("1200", "1", 0, false);
        in.count = c.count;
        in.day = c.day;
        in.start = c.start;
        in.end = c.end;
        in.afterWork = c.afterWork;
        QStringList dates;
        // Both bounds are needed: section with only a start would run on into the amount.
        for (const QString& t : texts(equalAmounts(in))) dates << t.section(u' ', 0, 0);
        EXPECT_EQ(dates, c.dates) << c.name;
    }
}

// A bad count or day gets an information box and sends the focus to its input, while a bad date
// gets a plain box and no focus. 5日 is refused although it begins with a number, whereas 月底 in the
// test above steps by days.
TEST(EqualAmounts, RefusesCountsAndDatesWithTheirBoxes) {
    struct Case {
        const char* count;
        const char* day;
        // Only the start varies; the end stays at the 2009-12-20 that equal sets.
        QDate start;
        QString text;
        Refusal::Box box;
        Refusal::Focus focus;
    };
    const Case cases[] = {
        {" ", "25", d(2009, 1, 1), QStringLiteral("请输入整数！"), Refusal::Box::Information, Refusal::Focus::Count},
        {"0", "25", d(2009, 1, 1), QStringLiteral("请输入整数！"), Refusal::Box::Information, Refusal::Focus::Count},
        {"2.5", "25", d(2009, 1, 1), QStringLiteral("请输入整数！"), Refusal::Box::Information, Refusal::Focus::Count},
        {"3", "25", d(1989, 12, 31), QStringLiteral("起始日期或终止日期非法，请输入正确的日期值"), Refusal::Box::Plain,
         Refusal::Focus::None},
        // A day that passes the month test but makes no date.
        {"3", "5.5", d(2009, 1, 1), QStringLiteral("请输入整数！"), Refusal::Box::Information, Refusal::Focus::Day},
        {"3", "-3", d(2009, 1, 1), QStringLiteral("请输入整数！"), Refusal::Box::Information, Refusal::Focus::Day},
        {"3", "5日", d(2009, 1, 1), QStringLiteral("请输入整数！"), Refusal::Box::Information, Refusal::Focus::Day},
    };
    for (const Case& c : cases) {
        EqualInput in = equal("1000", c.count, 0, true);
        in.day = QString::fromUtf8(c.day);
        in.start = c.start;
        const Generated g = equalAmounts(in);
        // Must come before std::get, which would throw if the generator had returned rows.
        ASSERT_TRUE(std::holds_alternative<Refusal>(g)) << c.count << " " << c.day;
        const Refusal& r = std::get<Refusal>(g);
        EXPECT_EQ(r.text, c.text) << c.count << " " << c.day;
        EXPECT_EQ(r.box, c.box) << c.count << " " << c.day;
        EXPECT_EQ(r.focus, c.focus) << c.count << " " << c.day;
    }
}

// ---------------------------------------------------------------- proportions

TEST(Proportions, RowsInListOrderAndTheLastTakesTheRest) {
    struct Case {
        const char* total;
        const char* list;
        QStringList expected;
    };
    const Case cases[] = {
        {"1000", "30[20090108]/40[20090408]/30[20091218]",
         {"2009/01/08 300.00", "2009/04/08 400.00", "2009/12/18 300.00"}},
        {"1000", "33.3[20090108]/33.3[20090408]/33.4[20091218]",
         {"2009/01/08 333.00", "2009/04/08 333.00", "2009/12/18 334.00"}},
        // Percentages short of 100 are made up on the last row.
        {"1000", "30[20090108]/30[20090408]/30[20091218]",
         {"2009/01/08 300.00", "2009/04/08 300.00", "2009/12/18 400.00"}},
        {"1000", "100[20090108]", {"2009/01/08 1000.00"}},
        {"100", "33.333[20090108]/ 33.333 [20090408]/33.334[20091218]tail",
         {"2009/01/08 33.33", "2009/04/08 33.33", "2009/12/18 33.34"}},
    };
    for (const Case& c : cases) {
        const Generated g = byProportions({QString::fromUtf8(c.total), QString::fromUtf8(c.list)});
        // The refusal text goes into the failure message, since a refused list would otherwise
        // show only as an empty result.
        EXPECT_EQ(texts(g), c.expected) << c.list << " " << refusal(g).toStdString();
    }
}

TEST(Proportions, RefusesListsThatCannotBeRead) {
    struct Case {
        const char* list;
        const char* text;
    };
    // Equal numbers of brackets are not enough: the fourth list has two of each, but its first
    // pair is the wrong way round. The third has matching brackets but no slash between its two
    // entries. A date must be eight digits and exist in the calendar, which rules out 31 February.
    const Case cases[] = {
        {"", "请输入比例和日期"},
        {"30[20090108/70[20090408]", "“[”和“]”不匹配"},
        {"30[20090108]40[20090408]", "分割符“/”数量不匹配"},
        {"30]20090108[/70[20090408]", "“[”和“]”不匹配"},
        {"abc[20090108]/70[20090408]", "请输入比例和日期"},
        {"30[20090231]/70[20090408]", "日期“20090231”非法，请输入正确的日期值"},
        {"30[2009.1.8]/70[20090408]", "日期“2009.1.8”非法，请输入正确的日期值"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refusal(byProportions({QStringLiteral("1000"), QString::fromUtf8(c.list)})), QString::fromUtf8(c.text))
            << c.list;
}

// ---------------------------------------------------------------- nodes

TEST(Nodes, ChosenNodesByRatioAndTheLastTakesTheRest) {
    struct Case {
        const char* total;
        const char* ratios;
        QList<QDate> nodes;
        QStringList expected;
    };
    const Case cases[] = {
        {"1000", "40/60", {d(2009, 3, 1), d(2009, 9, 1)}, {"2009-03-01 400.00", "2009-09-01 600.00"}},
        // The last ratio is never read.
        {"1000", "40/10", {d(2009, 3, 1), d(2009, 9, 1)}, {"2009-03-01 400.00", "2009-09-01 600.00"}},
        {"1000", "40/abc", {d(2009, 3, 1), d(2009, 9, 1)}, {"2009-03-01 400.00", "2009-09-01 600.00"}},
        {"100.01", "33/33/34", {d(2009, 1, 1), d(2009, 2, 1), d(2009, 3, 1)},
         {"2009-01-01 33.00", "2009-02-01 33.00", "2009-03-01 34.01"}},
        {"1000", "25", {d(2010, 6, 30)}, {"2010-06-30 1000.00"}},
    };
    for (const Case& c : cases) {
        // The dates given here are the same for all cases; the node in 2010 lies after this end
        // date and is still accepted.
        NodeInput in{QString::fromUtf8(c.total), d(2009, 1, 1), d(2009, 12, 31), c.nodes, QString::fromUtf8(c.ratios)};
        EXPECT_EQ(texts(byNodes(in)), c.expected) << c.ratios;
    }
}

// Each case passes the checks before the one it names: the dates, then the choice of nodes, then
// the presence of ratios, then their number. 四十 is refused because it stands first; a last ratio
// is not read, as the test above shows with 40/abc.
TEST(Nodes, RefusesInTheOrderTheChecksRun) {
    struct Case {
        QDate start;
        QList<QDate> nodes;
        const char* ratios;
        const char* text;
    };
    const QList<QDate> two{d(2009, 3, 1), d(2009, 9, 1)};
    const Case cases[] = {
        // The date test comes first, even with nothing chosen.
        {d(1980, 1, 1), {}, "", "起始日期或终止日期非法，请输入正确的日期值"},
        {d(2009, 1, 1), {}, "40/60", "请选择控制节点（至少选一个）"},
        {d(2009, 1, 1), two, "", "请输入收/付款比例"},
        {d(2009, 1, 1), two, "40/30/30", "输入的支付比例与选择的节点数量不匹配，请核对"},
        {d(2009, 1, 1), two, "四十/60", "请输入收/付款比例"},
    };
    for (const Case& c : cases) {
        NodeInput in{QStringLiteral("1000"), c.start, d(2009, 12, 31), c.nodes, QString::fromUtf8(c.ratios)};
        EXPECT_EQ(refusal(byNodes(in)), QString::fromUtf8(c.text)) << c.text;
    }
}

// ---------------------------------------------------------------- periods

TEST(Periods, OneRowPerPeriodUpToTheEndDate) {
    struct Case {
        QDate start, end;
        Period period;
        QStringList expected;
    };
    const Case cases[] = {
        {d(2009, 1, 1), d(2009, 3, 31), Period::Month,
         {"2009/01/01 333.33", "2009/02/01 333.33", "2009/03/01 333.34"}},
        // A short month moves the day, and the next date counts from there.
        {d(2008, 1, 31), d(2008, 4, 30), Period::Month,
         {"2008/01/31 250.00", "2008/02/29 250.00", "2008/03/29 250.00", "2008/04/29 250.00"}},
        // A date equal to the end date is included.
        {d(2009, 1, 15), d(2010, 1, 15), Period::Quarter,
         {"2009/01/15 200.00", "2009/04/15 200.00", "2009/07/15 200.00", "2009/10/15 200.00", "2010/01/15 200.00"}},
        {d(2008, 2, 29), d(2010, 12, 31), Period::Year,
         {"2008/02/29 333.33", "2009/02/28 333.33", "2010/02/28 333.34"}},
        {d(2009, 5, 5), d(2009, 5, 5), Period::Month, {"2009/05/05 1000.00"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(byPeriods({QStringLiteral("1000"), c.start, c.end, c.period})), c.expected)
            << values::formatDate(c.start).toStdString();
}

TEST(Periods, AnEndBeforeTheStartOrBefore1990IsRefused) {
    const QString bad = QStringLiteral("起始日期或终止日期非法，请输入正确的日期值");
    // One day too early is enough; an end equal to the start is accepted by the test above and
    // gives one row.
    EXPECT_EQ(refusal(byPeriods({QStringLiteral("1000"), d(2009, 5, 5), d(2009, 5, 4), Period::Month})), bad);
    EXPECT_EQ(refusal(byPeriods({QStringLiteral("1000"), d(2009, 5, 5), d(1989, 5, 4), Period::Month})), bad);
}

// ---------------------------------------------------------------- long-term

TEST(LongTerm, FixedAmountOnePeriodApart) {
    struct Case {
        const char* amount;
        const char* count;
        QDate first;
        Period period;
        QStringList expected;
    };
    const Case cases[] = {
        {"500", "4", d(2008, 1, 31), Period::Month,
         {"2008/01/31 500.00", "2008/02/29 500.00", "2008/03/29 500.00", "2008/04/29 500.00"}},
        {"500", "4", d(2008, 11, 30), Period::Quarter,
         {"2008/11/30 500.00", "2009/02/28 500.00", "2009/05/28 500.00", "2009/08/28 500.00"}},
        {"1234.565", "2", d(2008, 2, 29), Period::Year, {"2008/02/29 1234.57", "2009/02/28 1234.57"}},
        // The count is a whole number with halves to even.
        {"100元", "2.5次", d(2009, 1, 1), Period::Month, {"2009/01/01 100.00", "2009/02/01 100.00"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(texts(longTerm({QString::fromUtf8(c.amount), QString::fromUtf8(c.count), c.first, c.period})),
                  c.expected)
            << c.amount << " " << c.count;
}

// In the first case both inputs are bad and the amount is the one reported. 元 holds no number, so
// it counts as no amount. A count of 0.4 rounds to 0 and is refused like a missing or negative
// one.
TEST(LongTerm, AmountIsCheckedBeforeTheCount) {
    struct Case {
        const char* amount;
        const char* count;
        const char* text;
        // Tells the panel which input to return to, and so has to agree with the text.
        Refusal::Focus focus;
    };
    const Case cases[] = {
        {"", "0", "请输入计划每次金额", Refusal::Focus::LongTermAmount},
        {"元", "3", "请输入计划每次金额", Refusal::Focus::LongTermAmount},
        {"500", "", "请输入计划次数", Refusal::Focus::LongTermCount},
        {"500", "0.4", "请输入计划次数", Refusal::Focus::LongTermCount},
        {"500", "-2", "请输入计划次数", Refusal::Focus::LongTermCount},
    };
    for (const Case& c : cases) {
        const Generated g = longTerm({QString::fromUtf8(c.amount), QString::fromUtf8(c.count), d(2009, 1, 1), Period::Month});
        ASSERT_TRUE(std::holds_alternative<Refusal>(g)) << c.amount << " " << c.count;
        EXPECT_EQ(std::get<Refusal>(g).text, QString::fromUtf8(c.text));
        EXPECT_EQ(std::get<Refusal>(g).box, Refusal::Box::Information);
        EXPECT_EQ(std::get<Refusal>(g).focus, c.focus);
    }
}
