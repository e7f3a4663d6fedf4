#pragma once
// Settings of this installation (not of the suite): the super user, the
// trust in the suite's command line, the maker's web page, the
// system-information program and the organisation name of a stand-alone
// start. They live in the system-wide settings store (see
// platform::getSystemSetting) under the application "ContractManager",
// section "Installation", never in the user's own file: a user who could
// write them could make themselves super user.
#include <QString>

namespace app::installation {

inline const QString kSuperUserId = QStringLiteral("SuperUserId");
// The super user's password as a salted hash (see super_user.h), never the
// password itself.
inline const QString kSuperUserPasswordHash = QStringLiteral("SuperUserPasswordHash");
inline const QString kWebPage = QStringLiteral("WebPage");
inline const QString kSysInfoProgram = QStringLiteral("SysInfoProgram");
inline const QString kOrgName = QStringLiteral("OrgName");
// "1" when the suite's main program starts this one: only then is the
// session on a command line taken (still checked against the staff tables).
// Off by default: anyone can type a command line.
inline const QString kAcceptSuiteCommandLine = QStringLiteral("AcceptSuiteCommandLine");

QString value(const QString& key);
bool enabled(const QString& key);
// For the installer and for tests: the program itself never writes these.
void setValue(const QString& key, const QString& value);

}  // namespace app::installation
