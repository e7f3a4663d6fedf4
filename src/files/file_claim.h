#pragma once
// The claim a write, a save or a take-back holds on the file it works with,
// and the question a sweep asks before it takes a file for a kill's
// leftover. Files are locked in two kinds that do not see each other on a
// local disk: `flock`, and the `fcntl` locks, which are what a file server's
// own disk sees of its NFS clients' locks. A claim is both, taken on one open
// file description: a sweep asking by either kind, on any station or on the
// server itself, sees it; and where NFS makes a `flock` an `fcntl` lock of
// that description, the two have one owner and never wait on each other.
#include <chrono>
#include <functional>

#include "files/unique_fd.h"

namespace platform {

class FileClaim {
public:
    enum class Outcome {
        None,
        Held,
        // Another holds one of the two kinds.
        Busy,
        // The file system keeps no locks of either kind: nothing can be
        // claimed there, and no sweep can tell a running write's file either.
        NoLocks,
        // Refused for another reason (error() says which): a file open for
        // reading only where NFS's rule applies, a file a share calls stale.
        Failed,
    };

    FileClaim() = default;
    // Takes the claim on the file `fd` is open on only where nobody holds
    // one: never waits. `fd` must be open for writing, the only kind NFS
    // locks exclusively. The claim keeps the file's open description, and so
    // its locks, until it goes, whatever happens to `fd`. A file the program
    // has just made and finds claimed is not its to use: another process
    // opened it, and may hold it as long as it likes.
    static FileClaim tryHold(int fd);
    // What a bounded wait does between two tries: sleeps `pause`, or shows
    // the wait meanwhile as the program's other waits are shown.
    using Pause = std::function<void(std::chrono::milliseconds pause)>;
    // Takes it once nobody holds one, trying for at most `wait` (Busy then).
    // The tries come ever further apart, up to a quarter of a second: on a
    // share each is a round trip.
    static FileClaim holdWithin(int fd, std::chrono::milliseconds wait, const Pause& pause = {});
    ~FileClaim() { release(); }
    FileClaim(FileClaim&& other) noexcept;
    FileClaim& operator=(FileClaim&& other) noexcept;
    FileClaim(const FileClaim&) = delete;
    FileClaim& operator=(const FileClaim&) = delete;

    Outcome outcome() const { return outcome_; }
    bool held() const { return outcome_ == Outcome::Held; }
    // Whether the work may go on as claimed: held, or on a file system
    // where no sweep can claim it either.
    bool holdsOff() const { return outcome_ == Outcome::Held || outcome_ == Outcome::NoLocks; }
    // The system's reason, for Failed and Busy.
    int error() const { return error_; }
    // Lets the file go.
    void release();

private:
    UniqueFd file_;
    Outcome outcome_ = Outcome::None;
    int error_ = 0;
};

}  // namespace platform
