#include "app/installation.h"

#include "platform/settings.h"

namespace app::installation {
namespace {
const QString kApp = QStringLiteral("ContractManager");
const QString kSection = QStringLiteral("Installation");
}  // namespace

QString value(const QString& key) { return platform::getSetting(kApp, kSection, key); }
void setValue(const QString& key, const QString& v) { platform::saveSetting(kApp, kSection, key, v); }

}  // namespace app::installation
