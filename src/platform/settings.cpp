#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <memory>
#include <optional>
#include <utility>

#include "files/regular_file.h"

namespace platform {
namespace {
QString g_settingsFile;
QString g_programFolder;

const QString kOrganisation = QStringLiteral("Quenlo");
const QString kApplication = QStringLiteral("ContractManager");

// The folder a scope keeps its INI files in, learnt from a store of a name
// nothing uses: QSettings reads its files as it is made, and learning where
// ours lie must not read them.
QString scopeFolder(QSettings::Scope scope) {
    const QSettings probe(QSettings::IniFormat, scope, QStringLiteral(".ql-settings-probe"), QStringLiteral("probe"));
    // <folder>/<organisation>/<application>.ini
    return QFileInfo(QFileInfo(probe.fileName()).absolutePath()).absolutePath();
}

// The files a scope's store of ours reads: the application's, then the
// organisation's. The user scope reads the system scope's after its own.
QStringList scopeFiles(QSettings::Scope scope) {
    QStringList files;
    const QDir folder(scopeFolder(scope));
    files << folder.filePath(kOrganisation + u'/' + kApplication + QStringLiteral(".ini"))
          << folder.filePath(kOrganisation + QStringLiteral(".ini"));
    if (scope == QSettings::UserScope) files << scopeFiles(QSettings::SystemScope);
    return files;
}

QString chosenFile() {
    QString file = g_settingsFile;
    if (file.isEmpty()) file = qEnvironmentVariable("QL_SETTINGS_FILE");
    return file;
}

// The first of the files that is there but is not a regular file (a FIFO
// blocks whoever opens it, a device never ends), with why; nothing when all
// may be read.
std::optional<std::pair<QString, QString>> unreadableFile(const QStringList& files) {
    for (const QString& file : files) {
        QString why;
        if (!isRegularOrMissing(file, &why)) return std::make_pair(file, why);
    }
    return std::nullopt;
}

// An empty store of its own, for when the real one cannot be read: the
// program sees no settings (and says why where it reads the database's),
// rather than waiting on the file for ever.
std::unique_ptr<QSettings> emptyStore() {
    static QTemporaryDir folder;
    return std::make_unique<QSettings>(QDir(folder.path()).filePath(QStringLiteral("empty.ini")), QSettings::IniFormat);
}

std::unique_ptr<QSettings> store() {
    const QString file = chosenFile();
    if (!file.isEmpty()) {
        if (unreadableFile({file})) return emptyStore();
        return std::make_unique<QSettings>(file, QSettings::IniFormat);
    }
    if (unreadableFile(scopeFiles(QSettings::UserScope))) return emptyStore();
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, kOrganisation, kApplication);
}

std::unique_ptr<QSettings> systemStore() {
    if (unreadableFile(scopeFiles(QSettings::SystemScope))) return emptyStore();
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::SystemScope, kOrganisation, kApplication);
}

// The default system folder, kept so that a test can go back to it.
QString defaultSystemFolder() {
    static const QString folder = scopeFolder(QSettings::SystemScope);
    return folder;
}

// The file the per-user store reads and writes, found without reading it.
QString storeFile() {
    const QString file = chosenFile();
    return file.isEmpty() ? scopeFiles(QSettings::UserScope).first() : file;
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

QString systemSettingsFile() { return scopeFiles(QSettings::SystemScope).first(); }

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
    const QString file = storeFile();
    const QStringList files = chosenFile().isEmpty() ? scopeFiles(QSettings::UserScope) : QStringList{file};
    if (const auto bad = unreadableFile(files))
        return QStringLiteral("无法读取设置文件“%1”：%2。").arg(QDir::toNativeSeparators(bad->first), bad->second);
    if (!QFileInfo::exists(file)) return {};
    QByteArray bytes;
    try {
        bytes = readRegularFile(file, kSmallTextFileLimit);
    } catch (const UnreadableFile& e) {
        return QStringLiteral("无法读取设置文件“%1”：%2。").arg(QDir::toNativeSeparators(file), e.reason());
    }
    // Qt reports a format error only to the first reader of a file's
    // contents: a copy under a new name is read afresh.
    QTemporaryFile copy;
    if (!copy.open() || copy.write(bytes) < 0 || !copy.flush())
        return QStringLiteral("无法读取设置文件“%1”。").arg(QDir::toNativeSeparators(file));
    if (QSettings(copy.fileName(), QSettings::IniFormat).status() != QSettings::NoError)
        return QStringLiteral("设置文件“%1”的格式不对，无法读取（节名单独一行写在方括号内，如 [Quenlo2011]；"
                              "设置写成“键=值”）。")
            .arg(QDir::toNativeSeparators(file));
    return {};
}

void setSettingsFile(const QString& file) { g_settingsFile = file; }

QString settingsFile() { return storeFile(); }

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
