#pragma once
// Folders the program makes under its program folder (picture copies,
// attachment copies) are its owner's alone, as the program folder is.
#include <QString>

namespace platform {

// Makes `name` under `parent` when missing and leaves it readable, writable
// and searchable by its owner only (0700), also when an earlier version made
// it open to others. Returns the folder's path, empty when it cannot be made.
QString ownerFolder(const QString& parent, const QString& name);

}  // namespace platform
