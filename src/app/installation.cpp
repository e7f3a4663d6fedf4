/*
 * Passes each call to the system-wide settings store under one fixed application and section, so
 * callers name only the key.
 */
#include "app/installation.h"

#include "platform/settings.h"

namespace app::installation {
namespace {
const QString kApp = QStringLiteral("ContractManager");
const QString kSection = QStringLiteral("Installation");
}  // namespace

QString value(const QString& key) { return platform::getSystemSetting(kApp, kSection, key); }
// Blanks around the digit do not matter, but "true" or "01" count as off.
bool enabled(const QString& key) { return value(key).trimmed() == QLatin1String("1"); }
void setValue(const QString& key, const QString& v) { platform::saveSystemSetting(kApp, kSection, key, v); }

}  // namespace app::installation
