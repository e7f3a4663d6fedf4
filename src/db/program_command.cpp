#include "db/program_command.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace db {

namespace {

// A path the shell takes as one word as it stands; otherwise single-quoted.
QString shellWord(const QString& path) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+:@%,=-]+$"));
    if (plain.match(path).hasMatch()) return path;
    QString quoted = path;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// The program's own file. The set-up command reads its arguments (and
// names the program in its usage) before it makes the application object,
// so the kernel's link is asked then; empty when neither can say.
QString ownFile() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

}  // namespace

QString programCommand(const QString& arguments) {
    QString command = QStringLiteral("contractmgr");
    if (const QString file = ownFile(); !file.isEmpty()) {
        const QFileInfo self(file);
        const QString found = QStandardPaths::findExecutable(self.fileName());
        command = !found.isEmpty() && QFileInfo(found).canonicalFilePath() == self.canonicalFilePath()
                      ? self.fileName()
                      : shellWord(self.absoluteFilePath());
    }
    return arguments.isEmpty() ? command : command + u' ' + arguments;
}

}  // namespace db
