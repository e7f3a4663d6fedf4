// The super user's password is kept as a standard PBKDF2-HMAC-SHA256 hash, so
// an installer can make the setting with any tool that computes one.
#include <gtest/gtest.h>

#include "app/super_user.h"

TEST(SuperUserPassword, TheStoredHashIsStandardPbkdf2) {
    // RFC 7914's PBKDF2-HMAC-SHA256 vector (P "passwd", S "salt", c 1), first 32 bytes.
    const QString known = QStringLiteral("pbkdf2-sha256$1$") + QString::fromLatin1(QByteArray("salt").toHex()) +
                          QStringLiteral("$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
    EXPECT_TRUE(app::verifyPassword(QStringLiteral("passwd"), known));
    EXPECT_FALSE(app::verifyPassword(QStringLiteral("Passwd"), known));
    EXPECT_FALSE(app::verifyPassword(QStringLiteral("passwd "), known));

    const QString a = app::hashPassword(QStringLiteral("abcdefgh12345678"), 1000);
    const QString b = app::hashPassword(QStringLiteral("abcdefgh12345678"), 1000);
    EXPECT_NE(a, b);  // a fresh salt each time
    EXPECT_FALSE(a.contains(QStringLiteral("abcdefgh12345678")));
    EXPECT_TRUE(app::verifyPassword(QStringLiteral("abcdefgh12345678"), a));
    EXPECT_TRUE(app::verifyPassword(QStringLiteral("abcdefgh12345678"), b));

    // A setting that is not a hash of this form lets nobody in, not even
    // with its own text as the password.
    for (const QString& bad : {QString(), QStringLiteral("abcdefgh12345678"), QStringLiteral("pbkdf2-sha256$0$73616c74$55ac"),
                               QStringLiteral("md5$1$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc")})
        EXPECT_FALSE(app::verifyPassword(bad, bad)) << bad.toStdString();
}
