#pragma once
// The one shared database connection (DbConnection) and the connection string
// it was opened from (DbConnectionString).
//
// Connection strings keep the suite's key=value form, separated by ";":
//   Provider=SQLite;Data Source=/path/to/file.db
//   Provider=PostgreSQL;Data Source=host;Port=5432;Initial Catalog=db;User ID=u;Password=p
// A string without a Provider but with a server (the suite's SQLOLEDB form)
// selects PostgreSQL. Each value is handed to the driver on its own.
#include "db/dialect.h"
#include "db/error.h"
#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <algorithm>
#include <functional>
#include <limits>

struct pg_result;

namespace db {

class Batch;
class Query;

struct ConnectionString {
    static ConnectionString parse(const QString& text);
    QString toString() const;
    QString value(const QString& key) const;  // key match ignores case
    void set(const QString& key, const QString& value);
    Backend backend() const;

    QList<QPair<QString, QString>> items;
};

// The driver options of a PostgreSQL connection string: the connect
// time-out and the "SSL Mode" key as libpq's sslmode (disable, allow,
// prefer, require, verify-ca, verify-full; prefer when the key is missing or
// empty). Throws db::Error for any other value, rather than connect with
// less protection than the string asked for.
QString postgresConnectOptions(const ConnectionString& cs);

// How long a session waits for another station, and how soon a station that
// has gone silent (a laptop leaving the network mid-save) loses what it
// holds. Taken by every open that follows setSessionBounds, as bounded().
// Seconds, each above zero: no wait is ever without end.
struct SessionBounds {
    // A row lock, a numbering turn, the embedded file's write lock: a wait
    // that runs out ends the action with busyMessage().
    int lockWait = 60;
    // The server ends a session that leaves its transaction idle this long,
    // so the locks of a station that vanished mid-save are freed.
    int idleInTransaction = 60;
    // TCP keepalives on both ends: a peer that stops answering is given up
    // after idle + interval * count seconds.
    int keepaliveIdle = 30;
    int keepaliveInterval = 10;
    int keepaliveCount = 3;
    // How much longer than a lock wait the program waits for any answer
    // from the server: a link that stays open but passes nothing (a hung
    // relay that still acknowledges TCP, so keepalives never fire) would
    // otherwise be waited on for ever. No answer by then is a lost answer.
    int answerMargin = 10;
    bool operator==(const SessionBounds&) const = default;
    long long answerWaitMs() const { return (lockWait + 1LL * answerMargin) * 1000; }
    // How long a session is waited for while it opens: the answer bound,
    // and never longer than a login is worth waiting for a server.
    static constexpr int kMaxConnectWait = 30;
    long long connectWaitMs() const { return std::min<long long>(kMaxConnectWait * 1000LL, answerWaitMs()); }

    // The most each takes, so that every session still opens: a wait up to
    // a day; Linux refuses a keepalive time above 32,767 seconds and a count
    // above 127; and libpq's tcp_user_timeout, idle + interval * count in
    // milliseconds, is an int.
    static constexpr int kMaxWait = 86'400;
    static constexpr int kMaxKeepaliveSeconds = 32'767;
    static constexpr int kMaxKeepaliveCount = 127;
    static constexpr int kMaxSilentPeerSeconds = std::numeric_limits<int>::max() / 1000;  // 2,147,483
    // Each value as taken: one not above zero (which would mean "wait for
    // ever" to the server) is its default, one above its most is that most,
    // and the count is lowered until the silent-peer time fits.
    SessionBounds bounded() const;
};
void setSessionBounds(const SessionBounds& bounds);
SessionBounds sessionBounds();
// Where the bounds come from when the program names a source (its user's
// settings): asked at each open, reopen and reconnect, so that a value
// changed while the program runs is taken by its next connection. Without
// one (an empty function) each open takes what setSessionBounds gave.
void setSessionBoundsSource(std::function<SessionBounds()> source);

class Connection {
public:
    // The program-wide shared connection.
    static Connection& shared();

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Closes what is open and opens from the string; throws db::Error. The
    // error's description never carries the string or its password. An
    // embedded file is opened only where it exists: whoever creates the
    // database makes the file first (the first login, --setup-database).
    //
    // Inside a wait (Wait::observing(): a handler Qt runs while a statement
    // waits), open, reopen, close, begin, commit, rollback and every
    // statement are refused with busyConnectionMessage(), leaving the
    // connection as it was; so are the drivers' own steps, for code that
    // uses database() directly.
    void open(const QString& connectionString);
    // Closes and opens again from the stored string. Refused inside a
    // transaction. When the server cannot be reached the error says that
    // the action was not saved, and the next statement tries again.
    void reopen();
    void close();
    bool isOpen() const;

