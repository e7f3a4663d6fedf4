#include "bills/bill_register.h"

#include <QDateTime>

#include "db/connection.h"
#include "db/error.h"
#include "db/numbering.h"
#include "db/query.h"
#include "receipts/bill_choice.h"
#include "receipts/receipt_records.h"
#include "values/values.h"

namespace bills {

namespace {

// How often a program-made number is tried again when another station
// registered it between the look-up and the insert.
constexpr int kNumberAttempts = 20;

// What a bill is issued with whichever way its number was chosen (made by
// the program or taken from a bill book): these columns, bound in this
// order by bindIssue.
const QStringList kIssueColumns{QStringLiteral("开票部门编号"), QStringLiteral("开票日期"), QStringLiteral("金额"),
                                QStringLiteral("开票人"),       QStringLiteral("收款人"),   QStringLiteral("收款方式"),
                                QStringLiteral("税额"),         QStringLiteral("合同编号")};

void bindIssue(db::Query& q, const BillValues& v, const Issuer& who) {
    q.bind(who.deptCode).bind(v.billDate).bind(v.amount).bind(who.userName).bind(who.userName).bind(v.paymentMethod);
    q.bind(v.taxTotal).bindTextOrNull(v.contractNumber);
}

}  // namespace

ProgramNumber nextNumber(const QString& book) {
    const int n = receipts::nextProgramNumber(book);
    return {values::eightDigits(n), n};
}

namespace {

// The bill registered under `next`, a number of `prefix` read within the
// caller's transaction while it holds the book's numbering: its ID RETURNING.
void bindNumbered(db::Query& q, const QString& prefix, const ProgramNumber& next, const BillValues& v,
                  const HeaderTexts& h, const Issuer& who);

QString numberedSql(const BillValues& v, const HeaderTexts& h) {
    QString cols = QStringLiteral("入库单编号, 票据编号, ") + kIssueColumns.join(QStringLiteral(", ")) +
                   QStringLiteral(", 收款日期, 流水号, 地址, ZH_ID, DJ_ID, CW_ID");
    QString marks = QStringLiteral("?, ?, ") + QStringList(kIssueColumns.size(), QStringLiteral("?")).join(u", ") +
                    QStringLiteral(", ?, ?, ?, NULL, NULL, NULL");
    if (v.preIssue) {
        cols += QStringLiteral(", 预开");
        marks += QStringLiteral(", 1");
    }
    if (h.payer) {
        cols += QStringLiteral(", 付款人");
        marks += QStringLiteral(", ?");
    }
    return QStringLiteral("INSERT INTO 票据 (%1) VALUES (%2) RETURNING ID").arg(cols, marks);
}

void bindNumbered(db::Query& q, const QString& prefix, const ProgramNumber& next, const BillValues& v,
                  const HeaderTexts& h, const Issuer& who) {
    q.bind(prefix).bind(next.number);
    bindIssue(q, v, who);
    // A program-numbered bill takes its bill date as its receipt date.
    if (v.preIssue) q.bind(QVariant());
    else q.bind(v.billDate);
    q.bind(next.serial).bindTextOrNull(v.payerAddress);
    if (h.payer) q.bindTextOrNull(*h.payer);
}

IssuedBill insertNumbered(const QString& prefix, const ProgramNumber& next, const BillValues& v, const HeaderTexts& h,
                          const Issuer& who) {
    db::Query q(numberedSql(v, h));
    bindNumbered(q, prefix, next, v, h, who);
    q.exec();
    return {db::scalar(q).toLongLong(), prefix, next.number};
}


}  // namespace

IssuedBill 获取编号(const QString& prefix, const BillValues& v, const HeaderTexts& h, const Issuer& who) {
    db::serialiseNumbering(receipts::programNumbering(prefix));
    return insertNumbered(prefix, nextNumber(prefix), v, h, who);
}

void 更新票据信息(qint64 id, const BillValues& v, const HeaderTexts& h, const Issuer& who) {
    QString sets = kIssueColumns.join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ?, 收款日期 = ?, 流水号 = NULL");
    if (v.preIssue) sets += QStringLiteral(", 预开 = 1");
    if (h.payer) sets += QStringLiteral(", 付款人 = ?");
    if (h.address) sets += QStringLiteral(", 地址 = ?");
    if (h.remark) sets += QStringLiteral(", 备注 = ?");
    // Nothing locks a listed number until it is issued: the update takes it
    // only while it is still free, so another station's bill is never
    // written over.
    db::Query q(QStringLiteral("UPDATE 票据 SET %1 WHERE ID = ? AND 开票日期 IS NULL AND 作废日期 IS NULL").arg(sets));
    bindIssue(q, v, who);
    if (v.preIssue) q.bind(QVariant());
    else q.bind(v.receiptDate);
    for (const auto& text : {h.payer, h.address, h.remark})
        if (text) q.bind(*text);
    q.bind(id).exec();
    if (q.rowsAffected() < 1) throw receipts::BillNotFree();
}

void 保存票据数据(db::Batch& batch, std::optional<qint64> id, const QString& book, const QString& number,
                  const QList<BillLine>& lines) {
    const QString bill = id ? QStringLiteral("?") : QStringLiteral("(SELECT ID FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ?)");
    if (id) batch.add(QStringLiteral("DELETE FROM 票据开票数据 WHERE 票据ID = ?")).bind(*id);
    for (const BillLine& l : lines) {
        db::Query& q = batch.add(QStringLiteral(
            "INSERT INTO 票据开票数据 (票据编号, 入库单编号, 票据ID, 项目, 摘要, 单位, 数量, 单价, 金额, 税率, 税额, "
            "科目代号, 应税科目, 收费项目代号, 非日常, 不含税单价, 不含税金额) "
            "VALUES (?, ?, %1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?)").arg(bill));
        q.bind(number).bind(book);
        if (id) q.bind(*id);
        else q.bind(book).bind(number);
        // Empty texts are stored as NULL, as the receipt window stores its lines.
        q.bindTextOrNull(l.item).bindTextOrNull(l.summary).bindTextOrNull(l.unit);
        q.bind(l.quantity).bind(l.unitPrice).bind(l.amount).bind(l.rate).bind(l.tax);
        q.bindTextOrNull(l.subject).bindTextOrNull(l.taxSubject).bindTextOrNull(l.itemCode);
        q.bind(l.netUnitPrice).bind(l.netAmount);
    }
}

void 保存票据数据(qint64 id, const QString& book, const QString& number, const QList<BillLine>& lines) {
    db::Transaction t;
    db::Batch batch;
    保存票据数据(batch, id, book, number, lines);
    t.commitWith(batch);
}

namespace {

// The bill's last statements go with the COMMIT.
void commitIssue(db::Transaction& t, db::Batch& last, const IssuedBill& bill) {
    try {
        t.commitWith(last);
    } catch (const db::Error& e) {
        if (e.outcomeUnknown()) throw BillMaybeIssued(e, bill);
        throw;
    }
}

}  // namespace

bool billIssued(const IssuedBill& bill, const Issuer& who) {
    // The lines went in with the row. A bill whose registration lost its
    // answer may be known by its book and number only (no ID came back).
    QString sql = QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ? "
                                 "AND 开票日期 IS NOT NULL AND 开票人 = ? AND 开票部门编号 = ?");
    if (bill.id > 0) sql += QStringLiteral(" AND ID = ?");
    db::Query q(sql);
    q.bind(bill.book).bind(bill.number).bind(who.userName).bind(who.deptCode);
    if (bill.id > 0) q.bind(bill.id);
    q.exec();
    return db::scalar(q).toInt() > 0;
}

