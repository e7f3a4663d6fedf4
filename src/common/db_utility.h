#pragma once
// Moving files into and out of binary columns, and the database server's date.
//
// Binary columns hold attachment files whole: what one direction stores the
// other gives back byte for byte. The file is read into one buffer that the
// caller binds once.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariant>

namespace basDBUtility {

// Appends the bytes of the file to `field`, which the caller then binds to the
// binary column of the row it inserts or updates. Always returns true; a file
// that cannot be opened or read, is not a regular file, holds more than
// storedfile::kMaxBytes (judged by its size before it is read) or changes while
// it is read throws std::runtime_error (platform::UnreadableFile) naming it,
// for the caller to show, and `field` is then left as it was.
bool FileToField(QByteArray& field, const QString& fileName);


// The server's current date (its clock, not this computer's), without the
// time of day. A failure is shown ("错误号：…" / "错误描述：…", titled "提示")
// and gives the null date: a caller inside a larger action ends it there.
QDate GetServerDate();

}  // namespace basDBUtility

namespace db {
class Reads;
}

namespace basDBUtility {

// The server's current date read in a group of reads, without the time of
// day: `out` once the group has run (a failure is the group's, for its
// caller to show).
void readServerDate(db::Reads& reads, QDate& out);

}  // namespace basDBUtility

namespace Module1 {

// A binary field of this many bytes or fewer holds no file.
inline constexpr qsizetype kEmptyFieldMaxBytes = 7;

// Writes the bytes of a binary field (the value read from its column) into the
// file. Null and fields of 7 bytes or fewer give false and leave no file,
// without a message. A failure to write is shown (titled "下载文件出错!", with
// the system's reason) and gives false; no partly written file is left
// behind.
bool SaveFieldToFile(const QVariant& field, const QString& fileName);

}  // namespace Module1
