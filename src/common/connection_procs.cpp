#include "common/connection_procs.h"

#include "common/error_box.h"
#include "db/connection.h"

QString& DbConnectionString() {
    static QString s;
    return s;
}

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
