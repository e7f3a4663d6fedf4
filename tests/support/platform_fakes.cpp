#include "support/platform_fakes.h"

#include "support/harness.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace testsupport {
namespace {
void failFileDialogs() {
    platform::setFileDialogHook([](const platform::FileDialogRequest& r) {
        ADD_FAILURE() << "unscripted file dialog: " << r.title.toStdString();
        return QString();
    });
}
void failPrinterDialogs() {
    platform::setPrinterDialogHook([](const platform::PrinterSetup&, const platform::WatchedPrintFileCheck&) {
        ADD_FAILURE() << "unscripted print set-up dialog";
        return std::optional<platform::PrinterSetup>();
    });
}
}  // namespace

void installPlatformGuards() {
    installRuleGuards();
    failFileDialogs();
    failPrinterDialogs();
}

Printouts::Printouts() { platform::setPrinter(this); }
Printouts::~Printouts() { platform::setPrinter(nullptr); }

FileDialogs::FileDialogs() {
    platform::setFileDialogHook([this](const platform::FileDialogRequest& r) {
        shown_.push_back(r);
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected file dialog: " << r.title.toStdString();
            // The empty path reads as Cancel, so the code under test carries on after the failure
            // is recorded.
            return QString();
        }
        QString a = answers_.front();
        answers_.pop_front();
        return a;
    });
}
FileDialogs::~FileDialogs() {
    EXPECT_TRUE(answers_.empty()) << "expected file dialog not shown";
    failFileDialogs();
}
FileDialogs& FileDialogs::answer(const QString& path) {
    answers_.push_back(path);
    return *this;
}

bool qtPrintDialogCheck(const QString& path) {
    // This must be asked before the open, because opening for append creates a missing file.
    // Append also leaves the content of an existing file alone.
    const bool existed = QFileInfo::exists(path);
    QFile file(path);
    if (!file.open(QIODevice::Append)) return false;
    file.close();
    if (!existed) file.remove();
    return true;
}

PrinterDialogs::PrinterDialogs() {
    platform::setPrinterDialogHook([this](const platform::PrinterSetup&, const platform::WatchedPrintFileCheck& watched) {
        ++shown_;
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected print set-up dialog";
            return std::optional<platform::PrinterSetup>();
        }
        const Answer a = answers_.front();
        answers_.pop_front();
        const QString path = a.checked ? a.choice->pdfPath : QString();
        // Only answerChecked sets `checked`, and it always stores a choice, so the choice is
        // dereferenced only where there is one. A failed check is reported and returned as Cancel,
        // with the answer already used up.
        if (a.checked && !watched(path, [](const QString& file) { return qtPrintDialogCheck(file); })) {
            ADD_FAILURE() << "the print set-up dialog could not check " << a.choice->pdfPath.toStdString();
            return std::optional<platform::PrinterSetup>();
        }
        return a.choice;
    });
}
PrinterDialogs::~PrinterDialogs() {
    EXPECT_TRUE(answers_.empty()) << "expected print set-up dialog not shown";
    failPrinterDialogs();
}
PrinterDialogs& PrinterDialogs::answer(std::optional<platform::PrinterSetup> choice) {
    answers_.push_back({std::move(choice), false});
    return *this;
}
PrinterDialogs& PrinterDialogs::answerChecked(const platform::PrinterSetup& choice) {
    answers_.push_back({choice, true});
    return *this;
}

ShellCalls::ShellCalls(bool succeed) {
    // `succeed` is captured by value because the constructor's parameter is gone by the time a
    // call comes.
    platform::setShellHook([this, succeed](const platform::ShellRequest& r) {
        calls_.push_back(r);
        return succeed;
    });
}
ShellCalls::~ShellCalls() { failShell(); }

}  // namespace testsupport
