/*
 * Makes the names of the program's hidden entries, sorts names found in a folder back into their
 * kinds, and opens such an entry. The makers and hiddenNameOf share one grammar: a change to what
 * a maker writes must be matched in the checks, or its leftovers read as None. A name alone proves
 * no ownership, so openOwnEntry checks type and owner itself.
 */
#include "files/hidden_names.h"

#include <QRandomGenerator>
#include <QtGlobal>
#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <unistd.h>

#include "files/file_identity.h"

namespace platform {
namespace {

constexpr char kTakenSuffix[] = ".taken";
constexpr qsizetype kPrefixLength = qsizetype(sizeof kHiddenPrefix - 1);
constexpr qsizetype kTakenSuffixLength = qsizetype(sizeof kTakenSuffix - 1);
constexpr qsizetype kPrivateFolderSuffixLength = 6;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What follows the prefix in a passing name: digits, a dot, then digits and
// lower-case letters.
bool isPassingRest(QByteArrayView rest) {
    const qsizetype dot = rest.indexOf('.');
    // Refuses no dot (-1), nothing before it (0) and nothing after it: in "12." the dot is at 2,
    // the last index.
    if (dot <= 0 || dot == rest.size() - 1) return false;
    return std::all_of(rest.begin(), rest.begin() + dot, isDigit) &&
           std::all_of(rest.begin() + dot + 1, rest.end(), [](char c) { return isDigit(c) || (c >= 'a' && c <= 'z'); });
}

}  // namespace

QByteArray passingName() {
    // Base 36 gives digits and lower-case letters, just what isPassingRest accepts after the dot.
    return kHiddenPrefix + QByteArray::number(qint64(::getpid())) + '.' +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

QByteArray takenName() { return passingName() + kTakenSuffix; }

QByteArray privateFolderName() {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray s(kHiddenPrefix);
    for (qsizetype i = 0; i < kPrivateFolderSuffixLength; ++i)
        s += kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))];
    return s;
}

HiddenName hiddenNameOf(QByteArrayView entry) {
    if (!entry.startsWith(kHiddenPrefix)) return HiddenName::None;
    const QByteArrayView rest = entry.sliced(kPrefixLength);
    // "12.a4z" is six long too, but its dot is not alphanumeric, so it goes on to the passing
    // check.
    if (rest.size() == kPrivateFolderSuffixLength &&
        std::all_of(rest.begin(), rest.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
        return HiddenName::PrivateFolder;
    // Cut off first, since a second dot fails isPassingRest: "12.ab.taken" is judged as "12.ab".
    if (rest.endsWith(kTakenSuffix))
        return isPassingRest(rest.chopped(kTakenSuffixLength)) ? HiddenName::Taken : HiddenName::None;
    return isPassingRest(rest) ? HiddenName::Passing : HiddenName::None;
}

UniqueFd openOwnEntry(int folder, const QByteArray& entry, int flags, mode_t type, struct stat& st,
                      const std::function<bool(const struct stat&)>& also) {
    const auto takes = [&](const struct stat& s) {
        return (s.st_mode & S_IFMT) == type && s.st_uid == ::geteuid() && (!also || also(s));
    };
    struct stat named;
    if (::fstatat(folder, entry.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !takes(named)) return UniqueFd();
    // O_NONBLOCK keeps the open from waiting on a FIFO put under the name since the look.
    UniqueFd opened(::openat(folder, entry.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!opened || ::fstat(opened.get(), &st) != 0 || !sameFile(st, named) || !takes(st)) return UniqueFd();
    return opened;
}

}  // namespace platform
