/*
 * Answers message boxes and modal windows from a test's script, and fails the test when one
 * appears that the script does not foresee. installHarness sets the failing defaults; a Boxes or
 * Modals object takes over while it lives. Its destructor reports script entries left unused and
 * sets the failing default again, not the handler that was there before, so keep one of each alive
 * at a time.
 */
#include "support/harness.h"

namespace testsupport {
namespace {

void unscriptedBoxesFail() {
    platform::setMsgBoxHandler([](const platform::MsgBoxRequest& r) {
        ADD_FAILURE() << "unscripted message box: " << r.text.toStdString();
        return platform::Answer::Ok;
    });
}

void unscriptedModalsFail() {
    platform::setModalHook([](platform::Form& f) {
        ADD_FAILURE() << "unscripted modal window: " << f.windowTitle().toStdString();
    });
}
}  // namespace

void installHarness() {
    unscriptedBoxesFail();
    unscriptedModalsFail();
}

Boxes::Boxes() {
    platform::setMsgBoxHandler([this](const platform::MsgBoxRequest& r) { return handle(r); });
}
Boxes::~Boxes() {
    EXPECT_TRUE(expected_.empty()) << "expected box not shown: "
                                   << (expected_.empty() ? "" : expected_.front().first.toStdString());
    unscriptedBoxesFail();
}

Boxes& Boxes::expect(const QString& textPart, platform::Answer answer) {
    // Boxes must appear in the order they were added. An empty text part matches whatever box
    // comes next.
    expected_.emplace_back(textPart, answer);
    return *this;
}

QStringList Boxes::texts() const {
    QStringList out;
    for (const auto& b : shown_) out << b.text;
    return out;
}

platform::Answer Boxes::handle(const platform::MsgBoxRequest& r) {
    shown_.push_back({r.text, r.title, r.buttons});
    if (expected_.empty() || !r.text.contains(expected_.front().first)) {
        ADD_FAILURE() << "unexpected message box: " << r.text.toStdString()
                      << (expected_.empty() ? std::string() : " (expected one containing: " + expected_.front().first.toStdString() + ")");
        // The failure does not stop the test, so an answer is still needed: the declining one
        // where the buttons offer it, otherwise Ok. The expected entry stays queued for a later
        // box.
        switch (r.buttons) {
        case platform::Buttons::YesNo:
        case platform::Buttons::YesNoCancel: return platform::Answer::No;
        case platform::Buttons::OkCancel:
        case platform::Buttons::RetryCancel: return platform::Answer::Cancel;
        default: return platform::Answer::Ok;
        }
    }
    auto a = expected_.front().second;
    expected_.pop_front();
    return a;
}

Modals::Modals() {
    platform::setModalHook([this](platform::Form& f) {
        ++shown_;
        if (drivers_.empty()) {
            ADD_FAILURE() << "unexpected modal window: " << f.windowTitle().toStdString();
            return;
        }
        // The driver leaves the queue before it runs, so a modal window it opens in turn gets the
        // next driver, not the same one again.
        auto d = std::move(drivers_.front());
        drivers_.pop_front();
        d(f);
    });
}
Modals::~Modals() {
    EXPECT_TRUE(drivers_.empty()) << "expected modal window not shown";
    unscriptedModalsFail();
}
Modals& Modals::then(std::function<void(platform::Form&)> drive) {
    drivers_.push_back(std::move(drive));
    return *this;
}

}  // namespace testsupport
