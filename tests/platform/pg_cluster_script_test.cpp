// The scripts that run a private PostgreSQL cluster (the test run, the
// installation guide's check) stop it and remove its folder however they
// end: a closed terminal (HUP), Ctrl-C (INT) or a kill (TERM) as much as an
// error; a cluster that does not start leaves the end of its log. The
// server's programs are stand-ins (QL_PGBIN), whose server, like a real one,
// runs in a session of its own and ends only when it is stopped.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>
#include "support/poll_until.h"
#include "support/wait_margin.h"

namespace {

// pg_ctl as the scripts call it: -D, -l, -w, -t, -o or -m, then start or stop.
constexpr const char* kPgCtl = R"sh(#!/bin/bash
data= log=
while [ $# -gt 1 ]; do
    case $1 in -D) data=$2; shift 2 ;; -l) log=$2; shift 2 ;; -o | -m) shift 2 ;; *) shift ;; esac
done
case $1 in
start)
    if [ -n "${FAKE_PG_FAIL:-}" ]; then
        echo 'LOG:  could not bind IPv4 address "127.0.0.1": Address already in use' >>"$log"
        echo 'FATAL:  could not create any TCP/IP sockets' >>"$log"
        echo 'pg_ctl: could not start server' >&2
        exit 1
    fi
    setsid sleep 300 </dev/null >/dev/null 2>&1 &
    echo $! >"$data/postmaster.pid"
    echo $! >"$FAKE_PG_RECORD/server"
    echo "$data" >"$FAKE_PG_RECORD/data"
    ;;
stop)
    [ -f "$data/postmaster.pid" ] || exit 1
    kill "$(cat "$data/postmaster.pid")"
    rm -f "$data/postmaster.pid"
    echo stopped >>"$FAKE_PG_RECORD/stops"
    ;;
esac
)sh";

constexpr const char* kInitdb = R"sh(#!/bin/bash
while [ $# -gt 0 ]; do [ "$1" = -D ] && mkdir -p "$2"; shift; done
)sh";

// The README's other server commands read what is typed into them.
constexpr const char* kClient = "#!/bin/bash\ncat >/dev/null\n";

// The program under the guide's check: its set-up command runs until the
// script is ended. It becomes the sleep rather than starting one, so that no
// signal to the session can fall between its start and the sleep's.
constexpr const char* kProgram = "#!/bin/bash\necho $$ >\"$FAKE_PG_RECORD/program\"\nexec sleep 300\n";

class StandIns {
public:
    StandIns() {
        // Run as root, the scripts run the server's programs as postgres.
        QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7755));
        QDir(dir_.path()).mkdir(QStringLiteral("bin"));
        QDir(dir_.path()).mkdir(QStringLiteral("record"));
        QFile::setPermissions(record(), QFileDevice::Permissions(0x7777));
        write(bin(QStringLiteral("pg_ctl")), kPgCtl);
        write(bin(QStringLiteral("initdb")), kInitdb);
        for (const char* name : {"createuser", "createdb", "psql"}) write(bin(QString::fromLatin1(name)), kClient);
        write(program(), kProgram);
    }
    ~StandIns() {
        // A server a failing script left running goes with the test.
        if (const pid_t pid = server(); pid > 0) ::kill(pid, SIGKILL);
    }

    QString bin(const QString& name = {}) const { return QDir(dir_.filePath(QStringLiteral("bin"))).filePath(name); }
    QString record(const QString& name = {}) const {
        return QDir(dir_.filePath(QStringLiteral("record"))).filePath(name);
    }
    QString program() const { return dir_.filePath(QStringLiteral("contractmgr")); }
    QByteArray recorded(const char* name) const {
        QFile f(record(QString::fromLatin1(name)));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    }
    pid_t server() const { return pid_t(recorded("server").toLongLong()); }

    // The check of the installation guide, in a session of its own as from a
    // terminal, with no signal ignored.
    void start(QProcess& script, const QStringList& extraEnv = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QL_PGBIN"), bin());
        env.insert(QStringLiteral("FAKE_PG_RECORD"), record());
        for (const QString& e : extraEnv) env.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
        script.setProcessEnvironment(env);
        script.setChildProcessModifier([] {
            ::setsid();
            for (int s : {SIGHUP, SIGINT, SIGTERM}) std::signal(s, SIG_DFL);
        });
        script.start(QStringLiteral("bash"),
                     {QStringLiteral(QL_SOURCE_DIR "/scripts/check_install_guide.sh"), program()});
        ASSERT_TRUE(script.waitForStarted());
    }

