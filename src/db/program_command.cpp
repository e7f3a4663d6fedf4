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

}  // namespace

QString programCommand(const QString& arguments) {
    QString command = QStringLiteral("contractmgr");
    if (QCoreApplication::instance()) {
        const QFileInfo self(QCoreApplication::applicationFilePath());
        const QString found = QStandardPaths::findExecutable(self.fileName());
        command = !found.isEmpty() && QFileInfo(found).canonicalFilePath() == self.canonicalFilePath()
                      ? self.fileName()
                      : shellWord(self.absoluteFilePath());
    }
    return arguments.isEmpty() ? command : command + u' ' + arguments;
}

}  // namespace db
