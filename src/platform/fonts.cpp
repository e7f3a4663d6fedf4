/*
 * Resolves family names against one list of installed families, read on first use and then kept,
 * so a font installed later falls back.
 */
#include "platform/fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace platform {

QString fallbackFontFamily() { return QStringLiteral("WenQuanYi Zen Hei"); }

QString installedFontFamily(const QString& requested) {
    // QFontDatabase::hasFamily would accept fontconfig substitutes; only a
    // family that is really installed keeps its name.
    static const QStringList families = QFontDatabase::families();
    const QString name = requested.trimmed();
    if (!name.isEmpty() && families.contains(name, Qt::CaseInsensitive)) return name;
    return fallbackFontFamily();
}

std::jthread readFontListAhead() {
    // The result is dropped: the call fills the static list, and a caller arriving meanwhile waits
    // for that initialisation.
    return std::jthread([] { installedFontFamily(QString()); });
}

QFont makeFont(const QString& name, double pointSize, bool bold, bool italic, bool underline) {
    QFont f(installedFontFamily(name));
    // Zero or less keeps the default size, since setPointSizeF takes only positive sizes.
    if (pointSize > 0) f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

}  // namespace platform
