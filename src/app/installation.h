#pragma once
// Settings of this installation (not of the suite): the super user, the
// maker's web page, the system-information program and the organisation
// name of a stand-alone start. They live in the settings store under the
// application "ContractManager", section "Installation".
#include <QString>

namespace app::installation {

inline const QString kSuperUserId = QStringLiteral("SuperUserId");
// The super user's password as a salted hash (see super_user.h), never the
// password itself.
inline const QString kSuperUserPasswordHash = QStringLiteral("SuperUserPasswordHash");
inline const QString kWebPage = QStringLiteral("WebPage");
inline const QString kSysInfoProgram = QStringLiteral("SysInfoProgram");
inline const QString kOrgName = QStringLiteral("OrgName");

QString value(const QString& key);
void setValue(const QString& key, const QString& value);

}  // namespace app::installation
