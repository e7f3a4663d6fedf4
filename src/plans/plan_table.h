#pragma once
// The rows of a contract's receipt or payment plan, as the plan editor loads,
// saves and deletes them. The editor holds every value as the text of a grid
// cell; these functions turn the texts into stored values and back.
#include <QDate>
#include <QHash>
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
    // The records that settle money against the rows, and their link column.
    QString records;
    QString recordLink;

    static const PlanTable& receipt();
    static const PlanTable& payment();
};

// The contract whose plan rows a contract is settled on: a supplement whose
// plan is merged into its main contract's has none of its own.
QString keyContract(const QString& number, bool supplement, bool mergedPlan, const QString& mainNumber);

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

// The stored rows as the editor loaded them (or last saved them), by id.
using LoadedPlan = QHash<QString, PlanCells>;

// Writes the rows in one transaction: a row without id is inserted under the
// contract number; a row with an id is updated only when it differs from its
// loaded values, and its 余额 only when the user changed that. Receipts and
// payments lower a balance while the editor is open, so a balance is written
// only while it still holds the loaded value; one that moved stops the save.
// A row with an id the loaded plan does not know is written whole. Returns
// the ids of all rows in the order given (the new ones as the database
// assigned them). Dates are read from any of the forms the editor and the
// generators write; amounts must be plain numbers. The contract must still
// exist. Throws PlanError or db::Error, and then nothing is written.
QStringList savePlan(const PlanTable& t, const QString& contractNo, const QList<PlanCells>& rows,
                     const LoadedPlan& loaded = {});

// Deletes one row by its id; a row already gone is no failure. A row that
// receipt or payment records point at is kept: PlanError.
void deletePlanRow(const PlanTable& t, long long id);
// Deletes every row of the contract; refused (PlanError, nothing deleted)
// while any of them has records.
void deletePlan(const PlanTable& t, const QString& contractNo);

// The message of a refused delete.
QString planHasRecordsMessage();

}  // namespace plans
