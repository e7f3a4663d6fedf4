#pragma once
// How the file calls' failures and paths are put to the user.
#include <QDir>
#include <QString>
#include <cerrno>
#include <cstring>

namespace platform {

// The system's reason for a call that failed with the error number `error`.
inline QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
// The system's reason for the last call that failed (errno).
inline QString systemReason() { return systemReason(errno); }

// A path as the user's system spells it.
inline QString shownPath(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace platform
