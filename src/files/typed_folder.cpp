/*
 * Settles by its first characters alone whether typed text names a folder.
 */
#include "files/typed_folder.h"

#include <QDir>

namespace platform {

std::optional<QString> typedFolder(const QString& typed) {
    if (typed.isEmpty()) return QString();
    // Only the tilde goes, so "~/vat" keeps its slash.
    if (typed == QStringLiteral("~") || typed.startsWith(QStringLiteral("~/"))) return QDir::homePath() + typed.mid(1);
    if (typed.startsWith(u'/')) return typed;
    return std::nullopt;
}

}  // namespace platform
