#pragma once
// The payment plan of a contract as the payment window shows it: the plan
// rows with what each still owes, which rows are due, and how an amount is
// spread over the open rows.
#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "values/decimal.h"

namespace db {
class Reads;
}

namespace payments {

// The contract row's terms that the plan load uses.
struct ContractTerms {
    bool found = false;
    // The contract whose plan is shown: the main contract of a supplementary
    // contract whose plan is merged into it, otherwise the contract itself.
    QString keyContract;
    bool taxIncluded = false;
    std::optional<Decimal> agreedRate;  // percent
};
ContractTerms readContractTerms(const QString& number);

struct PlanRow {
    long long id = 0;
    QDate date;
    Decimal amount;
    Decimal paid;  // valid payments recorded against the row
    Decimal outstanding() const { return amount - paid; }
};
// The key contract's plan rows and those of every supplementary contract
// merged into it, by plan date.
std::vector<PlanRow> readPlan(const QString& keyContract);
// The terms added to a group of reads (the key contract and the terms
// together) and, with `plan`, the plan rows in its next round: each holds
// what was read once it ran (no rows when the terms were not found).
void readContractTerms(db::Reads& reads, const QString& number, ContractTerms& terms, std::vector<PlanRow>* plan);

// An instalment falls due in its month: its month is this month or earlier.
bool isDue(const QDate& planDate, const QDate& today);

// One row of the grid as the allocation sees it.
struct Allocation {
    Decimal outstanding;
    bool ticked = false;
    QString thisPayment;  // column 本次付款金额
};
// Unticks every row, then pays `amount` into the open rows in order, each up
// to what it owes, and ticks them. A non-positive amount only unticks.
void allocate(std::vector<Allocation>& rows, Decimal amount);

// "2024-0105-000037": payment year, handling department, six-digit serial.
QString formNumber(int year, const QString& department, long long serial);

// The invoice boxes after the invoice amount is left: the amount rewritten
// with two places, the tax, and the rate when it is worked out from the tax.
struct InvoiceTax {
    QString invoice;
    QString tax;
    std::optional<QString> rate;
};
InvoiceTax invoiceTax(bool taxIncluded, const QString& payment, const QString& invoice, const QString& rate);

// The tax rate (percent) of a tax subject in the invoicing item settings of
// the management office that serves the department; nullopt when the
// department is no office's or the office has no item for the subject.
std::optional<Decimal> officeTaxRate(const QString& department, const QString& taxSubject);

}  // namespace payments
