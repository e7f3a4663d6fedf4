#include "payments/reimbursement.h"

#include "common/stored_file.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/numbering.h"
#include "db/query.h"
#include "payments/plan_rows.h"
#include "plans/plan_records.h"
#include "values/values.h"

#include <map>
#include <set>

namespace payments {
namespace {

constexpr int kNumberAttempts = 20;

bool numberTaken(const QString& number) {
    db::Query q(QStringLiteral("SELECT 1 FROM 报销单表 WHERE 报销单编号 = ?"));
    q.bind(number).exec();
    return q.next();
}

long long insertForm(const Reimbursement& r, const QString& number, long long serial, const QString& op,
                     const QDateTime& now) {
    const bool cash = r.method == u"现金";
    db::Query q(QStringLiteral(
        "INSERT INTO 报销单表 (报销单编号, 部门类别编号, 部门代号, 流水号, 报销费用类别, 报销类型, 报销日期, 付款方式, "
        "对方单位名称, 对方帐号, 对方银行, 发卡银行, 银行卡种类, 银行卡号, 报销单类型, 制单人, 报销人, 备注, 一事一报, "
        "合同编号, 合同名称, 金额, CzyDH, updatedate, 审批通过) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, 0) RETURNING 报销单ID"));
    q.bind(number).bind(r.departmentCategory).bind(r.department).bind(serial).bind(r.expenseCategory)
        .bind(r.nature).bind(r.paymentDate).bind(r.method);
    if (cash)
        q.bindNull().bindNull().bindNull().bind(r.card.bank).bind(r.card.name).bind(r.card.number);
    else
        q.bind(r.counterparty).bind(r.counterpartyAccount).bind(r.counterpartyBank).bindNull().bindNull().bindNull();
    q.bind(QStringLiteral("合同付款")).bind(r.handlerName).bind(r.handlerName).bind(QString())
        .bind(r.contractNumber).bind(r.contractName).bind(r.amount).bind(op).bind(now).exec();
    q.next();
    return q.toLongLong(0);
}

long long insertLine(const Reimbursement& r, long long formId, const QString& op, const QDateTime& now) {
    db::Query q(QStringLiteral("INSERT INTO 报销单明细 (报销单ID, 摘要, 科目代号, 金额, 税额, 应税科目, CzyDH, updatedate) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING ID"));
    q.bind(formId).bind(r.summary).bind(r.subject).bind(r.invoiceAmount).bind(r.tax).bindTextOrNull(r.taxSubject)
        .bind(op).bind(now).exec();
    q.next();
    return q.toLongLong(0);
}

long long insertDocument(const Reimbursement& r, long long lineId, const QString& op, const QDateTime& now) {
    db::Query q(QStringLiteral("INSERT INTO 报销附件 (报销单明细ID, 附件类型, 项目, 金额, 附件数量, 票据编号, 合同编号, 出票单位, "
                               "CzyDH, updatedate) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?) RETURNING ID"));
    q.bind(lineId).bind(QStringLiteral("合同")).bind(r.contractNumber + u' ' + r.contractName)
        .bind(r.invoiceAmount + r.tax).bind(r.invoiceNumber.trimmed()).bind(r.contractNumber)
        .bind(r.counterparty).bind(op).bind(now).exec();
    q.next();
    return q.toLongLong(0);
}

void insertAttachments(db::Batch& batch, const Reimbursement& r, long long documentId) {
    for (const auto& a : r.attachments) {
        db::Query& q = batch.add(QStringLiteral("INSERT INTO 报销附件图片 (附件ID, 后缀, J图片, J图标) VALUES (?, ?, ?, ?)"));
        q.bind(documentId).bind(a.suffix).bind(a.picture);
        if (a.icon.isEmpty()) q.bindNull(); else q.bind(a.icon);
    }
}

// What the database keeps, not what was handed to the driver, read back in
// one go once the batch has run: a paper cut on its way fails the save.
void checkAttachmentsStored(const Reimbursement& r, long long documentId) {
    if (r.attachments.empty()) return;
    db::Query kept(QStringLiteral("SELECT LENGTH(J图片), LENGTH(J图标) FROM 报销附件图片 WHERE 附件ID = ? ORDER BY ID"));
    kept.bind(documentId).exec();
    for (const auto& a : r.attachments) {
        const bool there = kept.next();
        storedfile::refuseUnlessStoredWhole(a.file, a.picture.size(), there ? kept.value(0) : QVariant(-1));
        storedfile::refuseUnlessStoredWhole(a.file, a.icon.size(), there ? kept.value(1) : QVariant(-1));
    }
}

// What one form pays on each plan row, a row named twice counted once.
std::map<long long, Decimal> sharesByRow(const std::vector<PaidPlanRow>& rows) {
    std::map<long long, Decimal> shares;
    for (const auto& row : rows) shares[row.planId] += row.amount;
    return shares;
}

struct ClaimedRow {
    Decimal planned;
    Decimal paidBefore;
};

// Holds the plan rows the form pays on until its transaction ends, in the
// order of their IDs so that two saves never wait on each other crosswise,
// and refuses a share that a row no longer covers. The payments are read
// after the lock is held, so they include those of a save that held the row
// first; the window's view of the row, loaded earlier, may be stale.
std::map<long long, ClaimedRow> claimPlanRows(const std::map<long long, Decimal>& shares) {
    const QString lock = QStringLiteral("SELECT 付款金额 FROM 合同付款计划表 WHERE ID = ?") +
                         db::Connection::shared().dialect().forUpdate();
    const QString paid = QStringLiteral("SELECT ") + plans::validRecordSum(plans::PlanTable::payment(), QStringLiteral("?"));
    // Each row's lock and then its payments, every row's, go together: the
    // server takes them in order, so a row's payments are read with it held.
    std::map<long long, ClaimedRow> read;
    std::set<long long> there;
    db::Reads reads;
    for (const auto& [planId, share] : shares) {
        ClaimedRow& row = read[planId];
        reads.add(lock, [&row, &there, planId](db::Query& q) {
                 if (!q.next()) return;
                 there.insert(planId);
                 row.planned = q.isNull(0) ? Decimal(0) : q.dec(0);
             }).bind(planId);
        reads.add(paid, [&row](db::Query& q) {
                 while (q.next())
                     if (!q.isNull(0)) row.paidBefore += q.dec(0);
             }).bind(planId);
    }
    reads.run();
    std::map<long long, ClaimedRow> claimed;
    for (const auto& [planId, share] : shares) {
        if (!there.count(planId)) throw PlanChanged(planId, true, Decimal(0), share);
        const ClaimedRow& row = read.at(planId);
        const Decimal outstanding = row.planned - row.paidBefore;
        if (share > outstanding) throw PlanChanged(planId, false, outstanding, share);
        claimed[planId] = row;
    }
    return claimed;
}

// Adds the payment records and the rows' new balances to the batch; once it
// has run, checkBalances tells whether each row took its balance.
qsizetype recordPayments(db::Batch& batch, const Reimbursement& r, const QString& number,
                         const std::map<long long, Decimal>& shares, const std::map<long long, ClaimedRow>& claimed) {
    for (const auto& row : r.rows) {
        batch.add(QStringLiteral("INSERT INTO 合同付款记录 (合同付款计划ID, 付款日期, 付款金额, 凭证编号, 科目代号, 税金科目) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"))
            .bind(row.planId).bind(r.paymentDate).bind(row.amount).bind(number).bind(r.subject)
            .bindTextOrNull(r.taxSubject);
    }
    const qsizetype first = batch.size();
    for (const auto& [planId, share] : shares) {
        const ClaimedRow& row = claimed.at(planId);
        batch.add(QStringLiteral("UPDATE 合同付款计划表 SET 余额 = ? WHERE ID = ?"))
            .bind(row.planned - row.paidBefore - share)
            .bind(planId);
    }
    return first;
}

void checkBalances(const db::Batch& batch, qsizetype first, const std::map<long long, Decimal>& shares) {
    qsizetype i = first;
    for (const auto& [planId, share] : shares)
        if (batch.rowsAffected(i++) != 1) throw PlanChanged(planId, true, Decimal(0), share);
}

SavedForm saveOnce(const Reimbursement& r, const QString& op, const QDate& submitted, const QDateTime& now) {
    db::Transaction tx;
    db::serialiseNumbering(QStringLiteral("报销单表.报销单编号"));
    const auto shares = sharesByRow(r.rows);
    const auto claimed = claimPlanRows(shares);
    SavedForm f;
    f.serial = nextSerial(r.paymentDate.year(), r.handlingDepartment);
    f.number = formNumber(r.paymentDate.year(), r.handlingDepartment, f.serial);
    f.id = insertForm(r, f.number, f.serial, op, now);
    const long long lineId = insertLine(r, f.id, op, now);
    // What follows needs no answer from the server before it goes: the
    // attachments, the payment records, the balances and the approval path
    // are sent together.
    db::Batch batch;
    const long long documentId = insertDocument(r, lineId, op, now);
    insertAttachments(batch, r, documentId);
    const qsizetype balances = recordPayments(batch, r, f.number, shares, claimed);
    const ApprovalPathSent path = addApprovalPath(batch, f.id, r.steps, submitted, now);
    batch.run();
    checkAttachmentsStored(r, documentId);
    checkBalances(batch, balances, shares);
    checkApprovalPath(batch, path);
    tx.commit();
    return f;
}

}  // namespace

PlanChanged::PlanChanged(long long planId, bool gone, const Decimal& outstanding, const Decimal& paying)
    : std::runtime_error("plan row changed"), planId_(planId), gone_(gone), outstanding_(outstanding), paying_(paying) {}

QString PlanChanged::message(const QString& planDate) const {
    const QString row = planDate.isEmpty() ? QStringLiteral("付款计划") : QStringLiteral("计划付款日期为 %1 的付款计划").arg(planDate);
    if (gone_)
        return row + QStringLiteral("已被其他用户删除，本次付款没有保存！\n\n请关闭窗口，重新打开合同付款处理。");
    return row + QStringLiteral("已被其他用户付款，现余额 %1，不足本次付款 %2，本次付款没有保存！\n\n请按新的余额重新分摊后再提交。")
                     .arg(values::money(outstanding_), values::money(paying_));
}

long long nextSerial(int year, const QString& handlingDepartment) {
    db::Query q(QStringLiteral("SELECT MAX(流水号) FROM 报销单表"));
    q.exec();
    long long serial = (q.next() && !q.isNull(0)) ? q.toLongLong(0) + 1 : 1;
    while (numberTaken(formNumber(year, handlingDepartment, serial))) ++serial;
    return serial;
}

SavedForm saveReimbursement(const Reimbursement& r, const QString& operatorCode, const QDate& submitted,
                            const QDateTime& now) {
    for (int attempt = 1;; ++attempt) {
        try {
            return saveOnce(r, operatorCode, submitted, now);
        } catch (const db::Error& e) {
            // Another save took the number between the probe and the insert;
            // the next attempt sees it and numbers past it.
            if (!e.isUniqueViolation() || attempt == kNumberAttempts) throw;
        }
    }
}

}  // namespace payments
