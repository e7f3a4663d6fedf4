#pragma once
// A TCP relay on 127.0.0.1 between the program and the test's PostgreSQL
// server, for tests of a server that goes away: it can cut a session just
// after the server has taken a COMMIT (the reply never reaches the program),
// it can turn new sessions away as a server that is down does, refuse
// their login as a server does for a wrong password, and fall silent as a
// station that left the network does.
#include <QString>
#include <atomic>
#include <memory>

namespace testsupport {

class PgProxy {
public:
    // Relays to the server that `connectionString` names; the relay's own
    // string is the same with its address and without SSL, so that the
    // relay can read the messages.
    explicit PgProxy(const QString& connectionString);
    ~PgProxy();
    PgProxy(const PgProxy&) = delete;
    PgProxy& operator=(const PgProxy&) = delete;

    QString connectionString() const { return relayed_; }

    // The next COMMIT is handed to the server; once the server has answered,
    // the session is cut on both sides and the answer dropped.
    void cutAtNextCommit() { cutAtCommit_ = true; }
    // The next COMMIT is kept back on its way, its session left open on
    // both sides: the server holds the transaction in progress and the
    // program waits, as behind a link that stopped passing anything.
    void holdNextCommit() { holdCommit_ = true; }
    bool commitHeld() const { return commitHeld_; }
    bool commitCut() const { return commitCut_; }
    // New sessions are closed as soon as they come in.
    void refuseSessions(bool refuse) { refuse_ = refuse; }
    // New sessions are answered as a server answers a wrong password.
    void refuseLogins(bool refuse) { refuseLogin_ = refuse; }
    // Nothing is passed on either way while silent, and nothing is closed:
    // neither side learns that the other is gone. Speaking again passes on
    // what waited meanwhile (a close by the server among it).
    void silence(bool silent) { silent_ = silent; }
    // Sessions that come in from now on are taken and never answered (a
    // server that accepts connections and hangs); those already open go on.
    void silenceNewSessions(bool silent) { muteNew_ = silent; }
    // Round trips since the last reset: each burst the program sends after
    // an answer from the server has reached it.
    int roundTrips() const { return trips_; }
    void resetRoundTrips() { trips_ = 0; }

private:
    struct Impl;
    void serve(int client);
    QString relayed_;
    std::atomic<bool> cutAtCommit_{false};
    std::atomic<bool> commitCut_{false};
    std::atomic<bool> holdCommit_{false};
    std::atomic<bool> commitHeld_{false};
    std::atomic<bool> refuse_{false};
    std::atomic<bool> refuseLogin_{false};
    std::atomic<bool> silent_{false};
    std::atomic<bool> muteNew_{false};
    std::atomic<int> trips_{0};
    std::unique_ptr<Impl> d_;
};

}  // namespace testsupport
