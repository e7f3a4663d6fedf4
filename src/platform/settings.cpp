#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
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

// A value written by hand with an unquoted comma ("dbhost,5432") is a list
// to the INI reader, and a list has no text of its own: it is read back
// whole, as it stands in the file.
QString text(const QVariant& v) {
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}
}  // namespace

QString getSetting(const QString& app, const QString& section, const QString& key, const QString& defaultValue) {
    return text(store()->value(path(app, section, key), defaultValue));
}

void saveSetting(const QString& app, const QString& section, const QString& key, const QString& value) {
    auto s = store();
    s->setValue(path(app, section, key), value);
    s->sync();
    restrictToOwner(s->fileName());
}

QString getSystemSetting(const QString& app, const QString& section, const QString& key) {
    return text(systemStore()->value(path(app, section, key)));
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

QMap<QString, QString> allSettings() {
    const auto s = store();
    QMap<QString, QString> out;
    for (const QString& key : s->allKeys()) out.insert(key, text(s->value(key)));
    return out;
}
QString settingsFileProblem() {
    const QString file = store()->fileName();
    if (!QFileInfo::exists(file)) return {};
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("无法读取设置文件“%1”。").arg(QDir::toNativeSeparators(file));
    // Qt reports a format error only to the first reader of a file's
    // contents: a copy under a new name is read afresh.
    QTemporaryFile copy;
    if (!copy.open() || copy.write(in.readAll()) < 0 || !copy.flush())
        return QStringLiteral("无法读取设置文件“%1”。").arg(QDir::toNativeSeparators(file));
    if (QSettings(copy.fileName(), QSettings::IniFormat).status() != QSettings::NoError)
        return QStringLiteral("设置文件“%1”的格式不对，无法读取（节名单独一行写在方括号内，如 [Quenlo2011]；"
                              "设置写成“键=值”）。")
            .arg(QDir::toNativeSeparators(file));
    return {};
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