private:
    static void write(const QString& path, const char* text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        QFile::setPermissions(path, QFileDevice::Permissions(0x7755));
    }

    QTemporaryDir dir_;
};

// A script a failed check leaves running is ended as a kill ends it, so
// that it stops what it started.
struct EndedAtExit {
    QProcess& script;
    ~EndedAtExit() {
        if (script.state() == QProcess::NotRunning) return;
        ::kill(-pid_t(script.processId()), SIGTERM);
        script.waitForFinished(20000);
    }
};

bool alive(pid_t pid) {
    if (pid <= 0 || ::kill(pid, 0) != 0) return false;
    // A zombie has ended; it waits only for its parent to see it.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

}  // namespace

TEST(PgClusterScript, TheClusterIsStoppedAndItsFolderRemovedHoweverTheScriptEnds) {
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        SCOPED_TRACE(::strsignal(signal));
        StandIns s;
        QProcess script;
        s.start(script, {QStringLiteral("QL_GUIDE_PG_PORT=%1").arg(freePort())});
        EndedAtExit ended{script};
        for (int i = 0; i < 3000 && !QFile::exists(s.record(QStringLiteral("program"))) &&
                        script.state() == QProcess::Running;
             ++i)
            QThread::msleep(10);
        ASSERT_TRUE(QFile::exists(s.record(QStringLiteral("program"))))
            << script.readAllStandardError().toStdString();
        // The signal is for the set-up command, not for the few instructions
        // of its stand-in before it has become the sleep.
        auto becameSleep = [&] {
            const QByteArray pid = s.recorded("program");
            QFile f(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(pid)));
            return !pid.isEmpty() && f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "sleep";
        };
        ASSERT_TRUE(testsupport::pollUntil(becameSleep));
        const pid_t server = s.server();
        ASSERT_TRUE(alive(server));
        const QString folder = QFileInfo(QString::fromLocal8Bit(s.recorded("data"))).path();
        ASSERT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();

        // To the whole session, as a closed terminal or Ctrl-C sends it.
        ASSERT_EQ(::kill(-pid_t(script.processId()), signal), 0);
        ASSERT_TRUE(script.waitForFinished(testsupport::kProcessNetMs));
        EXPECT_NE(script.exitCode(), 0);
        EXPECT_EQ(s.recorded("stops"), "stopped");
        for (int i = 0; i < testsupport::kLoadMargin.count() / 10 && alive(server); ++i) QThread::msleep(10);
        EXPECT_FALSE(alive(server));
        EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    }
}

TEST(PgClusterScript, AClusterThatDoesNotStartLeavesTheEndOfItsLog) {
    StandIns s;
    QTcpServer taken;  // the port another server holds
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    QProcess script;
    s.start(script, {QStringLiteral("QL_GUIDE_PG_PORT=%1").arg(taken.serverPort()), QStringLiteral("FAKE_PG_FAIL=1")});
    EndedAtExit ended{script};
    ASSERT_TRUE(script.waitForFinished(testsupport::kProcessNetMs));
    EXPECT_NE(script.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(script.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Address already in use"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("could not create any TCP/IP sockets"))) << err.toStdString();
    // The log was shown from the folder that is gone now.
    const QRegularExpressionMatch log = QRegularExpression(QStringLiteral("\\((/\\S+)/log\\)")).match(err);
    ASSERT_TRUE(log.hasMatch()) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(log.captured(1)));
    EXPECT_FALSE(QFile::exists(s.record(QStringLiteral("program"))));
}
