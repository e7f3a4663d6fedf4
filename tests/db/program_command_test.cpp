// A message that says to run the program names it so that the line runs as
// written: by its name only when the PATH finds this very program.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "db/program_command.h"

namespace {
// Sets PATH for the test and puts the old one back.
class PathAs {
public:
    explicit PathAs(const QString& path) : saved_(qgetenv("PATH")) { qputenv("PATH", path.toLocal8Bit()); }
    ~PathAs() { qputenv("PATH", saved_); }

private:
    QByteArray saved_;
};
}  // namespace

TEST(ProgramCommand, NamesTheProgramAsThePathFindsIt) {
    const QFileInfo self(QCoreApplication::applicationFilePath());
    const QString args = QStringLiteral("--setup-database --demo");
    {
        PathAs path(QStringLiteral("/nonexistent"));
        EXPECT_EQ(db::programCommand(args).toStdString(), (self.absoluteFilePath() + u' ' + args).toStdString());
    }
    {
        PathAs path(self.absolutePath() + QStringLiteral(":/usr/bin"));
        EXPECT_EQ(db::programCommand(args).toStdString(), (self.fileName() + u' ' + args).toStdString());
    }
    // Another program of that name found first is not this one.
    QTemporaryDir other;
    QFile impostor(other.filePath(self.fileName()));
    ASSERT_TRUE(impostor.open(QIODevice::WriteOnly));
    impostor.write("#!/bin/sh\n");
    impostor.close();
    impostor.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    {
        PathAs path(other.path() + u':' + self.absolutePath());
        EXPECT_EQ(db::programCommand(args).toStdString(), (self.absoluteFilePath() + u' ' + args).toStdString());
    }
}
