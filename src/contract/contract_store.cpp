/*
 * Reads, writes, numbers and deletes the rows of 合同信息. Insert and update share one column list and
 * one binder, and every statement binds by position, so SQL and binds have to change together. The
 * save and the signing, effect, termination and voiding updates repeat the caller's loaded state
 * in their WHERE, so a row changed meanwhile matches nothing and the return value tells the
 * caller. The save, the numbering and the deletion span several statements and run in a
 * db::Transaction; leaving before commit() keeps none of their writes.
 */
#include "contract/contract_store.h"

#include <QStringList>

#include "contract/contract_rules.h"
#include "db/connection.h"
#include "db/numbering.h"
#include "db/query.h"

namespace contract {
namespace {

// No amount is stored as Null, which stays distinct from 0. Something must be bound either way, or
// the values after it would move up one placeholder.
void bindAmount(db::Query& q, const std::optional<Decimal>& a) {
    if (a) q.bind(*a);
    else q.bindNull();
}

// The columns every save and follow-up insert sets, in one order for the
// insert and the update.
QStringList valueColumns(bool qualified) {
    QStringList cols{QStringLiteral("合同名称"), QStringLiteral("对方单位"), QStringLiteral("对方开户行"),
                     QStringLiteral("对方帐号"), QStringLiteral("对方税号"), QStringLiteral("是否是合格供方")};
    // This column is named only for a qualified supplier, which makes 14 columns instead of 13. An
    // update with qualified false therefore leaves the stored 合格供方代码 as it was.
    if (qualified) cols << QStringLiteral("合格供方代码");
    cols << QStringLiteral("合同类型") << QStringLiteral("合同金额") << QStringLiteral("合同起始日期")
         << QStringLiteral("合同终止日期") << QStringLiteral("主要条款") << QStringLiteral("对方签约人")
         << QStringLiteral("签约人");
    return cols;
}

// Binds one value for each name of valueColumns, in the same order and under the same condition on
// qualified. A column added there needs its bind at the same place here.
void bindValues(db::Query& q, const ContractValues& v) {
    q.bind(textOrNull(v.name)).bind(textOrNull(v.counterparty)).bind(textOrNull(v.bank));
    q.bind(textOrNull(v.account)).bind(textOrNull(v.taxNo)).bind(v.qualified ? 1 : 0);
    if (v.qualified) q.bind(asItStands(v.supplierCode));
    q.bind(asItStands(v.typeCode));
    bindAmount(q, v.amount);
    q.bind(v.start).bind(v.end).bind(textOrNull(v.terms)).bind(textOrNull(v.otherSigner));
    q.bind(textOrNull(v.ownSigner));
}

bool updated(db::Query& q) { return q.rowsAffected() > 0; }

}  // namespace

namespace {
ContractRow contractRow(const db::Query& q);
}  // namespace

void readContract(db::Reads& reads, const QString& number, std::optional<ContractRow>& row) {
    // contractRow reads these columns by position, 0 to 25. A new column goes at the end, or the
    // indexes there have to be renumbered.
    reads.add(QStringLiteral(
        "SELECT id, 合同编号, 合同名称, 对方单位, 合格供方代码, 合同金额, 合同起始日期, 合同终止日期, 主要条款, "
        "对方签约人, 签约人, 合同签订日期, 合同生效日期, 合同中止日期, 中止原因, 对应续约合同编号, 对方开户行, "
        "对方帐号, 对方税号, 是否是合格供方, 合同状态, 合同类型, 提交日期, 行政审批编号, 流转结束日期, 流转通过 "
        "FROM 合同信息 WHERE 合同编号 = ?"),
              [&row](db::Query& q) {
                  // Cleared first, so that a row object used before does not keep the earlier
                  // contract when none is found. The lambda holds row by reference, so row must
                  // live until the group of reads has run.
                  row.reset();
                  if (q.next()) row = contractRow(q);
              })
        .bind(number);
}

std::optional<ContractRow> readContract(const QString& number) {
    return db::readAlone<std::optional<ContractRow>>(
        [&](db::Reads& r, std::optional<ContractRow>& row) { readContract(r, number, row); });
}

namespace {
ContractRow contractRow(const db::Query& q) {
    ContractRow r;
    r.id = q.toInt(0);
    r.number = q.text(1);
    r.name = q.text(2);
    r.counterparty = q.text(3);
    r.supplierCode = q.text(4);
    // A Null amount stays without a value, so that it can be told from a stored 0; the state below
    // is treated the same way.
    if (!q.isNull(5)) r.amount = q.dec(5);
    r.start = q.date(6);
    r.end = q.date(7);
    r.terms = q.text(8);
    r.otherSigner = q.text(9);
    r.ownSigner = q.text(10);
    r.signDate = q.date(11);
    r.effectDate = q.date(12);
    r.stopDate = q.date(13);
    r.stopReason = q.text(14);
    r.renewalNumber = q.text(15);
    r.bank = q.text(16);
    r.account = q.text(17);
    r.taxNo = q.text(18);
    r.qualified = q.toInt(19) == 1;
    if (!q.isNull(20)) r.state = q.text(20);
    r.typeCode = q.text(21);
    r.submitted = q.dateTime(22);
    r.oaNumber = q.text(23);
    r.circulationEnd = q.dateTime(24);
    r.passed = q.toInt(25) == 1;
    return r;
}
}  // namespace

int insertContract(const NewContract& c) {
    // The binds further down follow this order: the four fixed columns, the shared values, then
    // CzyDH, then the three supplement columns, the last two groups only when present.
    QStringList cols{QStringLiteral("合同编号"), QStringLiteral("流水号"), QStringLiteral("合同状态"),
                     QStringLiteral("对应部门")};
    cols << valueColumns(c.values.qualified);
    if (c.operatorCode) cols << QStringLiteral("CzyDH");
    if (c.supplement) cols << QStringLiteral("补充") << QStringLiteral("收付款计划合并") << QStringLiteral("主合同编号");

    db::Query q(QStringLiteral("INSERT INTO 合同信息 (%1) VALUES (%2) RETURNING id")
                    .arg(cols.join(QStringLiteral(", ")), db::placeholders(cols.size())));
    q.bind(asItStands(c.number));
    // A typed number leaves 流水号 Null. MAX skips Nulls, so such a contract does not move nextSerial
    // on.
    if (c.serial) q.bind(*c.serial);
    else q.bindNull();
    q.bind(QStringLiteral("未提交")).bind(asItStands(c.department));
    bindValues(q, c.values);
    if (c.operatorCode) q.bind(textOrNull(*c.operatorCode));
    if (c.supplement) q.bind(1).bind(c.mergePlans ? 1 : 0).bind(asItStands(c.mainNumber));
    q.exec();
    if (!q.next()) throw db::Error(0, QStringLiteral("新合同的 id 未能读回"));
    return q.toInt(0);
}

std::optional<int> updateContract(const QString& number, const ContractValues& v, const QString& operatorCode,
                                  const QString& expectedState) {
    // The SET placeholders come before those of the WHERE, so the shared values and CzyDH are
    // bound first, then the number and the expected state.
    QStringList sets;
    for (const QString& col : valueColumns(v.qualified)) sets << col + QStringLiteral(" = ?");
    sets << QStringLiteral("CzyDH = ?");
    // The id is read back with the write: a read that failed after a write
    // already kept would tell the user that nothing was saved.
    db::Transaction tx;
    // Only an unsubmitted contract is edited: once others approve it, its
    // amount and counterparty are theirs to have seen.
    db::Query q(QStringLiteral("UPDATE 合同信息 SET %1 WHERE 合同编号 = ? AND 合同状态 = ? AND 提交日期 IS NULL")
                    .arg(sets.join(QStringLiteral(", "))));
    bindValues(q, v);
    q.bind(textOrNull(operatorCode)).bind(number).bind(expectedState).exec();
    if (!updated(q)) return std::nullopt;
    db::Query id(QStringLiteral("SELECT id FROM 合同信息 WHERE 合同编号 = ?"));
    id.bind(number).exec();
    if (!id.next()) return std::nullopt;
    const int found = id.toInt(0);
    // Releases the select's result before the commit; the query object itself lives on until the
    // function returns.
    id.raw().finish();
    tx.commit();
    return found;
}

QString 获取字(const QString& typeName) {
    db::Query q(QStringLiteral("SELECT 字 FROM 合同类型 WHERE 合同类型 = ?"));
    return q.bind(typeName).firstText().value_or(QString());
}

long long nextSerial() {
    db::Query q(QStringLiteral("SELECT MAX(流水号) FROM 合同信息"));
    q.exec();
    // MAX over no rows still returns one row, holding Null, so it is the isNull test that makes
    // the first serial 1.
    if (!q.next() || q.isNull(0)) return 1;
    return q.toLongLong(0) + 1;
}

bool numberTaken(const QString& number) {
    db::Query q(QStringLiteral("SELECT 1 FROM 合同信息 WHERE 合同编号 = ?"));
    q.bind(number).exec();
    return q.next();
}

Numbered insertWithNextNumber(const std::function<QString(long long)>& makeNumber,
                              const std::function<int(const QString&, long long)>& insert,
                              const std::function<void(const QString&)>& shown) {
    // Each clash means another user has just taken a number; a long run of
    // them is something else and is reported.
    constexpr int kMaxClashes = 100;
    // Kept outside the loop so that a retry goes on from the last serial tried instead of starting
    // again at the same one.
    long long serial = 0;
    for (int clashes = 0;;) {
        try {
            // Contract numbers of every road (new, supplement, renewal) share
            // 合同信息; one allocation at a time, read after the wait.
            db::Transaction tx;
            db::serialiseNumbering(kContractNumbering);
            // With 41 as the highest stored serial the first try is 42. If the insert of 42
            // clashes, serial becomes 43, and the maximum keeps 43 even when nextSerial still
            // answers 42.
            serial = std::max(serial, nextSerial());
            QString number = makeNumber(serial);
            if (shown) shown(number);
            // Steps over numbers that MAX cannot reveal, such as a typed number that looks like an
            // automatic one but has no serial. makeNumber must give a different text for each
            // serial, or this loop would not end.
            while (numberTaken(number)) {
                number = makeNumber(++serial);
                if (shown) shown(number);
            }
            Numbered made{number, serial, insert(number, serial)};
            // 0: the caller found a reason not to write; nothing is kept.
            if (made.id != 0) tx.commit();
            // Also reached with id 0, when the number was shown but nothing was kept, so the
            // caller has to test the id.
            return made;
        } catch (const db::Error& e) {
            // Errors other than a unique violation are passed on at once, and so is the hundredth
            // clash. The transaction has already been left by unwinding when this runs, so the
            // next round begins a new one.
            if (!e.isUniqueViolation() || ++clashes >= kMaxClashes) throw;
            ++serial;
        }
    }
}

bool signContract(const QString& number, const QDate& signDate, bool takesEffect, const QString& otherSigner,
                  const QString& ownSigner, const QString& expectedState) {
    // Both texts require an approved contract without a signing date, so a second signing writes
    // nothing. The first has one placeholder more, for 合同生效日期, which is why signDate is bound a
    // second time below.
    db::Query q(takesEffect
                    ? QStringLiteral("UPDATE 合同信息 SET 合同签订日期 = ?, 合同生效日期 = ?, 合同状态 = ?, "
                                     "对方签约人 = ?, 签约人 = ? WHERE 合同编号 = ? AND 合同状态 = ? "
                                     "AND 流转通过 = 1 AND 合同签订日期 IS NULL")
                    : QStringLiteral("UPDATE 合同信息 SET 合同签订日期 = ?, 合同状态 = ?, "
                                     "对方签约人 = ?, 签约人 = ? WHERE 合同编号 = ? AND 合同状态 = ? "
                                     "AND 流转通过 = 1 AND 合同签订日期 IS NULL"));
    q.bind(signDate);
    if (takesEffect) q.bind(signDate);
    q.bind(takesEffect ? QStringLiteral("履行中") : QStringLiteral("签约完成"));
    q.bind(asItStands(otherSigner)).bind(asItStands(ownSigner)).bind(number).bind(expectedState);
    return q.execAlone();
}

bool takeEffect(const QString& number, const QDate& effectDate, const QString& expectedState) {
    // A contract that took effect on signing already has its 合同生效日期 and is not matched here.
    db::Query q(QStringLiteral("UPDATE 合同信息 SET 合同生效日期 = ?, 合同状态 = ? WHERE 合同编号 = ? AND 合同状态 = ? "
                               "AND 合同签订日期 IS NOT NULL AND 合同生效日期 IS NULL"));
    q.bind(effectDate).bind(QStringLiteral("履行中")).bind(number).bind(expectedState);
    return q.execAlone();
}

bool terminateContract(const QString& number, const QDate& stopDate, const QString& reason,
                       const QString& expectedState) {
    // The test for an empty 合同中止日期 keeps the date and reason of an earlier termination from being
    // overwritten.
    db::Query q(QStringLiteral("UPDATE 合同信息 SET 合同中止日期 = ?, 合同状态 = ?, 中止原因 = ? WHERE 合同编号 = ? "
                               "AND 合同状态 = ? AND 合同中止日期 IS NULL"));
    q.bind(stopDate).bind(QStringLiteral("已中止")).bind(textOrNull(reason)).bind(number).bind(expectedState);
    return q.execAlone();
}

bool voidContract(const QString& number, const QDate& today, const QString& expectedState) {
    db::Query q(QStringLiteral("UPDATE 合同信息 SET 作废日期 = ?, 合同状态 = ? WHERE 合同编号 = ? AND 合同状态 = ?"));
    q.bind(today).bind(QStringLiteral("已作废")).bind(number).bind(expectedState);
    return q.execAlone();
}

QString notWrittenMessage(const QString& number) {
    // This is a fresh query made after the failed write, so it tells what is true now. The
    // NotWritten constructor calls this function, so creating that exception reads the database
    // too.
    if (!numberTaken(number)) return goneMessage(number);
    return QStringLiteral("合同编号为 ") + number + QStringLiteral(" 的合同已被其他用户修改或提交，请重新打开后再操作！");
}

// sets is placed in the statement as SQL text, so values belong in binds, one for each "?" and in
// order; the number follows them. For a second submission to be refused, sets has to fill 提交日期 or
// move the contract to one of the excluded states.
void markSubmitted(const QString& number, const QString& sets, const QVariantList& binds) {
    // Unsubmitted as the record offers 提交: never submitted, in a state that
    // is not one of the settled ones.
    db::Query q(QStringLiteral("UPDATE 合同信息 SET %1 WHERE 合同编号 = ? AND 提交日期 IS NULL AND 合同状态 IS NOT NULL "
                               "AND 合同状态 NOT IN ('履行中', '已中止', '已作废')")
                    .arg(sets));
    for (const QVariant& v : binds) q.bind(v);
    q.bind(number).exec();
    if (!updated(q)) throw NotWritten(number);
}

bool renewalCounts(const QString& renewalNumber) {
    if (renewalNumber.isEmpty()) return false;
    // A Null state compared with <> gives neither true nor false, so it is tested separately; a
    // renewal without a state counts.
    db::Query q(QStringLiteral("SELECT 1 FROM 合同信息 WHERE 合同编号 = ? AND (合同状态 IS NULL OR 合同状态 <> '已作废')"));
    q.bind(renewalNumber).exec();
    return q.next();
}

// Tests the old link and writes the new one in a single statement, by the same rule as
// renewalCounts. If A points to B and B is in force, linking C returns false; once B is voided, C
// replaces it.
bool linkRenewal(const QString& number, const QString& renewalNumber) {
    // One renewal at a time: a link to a renewal that is voided or gone no
    // longer counts and is written over.
    db::Query q(QStringLiteral(
        "UPDATE 合同信息 SET 对应续约合同编号 = ? WHERE 合同编号 = ? AND (对应续约合同编号 IS NULL OR 对应续约合同编号 = '' "
        "OR NOT EXISTS (SELECT 1 FROM 合同信息 r WHERE r.合同编号 = 合同信息.对应续约合同编号 "
        "AND (r.合同状态 IS NULL OR r.合同状态 <> '已作废')))"));
    q.bind(renewalNumber).bind(number).exec();
    return updated(q);
}

void lockPlanRows(const QString& number, db::Connection& c) {
    // In ID order, as a payment takes them, so that the two never wait on
    // each other crosswise.
    db::Batch locks(c);
    for (const char* plan : {"合同收款计划表", "合同付款计划表"})
        locks.add(QStringLiteral("SELECT ID FROM %1 WHERE 合同编号 = ? ORDER BY ID").arg(QString::fromUtf8(plan)) +
                  c.dialect().forUpdate())
            .bind(number);
    // The selected rows are not read; the statements are run only for the locks they take. These
    // belong to the transaction on c, so the caller must have begun one on that same connection.
    locks.run();
}

DeleteResult deleteContract(const QString& number, DeleteScope scope, db::Connection& c) {
    // Added both to the first select and to the final delete, so a contract submitted between the
    // two is not deleted.
    const QString within = scope == DeleteScope::Unsubmitted
                               ? QStringLiteral(" AND 合同状态 = '未提交' AND 提交日期 IS NULL AND 流转结束日期 IS NULL")
                               : QString();
    db::Transaction tx(c);
    db::Query find(QStringLiteral("SELECT id FROM 合同信息 WHERE 合同编号 = ?") + within, c);
    find.bind(number).exec();
    if (!find.next()) return DeleteResult::NotFound;
    // Two of the tables below refer to the contract by this id, the others by its number.
    const int id = find.toInt(0);

    // A receipt or a payment being written finishes first, so that its
    // records are seen below; one coming later finds its rows gone.
    lockPlanRows(number, c);

    db::Query records(QStringLiteral(
        "SELECT 1 FROM 合同收款记录 r JOIN 合同收款计划表 p ON r.合同收款计划ID = p.ID WHERE p.合同编号 = ? "
        "UNION ALL "
        "SELECT 1 FROM 合同付款记录 r JOIN 合同付款计划表 p ON r.合同付款计划ID = p.ID WHERE p.合同编号 = ?"),
                      c);
    records.bind(number).bind(number).exec();
    // Leaves without a commit, which also ends the hold on the plan rows.
    if (records.next()) return DeleteResult::HasRecords;

    // The rows of the contract go together with it.
    db::Batch deletes(c);
    for (const char* table : {"合同单元信息", "合同信息附件"})
        deletes.add(QStringLiteral("DELETE FROM %1 WHERE 合同ID = ?").arg(QString::fromUtf8(table))).bind(id);
    for (const char* table : {"合同收款计划表", "合同付款计划表", "合同履行计划表", "合同实际流转路径设置", "合同流转信息表"})
        deletes.add(QStringLiteral("DELETE FROM %1 WHERE 合同编号 = ?").arg(QString::fromUtf8(table))).bind(number);
    // Has to stay the last statement of the batch, because the check below takes the row count at
    // size() - 1 as that of the contract itself.
    deletes.add(QStringLiteral("DELETE FROM 合同信息 WHERE id = ?") + within).bind(id);
    deletes.run();
    // Changed meanwhile: the transaction rolls back.
    if (deletes.rowsAffected(deletes.size() - 1) == 0) return DeleteResult::NotFound;
    tx.commit();
    return DeleteResult::Deleted;
}

}  // namespace contract
