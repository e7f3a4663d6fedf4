#pragma once
// What every test program sets up before its tests, windows or not.
#include <QString>

namespace testsupport {

// Points settings at a temporary file and the program folder at a temporary
// folder, and makes an unscripted shell call fail the test.
void installRuleGuards();

// Makes an unscripted shell call fail the test.
void failShell();

// The program folder for this test (a temporary folder).
QString programFolder();

}  // namespace testsupport
