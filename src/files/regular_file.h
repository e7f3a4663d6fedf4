#pragma once
// Files read because a user or another program named them (an attachment, a
// picture, a template, a settings file, a reply) are read only when they are
// regular files: a FIFO under the name blocks whoever opens it until a writer
// comes, a device never ends or reads as nothing, and a folder or a socket
// holds no file. A file is also read only when what was read is what its size
// said, so a file still being written is never taken cut short.
#include <QFile>
#include <QString>
#include <limits>

#include "files/described_error.h"

namespace platform {

// A named file refused, its name and the reason in the description.
class UnreadableFile : public DescribedError {
public:
    UnreadableFile(const QString& description, const QString& reason)
        : DescribedError(description), reason_(reason) {}
    // Why, without the name ("命名管道（FIFO），不是普通文件").
    const QString& reason() const { return reason_; }

private:
    QString reason_;
};

// Opens `path` for reading when the name leads to a regular file, without
// waiting on whatever else it may lead to; the descriptor (blocking, close on
// exec), or -1 with the reason in `why` ("命名管道（FIFO），不是普通文件").
int openRegularDescriptor(const QString& path, QString* why = nullptr);

// Opens `file` (its name set) for reading as openRegularDescriptor does.
// False, with the reason in `why`, otherwise.
bool openRegularFile(QFile& file, QString* why = nullptr);

inline constexpr qint64 kNoReadLimit = std::numeric_limits<qint64>::max() - 1;
// Settings and templates are a few lines: more than this is not one of them.
inline constexpr qint64 kSmallTextFileLimit = 1 << 20;

// The whole of the regular file at `path`, read through the one descriptor
// that was checked. Throws UnreadableFile naming the file when it cannot be
// opened, is not a regular file, holds more than `limit` bytes (judged by its
// size before any of it is read; the refusal says its size and the limit), or
// does not read as the size it had when opened (it changed meanwhile, or it
// is one of the kernel's files whose size says nothing).
QByteArray readRegularFile(const QString& path, qint64 limit = kNoReadLimit);

// Throws UnreadableFile, as readRegularFile does, unless `path` opens as a
// regular file of at most `limit` bytes; reads nothing. For a file chosen now
// and read later.
void refuseUnlessRegular(const QString& path, qint64 limit = kNoReadLimit);

// Whether `path` names nothing, or a regular file (through links); the
// reason otherwise. Never opens it.
bool isRegularOrMissing(const QString& path, QString* why = nullptr);

}  // namespace platform
