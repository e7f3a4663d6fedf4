// What a handler lets go out of Qt's event delivery ends where Qt handed it
// the event: outside a wait on the server it is told in the program's error
// box once the event is done with, and the program goes on; inside a wait
// (Qt's own work, which the user did not start) it is only logged.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "common/error_box.h"
#include "db/wait.h"
#include "platform/application.h"
#include "platform/runtime_error.h"
#include "support/harness.h"

#include <QDeadlineTimer>
#include <stdexcept>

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

namespace {
// The warnings logged while it lives.
struct Warnings {
    Warnings() {
        seen().clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg) seen() << text;
        });
    }
    ~Warnings() { qInstallMessageHandler(previous); }
    static QStringList& seen() {
        static QStringList s;
        return s;
    }
    QtMessageHandler previous;
};
}  // namespace

// The box that tells a failure may fail itself (a box refused, memory run
// out): that is logged, once, and nothing tells it again, or the telling
// would go round for ever, each failure posting the next.
TEST(HandlerFailure, ATellingThatFailsIsLoggedOnceAndNotTriedAgain) {
    auto* app = static_cast<platform::Application*>(QCoreApplication::instance());
    int tellings = 0;
    app->tellFailuresWith([&](const std::exception&) {
        ++tellings;
        throw std::runtime_error("the box could not be shown");
    });
    struct Restore {
        platform::Application* app;
        ~Restore() {
            app->tellFailuresWith([](const std::exception& e) { errbox::show(e); });
        }
    } restore{app};
    FailingButton b;
    {
        const Warnings warnings;
        QTest::mouseClick(&b.button, Qt::LeftButton);
        const QDeadlineTimer settle(300);
        while (!settle.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(tellings, 1);
        const QStringList seen = Warnings::seen();
        EXPECT_EQ(seen.filter(QStringLiteral("属性值无效")).size(), 1) << seen.join(u'\n').toStdString();
        EXPECT_EQ(seen.filter(QStringLiteral("the box could not be shown")).size(), 1) << seen.join(u'\n').toStdString();
    }
    // The next failure is told again.
    QTest::mouseClick(&b.button, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(tellings, 2);
}
