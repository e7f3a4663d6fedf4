#pragma once
#include <QString>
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
// What the user is told when the server cancelled a statement (a statement
// time-out, or an administrator cancelling it).
inline QString statementCancelledMessage() {
    return QStringLiteral("数据库服务器取消了这条语句（语句超时或被管理员取消），刚才的操作没有保存，请稍后重新操作。");
}
// The same under a read outside any transaction.
inline QString readCancelledMessage() {
    return notReadLead() + QStringLiteral("，数据库服务器取消了这条语句（语句超时或被管理员取消），请稍后重新操作。");
}
// What a failed read tells the user instead of a text that speaks of a save:
// a lost session, a lock wait that ran out and a statement the server
// cancelled say that nothing was read; any other text is the read's own.
inline QString asReadFailure(const QString& told) {
    if (told == connectionLostMessage()) return readLostMessage();
    if (told == busyMessage()) return readBusyMessage();
    if (told == statementCancelledMessage()) return readCancelledMessage();
    return told;
}

// A failed statement or connection. number is the driver's native code where
// it has one (0 otherwise); description is the driver's text.
class Error : public std::runtime_error {
public:
    Error(int number, QString description)
        : std::runtime_error(description.toStdString()), number_(number), description_(std::move(description)) {}
    // The server may or may not have kept the work: a caller must not write
    // it again on the user's behalf.
    static Error commitCutOff() {
        Error e(0, commitOutcomeUnknownMessage());
        e.outcomeUnknown_ = true;
        return e;
    }
    bool outcomeUnknown() const { return outcomeUnknown_; }
    int number() const { return number_; }
    const QString& description() const { return description_; }
    // A clash on a unique index (SQLite 19/2067, PostgreSQL 23505): callers
    // that allocate business numbers step on and retry.
    bool isUniqueViolation() const {
        return number_ == 23505 || number_ == 2067 ||
               (number_ == 19 && description_.contains(QLatin1String("UNIQUE")));
    }

private:
    int number_;
    QString description_;
    bool outcomeUnknown_ = false;
};

}  // namespace db
