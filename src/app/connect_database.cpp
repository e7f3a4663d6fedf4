#include "app/connect_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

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

const QStringList kDbKeys{QStringLiteral("Svr"), QStringLiteral("UID"), QStringLiteral("PWD"),
                          QStringLiteral("DBname")};

// A database setting the program does not read: a key named like one of the
// four, or any key of a DBConfig section, anywhere but under its exact
// section and name. Other settings of the file are not the login's concern.
bool isMisplacedDbSetting(const QString& keyPath) {
    const QStringList parts = keyPath.split(u'/');
    const bool named = kDbKeys.contains(parts.last(), Qt::CaseInsensitive);
    const bool inSection = std::any_of(parts.begin(), parts.end() - 1, [](const QString& p) {
        return p.compare(QLatin1String("DBConfig"), Qt::CaseInsensitive) == 0;
    });
    if (!named && !inSection) return false;
    return !(parts.size() == 3 && parts[0] == QLatin1String("Quenlo2011") && parts[1] == QLatin1String("DBConfig") &&
             kDbKeys.contains(parts[2]));
}

// A key path as the file shows it: "[section] sub\key".
QString asWritten(const QString& keyPath) {
    QStringList parts = keyPath.split(u'/');
    const QString section = parts.size() > 1 ? parts.takeFirst() : QStringLiteral("General");
    return u'[' + section + QStringLiteral("] ") + parts.join(u'\\');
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

namespace {
// Made closed to others, and kept so through the file itself whatever the
// umask took away.
// Why the file could not be made; empty when it was.
QString createOwnerFile(const QString& file) {
    QFile f(file);
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)) return f.errorString();
    f.setPermissions(ownerOnly);
    return {};
}
}  // namespace

QString embeddedFileMark(const QString& file) {
    const QFileInfo info(file);
    return info.dir().filePath(u'.' + info.fileName() + QStringLiteral(".made"));
}

QString createOwnerOnly(const QString& file) {
    QString why;
    if (!QFileInfo::exists(file)) why = createOwnerFile(file);
    if (QFileInfo::exists(file) && !QFileInfo::exists(embeddedFileMark(file))) createOwnerFile(embeddedFileMark(file));
    return why;
}

void createEmbeddedFileForLogin(const QString& file) {
    // Gone since: the open that follows names the missing file.
    if (!QFileInfo::exists(file) && QFileInfo::exists(embeddedFileMark(file))) return;
    createOwnerOnly(file);
}

void protectSettingsFile() {
    const QString file = platform::settingsFile();
    const QFileInfo info(file);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                        QFileDevice::WriteOther;
    if (!info.exists() || !(info.permissions() & others)) return;
    const auto settings = platform::allSettings();
    // Also a password the program would not use where it stands: it is
    // still somebody's password.
    const bool password = std::any_of(settings.keyValueBegin(), settings.keyValueEnd(), [](const auto& kv) {
        return kv.first.section(u'/', -1).compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 &&
               !kv.second.isEmpty();
    });
    if (!password || platform::restrictToOwner(file)) return;
    throw DbSettingsError(
        QStringLiteral("设置文件“%1”中保存着数据库密码，其他用户也能读取，而程序无法把它改为只有您本人可以读写"
                       "（文件属于用户 %2）。请系统管理员把这个文件交给您本人并只允许您读写"
                       "（chown 您的用户名 文件；chmod 600 文件）。程序不能启动。")
            .arg(QDir::toNativeSeparators(file), info.owner().isEmpty() ? QString::number(info.ownerId()) : info.owner()));
}

DbConfig readDbConfig() {
    const QString file = QDir::toNativeSeparators(platform::settingsFile());
    const QString notConnected = QStringLiteral("程序没有连接任何数据库。");
    if (const QString problem = platform::settingsFileProblem(); !problem.isEmpty())
        throw DbSettingsError(problem + notConnected);
    protectSettingsFile();
    QStringList unusable;
    for (const QString& key : platform::allSettings().keys())
        if (isMisplacedDbSetting(key)) unusable << asWritten(key);
    if (!unusable.isEmpty())
        throw DbSettingsError(
            QStringLiteral("设置文件“%1”中有程序不能使用的数据库设置：%2。\n数据库设置写在节 [Quenlo2011] 中，键名为 "
                           "DBConfig\\Svr、DBConfig\\UID、DBConfig\\PWD 和 DBConfig\\DBname，大小写照写。请改正设置文件，")
                .arg(file, unusable.join(QStringLiteral("、"))) +
            notConnected);
    DbConfig c{dbSetting(QStringLiteral("Svr")), dbSetting(QStringLiteral("UID")), dbSetting(QStringLiteral("PWD")),
               dbSetting(QStringLiteral("DBname"))};
    if (isEmbedded(c) && (!c.UID.isEmpty() || !c.PWD.isEmpty()))
        throw DbSettingsError(QStringLiteral("设置文件“%1”中有数据库用户或密码（节 [Quenlo2011] 的 DBConfig\\UID、"
                                             "DBConfig\\PWD），却没有数据库服务器（DBConfig\\Svr 为空）。请填写服务器，")
                                  .arg(file) +
                              notConnected);
    return c;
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

namespace {
// The connection string of the settings; false (after the connection's
// error box) when they cannot be used. Nothing is opened then in place of
// the database they mean.
bool useSettings(bool* embedded) {
    DbConfig config;
    try {
        config = readDbConfig();
    } catch (const DbSettingsError& e) {
        db::Connection::shared().close();
        errbox::show(e, errbox::Form::Connection, QStringLiteral("信息文本"));
        return false;
    }
    *embedded = isEmbedded(config);
    DbConnectionString() = settingsConnectionString(config);
    if (*embedded) createEmbeddedFileForLogin(embeddedFile(config.DBname));
    const QString org = installation::value(installation::kOrgName);
    if (!org.isEmpty()) session().SessionOrgName = org;
    return true;
}
}  // namespace

bool connectDatabase(const QString& connectionString, const QString& orgName) {
    bool embedded = false;
    bool ok = true;
    if (!connectionString.isEmpty()) {
        DbConnectionString() = connectionString;
        session().SessionOrgName = orgName;
    } else {
        ok = useSettings(&embedded);
    }
    ok = ok && Connection::OpenConnection();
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
