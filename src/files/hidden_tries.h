#pragma once
// Making a hidden file or folder again after one the program could not use
// (another process locked it as it appeared, another station's sweep took
// it): one bound for every kind the program makes, a few tries within a few
// seconds, each try's leftover removed before the next by its maker. While
// the tries last the program shows a wait as its other waits are shown: on
// a slow share a try is a dozen round trips.
#include <QString>
#include <chrono>
#include <functional>

namespace platform {

// Why no hidden file or folder the program made could be used, set where
// it was met.
enum class Unusable {
    None,
    // The system refused a call; the error number says why.
    System,
    // Another process held each one locked as it appeared.
    HeldByAnother,
    // Each was gone (moved away, or swept by another station) before it was
    // claimed.
    Gone,
    // /proc, by which the program reaches a file it holds by name, is not
    // there.
    NoProc,
};
struct Unmade {
    Unusable why = Unusable::None;
    int error = 0;
};
// What the user is told of `unmade`, after the name of the file not
// written: the system's reason, or what another process or the system did.
QString unmadeReason(const Unmade& unmade);
// What the user is told where /proc cannot be used, whichever write meets it.
QString procMissingReason();
// Whether the name /proc gives the file `fd` is open on (procName) leads to
// that very file; false where /proc is missing or not this system's.
bool procLeadsTo(int fd);
// The name by which /proc reaches the file `fd` is open on.
QByteArray procName(int fd);

// What shows a wait while tries last, set by the windows' layer: `begin`
// when tries start, `step` between calls, `end` when they are over. None
// by default (tests of the rules below the windows, tools).
struct TriesShown {
    std::function<void()> begin, step, end;
};
void showTriesBy(TriesShown shown);

class HiddenTries {
public:
    HiddenTries();
    ~HiddenTries();
    HiddenTries(const HiddenTries&) = delete;
    HiddenTries& operator=(const HiddenTries&) = delete;

    // Whether one more may be made: counts it, false once the tries or
    // their time are spent.
    bool another();
    // Between two calls of a try: the windows are drawn meanwhile.
    void step() const;

private:
    int made_ = 0;
    std::chrono::steady_clock::time_point began_;
};

}  // namespace platform
