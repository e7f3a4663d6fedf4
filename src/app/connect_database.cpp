#include "app/connect_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/demo_organisation.h"
#include "app/installation.h"
#include "app/schema_all.h"
#include "common/connection_procs.h"
#include "common/error_box.h"
#include "common/session.h"
#include "db/connection.h"
#include "db/query.h"
#include "db/schema.h"
#include "platform/msgbox.h"
#include "platform/settings.h"

namespace app {
namespace {
QString dbSetting(const QString& key) {
    return platform::getSetting(QStringLiteral("Quenlo2011"), QStringLiteral("DBConfig"), key);
}

QString embeddedFile(const QString& dbName) {
    QString name = dbName.isEmpty() ? QStringLiteral("contract.db") : dbName;
    if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".db");
    return QDir(platform::programFolder()).filePath(name);
}

// The embedded database gets its tables, and an older one the columns it
// lacks. The demonstration organisation is added only on request
// (--setup-database --demo): a real installation must not start with staff
// whose password everybody knows.
void prepareEmbedded() { app::createAllTables(db::Connection::shared()); }

}  // namespace

void createOwnerOnly(const QString& file) {
    if (QFileInfo::exists(file)) return;
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        f.close();
        platform::restrictToOwner(file);
    }
}

DbConfig readDbConfig() {
    return {dbSetting(QStringLiteral("Svr")), dbSetting(QStringLiteral("UID")), dbSetting(QStringLiteral("PWD")),
            dbSetting(QStringLiteral("DBname"))};
}

bool isEmbedded(const DbConfig& c) { return c.Svr.trimmed().isEmpty(); }

QString settingsConnectionString(const DbConfig& c) {
    db::ConnectionString cs;
    if (isEmbedded(c)) {
        cs.set(QStringLiteral("Provider"), QStringLiteral("SQLite"));
        cs.set(QStringLiteral("Data Source"), embeddedFile(c.DBname));
        return cs.toString();
    }
    cs.set(QStringLiteral("Provider"), QStringLiteral("PostgreSQL"));
    cs.set(QStringLiteral("Password"), c.PWD);
    cs.set(QStringLiteral("User ID"), c.UID);
    cs.set(QStringLiteral("Initial Catalog"), c.DBname);
    cs.set(QStringLiteral("Data Source"), c.Svr);
    return cs.toString();
}

bool connectDatabase(const QString& connectionString, const QString& orgName) {
    bool embedded = false;
    if (!connectionString.isEmpty()) {
        DbConnectionString() = connectionString;
        session().SessionOrgName = orgName;
    } else {
        const DbConfig config = readDbConfig();
        embedded = isEmbedded(config);
        DbConnectionString() = settingsConnectionString(config);
        if (embedded) createOwnerOnly(embeddedFile(config.DBname));
        const QString org = installation::value(installation::kOrgName);
        if (!org.isEmpty()) session().SessionOrgName = org;
    }
    bool ok = Connection::OpenConnection();
    if (ok && embedded) {
        try {
            prepareEmbedded();
            // The installation names no organisation: the embedded database
            // is the demonstration's.
            if (session().SessionOrgName.isEmpty()) session().SessionOrgName = demoOrganisationName();
        } catch (const std::exception& e) {
            errbox::show(e, errbox::Form::Connection, QStringLiteral("信息文本"));
            db::Connection::shared().close();
            ok = false;
        }
    }
    if (!ok) {
        platform::msgBox(QStringLiteral("数据库连接失败!"), platform::Buttons::Ok, platform::Icon::Information,
                         QStringLiteral("连接提示"));
    }
    return ok;
}

}  // namespace app
