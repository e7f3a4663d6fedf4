/*
 * Bytes read from one side are queued with the time they fall due and written to the other side
 * once that time has come. The constructor opens a loopback port and gives out a connection string
 * that leads there; an acceptor thread then starts one thread for each client, with its own
 * connection to the server. The queues belong to their session, while the stop flag and the trip
 * count are atomics shared by all threads. The destructor ends and joins every thread.
 */
#pragma once
// A TCP relay on 127.0.0.1 in front of a PostgreSQL server that plays a link
// between offices: what passes either way is held `delayMs` before it is
// passed on, and each burst the program sends after it has had an answer
// counts as one round trip.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "db/connection.h"

namespace benchrelay {

class DelayRelay {
public:
    DelayRelay(const QString& connectionString, int delayMs) : delay_(delayMs) {
        db::ConnectionString cs = db::ConnectionString::parse(connectionString);
        QString host = cs.value(QStringLiteral("Data Source"));
        // inet_pton takes dotted IPv4 addresses and no host names, so localhost is turned into its
        // address first; any other name throws below.
        if (host.isEmpty() || host == u"localhost") host = QStringLiteral("127.0.0.1");
        const QString port = cs.value(QStringLiteral("Port"));
        server_.sin_family = AF_INET;
        server_.sin_port = htons(uint16_t(port.isEmpty() ? 5432 : port.toInt()));
        if (::inet_pton(AF_INET, host.toLatin1().constData(), &server_.sin_addr) != 1)
            throw std::runtime_error("the relay needs the server's IPv4 address");
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, which lets the system pick a free one; getsockname then reads back
        // which it was.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof local;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &len) != 0)
            throw std::runtime_error("the relay cannot listen");
        cs.set(QStringLiteral("Data Source"), QStringLiteral("127.0.0.1"));
        cs.set(QStringLiteral("Port"), QString::number(ntohs(local.sin_port)));
        relayed_ = cs.toString();
        // Started last, since the thread uses the listener and the server's address at once.
        acceptor_ = std::thread([this] { accept(); });
    }
    ~DelayRelay() {
        stopping_ = true;
        // The acceptor is joined first: after that nobody uses the listener or adds to sessions_.
        // Each session sees the flag when its loop comes round again.
        acceptor_.join();
        ::close(listener_);
        std::lock_guard lock(mutex_);
        for (std::thread& t : sessions_) t.join();
    }
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    QString connectionString() const { return relayed_; }
    int delayMs() const { return delay_; }
    long long roundTrips() const { return trips_; }
    // Only the total is cleared, not a session's own answered flag, so a burst already under way
    // is not counted again after a reset.
    void resetCount() { trips_ = 0; }

private:
    using Clock = std::chrono::steady_clock;
    // The delay is the same for every chunk and the clock is steady, so a queue is in order of due
    // time and its front is the next to go.
    struct Chunk {
        Clock::time_point due;
        QByteArray data;
    };

