#include "app/approval_sync.h"
#include "platform/wait_cursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QSysInfo>
#include <QUuid>
#include <cstdlib>
#include <exception>

#include "db/connection.h"
#include "db/query.h"

namespace app {
namespace {

using platform::WaitCursor;

const QString kMarkFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The server's clock, so that stations whose clocks differ judge alike.
QDateTime serverNow(db::Connection& c) {
    db::Query q(QStringLiteral("SELECT ") + c.dialect().currentDateTime(), c);
    q.exec();
    q.next();
    return q.dateTime(0);
}

// A new holder: this program's computer and process, and a token of this
// taking, so that two takings never carry the same mark. Kept short (a mark
// stays within 50 characters) for a settings table with a narrow Value.
QString newHolder() {
    return QStringLiteral("%1/%2/%3")
        .arg(QSysInfo::machineHostName().left(15))
        .arg(QCoreApplication::applicationPid() % 10000000)
        .arg(QUuid::createUuid().toString(QUuid::Id128).left(6));
}

// "yyyy-MM-dd HH:mm:ss holder"
QString holderMark(const QDateTime& at, const QString& who) { return at.toString(kMarkFormat) + u' ' + who; }
QDateTime markTime(const QString& mark) { return QDateTime::fromString(mark.left(19), kMarkFormat); }
QString markHolder(const QString& mark) { return mark.mid(20); }

}  // namespace

// Replaces the holder row's mark when it is `expected` (any mark, or none,
// when not given); whether it did.
bool ApprovalSync::setHolder(db::Connection& c, const std::optional<QString>& expected, const QString& mark) {
    db::Query q(QStringLiteral("UPDATE SystemSetup SET Value = ? WHERE Code = ?") +
                    (expected ? QStringLiteral(" AND Value = ?") : QString()),
                c);
    q.bind(mark).bind(kHolderCode);
    if (expected) q.bind(*expected);
    q.exec();
    if (q.rowsAffected() == 1) return true;
    if (expected) return false;
    db::Query add(QStringLiteral("INSERT INTO SystemSetup (Code, Value) SELECT CAST(? AS TEXT), ? "
                                 "WHERE NOT EXISTS (SELECT 1 FROM SystemSetup WHERE Code = ?)"),
                  c);
    add.bind(kHolderCode).bind(mark).bind(kHolderCode).exec();
    return add.rowsAffected() == 1;
}

void ApprovalSync::readFinished(db::Reads& reads, QList<FinishedDocument>& found) {
    reads.addRows(QStringLiteral(
                      "SELECT x.UniqueID, x.结束日期, x.是否同意, h.id, h.行政审批编号 FROM XZ文件记录 x "
                      // The contract's own document: any other finished document that
                      // happens to name the contract number does not decide it.
                      "INNER JOIN 合同信息 h ON x.对应合同编号 = h.合同编号 AND x.编号 = h.行政审批编号 "
                      "WHERE x.结束日期 IS NOT NULL AND h.流转结束日期 IS NULL AND h.行政审批编号 IS NOT NULL "
                      "ORDER BY x.UniqueID, h.id"),
                  found, [](const db::Query& row) {
                      return FinishedDocument{row.toLongLong(0), row.dateTime(1), row.toInt(2) != 0,
                                              row.toLongLong(3), row.text(4)};
                  });
}

QList<ApprovalSync::FinishedDocument> ApprovalSync::finishedDocuments() {
    return db::readAlone<QList<FinishedDocument>>([](db::Reads& r, QList<FinishedDocument>& out) { readFinished(r, out); });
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

std::optional<QString> ApprovalSync::takeLock(db::Connection& c) {
    // Whoever writes the guard or its holder first locks the guard row (the
    // whole file on SQLite), so deciding and taking are one step.
    db::Transaction tx(c);
    const QDateTime now = serverNow(c);
    const QString mine = holderMark(now, newHolder());
    db::Query guard(QStringLiteral("SELECT Value FROM SystemSetup WHERE Code = ?") + c.dialect().forUpdate(), c);
    guard.bind(kLockCode).exec();
    if (!guard.next()) {
        try {
            db::Query add(QStringLiteral("INSERT INTO SystemSetup (Code, Value) VALUES (?, '1')"), c);
            add.bind(kLockCode).exec();
        } catch (const db::Error& e) {
            // Another instance inserted the row meanwhile and holds it.
            if (e.isUniqueViolation()) return std::nullopt;
            throw;
        }
    } else if (guard.text(0) == u"1") {
        db::Query held(QStringLiteral("SELECT Value FROM SystemSetup WHERE Code = ?"), c);
        held.bind(kHolderCode).exec();
        if (!held.next() || held.text(0).isEmpty()) {
            // Held by a program that names no holder (an earlier release):
            // its silence counts from now.
            setHolder(c, std::nullopt, holderMark(now, QString()));
            tx.commit();
            return std::nullopt;
        }
        const QString last = held.text(0);
        const QDateTime since = markTime(last);
        // A mark far ahead of the server's time (its clock set back, a mark
        // written by hand) would otherwise hold the guard until that date.
        if (since.isValid() && std::abs(since.secsTo(now)) < kGuardStaleMinutes * 60) return std::nullopt;
        // The holder has been silent too long: it was killed or lost the
        // server. Taken over only from the mark that was judged, so a
        // holder that showed a sign of life meanwhile keeps the guard.
        if (!setHolder(c, last, mine)) return std::nullopt;
        tx.commit();
        return mine;
    } else {
        db::Query take(QStringLiteral("UPDATE SystemSetup SET Value = '1' WHERE Code = ?"), c);
        take.bind(kLockCode).exec();
    }
    setHolder(c, std::nullopt, mine);
    tx.commit();
    return mine;
}

bool ApprovalSync::stillHeld(QString& holder, db::Connection& c) {
    const QString renewed = holderMark(serverNow(c), markHolder(holder));
    db::Transaction tx(c);
    if (!setHolder(c, holder, renewed)) return false;
    tx.commit();
    holder = renewed;
    return true;
}

void ApprovalSync::releaseLock(const QString& holder, db::Connection& c) {
    db::Query q(QStringLiteral(
        "UPDATE SystemSetup SET Value = '0' WHERE Code = ? "
        "AND EXISTS (SELECT 1 FROM SystemSetup h WHERE h.Code = ? AND h.Value = ?)"), c);
    q.bind(kLockCode).bind(kHolderCode).bind(holder).execAlone();
}

bool ApprovalSync::run() { return carryOver(finishedDocuments()); }

bool ApprovalSync::carryOver(const QList<FinishedDocument>& found) {
    // Most starts find no result waiting: the read alone says so, and the
    // guard is left as it is. The list is read again under the guard, which
    // another instance may have held and carried the results meanwhile.
    if (found.isEmpty()) return true;
    const std::optional<QString> taken = takeLock();
    if (!taken) return false;
    QString holder = *taken;
    std::exception_ptr failure;
    {
        WaitCursor wait;
        try {
            // A sign of life before each contract; an instance that has
            // been taken over leaves the rest to the one that took it.
            for (const FinishedDocument& doc : finishedDocuments()) {
                if (!stillHeld(holder, db::Connection::shared())) break;
                applyResult(doc);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The lock goes back to "0" whatever happened, or every later start would
    // skip the synchronisation for good.
    try {
        releaseLock(holder);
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

}  // namespace app
