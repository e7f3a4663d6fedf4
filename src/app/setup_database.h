#pragma once
// Installing or upgrading the tables of a database, and the demonstration
// organisation on request:
//
//   contractmgr --setup-database ["<connection string>"] [--demo]
//
// Without a connection string the database is the one the per-user settings
// name, as the login would open it (the embedded file by default).
#include <QString>
#include <QStringList>
#include <optional>

class QTextStream;

namespace app {

struct SetupReport {
    QStringList tablesCreated;
    QStringList columnsAdded;  // "table.column"
    bool demoCreated = false;
    // --demo on a database that already has staff: nothing was added.
    bool demoRefused = false;
};

// Creates the missing tables and columns on the shared connection's
// database and, with `demo`, the demonstration organisation when the
// database has no staff yet. Nothing that exists is dropped or changed.
// One transaction each for the tables and for the organisation. Throws
// db::Error.
SetupReport setupOpenDatabase(bool demo);

struct SetupCommand {
    QString connectionString;  // empty: the per-user settings' database
    bool demo = false;
};

// The set-up command among the program's arguments (without the program
// name), in any order; nullopt when no argument is --setup-database. An argument the
// command does not know (any beginning with "-" but --demo) and a blank
// connection string are errors, reported through `error`.
std::optional<SetupCommand> parseSetupCommand(const QStringList& arguments, QString* error);

// Runs the command: opens the database (waiting on other stations as the
// settings' DBTimeouts say, as a station's login does), sets it up, reports on `out` what
// was done and on `err` why it failed. Returns the process's exit code.
int runSetupCommand(const SetupCommand& command, QTextStream& out, QTextStream& err);

// The program's start when its arguments ask for the set-up: runs it
// without any window and returns the exit code; nullopt otherwise.
std::optional<int> setupCommandMain(int argc, char** argv);

}  // namespace app