    void accept() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            // The wait ends after 100 ms at the latest, so that stopping_ is looked at even when
            // no client comes.
            if (::poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN)) continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            std::lock_guard lock(mutex_);
            sessions_.emplace_back([this, client] { serve(client); });
        }
    }

    // send may take only part of the data, so it is repeated for the rest. MSG_NOSIGNAL turns a
    // closed peer into a false return, where SIGPIPE would end the whole program.
    static bool sendAll(int fd, const QByteArray& data) {
        const char* p = data.constData();
        qsizetype left = data.size();
        while (left > 0) {
            const ssize_t n = ::send(fd, p, size_t(left), MSG_NOSIGNAL);
            if (n <= 0) return false;
            p += n;
            left -= n;
        }
        return true;
    }

    // Owns the client's socket and closes it on every way out, together with the server's.
    void serve(int client) {
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(server, reinterpret_cast<const sockaddr*>(&server_), sizeof server_) != 0) {
            ::close(server);
            ::close(client);
            return;
        }
        std::deque<Chunk> toServer, toClient;
        // The program starts a new burst once an answer has reached it.
        bool answered = true;
        bool open = true;
        char buf[65536];
        while (open && !stopping_) {
            const Clock::time_point now = Clock::now();
            // An answer counts as given when it is passed to the client, not when the server sent
            // it; what the client sends while an answer is still held belongs to the old burst.
            for (auto* q : {&toServer, &toClient}) {
                while (!q->empty() && q->front().due <= now) {
                    if (!sendAll(q == &toServer ? server : client, q->front().data)) open = false;
                    if (q == &toClient) answered = true;
                    q->pop_front();
                }
            }
            // Sleeps until the nearer of the two fronts is due, at most 100 ms. The cast drops
            // fractions, so 1 is added: 7.4 ms left gives 8, and the loop does not spin just
            // before the time. A negative wait would block poll without end, so it is raised to 0.
            int wait = 100;
            for (auto* q : {&toServer, &toClient})
                if (!q->empty())
                    wait = std::min<int>(
                        wait, int(std::chrono::duration_cast<std::chrono::milliseconds>(q->front().due - now).count()) + 1);
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, std::max(wait, 0)) < 0) break;
            // Taken after poll returns, so the hold runs from the arrival and not from before the
            // wait. With a delay of 20 ms, a request and its answer are held at least 40 ms
            // together.
            const Clock::time_point due = Clock::now() + std::chrono::milliseconds(delay_);
            // Hang-ups and errors are read too: recv then reports them and the session ends, where
            // poll would otherwise return at once each time.
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0) break;
                // A burst that arrives in three reads before any answer adds 1, not 3.
                if (answered) ++trips_;
                if (std::getenv("QL_BENCH_TRACE")) trace(answered, QByteArray(buf, n));
                answered = false;
                toServer.push_back({due, QByteArray(buf, n)});
            }
            if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(server, buf, sizeof buf, 0);
                if (n <= 0) break;
                toClient.push_back({due, QByteArray(buf, n)});
            }
        }
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
        ::close(server);
    }

    // Prints the statements each burst carries, a new round trip marked.
    static void trace(bool fresh, const QByteArray& d) {
        qsizetype i = 0;
        // A message is a type byte and a four-byte big-endian length that counts itself but not
        // the type. A query of SELECT 1 has 9 bytes with its closing zero, so the length is 13 and
        // the next message starts 14 bytes on.
        while (i + 5 <= d.size()) {
            const char type = d[i];
            const quint32 len = (quint32(uchar(d[i + 1])) << 24) | (quint32(uchar(d[i + 2])) << 16) |
                                (quint32(uchar(d[i + 3])) << 8) | quint32(uchar(d[i + 4]));
            // A connection's opening message has no type byte and begins with the high byte of its
            // length, a 0, so it is passed over here.
            if (len < 4 || type == 0) break;
            if (type == 'Q' || type == 'P') {
                QByteArray body = d.mid(i + 5, len - 4);
                // A Parse message has the statement's name before its text; a Bind message, below,
                // has the portal's name before the statement's.
                if (type == 'P') body = body.mid(body.indexOf('\0') + 1);
                body.truncate(body.indexOf('\0') < 0 ? body.size() : body.indexOf('\0'));
                std::fprintf(stderr, "%s %s\n", fresh ? "RT>" : "   ", body.simplified().left(220).constData());
                fresh = false;
            } else if (type == 'B') {
                QByteArray body = d.mid(i + 5, len - 4);
                body = body.mid(body.indexOf('\0') + 1);
                body.truncate(body.indexOf('\0'));
                std::fprintf(stderr, "%s bind %s\n", fresh ? "RT>" : "   ", body.constData());
                fresh = false;
            }
            i += 1 + qsizetype(len);
        }
    }

    int delay_;
    QString relayed_;
    sockaddr_in server_{};
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<long long> trips_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> sessions_;
};

}  // namespace benchrelay
