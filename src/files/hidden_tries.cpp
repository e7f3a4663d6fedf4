#include "files/hidden_tries.h"

#include <QFile>
#include <sys/stat.h>
#include <utility>

#include "files/file_identity.h"
#include "files/system_text.h"

namespace platform {
namespace {

// A few, for a few seconds of the share's time at most: a file another
// process locks as it appears, or a share whose clock runs far ahead of a
// sweeping station's, does not pass by being tried for longer.
constexpr int kTries = 10;
constexpr std::chrono::seconds kTriesTime(2);

TriesShown& shown() {
    static TriesShown s;
    return s;
}

}  // namespace

QString procMissingReason() { return QStringLiteral("系统的 /proc 不可用"); }

QString unmadeReason(const Unmade& unmade) {
    switch (unmade.why) {
    case Unusable::HeldByAnother:
        return QStringLiteral("另一个程序一再锁住本程序刚建立的临时文件");
    case Unusable::NoProc:
        return procMissingReason();
    case Unusable::Gone:
    case Unusable::System:
    case Unusable::None:
        break;
    }
    return systemReason(unmade.error);
}

QByteArray procName(int fd) { return "/proc/self/fd/" + QByteArray::number(fd); }

bool procLeadsTo(int fd) {
    struct stat seen, held;
    return ::stat(procName(fd).constData(), &seen) == 0 && ::fstat(fd, &held) == 0 && sameFile(seen, held);
}

void showTriesBy(TriesShown s) { shown() = std::move(s); }

HiddenTries::HiddenTries() : began_(std::chrono::steady_clock::now()) {
    if (shown().begin) shown().begin();
}

HiddenTries::~HiddenTries() {
    if (shown().end) shown().end();
}

bool HiddenTries::another() {
    if (made_ > 0) step();
    if (made_ >= kTries || std::chrono::steady_clock::now() - began_ >= kTriesTime) return false;
    ++made_;
    return true;
}

void HiddenTries::step() const {
    if (shown().step) shown().step();
}

}  // namespace platform
