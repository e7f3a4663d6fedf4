#pragma once
#include <QString>
#include <optional>
#include <stdexcept>

namespace db {

// What the user is told when the server went away under a statement.
inline QString connectionLostMessage() {
    return QStringLiteral("与数据库服务器的连接已中断，刚才的操作没有保存。请重新操作，程序将重新连接数据库。");
}
// What the user is told when a read failed: nothing was being saved, what
// was asked for was not read. Each such text begins alike.
inline QString notReadLead() { return QStringLiteral("没有读到数据"); }
// The same when the server went away under the read.
inline QString readLostLead() { return notReadLead() + QStringLiteral("，与数据库服务器的连接已中断"); }
inline QString readLostMessage() { return readLostLead() + QStringLiteral("。请重新操作，程序将重新连接数据库。"); }
// What the user is told when the server went away while it was carrying out
// a COMMIT (or a write that commits on its own): whether it kept the work is
// not known, so the user must look before entering it again.
inline QString commitOutcomeUnknownMessage() {
    return QStringLiteral("与数据库的连接在提交时中断，本次操作可能已经保存，请核对后再操作。");
}
// What the user is told when the session was gone before the action's
// statement and a new one could not be opened either.
inline QString reconnectFailedMessage(const QString& why) {
    return QStringLiteral("与数据库服务器的连接已中断，刚才的操作没有保存，重新连接也没有成功：%1\n请稍后重新操作，程序将再次连接数据库。")
        .arg(why);
}
// The same for a read: the session was gone before it and could not be
// opened again.
inline QString readReconnectFailedMessage(const QString& why) {
    return readLostLead() + QStringLiteral("，重新连接也没有成功：%1\n请稍后重新操作，程序将再次连接数据库。").arg(why);
}
// What the user is told when an action needs the database and no session is
// open (the program closed it, or never opened one), and the same under a
// read.
inline QString notConnectedMessage() { return QStringLiteral("数据库未连接，刚才的操作没有保存。"); }
inline QString readNotConnectedMessage() { return notReadLead() + QStringLiteral("，数据库未连接。"); }
// What the user is told when a wait for another station (a row it is
// changing, a number it is taking, the embedded file it is writing) ran out:
// the action ended without saving anything of its own.
inline QString busyMessage() {
    return QStringLiteral("其他工作站正在保存数据，本次等候超时，刚才的操作没有保存，请稍后重新操作。");
}
// The same wait, run out under a read outside any transaction: nothing of
// the user's was being saved, and nothing was read.
inline QString readBusyMessage() {
    return notReadLead() + QStringLiteral("，其他工作站正在保存数据，本次等候超时，请稍后重新操作。");
}
// What the user is told when an action would use the connection while a
// statement of another is still waiting for the server's answer.
inline QString busyConnectionMessage() {
    return QStringLiteral("程序正在等待数据库服务器回答上一个操作，本次操作没有进行，请稍后重新操作。");
}
// What the user is told when a unique number was taken by someone else
// every time it was tried.
inline QString uniqueClashMessage() {
    return QStringLiteral("编号已被其他用户同时占用，本次保存没有完成，请重新保存。");
}

// What the user is told when a statement or value holds the character
// U+0000: the server's text types cannot hold it, and the driver would
// otherwise send the text cut short there.
inline QString nulCharacterMessage() {
    return QStringLiteral("文本中含有空字符（U+0000），数据库服务器不能保存，刚才的操作没有保存。");
}
// The same under a read outside any save.
inline QString readNulCharacterMessage() {
    return notReadLead() + QStringLiteral("，文本中含有空字符（U+0000），数据库服务器不能处理。");
}
// What the user is told when the server cancelled a statement (a statement
// time-out, or an administrator cancelling it).
inline QString statementCancelledMessage() {
    return QStringLiteral("数据库服务器取消了这条语句（语句超时或被管理员取消），刚才的操作没有保存，请稍后重新操作。");
}
// The same under a read outside any transaction.
inline QString readCancelledMessage() {
    return notReadLead() + QStringLiteral("，数据库服务器取消了这条语句（语句超时或被管理员取消），请稍后重新操作。");
}
// The codes the program's own drivers give the failures they make
// themselves, where a server would give its SQLSTATE: a step refused while a
// wait is told (busyConnectionMessage()), and a text holding U+0000
// (nulCharacterMessage()). They read as no number.
inline QString refusedInWaitCode() { return QStringLiteral("QL_INWAIT"); }
inline QString nulCharacterCode() { return QStringLiteral("QL_NUL"); }

// A failed statement or connection. number is the driver's native code where
// it has one (0 otherwise); description is what the user is told.
//
// Each error carries its kind, set where it is raised: what became of the
// action, and so what its boxes say and what a caller may do next. The
// words of the kinds the program names follow from the kind; nothing reads
// the words back to learn it.
class Error : public std::runtime_error {
public:
    enum class Kind {
        // The driver's own words, or the action's: nothing more is known.
        Other,
        // The action ended with nothing of it kept, for a reason its words
        // give (no session open, a right missing, a deadlock broken, a text
        // the server cannot hold).
        NotSaved,
        // The session went away (or could not be opened again): nothing of
        // the action was kept, and the next action opens a new one.
        ConnectionLost,
        // The answer to a COMMIT was lost and the server could not say what
        // became of it: a caller must not write it again on the user's
        // behalf.
        OutcomeUnknown,
        // A wait for another station (a row, a number, the embedded file)
        // ran out.
        LockTimedOut,
        // The server cancelled the statement (a statement time-out, an
        // administrator).
        Cancelled,
        // Tried while a statement of another action waits for its answer:
        // refused before anything of the connection changed.
        RefusedInWait,
    };

