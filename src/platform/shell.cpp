#include "platform/shell.h"

#include <QDesktopServices>
#include <QProcess>
#include <QRegularExpression>

namespace platform {
namespace {
ShellHook g_hook;

// "scheme:" at the start; a one-letter scheme is a Windows drive ("C:\..."),
// not an address.
bool namesScheme(const QString& text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(text).hasMatch();
}

bool open(const QString& target, const QUrl& url) {
    if (g_hook) return g_hook(ShellRequest{ShellRequest::Kind::Open, target, {}});
    return QDesktopServices::openUrl(url);
}
}  // namespace

void setShellHook(ShellHook hook) { g_hook = std::move(hook); }

std::optional<QUrl> webAddress(const QString& text) {
    // Checked on the text as given: whatever the check let pass is exactly
    // what is opened, so nothing is trimmed or read leniently here.
    for (const QChar c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme != u"http" && scheme != u"https") return std::nullopt;
    if (url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
    return url;
}

bool openWithAssociatedProgram(const QString& fileOrAddress) {
    const QString trimmed = fileOrAddress.trimmed();
    if (trimmed.isEmpty()) return false;
    // An address with a blank before it is still an address, and refused.
    if (namesScheme(trimmed)) {
        const std::optional<QUrl> url = webAddress(fileOrAddress);
        if (!url) return false;
        return open(url->toString(QUrl::FullyEncoded), *url);
    }
    if (trimmed != fileOrAddress) return false;
    for (const QChar c : fileOrAddress)
        if (c.category() == QChar::Other_Control) return false;
    return open(fileOrAddress, QUrl::fromLocalFile(fileOrAddress));
}

bool startProgram(const QString& program, const QStringList& arguments) {
    ShellRequest r{ShellRequest::Kind::Start, program, arguments};
    if (g_hook) return g_hook(r);
    if (program.trimmed().isEmpty()) return false;
    return QProcess::startDetached(program, arguments);
}

}  // namespace platform
