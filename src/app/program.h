#pragma once
// The program itself: its version, and ending it.
#include <QString>
#include <functional>

namespace app {

constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionRevision = 0;

// Ends the program at once; nothing is asked or saved. Code that runs on
// after a modal dialog checks programEnding() before going further.
void endProgram();
bool programEnding();

// Tests replace the ending (the hook is called instead of leaving the event
// loop) and reset the flag between cases.
void setEndProgramHook(std::function<void()> hook);
void resetProgramEnding();

}  // namespace app
