/*
 * Creates a throwaway PostgreSQL cluster in a temporary folder, starts it on a free loopback port
 * and stops it on destruction. The constructor finds the programs, prepares the folder, then runs
 * initdb and pg_ctl; a step that fails leaves its reason in whyNot_ and running_ false. Shell
 * commands go through run, which changes to the user postgres when the test runs as root. Both
 * ways of crashing the server end in waitUntilUp, which tries real logins.
 */
#include "support/private_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QVersionNumber>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include "support/wait_margin.h"

namespace testsupport {
namespace {

QString serverBin() {
    const QString named = qEnvironmentVariable("QL_PGBIN");
    if (!named.isEmpty()) return named;
    QString best;
    QVersionNumber newest;
    for (const QString& v : QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber n = QVersionNumber::fromString(v);
        if (n > newest && QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/pg_ctl").arg(v))) {
            newest = n;
            best = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(v);
        }
    }
    return best;
}

// Binding to port 0 makes the kernel choose a free port. The socket is closed again so that the
// server can bind that number; 0 means the bind failed.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

}  // namespace

PrivateServer::PrivateServer() : dir_(QDir::tempPath() + QStringLiteral("/ql-crash-XXXXXX")), bin_(serverBin()) {
    if (!dir_.isValid() || bin_.isEmpty()) {
        whyNot_ = QStringLiteral("no PostgreSQL server programs");
        return;
    }
    // QTemporaryDir opens its folder to the owner alone; these permissions (0755) let other users
    // read it and pass through.
    QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
    // PostgreSQL refuses to run as root, so the folder goes to the user that run switches to;
    // otherwise initdb could not create its data folder there.
    if (::geteuid() == 0) {
        const passwd* pg = ::getpwnam("postgres");
        if (!pg || ::chown(QFile::encodeName(dir_.path()).constData(), pg->pw_uid, pg->pw_gid) != 0) {
            whyNot_ = QStringLiteral("the folder cannot be given to the OS user postgres");
            return;
        }
    }
    port_ = freePort();
    QString out;
    // The start is tried only after initdb succeeded, so `out` holds the messages of the step that
    // failed; standard output is discarded, which leaves the errors. With -w, pg_ctl waits up to
    // 600 s for the server to be ready. Turning fsync off saves time and still suits these
    // crashes: ending processes does not lose writes the operating system has already taken.
    if (!run(QStringLiteral("'%1/initdb' -D '%2/data' -U postgres -A trust -E UTF8 --locale=C.UTF-8 >/dev/null")
                 .arg(bin_, dir_.path()),
             &out) ||
        !run(QStringLiteral("'%1/pg_ctl' -D '%2/data' -l '%2/log' -w -t 600 -o \"-p %3 -k %2 -c listen_addresses=127.0.0.1 "
                            "-c fsync=off -c full_page_writes=off -c max_connections=40\" start >/dev/null")
                 .arg(bin_, dir_.path())
                 .arg(port_),
             &out)) {
        whyNot_ = out;
        return;
    }
    running_ = true;
}

// Tried even when running_ is false, as a start that was reported failed may have left a server
// behind. The members are destroyed after this body, so the server is stopped before its folder is
// removed.
PrivateServer::~PrivateServer() {
    if (!bin_.isEmpty() && dir_.isValid())
        run(QStringLiteral("'%1/pg_ctl' -D '%2/data' -m immediate stop >/dev/null 2>&1").arg(bin_, dir_.path()));
}

bool PrivateServer::run(const QString& command, QString* output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The shell is named with -s so that the command does not depend on the login shell of the
    // postgres account.
    if (::geteuid() == 0)
        p.start(QStringLiteral("su"), {QStringLiteral("postgres"), QStringLiteral("-s"), QStringLiteral("/bin/bash"),
                                       QStringLiteral("-c"), command});
    else
        p.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
    p.waitForFinished(testsupport::kProcessNetMs);
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString PrivateServer::connectionString() const {
    return QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=%1;Initial Catalog=postgres;User ID=postgres;"
                          "Password=;SSL Mode=disable")
        .arg(port_);
}

void PrivateServer::crashAndRestart() {
    // An immediate stop skips the shutdown checkpoint, so the next start has to recover from the
    // log. The port and data folder stay the same, which keeps connectionString valid.
    run(QStringLiteral("'%1/pg_ctl' -D '%2/data' -m immediate stop >/dev/null").arg(bin_, dir_.path()));
    run(QStringLiteral("'%1/pg_ctl' -D '%2/data' -l '%2/log' -w -t 600 -o \"-p %3 -k %2 -c listen_addresses=127.0.0.1 "
                       "-c fsync=off -c full_page_writes=off -c max_connections=40\" start >/dev/null")
            .arg(bin_, dir_.path())
            .arg(port_));
    waitUntilUp();
}

void PrivateServer::killBackend(long long pid) {
    ::kill(pid_t(pid), SIGKILL);
    // The server first ends every session, then recovers: wait for the end
    // before waiting for it to be up, or the old sessions would answer. The
    // killed backend is gone once the server has reaped it, and from then on
    // it refuses sessions until it has recovered; however long a busy
    // machine takes to get there.
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    for (QDeadlineTimer patience(testsupport::kProcessNetMs); QFileInfo::exists(proc) && !patience.hasExpired();)
        QThread::msleep(20);
    waitUntilUp();
}

bool PrivateServer::waitUntilUp() {
    const QByteArray info = QStringLiteral("host=127.0.0.1 port=%1 dbname=postgres user=postgres connect_timeout=2")
                                .arg(port_)
                                .toUtf8();
    // Each try is a full login, because a server still recovering accepts the TCP connection but
    // turns the session away. connect_timeout keeps one hanging try from using up the whole wait.
    for (QDeadlineTimer patience(testsupport::kProcessNetMs); !patience.hasExpired(); QThread::msleep(100)) {
        PGconn* c = PQconnectdb(info.constData());
        const bool up = PQstatus(c) == CONNECTION_OK;
        // libpq needs this after a failed connection as well, or each try would leak its PGconn.
        PQfinish(c);
        if (up) return true;
    }
    return false;
}

}  // namespace testsupport
