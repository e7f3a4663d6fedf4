#pragma once
// The shell: opening a file or an address with the program associated with
// it, and starting a program. Both go through one hook that tests replace.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace platform {

struct ShellRequest {
    enum class Kind { Open, Start };
    Kind kind = Kind::Open;
    QString target;          // file path or address (Open), program (Start)
    QStringList arguments;   // Start only; passed as they are, no shell parses them
};

// A web address as it may be handed on: http or https, with a host, without
// user information, and with no blank or control character anywhere in the
// text (a leading blank or a trailing line end included). The address comes
// back parsed; its encoded form is what the shell gets. Nothing for anything
// else.
std::optional<QUrl> webAddress(const QString& text);

// Opens a local file path, or a web address that webAddress accepts, with
// its associated program. A text that names a scheme is an address and is
// never taken for a file; a path with blanks at either end or a control
// character is refused. False when it was refused or nothing could open it.
bool openWithAssociatedProgram(const QString& fileOrAddress);

// Starts `program` detached with `arguments`. False when it could not start.
bool startProgram(const QString& program, const QStringList& arguments = {});

// Replaces the shell (tests): gets each request, returns whether it
// succeeded. An empty function restores the real shell.
using ShellHook = std::function<bool(const ShellRequest&)>;
void setShellHook(ShellHook hook);

}  // namespace platform
