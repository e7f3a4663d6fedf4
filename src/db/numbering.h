#pragma once
// Business numbers (contract numbers, bill numbers, form numbers) are taken as
// "the highest so far plus one". Racing for that number makes every loser
// wait for the winner's commit and then try the same next number again, so
// under load a save can lose a hundred times in a row. Allocations of one
// sequence therefore take turns: the caller's transaction holds the sequence
// from this call until it commits or rolls back. The unique index and the
// caller's retry stay as the last guard.
#include <QString>

#include "db/connection.h"

namespace db {

class Reads;

// Waits until no other transaction holds `sequence`, then holds it for the
// rest of the caller's transaction (PostgreSQL: a transaction-level advisory
// lock on a key made from the name; SQLite: the write transaction, which
// begins IMMEDIATE, already holds the whole file). Must be called inside a
// transaction, before the highest number is read.
void serialiseNumbering(const QString& sequence, Connection& c = Connection::shared());
// As above, the wait added to `reads` (on `c`), ahead of the reads that need
// the turn: they go together, the BEGIN of a transaction just opened too.
void serialiseNumbering(Reads& reads, const QString& sequence, Connection& c = Connection::shared());

// The lock key of a sequence name, stable across programs and releases.
long long numberingKey(const QString& sequence);

}  // namespace db
