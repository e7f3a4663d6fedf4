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

// What Qt's print dialog does to the file name it is given before it closes
// on it: it opens the file for appending, which makes it where none stood,
// and removes it again when it made it (whether the remove took is not
// looked at). False where the file cannot be opened: the dialog stays open.
bool qtPrintDialogCheck(const QString& path);

// Print set-up dialogs answered in order (nothing = Cancel).
class PrinterDialogs {
public:
    PrinterDialogs();
    ~PrinterDialogs();
    PrinterDialogs& answer(std::optional<platform::PrinterSetup> choice);
    // A choice of a PDF file that the dialog checks as Qt's does before it
    // closes (qtPrintDialogCheck).
    PrinterDialogs& answerChecked(const platform::PrinterSetup& choice);
    int shownCount() const { return shown_; }

private:
    struct Answer {
        std::optional<platform::PrinterSetup> choice;
        bool checked = false;
    };
    std::deque<Answer> answers_;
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
