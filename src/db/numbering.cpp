/*
 * Hashes a sequence name to a 64-bit key and queues PostgreSQL's advisory lock on it among the
 * caller's reads.
 */
#include "db/numbering.h"

#include <QCryptographicHash>
#include <cstring>

#include "db/query.h"

namespace db {

long long numberingKey(const QString& sequence) {
    const QByteArray h = QCryptographicHash::hash("ql-numbering:" + sequence.toUtf8(), QCryptographicHash::Sha1);
    long long key = 0;
    // Takes 8 of SHA-1's 20 bytes; programs deriving different keys for one name would not wait
    // for each other.
    std::memcpy(&key, h.constData(), sizeof key);
    return key;
}

void serialiseNumbering(Reads& reads, const QString& sequence, Connection& c) {
    if (!c.inTransaction()) throw Error(0, QStringLiteral("编号必须在事务中分配"));
    // Comes after the transaction check, so a missing transaction fails on SQLite too.
    if (c.dialect().isSQLite()) return;
    reads.add(QStringLiteral("SELECT pg_advisory_xact_lock(CAST(? AS BIGINT))")).bind(numberingKey(sequence));
}

void serialiseNumbering(const QString& sequence, Connection& c) {
    Reads reads(c);
    serialiseNumbering(reads, sequence, c);
    reads.run();
}

}  // namespace db
