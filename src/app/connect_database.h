#pragma once
// Building the connection string and opening the shared connection
// (frmLogin.ConnectDatabase).
#include <QString>

#include "files/described_error.h"

namespace app {

// The suite's per-user database settings: application "Quenlo2011",
// section "DBConfig". A missing key reads as empty.
struct DbConfig {
    QString Svr, UID, PWD, DBname;
};

// Database settings that cannot be used as they are written; the
// description names the settings file and the section and key.
class DbSettingsError : public platform::DescribedError {
public:
    using DescribedError::DescribedError;
};

// Reads the settings, making the file its owner's alone first. A database
// setting the program would not read where it stands (another section, a
// misspelt or differently capitalised key), a user or password without a
// server, or a file that cannot be read throws DbSettingsError: a station
// meant for the server must not quietly start on an embedded file.
DbConfig readDbConfig();

// The settings file holds the database password: when others can read or
// write it, it is made its owner's alone (0600). Throws DbSettingsError,
// saying why the program cannot start, when that cannot be done.
void protectSettingsFile();

// The connection string of the settings. No server selects the embedded
// SQLite database: the file named by DBname (default "contract.db", ".db"
// added when the name has no extension) in the program folder. A server
// selects PostgreSQL ("host" or "host,port"). Every value is quoted as the
// key=value form needs, so none can add or change a key.
QString settingsConnectionString(const DbConfig& c);
bool isEmbedded(const DbConfig& c);
// The embedded file holds the staff's passwords: it is made for its owner
// alone before SQLite creates it (its journal files take the same rights).
// Beside it, a mark (embeddedFileMark) tells that the program has made or
// used it there; --setup-database makes the file whenever it is missing.
// Returns why the file could not be made (the system's words); empty when
// it was made or was there.
QString createOwnerOnly(const QString& file);
// The hidden file beside the embedded file that marks it as made: it stays
// when the file itself is moved away or deleted.
QString embeddedFileMark(const QString& file);
// A login makes the embedded file only where it has never been: a file gone
// since it was made (moved away, deleted, its folder not mounted) is left
// missing, so that opening it names it, and no new, empty database takes
// the place of the books.
void createEmbeddedFileForLogin(const QString& file);

// frmLogin.ConnectDatabase: a non-empty string is used as given and the
// organisation name taken with it; an empty one is built from the settings.
// Opens the shared connection; on failure shows "数据库连接失败!" after the
// connection's own box and returns false. The embedded database gets its
// tables on every connect.
bool connectDatabase(const QString& connectionString, const QString& orgName);

}  // namespace app
