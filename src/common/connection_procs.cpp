#include "common/connection_procs.h"

#include "common/error_box.h"
#include "db/connection.h"
#include "platform/settings.h"

QString& DbConnectionString() {
    static QString s;
    return s;
}

db::SessionBounds sessionBoundsFromSettings() {
    db::SessionBounds b;
    auto read = [](const char* key, int& value) {
        bool ok = false;
        const int v = platform::getSetting(QStringLiteral("Quenlo2011"), QStringLiteral("DBTimeouts"),
                                           QString::fromLatin1(key))
                          .trimmed()
                          .toInt(&ok);
        if (ok && v > 0) value = v;
    };
    read("LockWaitSeconds", b.lockWait);
    read("IdleInTransactionSeconds", b.idleInTransaction);
    read("KeepaliveIdleSeconds", b.keepaliveIdle);
    read("KeepaliveIntervalSeconds", b.keepaliveInterval);
    read("KeepaliveCount", b.keepaliveCount);
    return b;
}

namespace Connection {

bool OpenConnection() {
    try {
        db::setSessionBounds(sessionBoundsFromSettings());
        db::Connection::shared().open(DbConnectionString());
        return true;
    } catch (const db::Error& e) {
        errbox::show(e, errbox::Form::Connection, QStringLiteral("信息文本"));
        return false;
    }
}

void ReopenConnection() {
    try {
        db::setSessionBounds(sessionBoundsFromSettings());
        db::Connection::shared().open(DbConnectionString());
    } catch (const db::Error& e) {
        errbox::show(e, errbox::Form::DescriptionOnly);
    }
}

}  // namespace Connection
