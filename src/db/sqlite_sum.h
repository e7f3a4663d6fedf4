#pragma once
// SQLite keeps NUMERIC values as doubles and its own SUM adds them in
// floating point, so 100,000 × 99,999.99 comes out a cent short. These
// replace SUM and TOTAL on an SQLite connection with aggregates that add each
// value as an exact integer of millionths (the finest scale a column has), so
// every sum in the program is exact without back-end-specific SQL.
struct sqlite3;

namespace db {

// Returns false when SQLite refused the registration.
bool installExactSum(sqlite3* handle);

}  // namespace db

namespace db {
// The embedded file's write lock is waited for up to `ms`, in short sleeps
// that tell the wait (db::Wait), rather than in one blind sleep.
bool installBusyWait(sqlite3* handle, int ms);
}  // namespace db
