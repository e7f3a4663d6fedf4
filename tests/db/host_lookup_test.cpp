// The server's name is looked up within the opening's wait: a name service
// that hangs is shown as an opening and given up within the bound, a name
// that does not resolve is told as not found (not as a server that is not
// running), and a name with several addresses reaches the server at any of
// them while keeping its name, each address getting its turn within the
// opening's bound.
#include <QElapsedTimer>
#include <QList>
#include <QSqlDriver>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <functional>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "db/host_lookup.h"
#include "db/query.h"
#include "db/wait.h"
#include "support/db_fixture.h"
#include "support/pg_proxy.h"
#include "support/wait_margin.h"

namespace {
// The time-outs and the resolver a test sets come back afterwards.
class HostLookup : public ::testing::Test {
protected:
    void SetUp() override { bounds_ = db::sessionBounds(); }
    void TearDown() override {
        db::setHostResolver({});
        db::setWaitObserver({});
        db::setSessionBounds(bounds_);
    }
    // An opening's whole bound of `seconds`.
    static void boundOpeningsTo(int seconds) {
        db::SessionBounds b = db::sessionBounds();
        b.lockWait = seconds - 1;
        b.answerMargin = 1;
        db::setSessionBounds(b);
        ASSERT_EQ(db::sessionBounds().connectWaitMs(), seconds * 1000LL);
    }
    // A resolver that counts its calls and answers as `answer` does.
    static std::shared_ptr<std::atomic<int>> resolveWith(
        std::function<int(const std::string&, std::vector<std::string>*)> answer) {
        auto calls = std::make_shared<std::atomic<int>>(0);
        db::setHostResolver([calls, answer](const std::string& host, std::vector<std::string>* addresses) {
            ++*calls;
            return answer(host, addresses);
        });
        return calls;
    }
    // What opening `server` on `port` tells, and how long it took.
    static QString openingTells(const QString& server, int port = 1, qint64* took = nullptr) {
        db::Connection c;
        QElapsedTimer timer;
        timer.start();
        QString told;
        try {
            c.open(QStringLiteral("Provider=PostgreSQL;Data Source=%1;Port=%2;Initial Catalog=x;User ID=u;Password=p")
                       .arg(server)
                       .arg(port));
            ADD_FAILURE() << "opened " << server.toStdString();
        } catch (const db::Error& e) {
            told = e.description();
        }
        if (took) *took = timer.elapsed();
        return told;
    }
    static QString notFound(const QString& host) { return QStringLiteral("找不到数据库服务器“%1”：").arg(host); }

private:
    db::SessionBounds bounds_;
};

// An address where something listens and never answers: a host that takes
// connections and then hangs (the system completes them, nothing reads), or
// one whose queue is full, so that it drops them unanswered as a host that
// has gone does (the connection never completes).
class SilentAddress {
public:
    enum Kind { TakesConnections, DropsConnections };
    SilentAddress(const char* address, int port, Kind kind) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(uint16_t(port));
        ::inet_pton(AF_INET, address, &at.sin_addr);
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // A backlog of 0 queues one connection; the filler takes it.
        listening_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
                     ::listen(listener_, kind == DropsConnections ? 0 : 16) == 0;
        if (listening_ && kind == DropsConnections) {
            filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
            listening_ = ::connect(filler_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        }
    }
    ~SilentAddress() {
        if (filler_ >= 0) ::close(filler_);
        ::close(listener_);
    }
    SilentAddress(const SilentAddress&) = delete;
    SilentAddress& operator=(const SilentAddress&) = delete;
    bool listening() const { return listening_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    bool listening_ = false;
};

// The test server behind a relay on 127.0.0.1 at a port of its own, so that
// the other loopback addresses are free at that port whatever addresses the
// server itself listens on.
struct RelayedServer {
    explicit RelayedServer(const QString& catalog = QStringLiteral("postgres"))
        : relay(testsupport::serverString(catalog)),
          port(db::ConnectionString::parse(relay.connectionString()).value(QStringLiteral("Port")).toInt()) {}
    // The relay's connection string naming the server `name`.
    QString named(const QString& name) const {
        auto cs = db::ConnectionString::parse(relay.connectionString());
        cs.set(QStringLiteral("Data Source"), name);
        return cs.toString();
    }
    testsupport::PgProxy relay;
    int port;
};

}  // namespace

// A name service that answers only after the bound: the opening is told as
// an opening's wait while the name is looked up, ends by its bound and says
// that the server's name was not found. The lookup left running holds
// nothing of the program (nor its exit), and a second opening of the name
// waits for it rather than starting another.
TEST_F(HostLookup, ANameServiceThatHangsIsWaitedOnAsAnOpeningWithinTheBound) {
    // A bound large enough that ten times it lies far beyond it and the load
    // margin: an opening that waits much longer than its bound fails here.
    constexpr qint64 kBound = testsupport::kMeasurableBound.count();
    boundOpeningsTo(testsupport::kMeasurableSeconds);
    const auto calls = resolveWith([](const std::string&, std::vector<std::string>* addresses) {
        // Answers only long after the bound and any slowness of the machine.
        std::this_thread::sleep_for(2 * testsupport::kLoadMargin);
        addresses->push_back("127.0.0.1");
        return 0;
    });
    // When the wait was told, by the test's clock (started before the wait,
    // so never earlier than the program's) and by the program's own.
    QElapsedTimer since;
    qint64 firstToldAt = -1;
    QList<int> toldAt;
    bool endTold = false;
    bool toldAfterEnd = false;
    bool allConnect = true;
    db::setWaitObserver([&](int elapsedMs) {
        if (elapsedMs < 0) {
            endTold = true;
            return;
        }
        toldAfterEnd = toldAfterEnd || endTold;
        if (firstToldAt < 0) firstToldAt = since.elapsed();
        toldAt << elapsedMs;
        allConnect = allConnect && db::Wait::kind() == db::WaitKind::Connect;
    });
    since.start();
    qint64 took = 0;
    const QString text = openingTells(QStringLiteral("hung-names.test"), 1, &took);
    EXPECT_TRUE(text.startsWith(notFound(QStringLiteral("hung-names.test")))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("详细信息：could not translate host name"))) << text.toStdString();
    EXPECT_GE(took, kBound - 100);
    EXPECT_LT(took, kBound + testsupport::kLoadMargin.count()) << "the opening outlasted its bound";
    // Told after a second of waiting and not before, by either clock (a
    // busy machine only makes it later), and while the wait went on.
    ASSERT_FALSE(toldAt.isEmpty()) << "the wait was never told";
    EXPECT_GE(toldAt.first(), 1000);
    EXPECT_GE(firstToldAt, 1000);
    EXPECT_LT(toldAt.first(), took) << "told only after the wait ended";
    EXPECT_LT(firstToldAt, 1000 + testsupport::kLoadMargin.count());
    // Told again as it went on, each time later by the program's clock. How
    // often depends on how often a busy machine let the program look; the
    // program looks at least every tenth of a second of its own, so a first
    // telling with half a second of the bound still to go is followed by
    // another, however late the machine lets either come.
    if (toldAt.first() <= 1500) EXPECT_GE(toldAt.size(), 2) << "the wait was not told as it went on";
    EXPECT_TRUE(std::is_sorted(toldAt.begin(), toldAt.end(), std::less_equal<int>())) << "told with a clock that went back";
    EXPECT_TRUE(allConnect);
    EXPECT_TRUE(endTold);
    EXPECT_FALSE(toldAfterEnd) << "the wait was told after it ended";

