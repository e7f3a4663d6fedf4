#include "files/file_claim.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <utility>

namespace platform {
namespace {

// The file system keeps no locks of this kind (a kernel without
// open-file-description locks answers EINVAL).
bool noLocks(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL; }
// Another holds the lock (fcntl may say EACCES for it).
bool busy(int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EACCES; }

// 0 when done, else the system's reason.
int byFlock(int fd, int operation) {
    while (::flock(fd, operation) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

// The whole file, owned by the open file description as a `flock` is.
int byFcntl(int fd, short type) {
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    while (::fcntl(fd, F_OFD_SETLK, &whole) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

// Lets both kinds go. Closing the file's last descriptor lets them go as
// well: an unlock that fails leaves them only until then.
void unlock(int fd) {
    byFcntl(fd, F_UNLCK);
    byFlock(fd, LOCK_UN);
}

}  // namespace

FileClaim FileClaim::holdWithin(int fd, std::chrono::milliseconds wait, const Pause& pause) {
    using std::chrono::milliseconds;
    // A lock let go is seen within a few hundredths of a second at first,
    // and a quarter of a second after the last try however long the wait:
    // 17 tries in three seconds, fewer where each try's calls take time.
    constexpr milliseconds kFirst(10), kLongest(250);
    const auto until = std::chrono::steady_clock::now() + wait;
    for (milliseconds next = kFirst;; next = std::min(next * 2, kLongest)) {
        FileClaim claim = tryHold(fd);
        const auto now = std::chrono::steady_clock::now();
        if (claim.outcome() != Outcome::Busy || now >= until) return claim;
        const milliseconds left = std::chrono::ceil<milliseconds>(until - now);
        const milliseconds step = std::min(next, left);
        if (pause)
            pause(step);
        else
            std::this_thread::sleep_for(step);
    }
}

FileClaim FileClaim::tryHold(int fd) {
    FileClaim claim;
    claim.file_.reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!claim.file_) {
        claim.outcome_ = Outcome::Failed;
        claim.error_ = errno;
        return claim;
    }
    const int at = claim.file_.get();
    const int first = byFlock(at, LOCK_EX | LOCK_NB);
    const int second = busy(first) ? first : byFcntl(at, F_WRLCK);
    for (const int error : {first, second}) {
        if (error == 0 || noLocks(error) || claim.outcome_ == Outcome::Busy) continue;
        claim.outcome_ = busy(error) ? Outcome::Busy : Outcome::Failed;
        claim.error_ = error;
    }
    if (claim.outcome_ == Outcome::None) claim.outcome_ = first == 0 || second == 0 ? Outcome::Held : Outcome::NoLocks;
    // Half a claim is none: what was taken goes again.
    if (claim.outcome_ != Outcome::Held && (first == 0 || second == 0)) unlock(at);
    return claim;
}

void FileClaim::release() {
    if (std::exchange(outcome_, Outcome::None) == Outcome::Held) unlock(file_.get());
    file_ = UniqueFd();
}

FileClaim::FileClaim(FileClaim&& other) noexcept
    : file_(std::move(other.file_)), outcome_(std::exchange(other.outcome_, Outcome::None)), error_(other.error_) {}

FileClaim& FileClaim::operator=(FileClaim&& other) noexcept {
    if (this != &other) {
        release();
        file_ = std::move(other.file_);
        outcome_ = std::exchange(other.outcome_, Outcome::None);
        error_ = other.error_;
    }
    return *this;
}

}  // namespace platform
