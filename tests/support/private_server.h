#pragma once
// A PostgreSQL server of the test's own, in a folder of its own, for tests
// that crash it: the shared test server serves every other test at once.
// The programs come from QL_PGBIN or the newest PostgreSQL installed; run as
// root, the server runs as the OS user postgres, as on a Debian server.
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class PrivateServer {
public:
    PrivateServer();
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // Whether it runs; why not, when it does not.
    bool running() const { return running_; }
    const QString& whyNot() const { return whyNot_; }
    // A connection string for its database "postgres" (superuser, no password).
    QString connectionString() const;

    // A power cut as the server sees it: every process ends at once, and
    // the server starts again, recovering from its log.
    void crashAndRestart();
    // One backend killed (the kernel's out-of-memory killer): the server
    // ends every session and recovers without restarting.
    void killBackend(long long pid);
    // Returns once the server takes sessions again (false after 60 s).
    bool waitUntilUp();

private:
    bool run(const QString& command, QString* output = nullptr);
    QTemporaryDir dir_;
    QString bin_;
    int port_ = 0;
    bool running_ = false;
    QString whyNot_;
};

}  // namespace testsupport
