#include "app/approval_sync.h"
#include "platform/wait_cursor.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <exception>

#include "app/text_param.h"
#include "db/connection.h"
#include "db/query.h"

namespace app {
namespace {

using platform::WaitCursor;

}  // namespace

QList<ApprovalSync::FinishedDocument> ApprovalSync::finishedDocuments() {
    db::Query q(QStringLiteral(
        "SELECT x.UniqueID, x.结束日期, x.是否同意, h.id, h.行政审批编号 FROM XZ文件记录 x "
        // The contract's own document: any other finished document that
        // happens to name the contract number does not decide it.
        "INNER JOIN 合同信息 h ON x.对应合同编号 = h.合同编号 AND x.编号 = h.行政审批编号 "
        "WHERE x.结束日期 IS NOT NULL AND h.流转结束日期 IS NULL AND h.行政审批编号 IS NOT NULL "
        "ORDER BY x.UniqueID, h.id"));
    return q.rows([](const db::Query& row) {
        return FinishedDocument{row.toLongLong(0), row.dateTime(1), row.toInt(2) != 0, row.toLongLong(3), row.text(4)};
    });
}

bool ApprovalSync::applyResult(const FinishedDocument& doc) {
    db::Transaction tx;
    copyAttachments(doc.documentId, doc.contractId);
    // Only while the contract still waits for this document: resubmitted or
    // given its result since the list was read, it is left as it is now.
    db::Query q(QStringLiteral("UPDATE 合同信息 SET 流转结束日期 = ?, 流转通过 = ?, 合同状态 = ? "
                               "WHERE id = ? AND 流转结束日期 IS NULL AND 行政审批编号 = ?"));
    q.bind(doc.endDate)
        .bind(doc.approved ? 1 : 0)
        .bind(doc.approved ? QStringLiteral("审批通过") : QStringLiteral("审批未通过"))
        .bind(doc.contractId)
        .bind(doc.number)
        .exec();
    if (q.rowsAffected() != 1) return false;
    tx.commit();
    return true;
}

bool ApprovalSync::takeLock() {
    db::Query take(QStringLiteral(
        "UPDATE SystemSetup SET Value = '1' WHERE Code = ? AND (Value IS NULL OR Value <> '1')"));
    take.bind(kLockCode).exec();
    if (take.rowsAffected() == 1) return true;
    try {
        db::Query add(QStringLiteral(
            "INSERT INTO SystemSetup (Code, Value) SELECT CAST(? AS TEXT), '1' "
            "WHERE NOT EXISTS (SELECT 1 FROM SystemSetup WHERE Code = ?)"));
        add.bind(kLockCode).bind(kLockCode).exec();
        return add.rowsAffected() == 1;
    } catch (const db::Error& e) {
        // Another instance inserted the row between the two statements.
        if (e.isUniqueViolation()) return false;
        throw;
    }
}

void ApprovalSync::releaseLock() {
    db::Query q(QStringLiteral("UPDATE SystemSetup SET Value = '0' WHERE Code = ?"));
    q.bind(kLockCode).exec();
}

bool ApprovalSync::run() {
    if (!takeLock()) return false;
    std::exception_ptr failure;
    {
        WaitCursor wait;
        try {
            for (const FinishedDocument& doc : finishedDocuments()) applyResult(doc);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The lock goes back to "0" whatever happened, or every later start would
    // skip the synchronisation for good.
    try {
        releaseLock();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    return true;
}

void ApprovalSync::copyAttachments(long long documentId, long long contractId) {
    struct Attachment {
        QString name;
        QByteArray content;
    };
    QList<Attachment> attachments;
    {
        db::Query q(QStringLiteral(
            "SELECT 附件标题, 附件内容, 扩展名 FROM XZ文件附件 WHERE 行政文件ID = ? ORDER BY UniqueID"));
        attachments = q.bind(documentId).rows([](const db::Query& row) {
            const QString extension = row.text(2);
            // A name that had no "." comes back without one.
            const QString name = extension.isEmpty() ? row.text(0) : row.text(0) + u'.' + extension;
            return Attachment{name, row.bytes(1)};
        });
    }
    for (const Attachment& a : attachments) {
        db::Query have(QStringLiteral("SELECT COUNT(*) FROM 合同信息附件 WHERE 合同ID = ? AND 名称 = ?"));
        have.bind(contractId).bind(a.name).exec();
        if (db::scalar(have).toInt() > 0) continue;
        db::Query add(QStringLiteral("INSERT INTO 合同信息附件 (合同ID, 名称, 附件, 类别) VALUES (?, ?, ?, ?)"));
        add.bind(contractId).bind(a.name).bind(a.content).bind(QStringLiteral("文件")).exec();
    }
}

bool startupReminderEnabled(const QString& deptCode, const QString& postCode) {
    db::Query q(QStringLiteral(
        "SELECT 启用提醒 FROM 合同提醒设置 WHERE 类型 = ? AND 部门代号 = ? AND 岗位代号 = ? LIMIT 1"));
    q.bind(QStringLiteral("普通合同")).bind(textParam(deptCode)).bind(textParam(postCode)).exec();
    if (!q.next()) return true;
    return !q.isNull(0) && q.toInt(0) != 0;
}

}  // namespace app
