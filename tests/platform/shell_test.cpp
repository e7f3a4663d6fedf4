#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "platform/shell.h"
#include "support/platform_fakes.h"
#include "support/poll_until.h"

using platform::ShellRequest;

TEST(Shell, RequestsGoThroughTheHookInOrder) {
    testsupport::ShellCalls calls;
    EXPECT_TRUE(platform::openWithAssociatedProgram(QStringLiteral("/tmp/Temp/合同.pdf")));
    EXPECT_TRUE(platform::openWithAssociatedProgram(QStringLiteral("http://www.example.com/")));
    EXPECT_TRUE(platform::startProgram(QStringLiteral("msinfo32"), {QStringLiteral("/report"), QStringLiteral("a b")}));
    ASSERT_EQ(calls.calls().size(), 3u);
    EXPECT_EQ(calls.calls()[0].kind, ShellRequest::Kind::Open);
    EXPECT_EQ(calls.calls()[0].target, QStringLiteral("/tmp/Temp/合同.pdf"));
    EXPECT_EQ(calls.calls()[1].target, QStringLiteral("http://www.example.com/"));
    EXPECT_EQ(calls.calls()[2].kind, ShellRequest::Kind::Start);
    EXPECT_EQ(calls.calls()[2].arguments, (QStringList{QStringLiteral("/report"), QStringLiteral("a b")}));

    testsupport::ShellCalls failing(false);
    EXPECT_FALSE(platform::openWithAssociatedProgram(QStringLiteral("x.doc")));
}

TEST(Shell, AnAddressIsHandedOnExactlyAsChecked) {
    // Empty: refused, nothing reaches the shell.
    const std::pair<QString, QString> cases[] = {
        {"https://inv.example/a.pdf", "https://inv.example/a.pdf"},
        {"HTTP://Inv.Example:8080/a%20b.pdf?x=1", "http://inv.example:8080/a%20b.pdf?x=1"},
        {"http://inv.example/6 7.pdf", ""},
        {" http://inv.example/a.pdf", ""},
        {"http://inv.example/a.pdf ", ""},
        {"http://inv.example/a.pdf\r\n", ""},
        {"http://inv.example/a.pdf\nfile:///etc/passwd", ""},
        {"http://inv.example/a\x01.pdf", ""},
        {"http://user:pass@inv.example/a.pdf", ""},
        {"http://user@inv.example/a.pdf", ""},
        {"file:///etc/passwd", ""},
        {"ftp://inv.example/a.pdf", ""},
        {"javascript:alert(1)", ""},
        {"mailto:a@b.c", ""},
        {"http:///a.pdf", ""},
    };
    for (const auto& [address, handed] : cases) {
        testsupport::ShellCalls calls;
        EXPECT_EQ(platform::openWithAssociatedProgram(address), !handed.isEmpty()) << address.toStdString();
        ASSERT_EQ(calls.calls().size(), handed.isEmpty() ? 0u : 1u) << address.toStdString();
        if (!handed.isEmpty()) EXPECT_EQ(calls.calls()[0].target, handed);
        const std::optional<QUrl> checked = platform::webAddress(address);
        EXPECT_EQ(checked.has_value(), !handed.isEmpty()) << address.toStdString();
        if (checked) EXPECT_EQ(checked->toString(QUrl::FullyEncoded), handed);
    }
}

TEST(Shell, AnUnscriptedShellCallFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(platform::openWithAssociatedProgram(QStringLiteral("a.pdf")), "unscripted shell call");
}

TEST(Shell, ProgramsStartWithoutAShell) {
    platform::setShellHook(nullptr);
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("made"));
    // A command line is not a program: nothing interprets the ";".
    EXPECT_FALSE(platform::startProgram(QStringLiteral("true; touch ") + marker));
    EXPECT_TRUE(platform::startProgram(QStringLiteral("touch"), {marker}));
    EXPECT_TRUE(testsupport::pollUntil([&] { return QFileInfo::exists(marker); }));
    EXPECT_FALSE(platform::startProgram(QString()));
    EXPECT_FALSE(platform::openWithAssociatedProgram(QString()));
    testsupport::installPlatformGuards();
}
