#pragma once
// A child process a test stops on its way, to look at what it has done so
// far, and kills: a write, save or take-back killed at a chosen moment.
#include <csignal>
#include <functional>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace testsupport {

// Called in a child, first thing: the child is killed when the test's
// process ends, however it ends (ctest killing a test that outlived its
// time included), so that no stopped or lock-holding child outlives its test
// and keeps the run waiting. `parent` is the test's process id, read before
// the fork: a test gone before the call ends the child at once.
inline void endWithTest(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(9);
}

// A child the test started and means to end (a loop it kills, one that
// waits for the test's word): killed and reaped however the test ends, an
// assertion that returned early included. The test sets `pid` to 0 once it
// has reaped the child itself.
struct Reaped {
    pid_t pid;
    ~Reaped() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

// Runs `act` in a child process, which stops itself on its way (SIGSTOP),
// and waits until it has stopped or ended. The child is killed however the
// test ends: left stopped, it would hold the test's output open and keep the
// run waiting.
class StoppedChild {
public:
    explicit StoppedChild(const std::function<void()>& act) : parent_(::getpid()), pid_(::fork()) {
        if (pid_ == 0) {
            endWithTest(parent_);
            // A group of its own: stopped in the test's group, which ctest
            // leaves without a parent in the session, it could be sent a
            // SIGHUP (and so end) before the test looks at it.
            ::setpgid(0, 0);
            try {
                act();
            } catch (...) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        int status = 0;
        stopped_ = pid_ > 0 && ::waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
    }
    ~StoppedChild() {
        if (pid_ > 0) kill();
    }
    StoppedChild(const StoppedChild&) = delete;
    StoppedChild& operator=(const StoppedChild&) = delete;

    pid_t pid() const { return pid_; }
    // Whether it stopped, as its test meant it to.
    bool stopped() const { return stopped_; }
    // Lets it go on from where it stopped and waits until it ends: its exit
    // status, or -1 when it did not end by itself.
    int finish() {
        const pid_t was = std::exchange(pid_, 0);
        int status = 0;
        if (was <= 0 || ::kill(was, SIGCONT) != 0 || ::waitpid(was, &status, 0) != was) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Kills it now; false when it was not there to kill.
    bool kill() {
        const pid_t was = std::exchange(pid_, 0);
        return was > 0 && ::kill(was, SIGKILL) == 0 && ::waitpid(was, nullptr, 0) == was;
    }

private:
    pid_t parent_;
    pid_t pid_;
    bool stopped_ = false;
};

}  // namespace testsupport
