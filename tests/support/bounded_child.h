#pragma once
// A test's own work that could run away (a reader fed a hostile file, a loop
// that writes until the test stops it) runs in a child process bounded on
// processor time. A machine busy with other work (the processors shared, the
// disk kept busy) stretches a child's wall time many times over without
// making it use more processor time: at a load of 25, 9 s of processor time
// took over 120 s. So the bound that stops a runaway counts processor time,
// and the one wall-clock net, for a child that waits on something that never
// comes, lies far above anything a loaded machine takes.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include "support/stopped_child.h"

namespace testsupport {

// The wall-clock net of a bounded child given `cpuSeconds` of processor
// time: far beyond what a loaded machine stretches that time to (some
// fourteen times at a load of 25), yet near enough that a child whose
// processor bound was lost, or that waits forever, fails its test within
// minutes, not after a net set for the longest child of all.
inline unsigned wallNetSeconds(double cpuSeconds) {
    return unsigned(std::min(20 * 60.0, std::ceil(90 + 30 * cpuSeconds)));
}

// Called in the child, first thing: once it has used `cpuSeconds` of
// processor time it gets SIGXCPU (SIGKILL a few seconds later, should it
// survive that), and SIGALRM after the wall-clock net; it is killed when the
// test's process ends. A child stopped by either bound leaves no core file
// behind.
inline void boundChild(double cpuSeconds, pid_t test = ::getppid()) {
    endWithTest(test);
    const auto soft = rlim_t(std::ceil(cpuSeconds));
    const rlimit cpu{soft, soft + 5};
    ::setrlimit(RLIMIT_CPU, &cpu);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::alarm(wallNetSeconds(cpuSeconds));
}

// How a child ended, as a test tells it: a child stopped by one of the
// bounds above says which one, so that a runaway is never mistaken for a
// slow machine or a crash.
inline std::string childEnd(int status) {
    if (WIFEXITED(status)) return "exited with code " + std::to_string(WEXITSTATUS(status));
    if (!WIFSIGNALED(status)) return "status " + std::to_string(status);
    const int sig = WTERMSIG(status);
    const std::string name = "stopped by signal " + std::to_string(sig) + " (" + ::strsignal(sig) + ")";
    if (sig == SIGXCPU) return name + ", SIGXCPU: it used up the processor time it was given";
    if (sig == SIGKILL) return name + ", SIGKILL: past its processor time's hard limit, or killed from outside";
    if (sig == SIGALRM)
        return name + ", SIGALRM: still there after its wall-clock net, running away or waiting on something that never came";
    return name;
}

// What a bounded child came to.
struct BoundedRun {
    int status = 0;
    bool exited = false;
    int code = -1;  // the exit code, or minus the signal that ended it
    double seconds = 0;  // processor time, user and system
    long maxResidentKb = 0;
    std::string end;  // childEnd(status)
};

// Forks a child bounded as above that runs `work` and exits with what it
// returns (4 when an exception leaves it); `meanwhile` runs in the parent
// with the child's id before the child is waited for. `work` runs after
// `boundChild`, so it may narrow its own limits (memory) further.
inline BoundedRun runBoundedChild(double cpuSeconds, const std::function<int()>& work,
                                  const std::function<void(pid_t)>& meanwhile = {}) {
    BoundedRun run;
    const pid_t test = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        run.end = std::string("fork failed: ") + std::strerror(errno);
        return run;
    }
    if (pid == 0) {
        boundChild(cpuSeconds, test);
        int code = 4;
        try {
            code = work();
        } catch (...) {
        }
        ::_exit(code);
    }
    if (meanwhile) meanwhile(pid);
    rusage usage{};
    while (::wait4(pid, &run.status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.maxResidentKb = usage.ru_maxrss;
    run.exited = WIFEXITED(run.status);
    run.code = run.exited ? WEXITSTATUS(run.status) : WIFSIGNALED(run.status) ? -WTERMSIG(run.status) : -1;
    run.end = childEnd(run.status);
    return run;
}

}  // namespace testsupport
