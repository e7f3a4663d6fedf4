#pragma once
// The current suppliers the counterparty is picked from, the incremental
// search over them, their bank data, and the direct write of typed
// counterparty data.
#include <QList>
#include <QString>

namespace db {
class Reads;
}

namespace contract {

struct SupplierRow {
    QString code;
    QString name;
    bool qualified = false;  // 合格供方 true
};

// Suppliers without an end date, by name or by code.
QList<SupplierRow> currentSuppliers(bool byName);
// The same read added to a group of reads: `rows` holds it once it ran.
void readCurrentSuppliers(db::Reads& reads, bool byName, QList<SupplierRow>& rows);

// The first row whose name begins with `text` (exact comparison), or -1.
// An empty text matches the first row.
int findByPrefix(const QList<SupplierRow>& rows, const QString& text);
// The first row whose name equals `text` exactly, or -1.
int findByName(const QList<SupplierRow>& rows, const QString& text);

struct BankData {
    QString bank;
    QString account;
    QString taxNo;
};
// 开户行, 帐号 and 税号 of the supplier's first row; empty when it has none.
BankData supplierBankData(const QString& code);

// Writes the typed counterparty into the contract row (empty texts as Null);
// false when no row has the number.
// Only while the contract is unsubmitted in the state the window loaded.
bool saveCounterparty(const QString& number, const QString& name, const BankData& data,
                      const QString& expectedState);

}  // namespace contract
