#include "receipts/receipt_records.h"

#include <set>

#include "db/query.h"
#include "plans/plan_records.h"
#include "receipts/item_grid.h"
#include "values/values.h"

namespace receipts {

namespace {

using namespace items;

QVariant numberOrNull(const platform::GridModel& g, int r, int c) {
    if (g.textView(r, c).isEmpty()) return {};
    return valueOf(g, r, c).toVariant();
}

}  // namespace

PlanRowGone::PlanRowGone(qint64 planId)
    : std::runtime_error(QStringLiteral("收款计划（ID %1）已不存在，合同可能已被删除：收款记录未保存")
                             .arg(planId)
                             .toStdString()) {}

PlanRowReceived::PlanRowReceived(qint64 planId, const Decimal& outstanding)
    : std::runtime_error("plan row received meanwhile"), planId_(planId), outstanding_(outstanding) {}

QString PlanRowReceived::message(const QString& planDate) const {
    const QString row = planDate.isEmpty() ? QStringLiteral("收款计划")
                                           : QStringLiteral("计划收款日期为 %1 的收款计划").arg(planDate);
    return row + QStringLiteral("已被其他用户收款，现余额 %1，本次收款没有保存！\n\n请按新的余额重新收款。")
                     .arg(values::money(outstanding_));
}

void checkOutstanding(const QList<ReceiptLine>& lines, db::Connection& c) {
    db::Reads reads(c);
    addOutstandingChecks(reads, lines);
    reads.run();
}

void addOutstandingChecks(db::Reads& reads, const QList<ReceiptLine>& lines) {
    // The rows are read together, and judged in the order of the lines.
    const plans::PlanTable& t = plans::PlanTable::receipt();
    for (const ReceiptLine& l : lines) {
        if (!l.outstanding) continue;
        reads.add(QStringLiteral("SELECT p.收款金额, ") + plans::validRecordSum(t, QStringLiteral("p.ID")) +
                      QStringLiteral(" FROM 合同收款计划表 p WHERE p.ID = ?"),
                  [l](db::Query& q) {
                      if (!q.next()) throw PlanRowGone(l.planId);
                      // Read as the plan grid reads the row (PlanRow::outstanding),
                      // so that a row nobody touched compares equal.
                      const Decimal owed = q.dec(0) - q.dec(1);
                      if (owed != *l.outstanding) throw PlanRowReceived(l.planId, owed);
                  })
            .bind(l.planId);
    }
}

void insertReceiptRecords(const QString& book, const QString& number, const QList<ReceiptLine>& lines,
                          const QDateTime& at, db::Connection& c) {
    if (lines.isEmpty()) return;
    db::Transaction t(c);
    // The rows are locked in the order of their IDs, as a payment, a deletion
    // and the expiry write-off take them, whatever the order of the bill's
    // lines: two stations recording on the same rows then wait on each other
    // in turn, never crosswise.
    std::set<qint64> planIds;
    for (const ReceiptLine& l : lines) planIds.insert(l.planId);
    // The locks and the reads go together (with the BEGIN): the server
    // takes them in order, so each row is read once it is held, and a
    // receipt another station wrote on it first is counted.
    db::Reads reads(c);
    for (const qint64 planId : planIds)
        reads.add(QStringLiteral("SELECT ID FROM 合同收款计划表 WHERE ID = ?") + c.dialect().forUpdate(),
                  [planId](db::Query& q) {
                      if (!q.next()) throw PlanRowGone(planId);
                  })
            .bind(planId);
    addOutstandingChecks(reads, lines);
    reads.run();
    // The records go with the COMMIT.
    db::Batch records(c);
    for (const ReceiptLine& l : lines)
        records.add(QStringLiteral("INSERT INTO 合同收款记录 (合同收款计划ID, 收款日期, 收款金额, 票据编号, 入库单编号) "
                                   "VALUES (?, ?, ?, ?, ?)"))
            .bind(l.planId)
            .bind(at)
            .bind(l.amount)
            .bind(number)
            .bind(book);
    t.commitWith(records);
}

void insertBillLines(const QString& book, const QString& number, qint64 billId, const platform::GridModel& g,
                     EmptyAmounts rule, db::Connection& c) {
    db::Transaction t(c);
    db::Batch batch(c);
    for (int r = 1; r < g.rows(); ++r) {
        if (!hasItem(g, r)) continue;
        db::Query& q = batch.add(QStringLiteral(
            "INSERT INTO 票据开票数据 (票据编号, 入库单编号, 票据ID, 项目, 摘要, 单位, 数量, 单价, 金额, 税率, 税额, "
            "科目代号, 收费项目代号, 应税科目, 不含税单价, 不含税金额, 非日常) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"));
        q.bind(number).bind(book).bind(billId);
        for (int c : {Item, Summary, Unit}) q.bindTextOrNull(g.textMatrix(r, c));
        for (int c : {Quantity, UnitPrice, Amount}) {
            if (rule == EmptyAmounts::Null) q.bind(numberOrNull(g, r, c));
            else q.bind(valueOf(g, r, c));
        }
        for (int c : {Rate, Tax}) q.bind(valueOf(g, r, c));
        for (int c : {Subject, ItemCode, TaxSubject}) q.bindTextOrNull(g.textMatrix(r, c));
        for (int c : {NetUnitPrice, NetAmount}) q.bind(valueOf(g, r, c));
    }
    batch.run();
    t.commit();
}

void issueWithoutPrinting(const QString& book, const QString& number, qint64 billId, const BillIssue& b,
                          const platform::GridModel& items, const QList<ReceiptLine>& receipts, const QDateTime& at) {
    db::Transaction t;
    // Nothing locks a listed number until it is issued: the update takes it
    // only while it is still free, so another workstation's bill is never
    // written over.
    QString sql = QStringLiteral("UPDATE 票据 SET 开票部门编号 = ?, 开票日期 = ?, 金额 = ?, 付款人 = ?, 开票人 = ?, ");
    sql += b.preIssued ? QStringLiteral("预开 = 1, ") : QStringLiteral("收款日期 = ?, 预开 = 0, 收款人 = ?, 收款方式 = ?, ");
    sql += QStringLiteral("管理处 = ?, 合同编号 = ?, 税号 = ?, 地址 = ?, 账号 = ?, 备注 = ?, 无需打印票据 = 1, 税额 = ? "
                          "WHERE 入库单编号 = ? AND 票据编号 = ? AND 开票日期 IS NULL AND 作废日期 IS NULL");
    db::Query q(sql);
    q.bind(b.deptCode).bind(b.billDate).bind(b.amount).bind(b.payer).bind(b.issuer);
    if (!b.preIssued) q.bind(b.receiptDate).bind(b.payee).bind(b.paymentMethod);
    q.bindTextOrNull(b.office).bind(b.contract);
    q.bindTextOrNull(b.taxNumber).bindTextOrNull(b.address).bindTextOrNull(b.account).bindTextOrNull(b.remark);
    q.bind(b.tax).bind(book).bind(number).exec();
    if (q.rowsAffected() < 1) throw BillNotFree();
    insertBillLines(book, number, billId, items);
    insertReceiptRecords(book, number, receipts, at);
    t.commit();
}

void completeVatInvoice(const QString& book, const QString& number, qint64 billId, const BillIssue& b,
                        const platform::GridModel& items, db::Connection& c) {
    db::Transaction t(c);
    QString sql = QStringLiteral("UPDATE 票据 SET 开票部门编号 = ?, ");
    if (!b.office.isEmpty()) sql += QStringLiteral("管理处 = ?, ");
    sql += QStringLiteral("合同编号 = ?, 开票日期 = ?, 付款人 = ?, 税号 = ?, 地址 = ?, 账号 = ?, 备注 = ?, "
                          "开票人 = ?, 金额 = ?, 税额 = ?, ");
    sql += b.preIssued ? QStringLiteral("预开 = 1 ") : QStringLiteral("收款日期 = ?, 收款人 = ?, 收款方式 = ?, 预开 = 0 ");
    // The key names one row: its ID, book and number must agree, and the row
    // must still be free.
    sql += QStringLiteral("WHERE ID = ? AND 入库单编号 = ? AND 票据编号 = ? AND 开票日期 IS NULL AND 作废日期 IS NULL");
    db::Query q(sql, c);
    q.bind(b.deptCode);
    if (!b.office.isEmpty()) q.bind(b.office);
    q.bind(b.contract).bind(b.billDate).bind(b.payer);
    q.bindTextOrNull(b.taxNumber).bindTextOrNull(b.address).bindTextOrNull(b.account).bindTextOrNull(b.remark);
    q.bind(b.issuer).bind(b.amount).bind(b.tax);
    if (!b.preIssued) q.bind(b.receiptDate).bind(b.payee).bind(b.paymentMethod);
    q.bind(billId).bind(book).bind(number).exec();
    if (q.rowsAffected() < 1) throw BillNotFree();
    insertBillLines(book, number, billId, items, EmptyAmounts::Null, c);
    t.commit();
}

qint64 saveElectronicBill(const QString& book, const QString& number, const BillIssue& b,
                          const ElectronicContact& c, const platform::GridModel& items, const QDateTime& at) {
    db::Transaction t;
    qint64 id = 0;
    {
        db::Query q(QStringLiteral(
            "INSERT INTO 票据 (入库单编号, 票据编号, 开票部门编号, 开票日期, 付款人, 金额, 预开, 收款日期, 开票人, 收款人, "
            "收款方式, 管理处, 地址, 合同编号, 无需打印票据, 税额, 税号, 账号, PDFURL, SPURL, 手机号码, 邮箱地址) "
            "VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?) RETURNING ID"));
        q.bind(book).bind(number).bind(b.deptCode).bind(at.date()).bind(b.payer).bind(b.amount).bind(at.date());
        q.bind(b.issuer).bind(b.payee).bind(b.paymentMethod).bindTextOrNull(b.office).bind(b.address);
        q.bind(b.contract).bind(b.tax).bind(b.taxNumber).bind(b.account).bind(c.pdfUrl).bind(c.secondUrl);
        q.bindTextOrNull(c.mobile).bindTextOrNull(c.email).exec();
        id = db::scalar(q).toLongLong();
    }
    insertBillLines(book, number, id, items);
    t.commit();
    return id;
}

void registerBook(const QString& book, const QString& typeCode, const QDateTime& at) {
    db::Query has(QStringLiteral("SELECT COUNT(*) FROM 票据入库单 WHERE 入库单编号 = ?"));
    has.bind(book).exec();
    if (db::scalar(has).toInt() > 0) return;
    has.raw().finish();  // SQLite refuses a COMMIT while a statement is open
    try {
        db::Transaction t;
        db::Query q(QStringLiteral("INSERT INTO 票据入库单 (入库单编号, 票据类型编号, 入库时间) VALUES (?, ?, ?)"));
        q.bind(book).bind(typeCode).bind(at).exec();
        t.commit();
    } catch (const db::Error& e) {
        // Another workstation registered it a moment ago: it is there, which
        // is all that was wanted.
        if (!e.isUniqueViolation()) throw;
    }
}

}  // namespace receipts
