#pragma once
// The command line by which the suite's main program hands over a session:
//   工号{}姓名{}部门编号{}部门名称{}岗位代号{}岗位名称{}部门类别代号{}部门类别名称
//   {}岗位类别编号{}岗位类别名称【】connection string【】organisation name
#include <QString>
#include <QStringList>
#include <optional>

struct Session;

namespace app {

struct CommandLine {
    QStringList fields;  // the ten session fields, as they stand
    QString connectionString;
    QString orgName;
};

// nullopt for a line with fewer than three "【】" parts or fewer than ten
// "{}" fields; parts and fields beyond these are ignored.
std::optional<CommandLine> parseCommandLine(const QString& text);

// Copies the ten fields into the session, in the order of the line.
void applyToSession(const CommandLine& line, Session& s);

// Whether the session of a command line may be trusted on the open
// connection: the staff number belongs to a current employee (no 离职日期)
// holding the named post in the named department (an assignment without
// 离岗日期), and every name and category on the line is that post's as the
// login would list it (blanks at the ends aside). The super user is never
// taken from a command line. Throws db::Error when the check cannot be made.
bool commandLineSessionIsValid(const Session& s);

}  // namespace app
