#pragma once
// A fresh database per test, opened as the shared connection, on the back end
// named by QL_TEST_BACKEND ("sqlite", the default, or "postgres"; the server
// for the latter comes from QL_TEST_PG as a connection string without a
// catalog).
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "db/connection.h"

namespace testsupport {

// The back end QL_TEST_BACKEND names (sqlite, the default, or postgres);
// any other name throws.
bool usePostgres();

// Creates an empty database and returns its connection string; dropDatabase
// removes it again. Used by the fixture and by tests that need a second one.
// With `copyOf` (a database file on SQLite, a template database's name on
// PostgreSQL) the new database starts as a copy of it.
QString createDatabase(const QString& copyOf = {});
// Creates a database that already holds every table of the system.
QString createDatabaseWithAllTables();
void dropDatabase(const QString& connectionString);

// The test server's connection string for one catalog.
QString serverString(const QString& catalog);
// Runs one statement on the test server's maintenance database.
void adminExec(const QString& sql);
// The process's one connection to that database; adminExec serialises its use.
db::Connection& adminConnection();

// Makes the shared connection's database keep only the first `keep` bytes of
// what a row inserted into `table` brings for the binary `column`, as a
// driver that cut a value on its way would.
void cutStoredBytes(const QString& table, const QString& column, int keep);

}  // namespace testsupport

class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    db::Connection& conn() { return db::Connection::shared(); }
    const QString& connectionString() const { return connString_; }
    // Opens a database made for this test as the shared connection; it is
    // dropped when the test ends.
    void useDatabase(const QString& connectionString);

private:
    QString connString_;
};

// DbTest with every table of the system created.
class SchemaDbTest : public DbTest {
protected:
    void SetUp() override;
};
