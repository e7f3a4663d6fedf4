#pragma once
// A window that has written a contract says so here; the windows that show
// contracts listen and read what they show of it again. The writer needs to
// know nothing of who shows the contract, nor whether they are open.
#include <QString>
#include <functional>

namespace contract {

using ContractChangeListener = std::function<void(const QString& number)>;

// Adds a listener and gives the handle to remove it by; a window listens
// while it exists.
int listenToContractChanges(ContractChangeListener listener);
void stopListeningToContractChanges(int handle);

// Tells every listener, in the order they began to listen, that the contract
// `number` has been written.
void announceContractChanged(const QString& number);

}  // namespace contract
