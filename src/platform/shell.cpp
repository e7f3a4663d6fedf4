#include "platform/shell.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace platform {
namespace {
ShellHook g_hook;

QUrl urlFor(const QString& target) {
    // A one-letter scheme is a Windows drive ("C:\..."), not an address.
    const QUrl asUrl(target, QUrl::StrictMode);
    if (asUrl.isValid() && asUrl.scheme().size() > 1) return asUrl;
    return QUrl::fromLocalFile(target);
}
}  // namespace

void setShellHook(ShellHook hook) { g_hook = std::move(hook); }

bool openWithAssociatedProgram(const QString& fileOrAddress) {
    ShellRequest r{ShellRequest::Kind::Open, fileOrAddress, {}};
    if (g_hook) return g_hook(r);
    if (fileOrAddress.trimmed().isEmpty()) return false;
    return QDesktopServices::openUrl(urlFor(fileOrAddress));
}

bool startProgram(const QString& program, const QStringList& arguments) {
    ShellRequest r{ShellRequest::Kind::Start, program, arguments};
    if (g_hook) return g_hook(r);
    if (program.trimmed().isEmpty()) return false;
    return QProcess::startDetached(program, arguments);
}

}  // namespace platform
