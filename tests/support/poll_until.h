#pragma once
// A wait for another thread or process to get somewhere, however slowly a
// busy machine lets it.
#include <chrono>
#include <thread>

#include "support/wait_margin.h"

namespace testsupport {

// Polls `done` every hundredth of a second until it holds or kFarBound has
// passed, whichever first; whether it holds at the end.
template <typename Done>
bool pollUntil(Done done) {
    const auto giveUp = std::chrono::steady_clock::now() + kFarBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= giveUp) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace testsupport
