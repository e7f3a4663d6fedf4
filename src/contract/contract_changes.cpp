#include "contract/contract_changes.h"

#include <map>

namespace contract {
namespace {

struct Listeners {
    int next = 1;
    std::map<int, ContractChangeListener> byHandle;  // handles grow, so this is listening order
};

Listeners& listeners() {
    static Listeners l;
    return l;
}

}  // namespace

int listenToContractChanges(ContractChangeListener listener) {
    Listeners& l = listeners();
    const int handle = l.next++;
    l.byHandle.emplace(handle, std::move(listener));
    return handle;
}

void stopListeningToContractChanges(int handle) { listeners().byHandle.erase(handle); }

void announceContractChanged(const QString& number) {
    // A listener may stop listening, or another begin, while it is told.
    const std::map<int, ContractChangeListener> now = listeners().byHandle;
    for (const auto& [handle, listener] : now)
        if (listeners().byHandle.count(handle)) listener(number);
}

}  // namespace contract