    // Still hung when the next opening of the name comes.
    EXPECT_TRUE(openingTells(QStringLiteral("hung-names.test"), 1, &took).startsWith(notFound(QStringLiteral("hung-names.test"))));
    EXPECT_LT(took, kBound + testsupport::kLoadMargin.count()) << "the second opening outlasted its bound";
    EXPECT_EQ(calls->load(), 1) << "a hung lookup was started again";
}

// A name that does not exist is told as not found, whether the name
// service says so (the real one, for a name under ".invalid") or the
// resolver fails otherwise; never as a server that is not running.
TEST_F(HostLookup, ANameThatDoesNotResolveIsToldAsNotFound) {
    boundOpeningsTo(5);
    struct Case {
        QString host;
        int code;  // what the resolver answers; 0 for the system's own
    };
    const Case cases[] = {
        {QStringLiteral("ql-no-such-server.invalid"), 0},
        {QStringLiteral("no-such-server.test"), EAI_NONAME},
        {QStringLiteral("unanswered-names.test"), EAI_AGAIN},
        {QStringLiteral("no-addresses.test"), -1},  // says yes and gives no address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        if (c.code != 0)
            resolveWith([code = c.code](const std::string&, std::vector<std::string>*) { return std::max(code, 0); });
        else
            db::setHostResolver({});
        qint64 took = 0;
        const QString told = openingTells(c.host, 1, &took);
        EXPECT_TRUE(told.startsWith(notFound(c.host))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("服务器没有运行")));
        EXPECT_LT(took, 5000 + testsupport::kLoadMargin.count());
    }
}

