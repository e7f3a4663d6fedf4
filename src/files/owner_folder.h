#pragma once
// Folders and files the program makes under its program folder (settings
// files, templates, logs, picture and attachment copies) are its owner's
// alone, as the program folder is.
#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace platform {

// Makes `name` under `parent` when missing and leaves it readable, writable
// and searchable by its owner only (0700), also when an earlier version made
// it open to others. Returns the folder's path, empty when it cannot be made.
QString ownerFolder(const QString& parent, const QString& name);

enum class FileWrite { Replace, Append };

// Writes `bytes` to the file at `path`, readable and writable by its owner
// only (0600) from the moment it exists, also when an earlier version left it
// open to others. Replace writes aside and renames over the old file
// (replaceFile), so a failure keeps the old one whole; Append adds to the end, making the file
// when missing. False, with the reason in `why`, when the file cannot be
// written or closed to others.
bool writeOwnerFile(const QString& path, const QByteArray& bytes, FileWrite how, QString* why = nullptr);

}  // namespace platform
