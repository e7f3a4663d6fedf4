/*
 * Loads and stores the rows of 税控盘收费项目设置, which tie an office's charge items to a subject, SKDH,
 * SKXM and rate. The readers join code and name into one text, "code name", and the writers take
 * the first word back out as the key to store. A row's ID decides its way: saving updates a row
 * that has one and inserts a row that has none, while applying to other offices copies just the
 * rows that have one. Both writers work in a single transaction and share the binding helpers.
 */
#include "bills/item_settings.h"

#include "db/connection.h"
#include "db/query.h"
#include "values/values.h"

#include <stdexcept>

namespace bills {

namespace {


// Binds a null for no subject, so that the LEFT JOIN in officeTaxRows finds no match and the text
// reads back empty.
void bindSubject(db::Query& q, const QString& subjectText) {
    if (subjectText.isEmpty()) q.bindNull();
    else q.bind(values::firstWord(subjectText));
}

void bindRate(db::Query& q, const QString& rate) {
    // The editor lets through texts that are no number (a lone "."); SQLite
    // would store them as they are, so both back ends refuse them here.
    const auto value = values::parseNumber(rate);
    if (!value) throw std::runtime_error(QStringLiteral("税率“%1”不是有效的数字").arg(rate).toStdString());
    q.bind(*value);
}

QString withoutTrailingZeros(const Decimal& d) {
    QString s = d.toString();
    // Zeros are cut only after a decimal point: "0.0600" becomes "0.06" and "13.00" becomes "13",
    // but "100" must stay as it is.
    if (s.contains(u'.')) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    return s;
}

void insertRow(const QString& officeCode, const SettingsRow& r) {
    db::Query q(QStringLiteral("INSERT INTO 税控盘收费项目设置 (管理处, DH, 应税科目, SKDH, SKXM, 税率) "
                               "VALUES (?, ?, ?, ?, ?, ?)"));
    q.bind(officeCode).bind(values::firstWord(r.item));
    // Binding goes by position, so the helpers' calls must keep the order of the column list.
    bindSubject(q, r.subject);
    q.bind(r.skdh).bind(r.skxm);
    bindRate(q, r.rate);
    q.exec();
}

}  // namespace

// The IN list keeps an office single even when several of the user's posts lead to its department.
QList<OfficeEntry> userOffices(const QString& userCode) {
    db::Query q(QStringLiteral("SELECT GYD_DH, GYD_Name FROM 设置管理处 WHERE 对应部门代号 IN ("
                               "SELECT d.职能部门编号 FROM 岗位信息new p "
                               "JOIN 职能部门new d ON p.职能部门代号 = d.职能部门编号 WHERE p.工号 = ?) ORDER BY GYD_DH"));
    return q.bind(userCode).rows([](const db::Query& row) { return OfficeEntry{row.text(0), row.text(1)}; });
}

QList<ChargeItemRow> activeChargeItems() {
    db::Query q(QStringLiteral("SELECT s.DH, s.XM, s.显示名称, k.科目代号, k.科目名称 FROM SETUPSFXM s "
                               "LEFT JOIN 财务科目 k ON s.应税科目 = k.科目代号 WHERE s.终止日期 IS NULL ORDER BY s.DH"));
    return q.rows([](const db::Query& row) {
        ChargeItemRow r{row.text(0) + u' ' + row.text(1), row.text(2), QString()};
        if (!row.isNull(3)) r.subject = row.text(3) + u' ' + row.text(4);
        return r;
    });
}

QList<TaxItemRow> officeTaxRows(const QString& officeCode) {
    db::Query q(QStringLiteral("SELECT t.DH, t.SKDH, t.SKXM, t.税率, t.ID, k.科目代号, k.科目名称 "
                               "FROM 税控盘收费项目设置 t LEFT JOIN 财务科目 k ON t.应税科目 = k.科目代号 "
                               "WHERE t.管理处 = ? ORDER BY t.ID"));
    return q.bind(officeCode).rows([](const db::Query& row) {
        TaxItemRow r;
        r.dh = row.text(0);
        r.skdh = row.text(1);
        r.skxm = row.text(2);
        if (!row.isNull(3)) r.rate = withoutTrailingZeros(row.dec(3));
        r.id = row.toLongLong(4);
        if (!row.isNull(5)) r.subject = row.text(5) + u' ' + row.text(6);
        return r;
    });
}

QList<Subject> subjectsForTree() {
    // Shorter codes come first, so a parent with a shorter code than its child's is listed before
    // it.
    db::Query q(QStringLiteral("SELECT 科目代号, 科目名称, 上级科目代号 FROM 财务科目 "
                               "ORDER BY LENGTH(科目代号), 科目代号"));
    return q.rows([](const db::Query& row) { return Subject{row.text(0), row.text(1), row.text(2)}; });
}

// Returns the row's number counted from 1, or 0 when there is none. SKDH and a rate without SKXM
// count 2 and are reported; a wholly empty row passes. The subject is not counted.
int firstIncompleteRow(const QList<SettingsRow>& rows) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const SettingsRow& r = rows[i];
        const int filled = int(!r.skdh.isEmpty()) + int(!r.skxm.isEmpty()) + int(!r.rate.isEmpty());
        if (filled != 0 && filled != 3) return int(i) + 1;
    }
    return 0;
}

// Rows without SKDH are skipped, and false means that nothing was written.
bool saveSettingsRows(const QString& officeCode, const QList<SettingsRow>& rows) {
    QList<SettingsRow> writes;
    for (const SettingsRow& r : rows)
        if (!r.skdh.isEmpty()) writes << r;
    if (writes.isEmpty()) return false;
    // Must come before the transaction, which belongs to the connection it began on.
    db::Connection::shared().reopen();
    db::Transaction t;
    for (const SettingsRow& r : writes) {
        if (r.id.isEmpty()) {
            insertRow(officeCode, r);
            continue;
        }
        db::Query q(QStringLiteral("UPDATE 税控盘收费项目设置 SET 应税科目 = ?, SKDH = ?, SKXM = ?, "
                                   "税率 = ? WHERE ID = ?"));
        bindSubject(q, r.subject);
        q.bind(r.skdh).bind(r.skxm);
        bindRate(q, r.rate);
        q.bind(r.id.toLongLong()).exec();
    }
    t.commit();
    return true;
}

void applySettingsRows(const QStringList& targetCodes, const QList<SettingsRow>& rows) {
    QList<SettingsRow> saved;
    for (const SettingsRow& r : rows)
        if (!r.id.isEmpty()) saved << r;
    // Without this return, an empty list would delete the targets' rows and put nothing in their
    // place.
    if (saved.isEmpty()) return;
    db::Transaction t;
    for (const QString& target : targetCodes) {
        // The target's rows are replaced, not merged, and the copies go in without their old IDs.
        db::Query del(QStringLiteral("DELETE FROM 税控盘收费项目设置 WHERE 管理处 = ?"));
        del.bind(target).exec();
        for (const SettingsRow& r : saved) insertRow(target, r);
    }
    t.commit();
}

}  // namespace bills
