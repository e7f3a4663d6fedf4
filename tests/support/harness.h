#pragma once
// Test harness: scripted message boxes and modal windows, a fresh database
// per test on the back end chosen by QL_TEST_BACKEND (sqlite | postgres).
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

#include "platform/form.h"
#include "platform/msgbox.h"
#include "support/rule_guards.h"

namespace testsupport {

// Installs the handlers that make an unscripted box or modal window fail the
// running test instead of blocking.
void installHarness();

// Message boxes: each expected box is matched in order. A box that was not
// expected fails the test and answers the first button.
struct ShownBox {
    QString text;
    QString title;
    platform::Buttons buttons;
};
class Boxes {
public:
    Boxes();
    ~Boxes();
    // Expect a box whose text contains `textPart` and answer it.
    Boxes& expect(const QString& textPart, platform::Answer answer = platform::Answer::Ok);
    const std::vector<ShownBox>& shown() const { return shown_; }
    QStringList texts() const;
    // True when every expected box was shown.
    bool allShown() const { return expected_.empty(); }
    void clear() { shown_.clear(); expected_.clear(); }

private:
    platform::Answer handle(const platform::MsgBoxRequest& r);
    std::deque<std::pair<QString, platform::Answer>> expected_;
    std::vector<ShownBox> shown_;
};

// Modal windows: the next modal window shown is passed to the handler, which
// drives it. Handlers are used in order; an unexpected modal window fails the
// test.
class Modals {
public:
    Modals();
    ~Modals();
    Modals& then(std::function<void(platform::Form&)> drive);
    int shownCount() const { return shown_; }
    bool allUsed() const { return drivers_.empty(); }

private:
    std::deque<std::function<void(platform::Form&)>> drivers_;
    int shown_ = 0;
};

}  // namespace testsupport
