#pragma once
// Per-user settings in place of the registry store, and the program folder.
//
// Settings are texts filed under an application, a section and a key, as the
// suite files them ("Quenlo2011" / "DBConfig" / "Svr"). They live in the
// user's own settings file, or in the file named by QL_SETTINGS_FILE, or in the
// file a test sets, so tests never touch the user's real settings.
#include <QString>
#include <QMap>

namespace platform {

// A value the file holds as a list (written by hand with an unquoted comma,
// such as dbhost,5432) is read whole, its items joined by commas.
QString getSetting(const QString& app, const QString& section, const QString& key,
                   const QString& defaultValue = QString());
void saveSetting(const QString& app, const QString& section, const QString& key, const QString& value);

// Settings of the installation, set by whoever installs the program: the
// system-wide store (an INI file in the system scope, /etc/xdg on Linux),
// which ordinary users cannot write, so nothing a user writes into their
// own file changes what the installation grants. The program only reads it;
// saveSystemSetting is for the installer and for tests.
QString getSystemSetting(const QString& app, const QString& section, const QString& key);
void saveSystemSetting(const QString& app, const QString& section, const QString& key, const QString& value);
// Points the system scope at a folder (tests); empty goes back to the
// platform's own.
void setSystemSettingsFolder(const QString& folder);
QString systemSettingsFile();

// Everything the per-user store holds, by key path ("group/sub/key"; a key
// of the file's [General] section has no group), each value as getSetting
// reads it.
QMap<QString, QString> allSettings();
// Why the per-user settings file cannot be read (in Chinese, naming it);
// empty when it can, or when there is none.
QString settingsFileProblem();

// Points the store at an INI file; empty goes back to QL_SETTINGS_FILE or the
// user's own store.
void setSettingsFile(const QString& path);
// The file settings are read from and written to.
QString settingsFile();

// The one writable folder the program keeps its files in: the folder set at
// start, else QL_PROGRAM_FOLDER, else the application data folder. It is
// created when missing, for its owner only (0700): it holds the embedded
// database, logs and copies of attachments.
QString programFolder();
void setProgramFolder(const QString& path);

// A name that comes from data (an attachment, an office, a payer), reduced to
// a plain file name before it becomes part of a path: only its last path
// component, without control characters or characters that are not allowed in
// file names; "." and ".." and a name with nothing left become "_".
QString safeBaseName(const QString& name);

// Makes a file readable and writable by its owner alone (0600); false when
// that cannot be done. Files that hold data of the organisation (the
// embedded database, settings) are not for other local users.
bool restrictToOwner(const QString& file);

}  // namespace platform
