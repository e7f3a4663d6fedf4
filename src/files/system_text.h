#pragma once
// How the file calls' failures and paths are put to the user.
#include <QDir>
#include <QString>
#include <cerrno>
#include <cstring>

namespace platform {

// The system's reason for the last call that failed (errno).
inline QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// A path as the user's system spells it.
inline QString shownPath(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace platform
