/*
 * Relays bytes between the program and the server: an acceptor thread takes connections on a
 * loopback port and gives each a thread of its own running serve. Tests steer these threads
 * through the atomic flags, which may change while sessions are open. The two COMMIT flags work
 * once: the session that meets the COMMIT clears its flag and sets the matching commitHeld_ or
 * commitCut_. COMMITs are found in the raw bytes, which is why the relayed connection string turns
 * SSL off.
 */
#include "support/pg_proxy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QtEndian>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "db/connection.h"

namespace testsupport {

// The threads read `listener` and `server` without the lock, so both must be set before the
// acceptor starts. Finished sessions stay in `sessions` until the destructor joins them.
struct PgProxy::Impl {
    int listener = -1;
    sockaddr_in server{};
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::mutex mutex;
    std::vector<std::thread> sessions;
};

namespace {
// The simple-query message the driver sends to end a transaction.
const QByteArray kCommitText = QByteArray("Q\0\0\0\x0b" "COMMIT\0", 12);
// A COMMIT sent among a pipeline's statements, parsed as the unnamed one.
const QByteArray kCommitParsed = QByteArray("\0COMMIT\0", 8);
// In kCommitText the length 11 counts itself (4), the word (6) and its closing zero (1); with the
// type byte Q that makes 12 bytes. kCommitParsed starts with the zero that ends an empty statement
// name. The bytes are searched in place, without a copy.
bool holdsCommit(const char* buf, ssize_t n) {
    const QByteArray b = QByteArray::fromRawData(buf, n);
    return b.contains(kCommitText) || b.contains(kCommitParsed);
}

// One send may take only part of the data, so the rest is offered again. MSG_NOSIGNAL makes a
// closed peer an error return; without it SIGPIPE could end the whole test process.
bool sendAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

bool receiveAll(int fd, char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Reads the client's start-up message, declining encryption first when it
// asks for it, and answers as the server does for a wrong password.
void refuseLogin(int client) {
    for (;;) {
        char header[8];
        if (!receiveAll(client, header, 4)) return;
        const quint32 length = qFromBigEndian<quint32>(header);
        // The length counts its own four bytes and the four of the code, so 8 is the least; the
        // upper bound keeps a garbled length from sizing the buffer.
        if (length < 8 || length > 10000) return;
        QByteArray body(int(length - 4), '\0');
        if (!receiveAll(client, body.data(), size_t(body.size()))) return;
        const quint32 code = qFromBigEndian<quint32>(body.constData());
        // SSLRequest and GSSENCRequest: "not supported", then the start-up.
        if (code == 80877103 || code == 80877104) {
            // After the "N" the client goes on unencrypted over the same connection, so the next
            // pass reads its real start-up message.
            if (!sendAll(client, "N", 1)) return;
            continue;
        }
        break;
    }
    QByteArray fields;
    // Each field is a type letter, its text and a zero byte; the 7 takes in the literal's own
    // terminator. The lone zero added last ends the list of fields.
    fields += QByteArray("SFATAL", 7);
    fields += QByteArray("VFATAL", 7);
    fields += QByteArray("C28P01", 7);
    fields += QByteArray("Mpassword authentication failed for user \"u\"") + '\0';
    fields += '\0';
    QByteArray reply("E");
    char length[4];
    // The length counts itself but not the type byte E, hence the 4 on top of the fields.
    qToBigEndian<quint32>(quint32(fields.size() + 4), length);
    reply += QByteArray(length, 4) + fields;
    sendAll(client, reply.constData(), reply.size());
}
// Reads the server's messages until a ReadyForQuery, within a generous
// bound for a loaded machine.
void awaitReady(int server) {
    // A read may end inside a message or bring several, so bytes gather here until a whole one is
    // present. The type byte is outside the length: a ReadyForQuery has length 5 and takes 6
    // bytes. What is read here is never passed to the client.
    QByteArray pending;
    char buf[65536];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        // Each message: its type, then its length (counting itself).
        while (pending.size() >= 5) {
            const quint32 length = qFromBigEndian<quint32>(pending.constData() + 1);
            if (pending.size() < qsizetype(length) + 1) break;
            if (pending[0] == 'Z') return;
            pending.remove(0, qsizetype(length) + 1);
        }
        pollfd s{server, POLLIN, 0};
        if (::poll(&s, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(server, buf, sizeof buf, 0);
        if (n <= 0) return;
        pending.append(buf, n);
    }
}
}  // namespace

PgProxy::PgProxy(const QString& connectionString) : d_(std::make_unique<Impl>()) {
    db::ConnectionString cs = db::ConnectionString::parse(connectionString);
    QString host = cs.value(QStringLiteral("Data Source"));
    // inet_pton takes numeric addresses only, so localhost is replaced here; any other host name
    // ends in the exception below.
    if (host.isEmpty() || host == u"localhost") host = QStringLiteral("127.0.0.1");
    const int port = cs.value(QStringLiteral("Port")).isEmpty() ? 5432 : cs.value(QStringLiteral("Port")).toInt();
    d_->server.sin_family = AF_INET;
    d_->server.sin_port = htons(uint16_t(port));
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &d_->server.sin_addr) != 1)
        throw std::runtime_error("the relay needs the server's IPv4 address");

