#pragma once
// A message that tells the user to run the program with some arguments names
// the program so that the line runs as written on this machine.
#include <QString>

namespace db {

// The program as a command line reaches it: its bare name when the PATH
// finds this very program under it, otherwise its own full path (quoted for
// the shell when it needs to be), followed by `arguments`.
QString programCommand(const QString& arguments = {});

}  // namespace db
