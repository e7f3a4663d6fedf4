#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/settings.h"
#include "support/harness.h"

namespace {
// Each test gets a settings file of its own and leaves the program's as it was.
class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = platform::settingsFile();
        platform::setSettingsFile(dir_.filePath(QStringLiteral("settings.ini")));
    }
    void TearDown() override {
        platform::setSettingsFile(saved_);
        platform::setProgramFolder(testsupport::programFolder());
    }
    QTemporaryDir dir_;
    QString saved_;
};
}  // namespace

TEST(SettingsStore, TestsNeverUseTheUsersOwnStore) {
    const QString file = platform::settingsFile();
    EXPECT_FALSE(file.startsWith(QDir::homePath())) << file.toStdString();
    const QString system = platform::systemSettingsFile();
    EXPECT_FALSE(system.startsWith(QStringLiteral("/etc"))) << system.toStdString();
    EXPECT_EQ(platform::programFolder(), QDir::cleanPath(testsupport::programFolder()));
}

TEST_F(Settings, ValuesRoundTrip) {
    const QString file = platform::settingsFile();

    const QString app = QStringLiteral("Quenlo2011"), sec = QStringLiteral("DBConfig");
    EXPECT_EQ(platform::getSetting(app, sec, QStringLiteral("Svr"), QStringLiteral("默认")), QStringLiteral("默认"));
    platform::saveSetting(app, sec, QStringLiteral("Svr"), QStringLiteral("服务器/一"));
    platform::saveSetting(app, QStringLiteral("Other"), QStringLiteral("Svr"), QStringLiteral("x"));
    EXPECT_EQ(platform::getSetting(app, sec, QStringLiteral("Svr")), QStringLiteral("服务器/一"));
    // A separator inside a name does not file the value under another section.
    platform::saveSetting(app, QStringLiteral("A/B"), QStringLiteral("K"), QStringLiteral("1"));
    EXPECT_EQ(platform::getSetting(app, QStringLiteral("A"), QStringLiteral("B/K")), QString());
    EXPECT_EQ(platform::getSetting(app, QStringLiteral("A/B"), QStringLiteral("K")), QStringLiteral("1"));
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(Settings, AValueIsReadWhateverFormTheFileGivesIt) {
    // Written by hand: an unquoted comma makes the INI reader see a list.
    QFile f(platform::settingsFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Quenlo2011]\n"
            "DBConfig\\Svr=dbhost,5432\n"
            "DBConfig\\UID=\"dbhost,5432\"\n"
            "DBConfig\\PWD=a,b,,c\n"
            "DBConfig\\DBname=@ByteArray(contracts)\n");
    f.close();
    const QString app = QStringLiteral("Quenlo2011"), sec = QStringLiteral("DBConfig");
    EXPECT_EQ(platform::getSetting(app, sec, QStringLiteral("Svr")), QStringLiteral("dbhost,5432"));
    EXPECT_EQ(platform::getSetting(app, sec, QStringLiteral("UID")), QStringLiteral("dbhost,5432"));
    EXPECT_EQ(platform::getSetting(app, sec, QStringLiteral("PWD")), QStringLiteral("a,b,,c"));
    EXPECT_EQ(platform::getSetting(app, sec, QStringLiteral("DBname")), QStringLiteral("contracts"));
    EXPECT_TRUE(platform::settingsFileProblem().isEmpty());
    EXPECT_EQ(platform::allSettings().value(QStringLiteral("Quenlo2011/DBConfig/Svr")), QStringLiteral("dbhost,5432"));

    // A file the reader cannot make sense of is named, not read as empty.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Quenlo2011\nDBConfig\\Svr=dbhost\n");
    f.close();
    const QString problem = platform::settingsFileProblem();
    EXPECT_TRUE(problem.contains(platform::settingsFile())) << problem.toStdString();
}

TEST_F(Settings, InstallationSettingsAreTheSystemStoresAndNotTheUsers) {
    const QString app = QStringLiteral("ContractManager"), sec = QStringLiteral("Installation");
    platform::saveSetting(app, sec, QStringLiteral("K"), QStringLiteral("user"));
    EXPECT_EQ(platform::getSystemSetting(app, sec, QStringLiteral("K")), QString());
    platform::saveSystemSetting(app, sec, QStringLiteral("K"), QStringLiteral("system"));
    EXPECT_EQ(platform::getSystemSetting(app, sec, QStringLiteral("K")), QStringLiteral("system"));
    EXPECT_NE(platform::systemSettingsFile(), platform::settingsFile());
    // The file a user's settings go to is theirs alone: it holds the
    // database password.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                        QFileDevice::WriteOther;
    EXPECT_EQ(QFileInfo(platform::settingsFile()).permissions() & others, QFileDevice::Permissions());
    platform::saveSystemSetting(app, sec, QStringLiteral("K"), QString());
}

TEST_F(Settings, EnvironmentNamesTheFileWhenNoneIsSet) {
    const QString mine = platform::settingsFile();
    const QString envFile = dir_.filePath(QStringLiteral("env.ini"));
    qputenv("QL_SETTINGS_FILE", envFile.toUtf8());
    platform::setSettingsFile(QString());
    platform::saveSetting(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"));
    EXPECT_EQ(platform::settingsFile(), envFile);
    EXPECT_TRUE(QFileInfo::exists(envFile));
    qunsetenv("QL_SETTINGS_FILE");
    platform::setSettingsFile(mine);
    EXPECT_EQ(platform::getSetting(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")), QString());
}

TEST_F(Settings, ProgramFolderIsChosenAtStartAndCreated) {
    const QString fromEnv = dir_.filePath(QStringLiteral("env/程序"));
    qputenv("QL_PROGRAM_FOLDER", fromEnv.toUtf8());
    platform::setProgramFolder(QString());
    EXPECT_EQ(platform::programFolder(), fromEnv);
    EXPECT_TRUE(QFileInfo(fromEnv).isDir());
    qunsetenv("QL_PROGRAM_FOLDER");

    const QString set = dir_.filePath(QStringLiteral("set"));
    platform::setProgramFolder(set);
    EXPECT_EQ(platform::programFolder(), set);
    EXPECT_TRUE(QFileInfo(set).isDir());
    // Created for its owner alone: it holds the embedded database and logs.
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                     QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                     QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(set).permissions() & all,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(SafeBaseName, NamesFromDataBecomeSafeBaseNames) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("合同.pdf"), QStringLiteral("合同.pdf")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("..\\..\\Windows\\win.ini"), QStringLiteral("win.ini")},
        {QStringLiteral("C:\\文件\\附件 1.doc"), QStringLiteral("附件 1.doc")},
        {QStringLiteral("C:a.txt"), QStringLiteral("C_a.txt")},
        {QStringLiteral("a\tb\nc\x01.txt"), QStringLiteral("abc.txt")},
        {QStringLiteral("报价<1>?.xls"), QStringLiteral("报价_1__.xls")},
        {QString::fromUtf8("invoice\u202Efdp.exe"), QStringLiteral("invoicefdp.exe")},
        {QStringLiteral("a..b.txt"), QStringLiteral("a..b.txt")},
        {QStringLiteral(".."), QStringLiteral("_")},
        {QStringLiteral("dir/.."), QStringLiteral("_")},
        {QStringLiteral("dir/"), QStringLiteral("_")},
        {QStringLiteral("  "), QStringLiteral("_")},
        {QString(), QStringLiteral("_")},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(platform::safeBaseName(in), out) << in.toStdString();
}
