#pragma once
// The server's name looked up within the opening's wait. libpq looks a host
// name up inside PQconnectStart with the system's blocking getaddrinfo,
// before a wait can be shown or bounded: a name service that hangs would
// freeze the window past every bound and then be told as a server not
// running. So a name is looked up here first, on a thread of its own, while
// the opening waits for it in slices that tell db::Wait; libpq is then given
// the addresses (hostaddr) beside the name (host), which it keeps for TLS,
// Kerberos and its messages.
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace db {

// Looks `host` up: 0 with its numeric addresses in `addresses` (in the
// order to try them), or getaddrinfo's EAI_* code. It runs on a thread of
// its own that may outlive the wait and the caller (getaddrinfo cannot be
// cancelled): it must hold whatever it uses.
using HostResolver = std::function<int(const std::string& host, std::vector<std::string>* addresses)>;
// The system's getaddrinfo, as libpq would look the name up.
int systemResolver(const std::string& host, std::vector<std::string>* addresses);
// The resolver the openings that follow use; an empty one is the system's.
void setHostResolver(HostResolver resolver);

// Whether `host` is a name to look up: not empty (libpq's default, the local
// socket), not a socket folder ("/…", or "@…" for an abstract one) and not
// a numeric IPv4 or IPv6 address.
bool needsLookup(const QString& host);

struct HostAddresses {
    bool found = false;
    QStringList addresses;
    // Why it was not found, in libpq's words.
    QString why;
};
// The addresses of `host`, looked up within `boundMs`, telling the wait
// under way meanwhile. A name still being looked up for an earlier opening
// (a hung name service) is waited on again rather than looked up once more,
// so that retries do not gather a thread each.
HostAddresses lookUpHost(const QString& host, long long boundMs);

// The error code of a server name that was not found, or not in time.
QString hostNotFoundCode();

}  // namespace db