// A numeric address or a socket folder is handed to libpq as it is: the
// resolver is never asked, and what fails is told as the server not reached.
TEST_F(HostLookup, ANumericAddressOrASocketFolderIsNotLookedUp) {
    const auto calls = resolveWith([](const std::string&, std::vector<std::string>*) { return EAI_NONAME; });
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("::1"), QStringLiteral("/nonexistent-socket-folder")}) {
        SCOPED_TRACE(host.toStdString());
        EXPECT_FALSE(db::needsLookup(host));
        const QString told = openingTells(host);
        EXPECT_TRUE(told.startsWith(QStringLiteral("无法连接数据库服务器“%1:1”").arg(host))) << told.toStdString();
    }
    EXPECT_EQ(calls->load(), 0);
    for (const QString& host : {QString(), QStringLiteral("@abstract"), QStringLiteral("fe80::1%lo")})
        EXPECT_FALSE(db::needsLookup(host)) << host.toStdString();
    EXPECT_TRUE(db::needsLookup(QStringLiteral("localhost")));
}

// A name whose first address is not the server's reaches it at the next,
// in the order the name service gave them, and the session keeps the name
// as its host (what TLS verifies and libpq's messages name). "localhost"
// through the system's own resolver opens too.
TEST_F(HostLookup, ANameWithSeveralAddressesReachesTheServerAndKeepsItsName) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "needs the test server";
    const QString catalog = testsupport::createDatabase();
    auto cs = db::ConnectionString::parse(catalog);
    const QString source = cs.value(QStringLiteral("Data Source"));
    const QString serverAddress = source.section(u',', 0, 0);
    if (cs.value(QStringLiteral("Port")).isEmpty()) cs.set(QStringLiteral("Port"), source.section(u',', 1));
    ASSERT_EQ(serverAddress, QStringLiteral("127.0.0.1")) << "the test server is named by its loopback address";
    db::Connection admin;
    admin.open(catalog);
    db::Query listen(QStringLiteral("SHOW listen_addresses"), admin);
    listen.exec();
    const bool onlyLoopback = db::scalar(listen).toString() == serverAddress;
    admin.close();

    resolveWith([](const std::string& host, std::vector<std::string>* addresses) {
        if (host != "station-db.test") return EAI_NONAME;
        *addresses = {"127.0.0.2", "127.0.0.1"};
        return 0;
    });
    for (const QString& name : {QStringLiteral("station-db.test"), QStringLiteral("localhost")}) {
        SCOPED_TRACE(name.toStdString());
        if (name == QLatin1String("localhost")) db::setHostResolver({});
        cs.set(QStringLiteral("Data Source"), name);
        db::Connection c;
        ASSERT_NO_THROW(c.open(cs.toString()));
        const QVariant h = c.database().driver()->handle();
        PGconn* pg = *static_cast<PGconn* const*>(h.constData());
        EXPECT_EQ(QString::fromUtf8(PQhost(pg)), name);
        if (name == QLatin1String("station-db.test") && onlyLoopback) {
            EXPECT_EQ(QString::fromUtf8(PQhostaddr(pg)), QStringLiteral("127.0.0.1"));
        }
        db::Query q(QStringLiteral("SELECT 1"), c);
        q.exec();
        EXPECT_EQ(db::scalar(q).toInt(), 1);
    }
    testsupport::dropDatabase(catalog);
}

