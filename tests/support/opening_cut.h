#pragma once
// A window opened once for each statement its opening sends, that statement
// cut as a lost connection: each time the user is shown the error and the
// window is not left open, half read, to be worked in. A modal window is
// opened once more for each statement through the real modal loop, after
// which the program must answer as before.
#include <QCoreApplication>
#include <QStringList>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "common/permissions.h"
#include "db/connection.h"
#include "platform/form.h"
#include "platform/msgbox.h"
#include "support/modal_loop.h"

namespace testsupport {

struct Opening {
    // Opens the window as the program does (for a modal one, `isOpen` is
    // best read by the modal driver and kept).
    std::function<void()> open;
    // Whether the window is there, open, after `open`.
    std::function<bool()> isOpen;
    // Closes whatever is left, after every run.
    std::function<void()> close;
    // For a window shown modally: opens it as `open` does, but through the
    // real modal loop, whose user closes whatever comes up; whether the
    // window came up.
    std::function<bool(RealModalLoop&)> openThroughLoop;
    // The statements whose loss the window reports and then opens all the
    // same, with what it read before (none when empty).
    std::function<bool(int statement)> opensAfterLosing;
};

// A modal window, open when its driver finds it loaded and shown.
template <class W>
Opening modalOpening(std::function<void()> open) {
    auto shown = std::make_shared<bool>(false);
    Opening o{[=] {
                  // An opening may end before the window is made at all.
                  *shown = false;
                  platform::setModalHook([=](platform::Form& f) { *shown = platform::loadedForm<W>() && f.isVisible(); });
                  open();
                  platform::setModalHook({});
              },
              [=] { return *shown; }, [] { platform::unloadForm<W>(); }};
    o.openThroughLoop = [=](RealModalLoop& loop) {
        bool up = false;
        loop.onWindow([&up](platform::Form& f) {
            up = up || dynamic_cast<W*>(&f);
            f.hideForm();
        });
        open();
        return up;
    };
    return o;
}

inline void expectOpeningEndsAtItsError(const Opening& o) {
    QStringList boxes;
    platform::setMsgBoxHandler([&](const platform::MsgBoxRequest& r) {
        boxes << r.text;
        return platform::Answer::Ok;
    });
    auto closeAll = [&] {
        o.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const auto opens = [&](int n) { return n == 0 || (o.opensAfterLosing && o.opensAfterLosing(n)); };
    // Each opening as the first of a log-in, so that each sends the same
    // statements: what is read once per log-in is read by each.
    const auto open = [&] {
        permissions::forgetSessionRights();
        o.open();
    };
    db::faults::cutAtStatement(0);
    open();
    const int sent = db::faults::statementsSent();
    EXPECT_TRUE(o.isOpen()) << "uncut, the window did not open: " << boxes.join(u'|').toStdString();
    EXPECT_GT(sent, 0);
    closeAll();
    for (int n = 1; n <= sent; ++n) {
        SCOPED_TRACE(testing::Message() << "statement " << n << " of " << sent << " cut");
        boxes.clear();
        db::faults::cutAtStatement(n);
        open();
        db::faults::cutAtStatement(0);
        EXPECT_TRUE(boxes.join(u'\n').contains(QStringLiteral("连接已中断"))) << boxes.join(u'|').toStdString();
        EXPECT_EQ(o.isOpen(), opens(n));
        closeAll();
    }
    platform::setMsgBoxHandler({});
    if (!o.openThroughLoop) return;
    for (int n = 0; n <= sent; ++n) {
        SCOPED_TRACE(testing::Message() << "through the modal loop, statement " << n << " of " << sent << " cut");
        RealModalLoop loop;
        permissions::forgetSessionRights();
        db::faults::cutAtStatement(n);
        const bool up = o.openThroughLoop(loop);
        db::faults::cutAtStatement(0);
        if (n > 0)
            EXPECT_TRUE(loop.boxes().join(u'\n').contains(QStringLiteral("连接已中断"))) << loop.boxes().join(u'|').toStdString();
        EXPECT_EQ(up, opens(n));
        closeAll();
        loop.expectNothingModalLeft();
    }
}

}  // namespace testsupport
