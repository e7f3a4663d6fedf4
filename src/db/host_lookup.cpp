#include "db/host_lookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "db/wait.h"

namespace db {
namespace {
// One lookup, shared by the thread that runs it and every opening that
// waits for it; whoever lets go last frees it.
struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int code = 0;
    std::vector<std::string> addresses;
};

// The lookups under way by name. Never destroyed: a thread stuck in the
// name service may finish while the program exits, after static objects
// are gone.
struct Registry {
    std::mutex mutex;
    HostResolver resolver;
    std::map<std::string, std::shared_ptr<Lookup>> running;
};
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// Ends `lookup` with what the resolver said, for every opening that waits
// for it; a later opening of its name looks it up anew.
void finish(const std::string& host, const std::shared_ptr<Lookup>& lookup, int code,
            std::vector<std::string> addresses) {
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        if (auto it = r.running.find(host); it != r.running.end() && it->second == lookup) r.running.erase(it);
    }
    const std::lock_guard lock(lookup->mutex);
    lookup->code = code == 0 && addresses.empty() ? EAI_NONAME : code;
    lookup->addresses = std::move(addresses);
    lookup->finished = true;
    lookup->done.notify_all();
}

std::shared_ptr<Lookup> start(const std::string& host) {
    std::shared_ptr<Lookup> lookup;
    HostResolver resolver;
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        if (auto it = r.running.find(host); it != r.running.end()) return it->second;
        lookup = std::make_shared<Lookup>();
        r.running.emplace(host, lookup);
        resolver = r.resolver ? r.resolver : HostResolver(systemResolver);
    }
    try {
        std::thread([host, lookup, resolver = std::move(resolver)] {
            std::vector<std::string> addresses;
            int code = EAI_FAIL;
            try {
                code = resolver(host, &addresses);
            } catch (...) {
            }
            finish(host, lookup, code, std::move(addresses));
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the name cannot be looked up now.
        finish(host, lookup, EAI_AGAIN, {});
    }
    return lookup;
}
}  // namespace

int systemResolver(const std::string& host, std::vector<std::string>* addresses) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int code = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (code != 0) return code;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) continue;
        if (std::find(addresses->begin(), addresses->end(), text) == addresses->end()) addresses->push_back(text);
    }
    ::freeaddrinfo(found);
    return 0;
}

void setHostResolver(HostResolver resolver) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    r.resolver = std::move(resolver);
}

bool needsLookup(const QString& host) {
    if (host.isEmpty() || host.startsWith(u'/') || host.startsWith(u'@')) return false;
    // A numeric address is read as such without asking anyone.
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* numeric = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &numeric) != 0) return true;
    ::freeaddrinfo(numeric);
    return false;
}

HostAddresses lookUpHost(const QString& host, long long boundMs) {
    const std::string name = host.toStdString();
    const std::shared_ptr<Lookup> lookup = start(name);
    QElapsedTimer waited;
    waited.start();
    std::unique_lock lock(lookup->mutex);
    while (!lookup->finished) {
        const long long left = boundMs - waited.elapsed();
        if (left <= 0) {
            // The thread goes on alone and drops its answer; the next
            // opening of this name waits for it instead of starting another.
            return {false, {}, QStringLiteral("could not translate host name \"%1\" to address: no answer within %2 ms")
                                   .arg(host)
                                   .arg(boundMs)};
        }
        lookup->done.wait_for(lock, std::chrono::milliseconds(std::min<long long>(left, 100)));
        if (lookup->finished) break;
        lock.unlock();
        Wait::tick();
        lock.lock();
    }
    HostAddresses out;
    if (lookup->code != 0) {
        out.why = QStringLiteral("could not translate host name \"%1\" to address: %2")
                      .arg(host, QString::fromLocal8Bit(::gai_strerror(lookup->code)));
        return out;
    }
    out.found = true;
    for (const std::string& a : lookup->addresses) out.addresses << QString::fromStdString(a);
    return out;
}

QString hostNotFoundCode() { return QStringLiteral("QL_NOHOST"); }

}  // namespace db