// A name whose first address never answers (a host that hangs, one that
// has gone) opens at its next address once the first has had its share of
// the bound; a name none of whose addresses answers ends by the bound, told
// as a single such address is, with every address tried named in the
// detail.
TEST_F(HostLookup, EachAddressOfANameGetsItsTurnWithinTheBound) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "needs the test server";
    // Large enough that an opening much longer than its bound fails below.
    boundOpeningsTo(testsupport::kMeasurableSeconds);
    const RelayedServer server;
    resolveWith([](const std::string& host, std::vector<std::string>* addresses) {
        if (host == "dead-first.test") *addresses = {"127.0.0.3", "127.0.0.1"};
        else if (host == "all-dead.test") *addresses = {"127.0.0.2", "127.0.0.3"};
        else return EAI_NONAME;
        return 0;
    });
    const struct {
        SilentAddress::Kind kind;
        QString told;  // what an opening at silent addresses only starts with
    } cases[] = {
        {SilentAddress::TakesConnections, QStringLiteral("数据库服务器没有回答：“all-dead.test:%1”").arg(server.port)},
        {SilentAddress::DropsConnections, QStringLiteral("无法连接数据库服务器“all-dead.test:%1”").arg(server.port)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind == SilentAddress::TakesConnections ? "takes connections" : "drops connections");
        const SilentAddress second("127.0.0.2", server.port, c.kind);
        const SilentAddress first("127.0.0.3", server.port, c.kind);
        ASSERT_TRUE(first.listening() && second.listening());

        db::Connection opened;
        ASSERT_NO_THROW(opened.open(server.named(QStringLiteral("dead-first.test"))));
        const QVariant h = opened.database().driver()->handle();
        PGconn* pg = *static_cast<PGconn* const*>(h.constData());
        EXPECT_EQ(QString::fromUtf8(PQhost(pg)), QStringLiteral("dead-first.test"));
        EXPECT_EQ(QString::fromUtf8(PQhostaddr(pg)), QStringLiteral("127.0.0.1"));
        db::Query q(QStringLiteral("SELECT 1"), opened);
        q.exec();
        EXPECT_EQ(db::scalar(q).toInt(), 1);
        opened.close();

        qint64 took = 0;
        const QString told = openingTells(QStringLiteral("all-dead.test"), server.port, &took);
        EXPECT_TRUE(told.startsWith(c.told)) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("(127.0.0.2)")) && told.contains(QStringLiteral("(127.0.0.3)")))
            << "not every address was tried: " << told.toStdString();
        EXPECT_LT(took, testsupport::kMeasurableBound.count() + testsupport::kLoadMargin.count())
            << "the opening outlasted its bound";
    }
}

// An address that took the connection and never answered is told before
// one where nothing listens, whichever came last; the server's own answer
// (the database missing) ends the opening there and is what is told, as
// every other address of the name reaches the same server.
TEST_F(HostLookup, TheFailureThatSaysMostAmongTheAddressesIsTheOneTold) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "needs the test server";
    boundOpeningsTo(4);
    const RelayedServer server(QStringLiteral("ql_no_such_database"));
    const SilentAddress hangs("127.0.0.3", server.port, SilentAddress::TakesConnections);
    ASSERT_TRUE(hangs.listening());
    const QString where = QStringLiteral("mixed.test:%1").arg(server.port);
    const QString silent = QStringLiteral("数据库服务器没有回答：“%1”").arg(where);
    const QString noDatabase = QStringLiteral("数据库服务器“%1”上没有数据库“ql_no_such_database”").arg(where);
    const struct {
        std::vector<std::string> addresses;  // nothing listens at 127.0.0.4
        QString told;
        bool hangingOneTried;
    } cases[] = {
        {{"127.0.0.3", "127.0.0.4"}, silent, true},
        {{"127.0.0.4", "127.0.0.3"}, silent, true},
        {{"127.0.0.3", "127.0.0.1"}, noDatabase, true},
        {{"127.0.0.1", "127.0.0.3"}, noDatabase, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.addresses.front() + " then " + c.addresses.back());
        resolveWith([addresses = c.addresses](const std::string&, std::vector<std::string>* out) {
            *out = addresses;
            return 0;
        });
        db::Connection conn;
        QString told;
        try {
            conn.open(server.named(QStringLiteral("mixed.test")));
            ADD_FAILURE() << "opened";
        } catch (const db::Error& e) {
            told = e.description();
        }
        EXPECT_TRUE(told.startsWith(c.told)) << told.toStdString();
        EXPECT_EQ(told.contains(QStringLiteral("(127.0.0.3)")), c.hangingOneTried) << told.toStdString();
    }
}
