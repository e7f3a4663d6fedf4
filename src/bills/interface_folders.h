#pragma once
// An office's interface folders as the settings window keeps them: the
// office's ".Cfg" file (see vat_files.h) and the folders it names.
#include <QString>
#include <array>

#include "bills/vat_files.h"

namespace bills {

// The boxes' captions, in file order.
QString interfaceFolderName(int index);
// The folders as typed into the boxes (or found in an office's file), each
// as platform::typedFolder reads it. Throws, naming the box, for a relative
// path (the folders are the invoicing software's, not the program's), for
// one with a control character, a comma or a double quote in it, and for one
// ending in a blank: the office's file would not read it back as typed.
std::array<QString, 4> absoluteInterfaceFolders(const std::array<QString, 4>& typed);

// Writes the four folder lines (an empty line for a folder not set) and
// creates each named folder that is missing; returns the folders written.
// Throws on the first failure; what was done before it stays. A relative
// folder, folders interfaceFoldersRefusal refuses, and a folder whose line
// would not read back as written whatever folders exist later
// (platform::refuseTwoWayLines) are refused before anything is written.
std::array<QString, 4> saveInterfaceFolders(const QString& cfgPath, const std::array<QString, 4>& typed);
// The boxes' content for the panel: the file's four values, empty when the
// file is missing. A file refused as it is read is set again in the panel:
// the folders that read as written come with the refusal, for the panel to
// show both; none comes where the refusal doubts its place (a line too many
// or too few) or when the file cannot be read at all.
InterfaceFolderLines loadInterfaceFolders(const QString& cfgPath);

// The browser's choice for folder `index` (0 to 3): the export, write-back
// and backup folders must differ from one another; the manual folder is not
// compared.
bool clashesWithOtherFolders(int index, const QString& path, const std::array<QString, 4>& folders);

// The first of "新建文件夹", "新建文件夹1", "新建文件夹2", ... under which
// nothing exists in `parent`.
QString newFolderName(const QString& parent);
// Makes that folder and returns its full path; throws when it cannot.
QString makeNewFolder(const QString& parent);
// Renames a folder to `newName` inside its parent; returns the new path or
// throws (a name that exists or is not allowed).
QString renameFolder(const QString& path, const QString& newName);

}  // namespace bills
