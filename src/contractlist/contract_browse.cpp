/*
 * Reads one contract for display, together with its plan and its performance nodes, and works out
 * the figures shown beside them. The category found by loadBrowsedContract() is what
 * loadBrowsedPlan() and planTotalLine() need to choose between payment and receipt, so the
 * contract is read first. Missing dates, amounts and balances are kept as empty optionals,
 * distinct from zero.
 */
#include "contractlist/contract_browse.h"

#include "db/query.h"
#include "plans/performance_nodes.h"
#include "platform/runtime_error.h"
#include "values/values.h"

namespace contractlist {

namespace {

// Turns Qt's invalid date into an empty optional, so callers have a single test for a missing
// date.
std::optional<QDate> validDate(const QDate& d) {
    if (!d.isValid()) return std::nullopt;
    return d;
}

// A Null date reads as an invalid one.
std::optional<QDate> dateOf(const db::Query& q, const QString& col) { return validDate(q.date(col)); }

}  // namespace

BrowsedContract loadBrowsedContract(const QString& number) {
    // The contract's 合同类型 holds a code, so it joins to 合同类型编号 and not to the type table's column
    // of the same name, which holds the type's text.
    db::Query q(QStringLiteral("SELECT c.*, t.合同类别 AS 类型类别 FROM 合同信息 c "
                               "INNER JOIN 合同类型 t ON c.合同类型 = t.合同类型编号 WHERE c.合同编号 = ?"));
    q.bind(number).exec();
    if (!q.next()) throw platform::RuntimeError(3021, QStringLiteral("没有合同编号为 ") + number + QStringLiteral(" 的合同"));
    BrowsedContract c;
    c.name = q.text(QStringLiteral("合同名称"));
    c.typeCode = q.text(QStringLiteral("合同类型"));
    c.category = q.text(QStringLiteral("类型类别"));
    c.signedOn = dateOf(q, QStringLiteral("合同签订日期"));
    c.effective = dateOf(q, QStringLiteral("合同生效日期"));
    c.end = dateOf(q, QStringLiteral("合同终止日期"));
    c.stopped = dateOf(q, QStringLiteral("合同中止日期"));
    // A plain number: "1.5", "12", never "12.000000".
    c.term = q.isNull(QStringLiteral("合同期限")) ? QString() : q.dec(QStringLiteral("合同期限")).toString();
    c.unit = q.text(QStringLiteral("字"));
    c.state = q.text(QStringLiteral("合同状态"));
    c.qualifiedSupplier = q.toInt(QStringLiteral("是否是合格供方")) != 0;
    c.supplierCode = q.text(QStringLiteral("合格供方代码"));
    c.counterparty = q.text(QStringLiteral("对方单位"));
    c.bank = q.text(QStringLiteral("对方开户行"));
    c.account = q.text(QStringLiteral("对方帐号"));
    c.signatory = q.text(QStringLiteral("签约人"));
    c.counterSignatory = q.text(QStringLiteral("对方签约人"));
    // A Null amount stays unset, so it can be told apart from a contract for 0.
    if (!q.isNull(QStringLiteral("合同金额"))) c.amount = q.dec(QStringLiteral("合同金额"));
    c.terms = q.text(QStringLiteral("主要条款"));
    return c;
}

QStringList contractTypeEntries() {
    db::Query q(QStringLiteral("SELECT 合同类型编号, 合同类型 FROM 合同类型"));
    return q.codeNameEntries();
}

QStringList departmentSupplierEntries(const QString& deptCode) {
    db::Query q(QStringLiteral("SELECT s.供应商编号, s.供应商名称 FROM 供方信息 s "
                               "INNER JOIN 供方对应部门 d ON s.供应商编号 = d.供应商编号 "
                               "WHERE d.职能部门编号 = ? AND s.结束日期 IS NULL"));
    q.bind(deptCode);
    return q.codeNameEntries();
}

QList<BrowsedPlanRow> loadBrowsedPlan(const QString& category, const QString& number) {
    // Table and column names from this fixed pair only.
    QString sql;
    // The subject comes from a subquery because a join would repeat an instalment for each of its
    // records and count its amount again in the total. An instalment without records is still
    // listed, with a Null subject. p.ID settles the order of equal dates.
    if (category == u"付款合同")
        sql = QStringLiteral("SELECT p.ID, p.付款日期, p.付款金额, p.余额, "
                             "(SELECT MIN(r.科目代号) FROM 合同付款记录 r WHERE r.合同付款计划ID = p.ID) "
                             "FROM 合同付款计划表 p WHERE p.合同编号 = ? ORDER BY %1, p.ID").arg(db::Connection::shared().dialect().nullsFirst(QStringLiteral("p.付款日期")));
    else if (category == u"收款合同")
        sql = QStringLiteral("SELECT p.ID, p.收款日期, p.收款金额, p.余额, "
                             "(SELECT MIN(r.科目代号) FROM 合同收款记录 r WHERE r.合同收款计划ID = p.ID) "
                             "FROM 合同收款计划表 p WHERE p.合同编号 = ? ORDER BY %1, p.ID").arg(db::Connection::shared().dialect().nullsFirst(QStringLiteral("p.收款日期")));
    else
        return {};
    db::Query q(sql);
    // The number is trimmed here and for the nodes, while loadBrowsedContract() compares it as
    // given.
    return q.bind(number.trimmed()).rows([](const db::Query& row) {
        BrowsedPlanRow r;
        r.id = row.toLongLong(0);
        r.date = validDate(row.date(1));
        r.amount = row.dec(2);
        if (!row.isNull(3)) r.balance = row.dec(3);
        r.subject = row.text(4);
        return r;
    });
}

// An unset balance adds nothing: rows of 100 with balance 40 and 50 with none give a total of 150
// and a balance of 40. Every category except 收款合同 gets the payable wording.
QString planTotalLine(const QString& category, const QList<BrowsedPlanRow>& rows) {
    Decimal total, balance;
    for (const BrowsedPlanRow& r : rows) {
        total += r.amount;
        if (r.balance) balance += *r.balance;
    }
    const QString wording = category == u"收款合同" ? QStringLiteral("   应收余额：") : QStringLiteral("   应付余额：");
    return QStringLiteral("合同总金额：") + values::money(total) + wording + values::money(balance);
}

// The plan date itself already counts, so a row due today with a balance is marked. A negative
// balance is also not zero and is marked; a row without a date or balance is not.
bool isOverdue(const BrowsedPlanRow& row, const QDate& today) {
    return row.balance && !row.balance->isZero() && row.date && *row.date <= today;
}

QList<BrowsedNode> loadBrowsedNodes(const QString& number) {
    QList<BrowsedNode> out;
    // The fields are filled by position. Four texts and then two dates follow each other, so a
    // changed order in BrowsedNode would still compile and show values under the wrong heading.
    for (const plans::PerformanceNode& n : plans::loadNodes(number.trimmed()))
        out.append({n.id, n.stage, n.requirement, n.completion, n.checker, validDate(n.due), validDate(n.checkDate)});
    return out;
}

std::optional<QDate> endFromTerm(const QDate& effective, const QString& termText, const QString& unit) {
    if (termText.isEmpty()) return std::nullopt;
    // A term of 1.5 with 年 becomes 2 years, and 0.4 becomes 0, which returns the effective date
    // itself.
    const Decimal n = values::leadingNumber(termText).round(0, Decimal::Rounding::HalfAwayFromZero);
    const long long k = n.integerPart();
    // Checked before the casts below, so that k fits in an int.
    if (k > 10000000 || k < -10000000) return std::nullopt;
    QDate d;
    // Qt moves a day the target month lacks back to its last: 2024-01-31 plus 1 月 gives
    // 2024-02-29.
    if (unit == u"年") d = effective.addYears(int(k));
    else if (unit == u"月") d = effective.addMonths(int(k));
    else if (unit == u"日") d = effective.addDays(k);
    else return std::nullopt;
    // An invalid effective date stays invalid through the addition and also ends here with no
    // value.
    if (!d.isValid() || d < QDate(1000, 1, 1) || d > QDate(9999, 12, 31)) return std::nullopt;
    return d;
}

}  // namespace contractlist
