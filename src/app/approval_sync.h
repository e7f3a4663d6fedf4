#pragma once
// Carrying finished administrative-office approval results (XZ文件记录) into
// the contracts, with the documents' attachments. The SystemSetup row
// "合同同步" keeps two program instances from doing it at the same time.
#include <QDateTime>
#include <QList>
#include <QString>

namespace app {

class ApprovalSync {
public:
    static inline const QString kLockCode = QStringLiteral("合同同步");

    // MDIForm1.行政合同审批同步. Returns false, having changed nothing, when
    // another instance holds the lock. Each contract's result and
    // attachments are written in one transaction; a failure ends the run
    // with the contracts written before it kept, sets the lock back to "0"
    // and is thrown on (db::Error) for the caller to show.
    static bool run();

    // A finished document whose contract still waits for it.
    struct FinishedDocument {
        long long documentId;
        QDateTime endDate;
        bool approved;
        long long contractId;
        QString number;  // the document's 编号, the contract's 行政审批编号
    };
    static QList<FinishedDocument> finishedDocuments();
    // Writes the document's result and attachments into its contract in one
    // transaction, if the contract still waits for that document; whether it did.
    static bool applyResult(const FinishedDocument& doc);

    // MDIForm1.处理附件: copies the document's attachments into the
    // contract, skipping names the contract already has.
    static void copyAttachments(long long documentId, long long contractId);

    // The lock, taken in one conditional statement whose affected-row count
    // decides (the row is inserted when missing), and set back to "0".
    static bool takeLock();
    static void releaseLock();
};

// 启用提醒 of the "普通合同" reminder setting of the department and post: no
// row, or the flag set, shows the reminder at start-up. Throws db::Error.
bool startupReminderEnabled(const QString& deptCode, const QString& postCode);

}  // namespace app
