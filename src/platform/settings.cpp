#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <memory>

namespace platform {
namespace {
QString g_settingsFile;
QString g_programFolder;

std::unique_ptr<QSettings> store() {
    QString file = g_settingsFile;
    if (file.isEmpty()) file = qEnvironmentVariable("QL_SETTINGS_FILE");
    if (!file.isEmpty()) return std::make_unique<QSettings>(file, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quenlo"),
                                       QStringLiteral("ContractManager"));
}

std::unique_ptr<QSettings> systemStore() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Quenlo"),
                                       QStringLiteral("ContractManager"));
}

// The default system folder, kept so that a test can go back to it.
QString defaultSystemFolder() {
    static const QString folder = [] {
        QSettings probe(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Quenlo"),
                        QStringLiteral("ContractManager"));
        // <folder>/Quenlo/ContractManager.ini
        return QFileInfo(QFileInfo(probe.fileName()).absolutePath()).absolutePath();
    }();
    return folder;
}

// Group separators inside a name would file the value under another group.
QString part(const QString& s) {
    QString out = s;
    out.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return out;
}

QString path(const QString& app, const QString& section, const QString& key) {
    return part(app) + QLatin1Char('/') + part(section) + QLatin1Char('/') + part(key);
}
}  // namespace

QString getSetting(const QString& app, const QString& section, const QString& key, const QString& defaultValue) {
    return store()->value(path(app, section, key), defaultValue).toString();
}

void saveSetting(const QString& app, const QString& section, const QString& key, const QString& value) {
    auto s = store();
    s->setValue(path(app, section, key), value);
    s->sync();
    restrictToOwner(s->fileName());
}

QString getSystemSetting(const QString& app, const QString& section, const QString& key) {
    return systemStore()->value(path(app, section, key)).toString();
}

void saveSystemSetting(const QString& app, const QString& section, const QString& key, const QString& value) {
    auto s = systemStore();
    s->setValue(path(app, section, key), value);
    s->sync();
}

void setSystemSettingsFolder(const QString& folder) {
    const QString fallback = defaultSystemFolder();
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, folder.isEmpty() ? fallback : folder);
}

QString systemSettingsFile() { return systemStore()->fileName(); }

bool restrictToOwner(const QString& file) {
    return QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void setSettingsFile(const QString& file) { g_settingsFile = file; }

QString settingsFile() { return store()->fileName(); }

QString programFolder() {
    QString folder = g_programFolder;
    if (folder.isEmpty()) folder = qEnvironmentVariable("QL_PROGRAM_FOLDER");
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    if (!QFileInfo(folder).isDir() && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

void setProgramFolder(const QString& folder) { g_programFolder = folder; }

QString safeBaseName(const QString& name) {
    QString last = name;
    const qsizetype cut = std::max(last.lastIndexOf(QLatin1Char('/')), last.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0) last = last.mid(cut + 1);
    QString out;
    out.reserve(last.size());
    for (QChar c : last) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Format) continue;
        // Characters Windows refuses in a file name; a drive prefix ("C:") too.
        if (QStringLiteral("<>:\"|?*").contains(c)) {
            out += QLatin1Char('_');
            continue;
        }
        out += c;
    }
    out = out.trimmed();
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..")) return QStringLiteral("_");
    return out;
}

}  // namespace platform
