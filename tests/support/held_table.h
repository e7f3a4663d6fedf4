#pragma once
// Another station holds a table against readers too, on a connection of its
// own, until the guard goes: on SQLite the file's exclusive lock, on
// PostgreSQL the table's ACCESS EXCLUSIVE lock. Its session outlasts the
// waits a test makes on it, whatever idle time-out the test set.
#include <QString>

#include "db/connection.h"
#include "db/query.h"

namespace testsupport {

class HeldTable {
public:
    HeldTable(const QString& connectionString, const QString& table) {
        const db::SessionBounds bounds = db::sessionBounds();
        db::SessionBounds patient = bounds;
        patient.idleInTransaction = 600;
        db::setSessionBounds(patient);
        other_.open(connectionString);
        db::setSessionBounds(bounds);
        if (other_.dialect().isSQLite()) {
            db::exec(QStringLiteral("BEGIN EXCLUSIVE"), other_);
        } else {
            other_.begin();
            db::exec(QStringLiteral("LOCK TABLE \"%1\" IN ACCESS EXCLUSIVE MODE").arg(table), other_);
        }
    }
    ~HeldTable() { release(); }
    HeldTable(const HeldTable&) = delete;
    HeldTable& operator=(const HeldTable&) = delete;

    void release() {
        if (!other_.isOpen()) return;
        if (other_.dialect().isSQLite())
            db::exec(QStringLiteral("ROLLBACK"), other_);
        else
            other_.rollback();
        other_.close();
    }

private:
    db::Connection other_;
};

// A lock wait that runs out after a second, for the connections opened while
// it stands: a read held up by a HeldTable gives up quickly.
class BriefLockWait {
public:
    BriefLockWait() {
        db::SessionBounds brief = before_;
        brief.lockWait = 1;
        db::setSessionBounds(brief);
    }
    ~BriefLockWait() { db::setSessionBounds(before_); }
    BriefLockWait(const BriefLockWait&) = delete;
    BriefLockWait& operator=(const BriefLockWait&) = delete;

private:
    db::SessionBounds before_ = db::sessionBounds();
};

}  // namespace testsupport
