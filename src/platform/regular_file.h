#pragma once
// Files that other programs leave in a folder they share with this one are
// read only when they are regular files: a FIFO put under the expected name
// blocks whoever opens it until a writer comes, and a device never ends.
#include <QFile>
#include <QString>

namespace platform {

// Opens `file` (its name set) for reading when the name leads to a regular
// file, without waiting on whatever else it may lead to. False, with the
// reason in `why`, otherwise.
bool openRegularFile(QFile& file, QString* why = nullptr);

}  // namespace platform
