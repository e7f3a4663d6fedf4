#pragma once
// The built-in super user. Its id and password are settings of the
// installation; the password is kept only as a salted PBKDF2 hash in the form
//   pbkdf2-sha256$<iterations>$<salt, hex>$<derived key, hex>
// With either setting missing there is no super user.
#include <QString>

namespace app {

inline const QString kSuperUserCode = QStringLiteral("超级用户");

QString hashPassword(const QString& password, int iterations = 100000);
bool verifyPassword(const QString& password, const QString& storedHash);

// The id and password typed at login are the super user's (exact,
// case-sensitive, untrimmed).
bool isSuperUser(const QString& id, const QString& password);

}  // namespace app
