#pragma once
// A test that needs the file system otherwise than the machine has it (a
// small disk that fills, /proc out of sight) runs that part in a child
// process with mounts of its own, so nothing of it reaches the machine.
#include <QByteArray>
#include <functional>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/bounded_child.h"

namespace testsupport {

// Runs `body` in a child process whose mounts are its own; what it returns
// comes back as the result. nullopt when the system gives no mounts of one's
// own (not the administrator, or a container that forbids it); a child that
// died gives a text that says so, for the test's expectations to fail on.
// The child is bounded on processor time: a machine busy with other work
// only makes it take longer.
inline std::optional<QByteArray> inOwnMounts(const std::function<QByteArray()>& body) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(pipeEnds[0]);
        boundChild(60);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(3);
        const QByteArray out = body();
        for (qsizetype at = 0; at < out.size();) {
            const ssize_t n = ::write(pipeEnds[1], out.constData() + at, size_t(out.size() - at));
            if (n <= 0) ::_exit(4);
            at += n;
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    QByteArray out;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<the child " + QByteArray::fromStdString(childEnd(status)) + ">";
    return out;
}

// Mounts a file system of `kib` KiB in memory on `folder` (in the child of
// inOwnMounts); false when it cannot.
inline bool mountSmallDisk(const QByteArray& folder, int kib) {
    const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
    return ::mount("tmpfs", folder.constData(), "tmpfs", 0, options.constData()) == 0;
}

}  // namespace testsupport
