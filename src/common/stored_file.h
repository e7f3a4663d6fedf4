#pragma once
// Files stored whole in the database (a contract's attachment, a payment's
// picture or paper): how large one may be, and the check that what the
// database keeps is what was read.
#include <QString>
#include <QVariant>

namespace storedfile {

// The most such a file may hold: well within what both back ends store in
// one value and what a station holds in memory while it moves one.
inline constexpr qint64 kMaxBytes = qint64(50) << 20;

// Throws std::runtime_error naming the file unless what the database holds
// for it, `storedLength` as LENGTH read it back from the row written (NULL
// for an empty file), is the `read` bytes that were read from it. The
// caller's transaction is then rolled back: a value cut on its way is never
// kept, nor told as stored.
void refuseUnlessStoredWhole(const QString& fileName, qint64 read, const QVariant& storedLength);

}  // namespace storedfile
