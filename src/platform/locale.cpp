/*
 * Makes Chinese (China) the default locale and loads two Qt translation catalogues; the
 * application object must exist first, as it owns the translators and they are installed on it.
 */
#include "platform/locale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {

bool useChineseLocale() {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    bool loaded = true;
    // qtbase holds the widgets' and the network's texts; qt_ pulls in the rest.
    for (const char* name : {"qtbase", "qt"}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(chinese, QString::fromLatin1(name), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            QCoreApplication::installTranslator(translator);
        } else {
            delete translator;
            // One missing catalogue makes the result false, yet the other is still tried.
            loaded = false;
        }
    }
    return loaded;
}

}  // namespace platform
