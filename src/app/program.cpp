#include "app/program.h"

#include <QCoreApplication>

namespace app {
namespace {
bool g_ending = false;
std::function<void()> g_endHook;
}  // namespace

void endProgram() {
    g_ending = true;
    if (g_endHook) {
        g_endHook();
        return;
    }
    // exit() leaves every running event loop, the modal ones included.
    QCoreApplication::exit(0);
}

bool programEnding() { return g_ending; }

void setEndProgramHook(std::function<void()> hook) { g_endHook = std::move(hook); }
void resetProgramEnding() { g_ending = false; }

}  // namespace app
