#pragma once
// Test stand-ins for the platform's printer, file dialogs, print set-up
// dialog and shell. Each installs itself while it lives; outside them an
// unscripted dialog or shell call fails the running test (see
// installPlatformGuards), so no test blocks on a dialog or opens a program.
#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "platform/dialogs.h"
#include "platform/printer.h"
#include "platform/shell.h"

namespace testsupport {

// Points settings at a temporary file and the program folder at a temporary
// folder, and makes unscripted file dialogs, print set-up dialogs and shell
// calls fail the test.
void installPlatformGuards();

// The printer, recording what is printed while it lives.
class Printouts : public platform::RecordingPageDrawer {
public:
    Printouts();
    ~Printouts() override;
};

// File dialogs answered in order with the paths given ("" cancels).
class FileDialogs {
public:
    FileDialogs();
    ~FileDialogs();
    FileDialogs& answer(const QString& path);
    const std::vector<platform::FileDialogRequest>& shown() const { return shown_; }

private:
    std::deque<QString> answers_;
    std::vector<platform::FileDialogRequest> shown_;
};

// Print set-up dialogs answered in order (nothing = Cancel).
class PrinterDialogs {
public:
    PrinterDialogs();
    ~PrinterDialogs();
    PrinterDialogs& answer(std::optional<platform::PrinterSetup> choice);
    int shownCount() const { return shown_; }

private:
    std::deque<std::optional<platform::PrinterSetup>> answers_;
    int shown_ = 0;
};

// Shell calls recorded; each reports `succeed`.
class ShellCalls {
public:
    explicit ShellCalls(bool succeed = true);
    ~ShellCalls();
    const std::vector<platform::ShellRequest>& calls() const { return calls_; }

private:
    std::vector<platform::ShellRequest> calls_;
};

}  // namespace testsupport
