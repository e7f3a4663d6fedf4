#pragma once
// The rows of a contract's receipt or payment plan, as the plan editor loads,
// saves and deletes them. The editor holds every value as the text of a grid
// cell; these functions turn the texts into stored values and back.
#include <QDate>
#include <QList>
#include <QString>
#include <stdexcept>

namespace plans {

// The two plan tables share one shape and differ in the names of the date,
// amount and condition columns. The names come from here, never from a
// window's text.
struct PlanTable {
    QString table;
    QString date;
    QString amount;
    QString condition;
    QString balance = QStringLiteral("余额");

    static const PlanTable& receipt();
    static const PlanTable& payment();
};

// One plan row as the editor's grid holds it. An empty text is a Null value;
// an empty id is a row not saved yet.
struct PlanCells {
    QString id;
    QString date;
    QString amount;
    QString balance;
    QString condition;
};

// A plan that cannot be saved as it stands: a cell that is no date or no
// number, or a row that no longer exists. Nothing of the plan was written.
class PlanError : public std::runtime_error {
public:
    explicit PlanError(const QString& description)
        : std::runtime_error(description.toStdString()) {}
};

// The contract's rows ordered by date, in their plain text forms: the date
// as "yyyy-MM-dd", amounts without trailing zeros.
QList<PlanCells> loadPlan(const PlanTable& t, const QString& contractNo);

// Writes every row in one transaction: a row with an id is updated, one
// without is inserted under the contract number. Returns the ids of all rows
// in the order given (the new ones as the database assigned them). Dates are
// read from any of the forms the editor and the generators write; amounts
// must be plain numbers. Throws PlanError or db::Error, and then nothing is
// written.
QStringList savePlan(const PlanTable& t, const QString& contractNo, const QList<PlanCells>& rows);

// Deletes one row by its id; a row already gone is no failure.
void deletePlanRow(const PlanTable& t, long long id);
// Deletes every row of the contract.
void deletePlan(const PlanTable& t, const QString& contractNo);

}  // namespace plans