    const QString& connectionString() const { return connString_; }
    Backend backend() const { return dialect_.backend(); }
    const Dialect& dialect() const { return dialect_; }
    QSqlDatabase database() const;

    // Transactions nest by count: only the outermost commits or rolls back.
    // When the answer to a COMMIT is lost, commit() asks the server what
    // became of the transaction: it returns when the work was kept, throws
    // the lost-connection error ("没有保存") when it was not, and the
    // outcome-unknown error only when the server cannot say.
    // On PostgreSQL the outermost BEGIN waits for the transaction's first
    // statement: a group of reads that opens the transaction (db::Reads)
    // takes it along in its own round trip; anything else sends it first.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return txDepth_ > 0; }
    // Sends a BEGIN that is still waiting (see begin()).
    void flushBegin();
    // Whether the next commit() is the outermost one on a server, which can
    // carry statements in its own message (Transaction::commitWith).
    bool joinsCommit() const { return txDepth_ == 1 && !rollbackOnly_ && !dialect_.isSQLite(); }

    // The error for a failed statement or transaction step. When the server
    // has gone away it says so in words the user understands and marks the
    // connection, so that the next action outside a transaction reopens it.
    // `commits` is for a statement that commits on its own (a write outside
    // a transaction): the server may have kept it before the session ended.
    Error failure(const QSqlError& e, const QString& what, bool commits = false);
    bool lost() const { return lost_; }
    // Before each statement: a session that is gone (lost, closed under us,
    // or never reopened after a failed reconnect) is opened again when no
    // transaction is open. Otherwise throws the lost-connection error, so the
    // action tells the user that it was not saved. For a read (`reading`)
    // a failed reopen says that the data was not read.
    void requireSession(bool reading = false);
    // Counts the opens, so a statement prepared before a reopen knows to
    // rebind to the new connection.
    int generation() const { return generation_; }
    // Called as each statement, BEGIN and COMMIT goes out (see faults).
    void countStatement(bool isCommit = false);

