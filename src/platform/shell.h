#pragma once
// The shell: opening a file or an address with the program associated with
// it, and starting a program. Both go through one hook that tests replace.
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {

struct ShellRequest {
    enum class Kind { Open, Start };
    Kind kind = Kind::Open;
    QString target;          // file path or address (Open), program (Start)
    QStringList arguments;   // Start only; passed as they are, no shell parses them
};

// Opens a local file path or an address ("http://...", "mailto:...") with its
// associated program. False when nothing could open it.
bool openWithAssociatedProgram(const QString& fileOrAddress);

// Starts `program` detached with `arguments`. False when it could not start.
bool startProgram(const QString& program, const QStringList& arguments = {});

// Replaces the shell (tests): gets each request, returns whether it
// succeeded. An empty function restores the real shell.
using ShellHook = std::function<bool(const ShellRequest&)>;
void setShellHook(ShellHook hook);

}  // namespace platform