    // The driver's or the action's own words (Kind::Other).
    Error(int number, QString description) : Error(Kind::Other, number, std::move(description)) {}
    // Nothing of the action was kept, for the reason `description` gives;
    // met by a read outside any save, `readDescription` (when given) says
    // the same of the read: nothing was read (see asRead).
    static Error notSaved(int number, QString description, QString readDescription = {}) {
        Error e(Kind::NotSaved, number, std::move(description));
        if (!readDescription.isEmpty()) e.readDescription_ = std::move(readDescription);
        return e;
    }
    // No session open, and none to be opened again: nothing of the action
    // was kept, or, met by a read, nothing was read.
    static Error notConnected(bool reading) {
        const Error e = notSaved(0, notConnectedMessage(), readNotConnectedMessage());
        return reading ? e.asRead() : e;
    }
    static Error connectionLost() { return Error(Kind::ConnectionLost, 0, connectionLostMessage()); }
    // The session was gone before the action's statement, and a new one
    // could not be opened either, for the reason `why`.
    static Error reconnectFailed(int number, const QString& why) {
        Error e(Kind::ConnectionLost, number, reconnectFailedMessage(why));
        e.reconnectFailure_ = why;
        return e;
    }
    static Error commitCutOff() { return Error(Kind::OutcomeUnknown, 0, commitOutcomeUnknownMessage()); }
    static Error lockTimedOut(int number) { return Error(Kind::LockTimedOut, number, busyMessage()); }
    static Error cancelled() { return Error(Kind::Cancelled, 0, statementCancelledMessage()); }
    static Error refusedInWait() { return Error(Kind::RefusedInWait, 0, busyConnectionMessage()); }

    Kind kind() const { return kind_; }
    // The failure met a read outside any save: nothing was being saved, and
    // what was asked for was not read.
    bool notRead() const { return notRead_; }
    // Whether the error says something else when it meets a read (see asRead).
    bool readsOtherwise() const {
        return !notRead_ && (kind_ == Kind::ConnectionLost || kind_ == Kind::LockTimedOut || kind_ == Kind::Cancelled ||
                             readDescription_.has_value());
    }
    // The same failure met by a read: a session lost, a lock waited on in
    // vain or a statement cancelled under it, and a failure that kept
    // nothing for a reason it can say of a read too (no session, a right
    // missing, the embedded file gone, a text the server cannot hold), says
    // that the data was not read, not that something was not saved. Any
    // other error is as it was.
    Error asRead() const {
        if (!readsOtherwise()) return *this;
        QString told;
        if (readDescription_) {
            told = *readDescription_;
        } else {
            switch (kind_) {
            case Kind::ConnectionLost:
                told = reconnectFailure_ ? readReconnectFailedMessage(*reconnectFailure_) : readLostMessage();
                break;
            case Kind::LockTimedOut: told = readBusyMessage(); break;
            default: told = readCancelledMessage(); break;
            }
        }
        Error e(kind_, number_, told);
        e.notRead_ = true;
        e.reconnectFailure_ = reconnectFailure_;
        return e;
    }

    bool outcomeUnknown() const { return kind_ == Kind::OutcomeUnknown; }
    int number() const { return number_; }
    const QString& description() const { return description_; }
    // A clash on a unique index (SQLite 2067, PostgreSQL 23505; the driver's
    // error is given SQLite's extended code where it lacked it): callers
    // that allocate business numbers step on and retry.
    bool isUniqueViolation() const { return number_ == 23505 || number_ == 2067; }

private:
    Error(Kind kind, int number, QString description)
        : std::runtime_error(description.toStdString()), kind_(kind), number_(number),
          description_(std::move(description)) {}
    Kind kind_;
    int number_;
    QString description_;
    bool notRead_ = false;
    // Why a new session could not be opened, for a ConnectionLost of that
    // sort.
    std::optional<QString> reconnectFailure_;
    // What a NotSaved failure says when a read meets it.
    std::optional<QString> readDescription_;
};

}  // namespace db