IssuedBill issueProgramNumbered(const QString& prefix, const BillValues& v, const HeaderTexts& h,
                                const Issuer& who) {
    return *issueProgramNumbered(prefix, v, h, who, {});
}

std::optional<IssuedBill> issueProgramNumbered(const QString& prefix, const BillValues& v, const HeaderTexts& h,
                                               const Issuer& who,
                                               const std::function<bool(const QString& number)>& takes) {
    for (int attempt = 1;; ++attempt) {
        try {
            db::Transaction t;
            // The BEGIN, the numbering's turn and the highest number go in
            // one round trip; the numbers past it in the next.
            int serial = 0;
            {
                db::Reads reads;
                db::serialiseNumbering(reads, receipts::programNumbering(prefix));
                receipts::readNextProgramNumber(reads, prefix, serial);
                reads.run();
            }
            const ProgramNumber next{values::eightDigits(serial), serial};
            // Refused, the transaction ends here and rolls back: nothing of
            // the bill was written.
            if (takes && !takes(next.number)) return std::nullopt;
            // The row, its lines and the COMMIT go in one message.
            db::Batch batch;
            db::Query& row = batch.add(numberedSql(v, h));
            bindNumbered(row, prefix, next, v, h, who);
            保存票据数据(batch, std::nullopt, prefix, next.number, v.lines);
            IssuedBill bill{0, prefix, next.number};
            commitIssue(t, batch, bill);
            // No ID when the answer was lost and the server said it was
            // kept: the bill is known by its book and number.
            bill.id = batch.returned(0).toLongLong();
            return bill;
        } catch (const BillMaybeIssued&) {
            throw;
        } catch (const db::Error& e) {
            if (!e.isUniqueViolation() || attempt >= kNumberAttempts) throw;
        }
    }
}

IssuedBill issueFromBook(qint64 id, const QString& book, const QString& number, const BillValues& v,
                         const HeaderTexts& h, const Issuer& who) {
    db::Transaction t;
    更新票据信息(id, v, h, who);
    db::Batch lines;
    保存票据数据(lines, id, book, number, v.lines);
    const IssuedBill bill{id, book, number};
    commitIssue(t, lines, bill);
    return bill;
}

void voidFailedPrint(const QString& book, const QString& number, const QString& userName, const QDate& today) {
    // A bill voided meanwhile (from the bill query) keeps its own void.
    db::Query q(QStringLiteral("UPDATE 票据 SET 作废日期 = ?, 作废原因 = ?, 作废人 = ? "
                               "WHERE 入库单编号 = ? AND 票据编号 = ? AND 作废日期 IS NULL"));
    q.bind(QDateTime(today, QTime(0, 0))).bind(QStringLiteral("打印失败")).bind(userName).bind(book).bind(number);
    q.execAlone();
}

void voidMisprint(qint64 id, const QString& userCode, const QDateTime& now, bool issuedHere, db::Connection& c) {
    QString sql = QStringLiteral("UPDATE 票据 SET 作废日期 = ?, 作废原因 = ?, 作废人 = ? WHERE ID = ? AND 作废日期 IS NULL");
    if (!issuedHere) sql += QStringLiteral(" AND 开票日期 IS NULL");
    db::Query q(sql, c);
    q.bind(now).bind(QStringLiteral("打印错误")).bind(userCode).bind(id);
    if (!q.execAlone()) throw receipts::BillNotFree();
}

void voidSkipped(const QList<qint64>& ids, const QString& userCode, const QDateTime& now, db::Connection& c) {
    db::Transaction t(c);
    for (qint64 id : ids) voidMisprint(id, userCode, now, false, c);
    t.commit();
}

}  // namespace bills
