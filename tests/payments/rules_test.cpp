// The plan rules of the payment window by tables of cases: which instalments
// are due, how an amount is spread, form numbers and the invoice tax.
#include <gtest/gtest.h>

#include "payments/plan_rows.h"
#include "support/qt_print.h"
#include "values/values.h"

using namespace payments;

namespace {
// Checks the payment rules as plain functions, with no database and no window. Apart from the form
// numbers, each test walks a table whose failure output or values point to the case at fault.
// Numbers in the allocation table are written as text and go through d, which dereferences the
// parse result at once, so each literal must be a readable number.
Decimal d(const char* s) { return *values::parseNumber(QString::fromUtf8(s)); }
}  // namespace

// Year and month decide, not the day: on 15 May the 31st is already due and 1 June is not.
// December 2023 is due although 12 is more than 5, so the year has to weigh first.
TEST(PaymentRules, AnInstalmentIsDueInItsMonthOrEarlier) {
    const QDate today(2024, 5, 15);
    struct Case { QDate date; bool due; } cases[] = {
        {{2024, 5, 31}, true}, {{2024, 5, 1}, true}, {{2023, 12, 31}, true}, {{2024, 6, 1}, false}, {{2025, 1, 1}, false}};
    for (const auto& c : cases) EXPECT_EQ(isDue(c.date, today), c.due) << c.date.toString().toStdString();
}

// With 150 over 0, 100, 0 and 200, the zero rows stay unticked, 100 goes to the second row and the
// remaining 50 to the fourth. An amount beyond the total stops at what is owed. The overpaid row
// raises what is left: 100 less -20 gives 120 for the next.
TEST(PaymentRules, AllocationPaysTheOpenRowsEarliestFirst) {
    struct Case {
        const char* amount;
        std::vector<const char*> outstanding;
        QStringList paid;  // column 本次付款金额, "+" before a ticked row
    } cases[] = {
        {"0", {"100", "200"}, {"0.00", "0.00"}},
        {"300", {"100", "200", "300"}, {"+100.00", "+200.00", "0.00"}},
        {"50", {"100", "200"}, {"+50.00", "0.00"}},
        {"150", {"0", "100", "0", "200"}, {"0.00", "+100.00", "0.00", "+50.00"}},
        {"1000", {"100", "200"}, {"+100.00", "+200.00"}},
        // An overpaid row owes a negative amount and takes part as it is.
        {"100", {"-20", "200"}, {"+-20.00", "+120.00"}},
        {"100.10", {"100.05", "5"}, {"+100.05", "+0.05"}},
    };
    for (const auto& c : cases) {
        std::vector<Allocation> rows;
        // Every row starts ticked with 9 as its amount, so a row that gets nothing must be
        // cleared, not just passed over.
        for (const char* o : c.outstanding) rows.push_back({d(o), true, QStringLiteral("9")});
        allocate(rows, d(c.amount));
        QStringList got;
        for (const auto& r : rows) got << (r.ticked ? QStringLiteral("+") : QString()) + r.thisPayment;
        EXPECT_EQ(got, c.paid) << c.amount;
    }
}

TEST(PaymentRules, FormNumbersCarryYearDepartmentAndSixDigitSerial) {
    EXPECT_EQ(formNumber(2024, QStringLiteral("0105"), 37), "2024-0105-000037");
    // Six digits is the least width, not a limit: a seventh digit is kept.
    EXPECT_EQ(formNumber(2024, QStringLiteral("0105"), 1000000), "2024-0105-1000000");
}

// With tax included, tax is payment less invoice, 1130 - 1000 = 130, and the rate follows as 130 /
// 1000 = 13 percent. An invoice of 0 or unreadable text gives no rate, as there is nothing to
// divide by. Without it, tax is invoice times rate, 1000 at 6 percent = 60, and an empty rate
// counts as 0.
TEST(PaymentRules, InvoiceTaxFollowsWhetherTheContractIncludesTax) {
    struct Case {
        bool included;
        QString payment, invoice, rate;
        QString invoiceOut, tax, rateOut;  // rateOut "=" : unchanged
    } cases[] = {
        {true, "1130.00", "1000", "6", "1000.00", "130.00", "13.00"},
        {true, "1130.00", "0", "6", "0.00", "1130.00", "="},
        {true, "1130.00", "abc", "6", "0.00", "1130.00", "="},
        {false, "1060", "1000", "6", "1000.00", "60.00", "="},
        {false, "1060", "1000", "", "1000.00", "0.00", "="},
    };
    for (const auto& c : cases) {
        const auto t = invoiceTax(c.included, c.payment, c.invoice, c.rate);
        EXPECT_EQ(t.invoice, c.invoiceOut);
        EXPECT_EQ(t.tax, c.tax);
        EXPECT_EQ(t.rate.value_or(QStringLiteral("=")), c.rateOut);
    }
}
