#pragma once
// Another station: on a connection of its own, a thread runs `work` inside a
// transaction and holds it open a moment before committing, so that what the
// test does meanwhile meets its locks. The constructor returns once the work
// has run (or failed); join() waits for the commit.
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "db/connection.h"

namespace testsupport {

class HeldTransaction {
public:
    // `work` returns false for a result the test did not expect.
    HeldTransaction(const QString& connectionString, std::function<bool(db::Connection&)> work,
                    std::chrono::milliseconds hold = std::chrono::milliseconds(400)) {
        std::promise<void> holding;
        std::future<void> held = holding.get_future();
        thread_ = std::thread([this, connectionString, work = std::move(work), hold, &holding] {
            bool signalled = false;
            try {
                db::Connection c;
                c.open(connectionString);
                {
                    db::Transaction tx(c);
                    if (!work(c)) failed_ = true;
                    holding.set_value();
                    signalled = true;
                    std::this_thread::sleep_for(hold);
                    tx.commit();
                }
                c.close();
            } catch (...) {
                failed_ = true;
                if (!signalled) holding.set_value();
            }
        });
        held.wait();
    }
    ~HeldTransaction() { join(); }
    HeldTransaction(const HeldTransaction&) = delete;
    HeldTransaction& operator=(const HeldTransaction&) = delete;

    void join() {
        if (thread_.joinable()) thread_.join();
    }
    // After join(): whether the other station's work failed.
    bool failed() const { return failed_; }

private:
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

}  // namespace testsupport
