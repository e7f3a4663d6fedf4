#pragma once
// A window opened once for each statement its opening sends, that statement
// cut as a lost connection: each time the user is shown the error and the
// window is not left open, half read, to be worked in.
#include <QCoreApplication>
#include <QStringList>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "db/connection.h"
#include "platform/form.h"
#include "platform/msgbox.h"

namespace testsupport {

struct Opening {
    // Opens the window as the program does (for a modal one, `isOpen` is
    // best read by the modal driver and kept).
    std::function<void()> open;
    // Whether the window is there, open, after `open`.
    std::function<bool()> isOpen;
    // Closes whatever is left, after every run.
    std::function<void()> close;
};

// A modal window, open when its driver finds it loaded and shown.
template <class W>
Opening modalOpening(std::function<void()> open) {
    auto shown = std::make_shared<bool>(false);
    return {[=] {
                // An opening may end before the window is made at all.
                *shown = false;
                platform::setModalHook([=](platform::Form& f) { *shown = platform::loadedForm<W>() && f.isVisible(); });
                open();
                platform::setModalHook({});
            },
            [=] { return *shown; }, [] { platform::unloadForm<W>(); }};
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
    db::faults::cutAtStatement(0);
    o.open();
    const int sent = db::faults::statementsSent();
    EXPECT_TRUE(o.isOpen()) << "uncut, the window did not open: " << boxes.join(u'|').toStdString();
    EXPECT_GT(sent, 0);
    closeAll();
    for (int n = 1; n <= sent; ++n) {
        SCOPED_TRACE(testing::Message() << "statement " << n << " of " << sent << " cut");
        boxes.clear();
        db::faults::cutAtStatement(n);
        o.open();
        db::faults::cutAtStatement(0);
        EXPECT_TRUE(boxes.join(u'\n').contains(QStringLiteral("连接已中断"))) << boxes.join(u'|').toStdString();
        EXPECT_FALSE(o.isOpen());
        closeAll();
    }
    platform::setMsgBoxHandler({});
}

}  // namespace testsupport
