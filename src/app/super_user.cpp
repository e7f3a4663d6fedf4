/*
 * Makes and checks PBKDF2 password hashes and decides from the installation's settings whether a
 * login is the super user's. hashPassword writes the iteration count and salt into its result, so
 * that verifyPassword can derive the key again with the same values and compare.
 */
#include "app/super_user.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include "app/installation.h"

namespace app {
namespace {
constexpr int kKeyLength = 32;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              kKeyLength);
}

// Compares without stopping at the first difference, so the time taken tells
// nothing about how much of the key matched.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
}  // namespace

QString hashPassword(const QString& password, int iterations) {
    QByteArray salt(16, Qt::Uninitialized);
    // fillRange counts 32-bit words: 16 bytes are 4 words. A salt length that is no multiple of 4
    // would leave its last bytes uninitialised.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(derive(password, salt, iterations).toHex()));
}

bool verifyPassword(const QString& password, const QString& storedHash) {
    const QStringList parts = storedHash.trimmed().split(u'$');
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256")) return false;
    bool ok = false;
    // The count comes from the stored text, so hashes made with another default still verify.
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < 1) return false;
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray key = QByteArray::fromHex(parts[3].toLatin1());
    // fromHex skips characters that are not hex digits, so a damaged key shows up here as a wrong
    // length.
    if (salt.isEmpty() || key.size() != kKeyLength) return false;
    return sameBytes(derive(password, salt, iterations), key);
}

bool isSuperUser(const QString& id, const QString& password) {
    const QString superId = installation::value(installation::kSuperUserId);
    const QString hash = installation::value(installation::kSuperUserPasswordHash);
    if (superId.isEmpty() || hash.isEmpty() || id != superId) return false;
    return verifyPassword(password, hash);
}

}  // namespace app
