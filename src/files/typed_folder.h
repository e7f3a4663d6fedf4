#pragma once
// A folder the user types into a box. A relative one would be taken from
// wherever the program happened to be started, and folders made there where
// nobody looks; so only an absolute path is taken, and "~/" at its start
// stands for the user's home folder, as a shell reads it.
#include <QString>
#include <optional>

namespace platform {

// The folder `typed` names: empty for an empty text (no folder), the home
// folder followed by the rest for "~" or "~/…", an absolute path as typed;
// nullopt for anything else ("vat/export", "~other/x", "./x").
std::optional<QString> typedFolder(const QString& typed);

}  // namespace platform
