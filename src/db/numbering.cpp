#include "db/numbering.h"

#include <QCryptographicHash>
#include <cstring>

#include "db/query.h"

namespace db {

long long numberingKey(const QString& sequence) {
    const QByteArray h = QCryptographicHash::hash("ql-numbering:" + sequence.toUtf8(), QCryptographicHash::Sha1);
    long long key = 0;
    std::memcpy(&key, h.constData(), sizeof key);
    return key;
}

void serialiseNumbering(const QString& sequence, Connection& c) {
    if (!c.inTransaction()) throw Error(0, QStringLiteral("编号必须在事务中分配"));
    if (c.dialect().isSQLite()) return;
    Query q(QStringLiteral("SELECT pg_advisory_xact_lock(CAST(? AS BIGINT))"), c);
    q.bind(numberingKey(sequence)).exec();
}

}  // namespace db