    d_->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the kernel picks a free one; getsockname reads it back for the relayed
    // string.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof local;
    if (::bind(d_->listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(d_->listener, 16) != 0 ||
        ::getsockname(d_->listener, reinterpret_cast<sockaddr*>(&local), &len) != 0)
        throw std::runtime_error("the relay cannot listen");

    cs.set(QStringLiteral("Data Source"), QStringLiteral("127.0.0.1"));
    cs.set(QStringLiteral("Port"), QString::number(ntohs(local.sin_port)));
    cs.set(QStringLiteral("SSL Mode"), QStringLiteral("disable"));
    relayed_ = cs.toString();

    d_->acceptor = std::thread([this] {
        for (;;) {
            pollfd p{d_->listener, POLLIN, 0};
            // The 100 ms limit lets the thread notice `stopping` even when nobody connects.
            if (::poll(&p, 1, 100) < 0 || d_->stopping) return;
            if (!(p.revents & POLLIN)) continue;
            const int client = ::accept(d_->listener, nullptr, nullptr);
            if (client < 0) continue;
            if (refuse_) {
                ::close(client);
                continue;
            }
            std::lock_guard lock(d_->mutex);
            d_->sessions.emplace_back([this, client] { serve(client); });
        }
    });
}

PgProxy::~PgProxy() {
    d_->stopping = true;
    // The acceptor is joined first, so no session can be added while the loop below walks the
    // vector.
    d_->acceptor.join();
    ::close(d_->listener);
    for (std::thread& t : d_->sessions) t.join();
}

void PgProxy::serve(int client) {
    if (refuseLogin_) {
        refuseLogin(client);
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
        return;
    }
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(server, reinterpret_cast<const sockaddr*>(&d_->server), sizeof d_->server) != 0) {
        ::close(server);
        ::close(client);
        return;
    }
    char buf[65536];
    // True at the start so that the client's first burst counts as a trip. Further reads from the
    // client before the server's next answer belong to the same trip.
    bool answered = true;
    // Read once, so a later silenceNewSessions leaves this session as it is, whereas silent_ is
    // looked at on every pass.
    const bool mute = muteNew_;
    for (;;) {
        if (silent_ || mute) {
            if (d_->stopping) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, 100) < 0 || d_->stopping) break;
        // A hang-up or error also leads to recv, whose result of 0 or less then ends the session.
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n > 0 && holdCommit_ && holdsCommit(buf, n)) {
                // The whole chunk is dropped, including statements read together with the COMMIT.
                // With the flag cleared, the session goes on relaying and later COMMITs pass.
                holdCommit_ = false;
                commitHeld_ = true;
                continue;
            }
            if (n <= 0 || !sendAll(server, buf, n)) break;
            if (std::exchange(answered, false)) ++trips_;
            if (cutAtCommit_ && holdsCommit(buf, n)) {
                // Wait until the server has answered the whole message, up
                // to its ReadyForQuery: the COMMIT has then been carried
                // out, and only the program does not know it. A first part
                // of the answer is not enough: a server that has read only
                // the statements ahead of the COMMIT answers those first.
                awaitReady(server);
                cutAtCommit_ = false;
                // Set before the sockets are closed, so a program that notices the loss finds
                // commitCut() already true.
                commitCut_ = true;
                break;
            }
        }
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = ::recv(server, buf, sizeof buf, 0);
            if (n <= 0 || !sendAll(client, buf, n)) break;
            answered = true;
        }
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
    ::close(server);
}

}  // namespace testsupport
