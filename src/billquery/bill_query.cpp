/*
 * Loads the bills of a contract and department, derives each one's state, and voids, reopens or
 * confirms them. A loaded bill carries the guarded columns as read in `seen`; the update of its
 * row repeats them in the WHERE clause and ends in ChangedMeanwhile when the row no longer
 * matches. After a write that returned Done, the matching mark function brings the record in
 * memory, `seen` included, up to what was stored, so that a further action on the same record
 * still finds its row.
 */
#include "billquery/bill_query.h"

#include "common/key_filter.h"
#include "db/query.h"
#include "values/values.h"

namespace billquery {
namespace {

// A date column as the list shows it: the short date, and the time of day
// when the value carries one.
QString dateText(const db::Query& q, int col) {
    // NULL gives no text, and a value that cannot be read as a date is shown as stored rather than
    // dropped. A time of 00:00:00 is left out, so a value holding just a date shows no time.
    if (q.isNull(col)) return QString();
    const QDateTime t = q.dateTime(col);
    if (!t.isValid()) return q.text(col);
    QString s = values::formatDate(t.date());
    if (t.time() != QTime(0, 0)) s += u' ' + t.time().toString(QStringLiteral("HH:mm:ss"));
    return s;
}

QString numberText(const db::Query& q, int col) { return q.isNull(col) ? QString() : q.dec(col).toString(); }

// The order must match guardedColumns() entry by entry: one index picks the column's name, its
// slot in `seen` and its place in the row. A new column goes into both, at the same position and
// before GuardedCount.
enum GuardedColumn {
    GDept, GIssue, GReceipt, GPayer, GAmount, GTax, GIssuer, GPayee, GMethod, GOffice,
    GVoided, GSettled, GReceiptVoucher, GTaxVoucher, GExchanged, GuardedCount
};

// The guarded columns as read (offset: the first of them in the row).
std::vector<std::optional<QString>> seenOf(const db::Query& row, int offset) {
    // A NULL column stays nullopt, which keeps it apart from an empty text; unchangedRow needs the
    // difference.
    std::vector<std::optional<QString>> seen(GuardedCount);
    for (int i = 0; i < GuardedCount; ++i)
        if (!row.isNull(offset + i)) seen[size_t(i)] = row.text(offset + i);
    return seen;
}

// The part of a WHERE clause that holds a bill row to what the window last
// knew of it: each guarded column with the same value, or still without one.
// The values are compared whole, as stored, so that a reissue on the same
// day is noticed as well. bindSeen binds its values.
QString unchangedRow(const ListedBill& b) {
    // NULL needs its own test because "= NULL" is never true in SQL. Of the 15 columns, a bill
    // with 9 values gets 9 placeholders and 6 IS NULL tests.
    QString sql;
    for (int i = 0; i < GuardedCount; ++i)
        sql += QStringLiteral(" AND ") + guardedColumns()[i] +
               (b.seen[size_t(i)] ? QStringLiteral(" = ?") : QStringLiteral(" IS NULL"));
    return sql;
}
// Skips the columns without a value, just as unchangedRow gives them no placeholder. Its
// placeholders stand last in the statement, so this is called after the other values are bound.
void bindSeen(db::Query& q, const ListedBill& b) {
    for (const auto& v : b.seen)
        if (v) q.bind(*v);
}
// A record made otherwise than by loadBills knows nothing of the row.
bool knowsRow(const ListedBill& b) { return b.seen.size() == size_t(GuardedCount); }

// The receipt records of a bill that belong to the plan rows of a contract.
const QString kRecordsOfContract = QStringLiteral(
    " WHERE 入库单编号 = ? AND 票据编号 = ?"
    " AND 合同收款计划ID IN (SELECT ID FROM 合同收款计划表 WHERE 合同编号 = ?)");

// `exists` tells a bill without a row in 票据 from one whose dates are empty.
struct StoredDates {
    bool exists = false;
    QDate issue, receipt;
};
StoredDates storedDates(const ListedBill& b) {
    db::Query q(QStringLiteral("SELECT 开票日期, 收款日期 FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?"));
    q.bind(b.book).bind(b.number).exec();
    if (!q.next()) return {};
    return {true, q.date(0), q.date(1)};
}

// The closing-date tests of a void or reopen, on the dates stored now.
Outcome closingDateTest(const StoredDates& s) {
    // A missing date is not tested, so a bill without a receipt date is held to its issue date
    // alone. When both dates are closed, the issue date is the one reported.
    if (s.issue.isValid() && !Module1::IsAfterClosingDate(s.issue)) return Outcome::IssueDateClosed;
    if (s.receipt.isValid() && !Module1::IsAfterClosingDate(s.receipt)) return Outcome::ReceiptDateClosed;
    return Outcome::Done;
}

bool vouchered(BillState s) { return s == BillState::ReceiptVouchered || s == BillState::TaxVouchered; }

}  // namespace

const QStringList& guardedColumns() {
    static const QStringList columns{
        QStringLiteral("开票部门编号"), QStringLiteral("开票日期"),   QStringLiteral("收款日期"),
        QStringLiteral("付款人"),       QStringLiteral("金额"),       QStringLiteral("税额"),
        QStringLiteral("开票人"),       QStringLiteral("收款人"),     QStringLiteral("收款方式"),
        QStringLiteral("管理处"),       QStringLiteral("作废日期"),   QStringLiteral("核销日期"),
        QStringLiteral("收款凭证编号"), QStringLiteral("税额凭证编号"), QStringLiteral("内换日期")};
    return columns;
}

// The order of the tests is the precedence: a voided bill with a receipt voucher counts as
// vouchered, and a voided one never paid counts as voided, not pre-issued. A voucher counts when
// its string is not null, so listedBill leaves the field unset for a NULL column. Free and
// Confirmed never come from here; the mark functions set them.
BillState stateOf(const BillFacts& f) {
    if (!f.receiptVoucher.isNull()) return BillState::ReceiptVouchered;
    if (!f.taxVoucher.isNull()) return BillState::TaxVouchered;
    if (f.settled) return BillState::Settled;
    if (f.voided) return BillState::Voided;
    if (!f.received) return BillState::PreIssued;
    return BillState::Used;
}

QString stateText(const BillFacts& f) {
    QString s;
    switch (stateOf(f)) {
    case BillState::ReceiptVouchered: s = QStringLiteral("已生成凭证[") + f.receiptVoucher + u']'; break;
    case BillState::TaxVouchered:
        // A tax voucher alone does not tell whether the money came in, so the receipt decides the
        // wording.
        s = (f.received ? QStringLiteral("已收款 凭证[") : QStringLiteral("预开 凭证[")) + f.taxVoucher + u']';
        break;
    case BillState::Settled: s = QStringLiteral("已核销"); break;
    case BillState::Voided: s = QStringLiteral("已作废"); break;
    case BillState::PreIssued: s = QStringLiteral("预开"); break;
    default: s = QStringLiteral("已使用"); break;
    }
    // An exchange is a suffix and not a state: a used bill that was exchanged reads "已使用 换票".
    if (f.exchanged) s += QStringLiteral(" 换票");
    return s;
}

namespace {
// A row of the bill list's read.
ListedBill listedBill(const db::Query& row) {
    // The column numbers follow the SELECT in readBills: 0 to 13 are the listed values, 14 to 18
    // the facts for the state, and the guarded columns start at 19. A column added there before
    // the guarded ones shifts the offset passed to seenOf.
    ListedBill b;
    b.book = row.text(0);
    b.number = row.text(1);
    b.issueText = dateText(row, 2);
    b.payer = row.text(3);
    b.amount = numberText(row, 4);
    b.receiptText = dateText(row, 5);
    b.issuer = row.text(6);
    b.payee = row.text(7);
    b.tax = numberText(row, 8);
    b.taxNumber = row.text(9);
    b.account = row.text(10);
    b.address = row.text(11);
    b.method = row.text(12);
    b.voidReason = row.text(13);
    BillFacts f;
    if (!row.isNull(14)) f.receiptVoucher = row.text(14);
    if (!row.isNull(15)) f.taxVoucher = row.text(15);
    f.received = !row.isNull(5);
    f.settled = !row.isNull(16);
    f.voided = !row.isNull(17);
    f.exchanged = !row.isNull(18);
    b.state = stateOf(f);
    b.exchanged = f.exchanged;
    b.stateText = stateText(f);
    b.issueDate = row.date(2);
    b.receiptDate = row.date(5);
    b.seen = seenOf(row, 19);
    return b;
}

}  // namespace

// `bills` is filled when the reads run and must live until then. `then` may be empty; it is called
// once the list is complete.
void readBills(db::Reads& reads, const QString& contract, const QString& dept, QList<ListedBill>& bills,
               std::function<void()> then) {
    // Some of these columns are selected a second time, because seenOf needs them side by side in
    // the order of guardedColumns().
    QString guarded;
    for (const QString& c : guardedColumns()) guarded += QStringLiteral(", b.") + c;
    // EXISTS instead of a join keeps a bill with several receipt records of the contract to one
    // row in the list.
    db::Query& q = reads.add(QStringLiteral(
        "SELECT b.入库单编号, b.票据编号, b.开票日期, b.付款人, b.金额, b.收款日期, b.开票人, b.收款人, b.税额,"
        " b.税号, b.账号, b.地址, b.收款方式, b.作废原因,"
        " b.收款凭证编号, b.税额凭证编号, b.核销日期, b.作废日期, b.内换日期") + guarded + QStringLiteral(
        " FROM 票据 b"
        " WHERE b.开票部门编号 = ? AND b.开票日期 IS NOT NULL"
        " AND EXISTS (SELECT 1 FROM 合同收款记录 r JOIN 合同收款计划表 p ON p.ID = r.合同收款计划ID"
        "             WHERE p.合同编号 = ? AND r.入库单编号 = b.入库单编号 AND r.票据编号 = b.票据编号)"
        " ORDER BY b.ID"), [&bills, then](db::Query& row) {
        bills.clear();
        while (row.next()) bills.push_back(listedBill(row));
        if (then) then();
    });
    q.bind(dept).bind(contract);
}

QList<ListedBill> loadBills(const QString& contract, const QString& dept) {
    return db::readAlone<QList<ListedBill>>(
        [&](db::Reads& r, QList<ListedBill>& out) { readBills(r, contract, dept, out); });
}

// Free and Confirmed are set after a load, by markReopened and markConfirmed, which leave
// stateText alone; their wording therefore does not use it.
QString entryText(const ListedBill& b) {
    switch (b.state) {
    case BillState::Confirmed: return b.number;
    case BillState::Free: return b.number + QStringLiteral(" (未使用)");
    default: return b.number + QStringLiteral(" (") + b.stateText + u')';
    }
}

// Offers actions by what the record in memory says; the check functions still decide. A settled
// bill, for one, gets the void button, and checkVoid then refuses it.
BillButtons buttonsFor(const ListedBill& b) {
    BillButtons out;
    out.receiptStrip = !b.receiptDate.isValid();
    switch (b.state) {
    case BillState::PreIssued:
        // Pre-issued comes before exchanged: the actions refuse an exchanged
        // bill with their own message.
        out.voidBill = out.reopen = out.confirm = true;
        break;
    // An exchanged bill in use can't be reopened, so that button stays off.
    case BillState::Used: out.voidBill = true; out.reopen = !b.exchanged; break;
    case BillState::Settled:
    case BillState::Free:
    case BillState::Confirmed: out.voidBill = true; break;
    default: break;  // voided, vouchered
    }
    return out;
}

// The statement names 票据编号 before 入库单编号, so the number is bound before the book, against the order
// of the parameters.
void readBillLines(db::Reads& reads, const QString& book, const QString& number, QList<BillLine>& lines) {
    reads.addRows(QStringLiteral("SELECT 项目, 摘要, 单位, 数量, 单价, 金额, 税率, 税额, 科目代号 FROM 票据开票数据"
                                 " WHERE 票据编号 = ? AND 入库单编号 = ? ORDER BY ID"),
                  lines, [](const db::Query& row) {
                      auto money = [&row](int col) { return values::format(row.dec(col), u"#0.00"); };
                      BillLine l;
                      l.item = row.text(0);
                      l.summary = row.text(1);
                      l.unit = row.text(2);
                      // Quantities keep the decimals they have, unlike the money columns, and a
                      // NULL quantity shows as 0.
                      l.quantity = row.isNull(3) ? QStringLiteral("0") : row.dec(3).toString();
                      l.unitPrice = money(4);
                      l.amount = money(5);
                      l.rate = money(6);
                      l.tax = money(7);
                      l.subject = row.text(8);
                      return l;
                  })
        .bind(number)
        .bind(book);
}

QList<BillLine> billLines(const QString& book, const QString& number) {
    return db::readAlone<QList<BillLine>>([&](db::Reads& r, QList<BillLine>& out) { readBillLines(r, book, number, out); });
}

// Judges by the record in memory alone, without the database. Settled is tested first, so a
// settled bill that was also exchanged is reported as settled. Pre-issued, used, free and
// confirmed bills pass.
Outcome checkVoid(const ListedBill& b) {
    if (b.state == BillState::Settled) return Outcome::Settled;
    if (b.exchanged) return Outcome::Exchanged;
    if (b.state == BillState::Voided || vouchered(b.state)) return Outcome::NotAllowed;
    return Outcome::Done;
}

Outcome checkReopen(const ListedBill& b) {
    if (b.state == BillState::Settled) return Outcome::Settled;
    if (b.exchanged) return Outcome::Exchanged;
    if (b.state == BillState::Voided || vouchered(b.state)) return Outcome::NotAllowed;
    // A bill reopened in this window is free already and has nothing left to take back.
    if (b.state == BillState::Free) return Outcome::NotIssued;
    return Outcome::Done;
}

// The tests in memory come first, then the closing dates as stored, and the transaction opens when
// nothing is left to refuse but a changed row. The caller follows Done with markVoided.
Outcome voidBill(const QString& contract, const ListedBill& b, const QDate& voidDate, const QString& reason,
                 const QString& userName) {
    if (const Outcome o = checkVoid(b); o != Outcome::Done) return o;
    // Also keeps unchangedRow from indexing a `seen` that is too short.
    if (!knowsRow(b)) return Outcome::ChangedMeanwhile;
    const StoredDates stored = storedDates(b);
    if (stored.exists)
        if (const Outcome o = closingDateTest(stored); o != Outcome::Done) return o;

    db::Transaction tx;
    // Without a row in 票据 there is nothing to mark there, but the receipt records are still voided
    // below.
    if (stored.exists) {
        db::Query bill(QStringLiteral("UPDATE 票据 SET 作废日期 = ?, 作废原因 = ?, 作废人 = ?"
                                      " WHERE 入库单编号 = ? AND 票据编号 = ?") +
                       unchangedRow(b));
        bill.bind(QDateTime(voidDate, QTime(0, 0))).bindTextOrNull(reason).bind(userName);
        bill.bind(b.book).bind(b.number);
        bindSeen(bill, b);
        // The bill's row goes first: if another station changed it, no row matches and the
        // function leaves before touching the receipt records.
        if (bill.exec().rowsAffected() != 1) return Outcome::ChangedMeanwhile;
    }
    // Limited to the plan rows of this contract; records of the same bill under another contract
    // stay as they are.
    db::Query records(QStringLiteral("UPDATE 合同收款记录 SET 作废 = 1") + kRecordsOfContract);
    records.bind(b.book).bind(b.number).bind(contract).exec();
    tx.commit();
    return Outcome::Done;
}

Outcome reopenBill(const QString& contract, const ListedBill& b) {
    if (const Outcome o = checkReopen(b); o != Outcome::Done) return o;
    if (!knowsRow(b)) return Outcome::ChangedMeanwhile;
    const StoredDates stored = storedDates(b);
    // The stored row decides here: a bill whose issue date has gone since the load counts as not
    // issued, whatever the record says.
    if (!stored.exists || !stored.issue.isValid()) return Outcome::NotIssued;
    if (const Outcome o = closingDateTest(stored); o != Outcome::Done) return o;

    db::Transaction tx;
    // The row is emptied, not deleted, so the bill number remains. Without an issue date and
    // department it no longer meets the conditions of readBills and drops out of the next load.
    db::Query bill(QStringLiteral("UPDATE 票据 SET 开票部门编号 = NULL, 开票日期 = NULL, 收款人 = NULL, 管理处 = NULL,"
                                  " 付款人 = NULL, 收款日期 = NULL, 作废原因 = NULL, 作废人 = NULL, 收款方式 = NULL,"
                                  " 开票人 = NULL, 预开 = 0"
                                  " WHERE 入库单编号 = ? AND 票据编号 = ?") +
                   unchangedRow(b));
    bill.bind(b.book).bind(b.number);
    bindSeen(bill, b);
    if (bill.exec().rowsAffected() != 1) return Outcome::ChangedMeanwhile;
    // The lines and receipt records are deleted only after the guarded update has matched its one
    // row.
    db::Query lines(QStringLiteral("DELETE FROM 票据开票数据 WHERE 入库单编号 = ? AND 票据编号 = ?"));
    lines.bind(b.book).bind(b.number).exec();
    db::Query records(QStringLiteral("DELETE FROM 合同收款记录") + kRecordsOfContract);
    records.bind(b.book).bind(b.number).bind(contract).exec();
    tx.commit();
    return Outcome::Done;
}

Outcome confirmReceipt(const ListedBill& b, const QDate& receiptDate, const QString& payee, const QString& method) {
    // A record that markConfirmed has changed is no longer PreIssued, so it can't be confirmed
    // twice.
    if (b.state != BillState::PreIssued) return Outcome::NotAllowed;
    // The same day is allowed: issued on 5 March, a receipt on 5 March passes and one on 4 March
    // is refused.
    if (receiptDate < b.issueDate) return Outcome::ReceiptBeforeIssue;
    if (!knowsRow(b)) return Outcome::ChangedMeanwhile;

    db::Transaction tx;
    db::Query bill(QStringLiteral("UPDATE 票据 SET 收款日期 = ?, 收款人 = ?, 收款方式 = ?"
                                  " WHERE 入库单编号 = ? AND 票据编号 = ?") +
                   unchangedRow(b));
    bill.bind(receiptDate).bind(payee).bind(method).bind(b.book).bind(b.number);
    bindSeen(bill, b);
    if (bill.exec().rowsAffected() != 1) return Outcome::ChangedMeanwhile;
    // No contract stands in this condition, so the date reaches each receipt record of the bill.
    db::Query records(QStringLiteral("UPDATE 合同收款记录 SET 收款日期 = ? WHERE 入库单编号 = ? AND 票据编号 = ?"));
    records.bind(QDateTime(receiptDate, QTime(0, 0))).bind(b.book).bind(b.number).exec();
    tx.commit();
    return Outcome::Done;
}

// What each write stored, in the form a load reads it back.
void markVoided(ListedBill& b, const QDate& voidDate) {
    b.state = BillState::Voided;
    b.stateText = QStringLiteral("已作废");
    // The form follows the binding: voidBill binds a date with time, hence formatDateTime, while
    // confirmReceipt binds a plain date to the bill and markConfirmed uses formatDate. A different
    // form would make the next guarded update miss the row.
    if (knowsRow(b)) b.seen[GVoided] = values::formatDateTime(QDateTime(voidDate, QTime(0, 0)));
}

void markReopened(ListedBill& b) {
    b.state = BillState::Free;
    if (!knowsRow(b)) return;
    // These are the guarded columns that reopenBill sets to NULL. It leaves amount and tax alone,
    // so their seen values stay too.
    for (int c : {GDept, GIssue, GReceipt, GPayer, GIssuer, GPayee, GMethod, GOffice}) b.seen[size_t(c)].reset();
}

void markConfirmed(ListedBill& b, const QDate& receiptDate, const QString& payee, const QString& method) {
    b.receiptText = values::formatDate(receiptDate);
    b.payee = payee;
    b.receiptDate = receiptDate;
    b.state = BillState::Confirmed;
    // A record without seen values still gets its new state for the display, but later writes on
    // it end in ChangedMeanwhile.
    if (!knowsRow(b)) return;
    // Text binds as text: no text is the empty text, not NULL.
    const auto asBound = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
    b.seen[GReceipt] = values::formatDate(receiptDate);
    b.seen[GPayee] = asBound(payee);
    b.seen[GMethod] = asBound(method);
}

namespace {
// The messages that differ between actions only in the verb. Done, and an outcome the calling
// function does not word itself, give a null string.
QString commonMessage(Outcome o, const QString& number, const QString& verb) {
    switch (o) {
    case Outcome::Settled: return QStringLiteral("票据已核销，不能") + verb + QStringLiteral("！");
    case Outcome::Exchanged: return QStringLiteral("票据已开出电子票，不允许") + verb + QStringLiteral("！");
    case Outcome::NotAllowed: return QStringLiteral("该票据的状态不能") + verb + QStringLiteral("！");
    case Outcome::ChangedMeanwhile:
        return QStringLiteral("票据%1已被其他用户修改，请重新打开票据查询！").arg(number);
    default: return QString();
    }
}
}  // namespace

QString voidMessage(Outcome o, const QString& number) {
    switch (o) {
    case Outcome::IssueDateClosed: return QStringLiteral("开票日期小于封帐日期，不能作废！");
    case Outcome::ReceiptDateClosed: return QStringLiteral("收款日期小于封帐日期，不能作废！");
    default: return commonMessage(o, number, QStringLiteral("作废"));
    }
}

QString reopenMessage(Outcome o, const QString& number) {
    switch (o) {
    case Outcome::IssueDateClosed: return QStringLiteral("开票日期小于封帐日期，不能重开票据！");
    case Outcome::ReceiptDateClosed: return QStringLiteral("收款日期小于封帐日期，不能重开票据！");
    // Only reopening can end in NotIssued, so the text stands here and not in commonMessage.
    case Outcome::NotIssued: return QStringLiteral("票据%1未开出，不能重开！").arg(number);
    default: return commonMessage(o, number, QStringLiteral("重开"));
    }
}

QString confirmMessage(Outcome o, const QString& number) {
    // The one outcome peculiar to confirming; the rest share the common wording.
    if (o == Outcome::ReceiptBeforeIssue) return QStringLiteral("收款日期不能小于开票日期！");
    return commonMessage(o, number, QStringLiteral("确认收款"));
}

}  // namespace billquery
