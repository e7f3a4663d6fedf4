#pragma once
// Carrying finished administrative-office approval results (XZ文件记录) into
// the contracts, with the documents' attachments. The SystemSetup row
// "合同同步" keeps two program instances from doing it at the same time.
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "db/connection.h"

namespace db {
class Reads;
}

namespace app {

class ApprovalSync {
public:
    static inline const QString kLockCode = QStringLiteral("合同同步");
    // Beside the guard: when its holder last showed a sign of life (the
    // server's time, "yyyy-MM-dd HH:mm:ss") and which program that is.
    static inline const QString kHolderCode = QStringLiteral("合同同步持有者");
    // A guard whose holder's mark is this far from the server's time, in
    // the past or ahead of it, is taken over.
    static constexpr int kGuardStaleMinutes = 10;

    // MDIForm1.行政合同审批同步. Takes the lock only when a finished document
    // waits: with none, it reads and returns true, the lock untouched.
    // Returns false, having changed nothing, when another instance holds the
    // lock. Each contract's result and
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
    // The same read added to a group of reads: `found` holds it once they ran.
    static void readFinished(db::Reads& reads, QList<FinishedDocument>& found);
    // run() with the list read already (readFinished, in a group of the
    // log-in's reads).
    static bool carryOver(const QList<FinishedDocument>& found);
    // Writes the document's result and attachments into its contract in one
    // transaction, if the contract still waits for that document; whether it did.
    static bool applyResult(const FinishedDocument& doc);

    // MDIForm1.处理附件: copies the document's attachments into the
    // contract, skipping names the contract already has.
    static void copyAttachments(long long documentId, long long contractId);

    // Takes the guard when it is free, missing, or held by a holder whose
    // mark is kGuardStaleMinutes or more from the server's time; returns the
    // holder mark it was taken with, or nothing when another instance holds
    // it.
    static std::optional<QString> takeLock(db::Connection& c = db::Connection::shared());
    // Sets the guard back to "0", unless another instance has taken it over.
    static void releaseLock(const QString& holder, db::Connection& c = db::Connection::shared());

private:
    // Renews the holder's mark with the server's time; false when another
    // instance has taken the guard over meanwhile.
    static bool stillHeld(QString& holder, db::Connection& c);
    static bool setHolder(db::Connection& c, const std::optional<QString>& expected, const QString& mark);
};

}  // namespace app
