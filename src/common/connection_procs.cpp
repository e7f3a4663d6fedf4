/*
 * Keeps the one connection string and opens the shared connection from it, with session limits
 * read from the user's settings. Both open procedures read the string when called, so it must be
 * filled in first. They catch db::Error alone; any other exception passes through to the caller.
 */
#include "common/connection_procs.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>

#include "common/error_box.h"
#include "db/connection.h"
#include "platform/settings.h"

// Returned by reference: assigning to the result changes what the next open uses, not a connection
// already open.
QString& DbConnectionString() {
    static QString s;
    return s;
}

db::SessionBounds sessionBoundsFromSettings() {
    db::SessionBounds b;
    auto read = [](const char* key, int& value) {
        const QString text =
            platform::getSetting(QStringLiteral("Quenlo2011"), QStringLiteral("DBTimeouts"), QString::fromLatin1(key))
                .trimmed();
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok);
        // A whole number too large even for the type is as large as any:
        // it is taken as the most its key takes, like any other above it.
        static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]+$"));
        // Zero, negative or non-numeric text leaves the default in place. "3000000000" parses and
        // is cut to INT_MAX; twenty nines overflow qlonglong, so ok is false and the digit pattern
        // catches them.
        if (ok && v > 0) value = int(std::min<qlonglong>(v, INT_MAX));
        else if (!ok && digits.match(text).hasMatch()) value = INT_MAX;
    };
    read("LockWaitSeconds", b.lockWait);
    read("IdleInTransactionSeconds", b.idleInTransaction);
    read("KeepaliveIdleSeconds", b.keepaliveIdle);
    read("KeepaliveIntervalSeconds", b.keepaliveInterval);
    read("KeepaliveCount", b.keepaliveCount);
    return b.bounded();
}

void boundSessionsBySettings() { db::setSessionBoundsSource(sessionBoundsFromSettings); }

namespace Connection {

bool OpenConnection() {
    try {
        db::Connection::shared().open(DbConnectionString());
        return true;
    } catch (const db::Error& e) {
        errbox::show(e, errbox::Form::Connection, QStringLiteral("信息文本"));
        return false;
    }
}

void ReopenConnection() {
    try {
        db::Connection::shared().open(DbConnectionString());
    } catch (const db::Error& e) {
        errbox::show(e, errbox::Form::DescriptionOnly);
    }
}

}  // namespace Connection
