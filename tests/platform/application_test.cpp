// What a handler lets go out of Qt's event delivery ends where Qt handed it
// the event: outside a wait on the server it is told in the program's error
// box once the event is done with, and the program goes on; inside a wait
// (Qt's own work, which the user did not start) it is only logged.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "db/wait.h"
#include "platform/runtime_error.h"
#include "support/harness.h"

namespace {
// A button whose click handler fails while `failing` is set.
struct FailingButton {
    FailingButton() {
        QObject::connect(&button, &QPushButton::clicked, [this] {
            ++clicks;
            if (failing) throw platform::RuntimeError(platform::kErrInvalidPropertyValue, QStringLiteral("属性值无效"));
        });
        button.resize(80, 30);
        button.show();
    }
    QPushButton button;
    bool failing = true;
    int clicks = 0;
};
}  // namespace

TEST(HandlerFailure, OutsideAWaitItIsToldInTheErrorBoxAfterTheEventAndTheProgramGoesOn) {
    testsupport::Boxes boxes;
    FailingButton b;
    QTest::mouseClick(&b.button, Qt::LeftButton);
    // Not inside the click's delivery.
    EXPECT_TRUE(boxes.shown().empty());
    boxes.expect(QStringLiteral("错误号：380\n错误描述：属性值无效"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.allShown());
    b.failing = false;
    QTest::mouseClick(&b.button, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(b.clicks, 2);
    EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST(HandlerFailure, InsideAWaitItIsOnlyLogged) {
    testsupport::Boxes boxes;
    FailingButton b;
    {
        const db::Wait wait;
        QTest::mouseClick(&b.button, Qt::LeftButton);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(b.clicks, 1);
    EXPECT_TRUE(boxes.shown().empty());
}
