#pragma once
// Another program that opens files it is told of for reading only (making
// each, should it not stand yet) and holds a read lock on each until the
// test ends: a process that locks the hidden files of the program's writes
// and saves as they appear.
#include <QByteArray>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/stopped_child.h"

namespace testsupport {

// A read lock of one kind, as another program takes it on a file it opened
// for reading only.
enum class ReadLock { Fcntl, Ofd, Flock };
inline const char* nameOf(ReadLock kind) {
    return kind == ReadLock::Fcntl ? "an fcntl read lock" : kind == ReadLock::Ofd ? "an OFD read lock" : "a shared flock";
}

// Made before the test's own work starts; told from any process forked from
// the test's after it (the write's own, inside a hook), one file after
// another, each held until the test ends.
class ReadLocker {
public:
    explicit ReadLocker(ReadLock kind) {
        if (::pipe(ask_) != 0 || ::pipe(done_) != 0) return;
        const pid_t test = ::getpid();
        pid_ = ::fork();
        if (pid_ != 0) return;
        testsupport::endWithTest(test);
        for (;;) {
            char path[4096];
            ssize_t n = 0;
            ssize_t got = 0;
            while (n < ssize_t(sizeof path) - 1 && (got = ::read(ask_[0], path + n, 1)) == 1 && path[n] != '\n') n += got;
            if (got != 1) ::_exit(0);
            path[n] = '\0';
            const int fd = ::open(path, O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
            struct flock whole {};
            whole.l_type = F_RDLCK;
            whole.l_whence = SEEK_SET;
            // The system's own flock, not the share double's.
            const bool locked = fd >= 0 && (kind == ReadLock::Fcntl ? ::fcntl(fd, F_SETLK, &whole) == 0
                                            : kind == ReadLock::Ofd ? ::fcntl(fd, F_OFD_SETLK, &whole) == 0
                                                                    : ::syscall(SYS_flock, fd, LOCK_SH | LOCK_NB) == 0);
            const char said = locked ? 'y' : 'n';
            if (::write(done_[1], &said, 1) != 1) ::_exit(2);
        }
    }
    ~ReadLocker() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {ask_[0], ask_[1], done_[0], done_[1]})
            if (fd >= 0) ::close(fd);
    }
    ReadLocker(const ReadLocker&) = delete;
    ReadLocker& operator=(const ReadLocker&) = delete;

    // Has the file at `path` locked; false when it could not be.
    bool lock(const QByteArray& path) const {
        const QByteArray line = path + '\n';
        char said = 0;
        return ::write(ask_[1], line.constData(), size_t(line.size())) == line.size() && ::read(done_[0], &said, 1) == 1 &&
               said == 'y';
    }

private:
    pid_t pid_ = -1;
    int ask_[2] = {-1, -1};
    int done_[2] = {-1, -1};
};

}  // namespace testsupport
