/*
 * Reads the current suppliers and their bank data, searches a list already read, and writes a
 * typed counterparty to its contract. The searches scan in list order, so the sort chosen for the
 * read decides which of several matches is found.
 */
#include "contract/suppliers.h"

#include "contract/contract_rules.h"
#include "db/query.h"

namespace contract {

void readCurrentSuppliers(db::Reads& reads, bool byName, QList<SupplierRow>& rows) {
    reads.addRows(QStringLiteral("SELECT 供应商编号, 供应商名称, 合格供方 FROM 供方信息 WHERE 结束日期 IS NULL ORDER BY ") +
                      db::Connection::shared().dialect().nullsFirst(byName ? QStringLiteral("供应商名称") : QStringLiteral("供应商编号")),
                  rows, [](const db::Query& row) { return SupplierRow{row.text(0), row.text(1), row.toInt(2) != 0}; });
}

QList<SupplierRow> currentSuppliers(bool byName) {
    return db::readAlone<QList<SupplierRow>>([&](db::Reads& r, QList<SupplierRow>& out) { readCurrentSuppliers(r, byName, out); });
}

int findByPrefix(const QList<SupplierRow>& rows, const QString& text) {
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].name.startsWith(text)) return i;
    return -1;
}

int findByName(const QList<SupplierRow>& rows, const QString& text) {
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].name == text) return i;
    return -1;
}

BankData supplierBankData(const QString& code) {
    db::Query q(QStringLiteral("SELECT 开户行, 帐号, 税号 FROM 供方单位基本信息 WHERE 供应商编号 = ?"));
    q.bind(code).exec();
    if (!q.next()) return {};
    return {q.text(0), q.text(1), q.text(2)};
}

// The state and submission are tested inside the UPDATE itself, so a contract submitted after the
// window loaded it is left untouched.
bool saveCounterparty(const QString& number, const QString& name, const BankData& data,
                      const QString& expectedState) {
    // As the save: the counterparty of a submitted contract is what its
    // approvers saw.
    db::Query q(QStringLiteral(
        "UPDATE 合同信息 SET 对方开户行 = ?, 对方单位 = ?, 对方帐号 = ?, 对方税号 = ? WHERE 合同编号 = ? "
        "AND 合同状态 = ? AND 提交日期 IS NULL"));
    // Values go in placeholder order, with the bank before the name. Both are texts, so a swap
    // would raise no error and fill the wrong columns.
    q.bind(textOrNull(data.bank)).bind(textOrNull(name)).bind(textOrNull(data.account));
    q.bind(textOrNull(data.taxNo)).bind(number).bind(expectedState);
    return q.execAlone();
}

}  // namespace contract