    // The server's session as it identifies itself (PostgreSQL): its
    // backend pid, known when it opens, and the time it started, learnt with
    // its first BEGIN. A lost
    // COMMIT may end this very session, never one that has since taken
    // over its pid.
    long long backendPid() const { return backendPid_; }
    const QString& backendStart() const { return backendStart_; }
    // The id of the open transaction on PostgreSQL, learnt with its BEGIN.
    const QString& transactionId() const { return xid_; }

private:
    friend class Batch;
    friend class Query;
    friend class Reads;
    friend class Transaction;
    // The question that goes with BEGIN (the transaction's id, the
    // session's start until it is known, and whether this session may keep
    // commit marks), and what its one row tells; false for no such row.
    QByteArray beginQuestion() const;
    bool takeBeginAnswer(const pg_result* r);
    // The outermost COMMIT, sent after the statements of `last` in one
    // message when given (see Transaction::commitWith).
    void commitWith(Batch* last);
    // Called with each statement the open transaction sends: one that is
    // not a plain read makes its COMMIT carry a mark.
    void noteSent(const QString& sql);
    void reconnect(bool reading);
    // close() without its refusal inside a wait.
    void closeSession();
    bool serverGone() const;
    void learnSession();
    void beginOnServer();
    // `before`: statements sent ahead of the marks and the COMMIT in the
    // same pipeline; `failedAt` tells which failed, if one did.
    bool commitOnServer(const QString& mark, QSqlError* error, Batch* before = nullptr, int* failedAt = nullptr);
    // What a lost COMMIT is settled by: its transaction's id and mark, and
    // the session that sent it.
    struct LostCommit {
        QString xid;
        QString mark;
        long long pid = 0;
        QString start;
        // When the settling must have ended.
        QDeadlineTimer until;
        // Whether the transaction sent anything but plain reads.
        bool wrote = true;
    };
    // After the answer to COMMIT was lost: returns when the server kept the
    // transaction, throws the lost-connection error ("没有保存") when it did
    // not, and the outcome-unknown error only when it cannot say.
    void settleLostCommit(const LostCommit& lost);
    Error embeddedFileGone() const;
    bool embeddedFileMissing() const;
    QString name_;
    QString connString_;
    // The embedded database's file, as opened; empty on a server.
    QString embeddedFile_;
    Dialect dialect_;
    int txDepth_ = 0;
    bool beginPending_ = false;
    bool rollbackOnly_ = false;
    bool lost_ = false;
    int generation_ = 0;
    long long backendPid_ = 0;
    QString backendStart_;
    QString xid_;
    // Whether the open transaction sent anything but plain reads, whether
    // this session may keep commit marks (its database has the table and
    // its role the rights on it), whether it has cleared old ones, and its
    // latest committed mark (each session keeps only that one).
    bool wrote_ = false;
    bool marksHere_ = false;
    bool marksSwept_ = false;
    QString lastMark_;
};

// The server's answer about a transaction id (pg_xact_status), and how a
// session that still holds it is ended: only while it is the one of that
// pid and start. Both on `c`; throw db::Error.
// Future: an id the server has not given out since it last started.
enum class TransactionStatus { Committed, Aborted, InProgress, Future, Unknown };
TransactionStatus transactionStatus(Connection& c, const QString& xid);
// Whether the session of that pid and start is still there.
bool sessionAlive(Connection& c, long long pid, const QString& start);
// Whether a session of that pid and start was there to be ended.
bool endSession(Connection& c, long long pid, const QString& start);
// Whether the transaction that wrote `mark` at its COMMIT was kept.
bool commitMarked(Connection& c, const QString& mark);

// The table of commit marks on PostgreSQL (one row per session: the mark
// its latest COMMIT of a transaction that wrote carried), created with
// every schema there.
QString commitMarkTable();

// For tests: makes the Nth statement sent from now on on the shared
// connection (a statement, an outermost BEGIN or COMMIT) meet a server that went away
// just before it: the session is closed, so the server keeps nothing of its
// open transaction, and the statement throws the lost-connection error as a
// real cut does; the next action reconnects. 0 cuts nothing and only counts.
namespace faults {
enum class Cut {
    // The session is gone before the statement goes out.
    BeforeStatement,
    // The server carries out the COMMIT, and the session ends before its
    // answer comes back: the work is kept, the program is told that it may
    // not be. A statement other than a COMMIT is not cut at all.
    AnswerLost,
    // The COMMIT goes out into a session that ends before the server takes
    // it: the server rolls back, and the program cannot tell which.
    CommitNotTaken,
    // The COMMIT never reaches the server, whose session stays open holding
    // the transaction (a station whose network fell silent mid-commit); the
    // program goes on with a session of its own. The held session stays
    // until releaseHeldSessions().
    CommitHeld,
    // As AnswerLost, and the question about the outcome fails as well, each
    // time it is asked.
    AnswerLostUnasked,
};
// Closes the sessions CommitHeld left open.
void releaseHeldSessions();
void cutAtStatement(int n, Cut how = Cut::BeforeStatement);
// Statements sent since the last cutAtStatement.
int statementsSent();
// The numbers of the statements among them that were COMMITs.
QList<int> commitsSent();
// Called with each statement's number (from 1) just before it goes out, so
// a test can end the session from the server's side at a chosen one. An
// empty function removes it.
void onStatement(std::function<void(int)> hook);
}  // namespace faults

// Whether `e` came from a session that is gone: nothing of the action was
// kept (or, for a read, nothing was read), and a reconnect may mend it. A
// session the server ended (a restart) may still count as open until a
// statement meets it, and one asked about a lost COMMIT is open again when
// the server says it was not kept, so the error itself says so too. A
// COMMIT whose fate the server could not tell is not among them.
bool sessionLost(const std::exception& e);

// Runs a read that shows what an action has just saved (the rows reloaded
// after a receipt). The action is done: should the session be lost under the
// read, it is opened again and the read made once more, rather than follow
// the saved action with a box saying that it was not saved. A second failure
// is thrown as it comes.
template <class Read>
auto readAfterSave(Read read) -> decltype(read()) {
    try {
        return read();
    } catch (const Error&) {
        Connection& c = Connection::shared();
        if (!c.lost() || c.inTransaction()) throw;
    }
    return read();
}

// The driver's error as a db::Error (a clash on a unique index in Chinese).
Error driverError(const QSqlError& e, const QString& what);

// Commits on commit(); rolls back when it leaves scope without one.
class Transaction {
public:
    explicit Transaction(Connection& c = Connection::shared());
    ~Transaction();
    void commit();
    // Runs `last` and commits: on a server, when this is the outermost
    // transaction, the statements go in the COMMIT's own message, so the
    // save's last round trip is also its commit. Only for statements nothing
    // is checked of before the commit (rows inserted, old lines deleted): a
    // statement the server refuses rolls the transaction back and is thrown
    // as its error. After a lost answer that the server settles as saved,
    // `last` may hold no returned values: read again what is needed.
    void commitWith(Batch& last);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& c_;
    bool done_ = false;
};

}  // namespace db
