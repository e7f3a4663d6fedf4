// While an action waits on the server, the program stays a live window on a
// real screen with a window manager: what another window or a closed box
// left on its windows goes, the waiting line keeps counting whatever the
// user clicks, and the window manager's ping is answered; what the user
// clicks or types meanwhile (the close box too) is dropped, and a change of
// the active window comes after the wait, once. Seen from the screen's
// pixels and the window system's answers, through a connection of the
// test's own. The wait is the one a statement's answer makes.
#include <QAbstractEventDispatcher>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QCloseEvent>
#include <QDrag>
#include <QElapsedTimer>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "db/wait.h"
#include "platform/deferred.h"
#include "platform/form.h"
#include "platform/grid.h"
#include "platform/server_wait_window.h"
#include "support/slider_of.h"
#include "x_session.h"

using testsupport::XScreen;
using Clock = std::chrono::steady_clock;

namespace {

constexpr QRgb kGreen = qRgb(40, 160, 90);
constexpr QRgb kRed = qRgb(200, 40, 40);
constexpr QRgb kBlue = qRgb(40, 60, 200);
constexpr QRgb kMagenta = qRgb(230, 0, 230);

// A window of one colour, so that anything else on it shows; it notes each
// close request it is given, and whether a wait was under way then.
class Plain : public QWidget {
public:
    Plain(QRgb colour, const QRect& at, QWidget* parent = nullptr, Qt::WindowFlags flags = {})
        : QWidget(parent, flags) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(colour));
        setPalette(p);
        setGeometry(at);
    }
    std::vector<bool> closes;

protected:
    void closeEvent(QCloseEvent* e) override {
        closes.push_back(db::Wait::active());
        QWidget::closeEvent(e);
    }
};

// Counts the events of `kinds` a widget is given, during a wait and after.
class EventCount : public QObject {
public:
    EventCount(QObject* watched, std::vector<QEvent::Type> kinds) : kinds_(std::move(kinds)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        for (QEvent::Type k : kinds_)
            if (e->type() == k) ++(db::Wait::active() ? during : after);
        return false;
    }
    int during = 0;
    int after = 0;

private:
    std::vector<QEvent::Type> kinds_;
};

double share(const QImage& image, QRgb rgb) {
    if (image.isNull()) return 0;
    qint64 same = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) same += (line[x] & 0xffffff) == (rgb & 0xffffff);
    }
    return double(same) / (qint64(image.width()) * image.height());
}

// Whether `area` comes to show `rgb` all over within `ms`.
bool showsWithin(XScreen& screen, const QRect& area, QRgb rgb, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    do {
        if (share(screen.grab(area), rgb) > 0.999) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < until);
    return false;
}

void sleepUntil(Clock::time_point start, int ms) { std::this_thread::sleep_until(start + std::chrono::milliseconds(ms)); }

// Waits `ms` on this thread as a statement waits for the server's answer,
// while `meanwhile` acts on the screen from another thread.
void waitWhile(int ms, const std::function<void(Clock::time_point)>& meanwhile) {
    const Clock::time_point start = Clock::now();
    std::thread other([&] { meanwhile(start); });
    {
        const db::Wait wait;
        db::Wait::sleep(ms);
    }
    other.join();
}

class ServerWaitScreen : public ::testing::Test {
protected:
    void SetUp() override {
        platform::showServerWaits();
        screen = std::make_unique<XScreen>(qgetenv("DISPLAY"));
        ASSERT_TRUE(screen->ok());
    }
    void TearDown() override {
        platform::setMdiArea(nullptr);
        db::setWaitObserver({});
    }
    // Shown, placed by the window manager and drawn.
    static void put(QWidget& w) {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(300);
    }
    static void activate(QWidget& w) {
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        QTest::qWait(200);
    }
    // `main` shown with `w` as its child window, as the program's windows are.
    static void putInMain(QMainWindow& main, QWidget* w) {
        main.setGeometry(60, 60, 720, 560);
        auto* area = new QMdiArea;
        main.setCentralWidget(area);
        platform::setMdiArea(area);
        QMdiSubWindow* sub = area->addSubWindow(w);
        sub->resize(w->width() + 40, w->height() + 60);
        put(main);
        sub->show();
        QTest::qWait(300);
    }
    // Where `w` shows on the screen, a child window in the main window too.
    QRect onScreen(QWidget& w) {
        const QRect top = screen->geometry(xcb_window_t(w.window()->winId()));
        return QRect(top.topLeft() + w.mapTo(w.window(), QPoint(0, 0)), w.size());
    }
    // What a press let go during a wait was given on.
    enum class Pressed {
        SelectedNoteText,
        EndOfALineEdit,
        MiddleButtonOnALineEdit,
        ScrollBarHandle,
        Divider,
        ButtonLeavingAWaitingBox,
        GridRow
    };
    void pressLetGoDuringAWait(const std::vector<std::pair<Pressed, const char*>>& cases);
    std::unique_ptr<XScreen> screen;
};

}  // namespace

// A double-click on a post in the log-in window opens the main window over
// it, whose start-up reads then wait on a link that answers nothing: the
// count shows at the foot of the main window, where the user looks, and
// not on the log-in window behind it, though the main window is put on the
// screen only after the wait has begun.
TEST_F(ServerWaitScreen, TheCountOfTheMainWindowsStartUpReadsShowsOnTheMainWindowOverTheLogIn) {
    Plain login(kGreen, QRect(240, 200, 400, 300));
    auto* post = new QPushButton(QStringLiteral("财务部 财务经理(主要)"), &login);
    post->setGeometry(40, 40, 320, 40);
    QMainWindow main;
    main.setGeometry(60, 60, 720, 560);
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    platform::setMdiArea(area);
    const auto mainId = xcb_window_t(main.winId());
    put(login);
    activate(login);
    QImage early;
    QImage late;
    QRect foot;
    bool done = false;
    QObject::connect(post, &QPushButton::clicked, [&] {
        // As the main window opens itself before its reads.
        main.show();
        main.raise();
        main.activateWindow();
        waitWhile(3600, [&](Clock::time_point start) {
            sleepUntil(start, 2300);
            const QRect at = screen->geometry(mainId);
            foot = QRect(at.x(), at.bottom() - 40, at.width(), 40);
            early = screen->grab(foot);
            sleepUntil(start, 3300);
            late = screen->grab(foot);
        });
        done = true;
    });
    screen->click(onScreen(*post).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    QTest::qWait(500);
    const QImage after = screen->grab(foot);
    ASSERT_FALSE(early.isNull());
    EXPECT_NE(early, late) << "no count at the main window's foot during its reads";
    EXPECT_NE(late, after) << "no waiting line at the main window's foot during its reads";
}

// Another program's window over the waiting window, then gone: the part it
// covered is drawn again during the wait, for a window of its own and for a
// child window in the main window alike.
TEST_F(ServerWaitScreen, AWindowCoveredAndUncoveredDuringAWaitIsDrawnAgain) {
    for (const bool child : {false, true}) {
        SCOPED_TRACE(child ? "a child window in the main window" : "a window of its own");
        QMainWindow main;
        auto* w = new Plain(kGreen, QRect(100, 100, 480, 360));
        std::unique_ptr<QWidget> own(child ? nullptr : w);
        if (child)
            putInMain(main, w);
        else
            put(*w);
        activate(*w->window());
        const QRect at = onScreen(*w);
        // Clear of the waiting line at the window's foot.
        const QRect middle(at.x() + 80, at.y() + 60, 300, 180);
        ASSERT_GT(share(screen->grab(middle), kGreen), 0.999);
        bool covered = false;
        bool drawn = false;
        waitWhile(7000, [&](Clock::time_point start) {
            sleepUntil(start, 1500);
            screen->cover(middle.adjusted(-20, -20, 20, 20), kMagenta);
            covered = showsWithin(*screen, middle, kMagenta, 2000);
            screen->uncover();
            drawn = showsWithin(*screen, middle, kGreen, 2000);
        });
        EXPECT_TRUE(covered);
        EXPECT_TRUE(drawn) << "what the other window left stayed on the waiting window";
    }
}

// A box closed just before the wait (its "是" button included) leaves
// nothing of itself over the window while the wait lasts, a window of its
// own or a child window in the main window.
TEST_F(ServerWaitScreen, ABoxClosedBeforeTheWaitLeavesNothingOnTheWindow) {
    for (const bool child : {false, true}) {
        SCOPED_TRACE(child ? "a child window in the main window" : "a window of its own");
        QMainWindow main;
        auto* w = new Plain(kGreen, QRect(100, 100, 480, 360));
        std::unique_ptr<QWidget> own(child ? nullptr : w);
        if (child)
            putInMain(main, w);
        else
            put(*w);
        const QRect wAt = onScreen(*w);
        Plain box(kRed, QRect(wAt.x() + 100, wAt.y() + 70, 280, 140), w->window(), Qt::Dialog);
        auto* yes = new QPushButton(QStringLiteral("是"), &box);
        yes->setGeometry(100, 90, 80, 30);
        put(box);
        activate(box);
        // The box with its frame, as far as it lies over the window above
        // its foot.
        const QRect area = onScreen(box).adjusted(-6, -30, 6, 6) & wAt.adjusted(0, 0, 0, -60);
        ASSERT_GT(share(screen->grab(area), kRed), 0.3);
        box.hide();
        bool drawn = false;
        waitWhile(5000, [&](Clock::time_point) { drawn = showsWithin(*screen, area, kGreen, 3000); });
        EXPECT_TRUE(drawn) << "the closed box stayed on the window during the wait";
    }
}

// A click on another window of the program during the wait: the window
// manager makes that window active and raises it, the waiting line keeps
// counting, and neither the click nor the change of active window reaches
// the program before the wait ends; then the change does, once, and the
// click never.
TEST_F(ServerWaitScreen, AClickOnAnotherWindowNeitherStopsTheCountNorActsButActivatesItAfterTheEnd) {
    QMainWindow main;
    auto* w = new Plain(kGreen, QRect(0, 0, 440, 340));
    auto* edit = new QLineEdit(w);
    edit->setGeometry(20, 20, 200, 28);
    Plain other(kBlue, QRect(800, 100, 200, 300));
    auto* button = new QPushButton(QStringLiteral("其他"), &other);
    button->setGeometry(0, 0, 200, 300);
    int clicksDuring = 0;
    int clicksAfter = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++(db::Wait::active() ? clicksDuring : clicksAfter); });
    put(other);
    putInMain(main, w);
    activate(main);
    edit->setFocus();
    EventCount focus(edit, {QEvent::FocusOut});
    EventCount activation(&main, {QEvent::WindowDeactivate});
    const QRect wAt = onScreen(*w);
    const QPoint otherMiddle = onScreen(other).center();
    const QRect foot(wAt.x(), wAt.bottom() - 40, wAt.width(), 40);
    QImage early;
    QImage late;
    waitWhile(7500, [&](Clock::time_point start) {
        sleepUntil(start, 1600);
        screen->click(otherMiddle);
        sleepUntil(start, 3100);
        early = screen->grab(foot);
        sleepUntil(start, 6100);
        late = screen->grab(foot);
    });
    ASSERT_FALSE(early.isNull());
    EXPECT_LT(share(early, kGreen), 0.99) << "no waiting line at the window's foot";
    EXPECT_NE(early, late) << "the waiting line stopped counting after the click";
    EXPECT_EQ(clicksDuring, 0);
    EXPECT_EQ(focus.during, 0) << "a focus-out handler ran inside the wait";
    EXPECT_EQ(activation.during, 0) << "the change of active window reached the program inside the wait";
    (void)QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, 5000);
    QTest::qWait(1000);
    EXPECT_EQ(clicksAfter, 0);
    EXPECT_EQ(QApplication::activeWindow(), &other);
    EXPECT_EQ(focus.after, 1);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_TRUE(QApplication::focusWidget() == nullptr || QApplication::focusWidget()->window() == &other);
}

// The window manager asks whether the program is alive (as it does before
// offering to kill it) and is answered during the wait; the close box
// clicked meanwhile closes nothing, during the wait or after it.
TEST_F(ServerWaitScreen, TheWindowManagersPingIsAnsweredAndACloseIsDropped) {
    Plain w(kGreen, QRect(100, 100, 480, 360));
    put(w);
    activate(w);
    const auto id = xcb_window_t(w.winId());
    bool answered = false;
    waitWhile(5000, [&](Clock::time_point start) {
        sleepUntil(start, 1500);
        screen->askToClose(id);
        screen->ping(id, 4242);
        answered = screen->pingAnswered(id, 4242, 2000);
    });
    EXPECT_TRUE(answered) << "the ping went unanswered during the wait";
    EXPECT_TRUE(w.closes.empty()) << "the close request was acted on inside the wait";
    QTest::qWait(1500);
    EXPECT_TRUE(w.closes.empty()) << "the close request was acted on after the wait";
    EXPECT_TRUE(w.isVisible());
}

// A control that acts when the button is let go over it, pressed there or
// not (as the grid's and a picture's click handlers do).
class ActsOnRelease : public Plain {
public:
    using Plain::Plain;
    int releases = 0;

protected:
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

// The button pressed during a wait and let go after it, over a control that
// acts on the release: half of the click was given on a screen the user did
// not see, and none of it acts.
TEST_F(ServerWaitScreen, AButtonPressedDuringAWaitAndLetGoAfterItActsOnNothing) {
    Plain w(kGreen, QRect(100, 100, 480, 360));
    auto* picture = new ActsOnRelease(kBlue, QRect(40, 40, 300, 200), &w);
    put(w);
    activate(w);
    const QPoint spot = onScreen(*picture).center();
    waitWhile(3000, [&](Clock::time_point start) {
        sleepUntil(start, 1500);
        screen->press(spot);
    });
    QTest::qWait(500);
    screen->release();
    QTest::qWait(1000);
    EXPECT_EQ(picture->releases, 0) << "the release of a press made during the wait acted after it";
    // The next click is the user's own again.
    screen->click(spot);
    (void)QTest::qWaitFor([&] { return picture->releases > 0; }, 3000);
    EXPECT_EQ(picture->releases, 1);
}

// A click during a wait, on a spot the action fills with a button when it
// ends (an empty part of a panel that the month grid replaces), presses
// nothing afterwards: it was made on a screen that is gone. The same for a
// click in the wait's first second, before its line shows.
TEST_F(ServerWaitScreen, AClickDuringAWaitStartsNothingOnTheWindowAsItIsAfterIt) {
    for (const int clickAt : {600, 2000}) {
        SCOPED_TRACE(clickAt);
        Plain w(kGreen, QRect(100, 100, 480, 360));
        auto* panel = new Plain(kBlue, QRect(20, 20, 300, 200), &w);
        auto* query = new QPushButton(QStringLiteral("已开票据查询"), &w);
        query->setGeometry(20, 20, 300, 200);
        query->hide();
        int pressed = 0;
        QObject::connect(query, &QPushButton::clicked, [&] { ++pressed; });
        put(w);
        activate(w);
        const QPoint spot = onScreen(*panel).center();
        waitWhile(3500, [&](Clock::time_point start) {
            sleepUntil(start, clickAt);
            screen->click(spot);
        });
        // The action's outcome: the panel gives way to the grid.
        panel->hide();
        query->show();
        QTest::qWait(1500);
        EXPECT_EQ(pressed, 0) << "a click made during the wait pressed a button shown after it";
        EXPECT_TRUE(w.isVisible());
    }
}

// A wait that ends within its first second shows nothing and drops
// nothing: a click given meanwhile acts after it, once, as typed ahead.
TEST_F(ServerWaitScreen, AClickDuringAWaitShorterThanASecondActsAfterItOnce) {
    Plain w(kGreen, QRect(100, 100, 480, 360));
    auto* button = new QPushButton(QStringLiteral("查询"), &w);
    button->setGeometry(40, 40, 200, 60);
    int during = 0;
    int after = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++(db::Wait::active() ? during : after); });
    put(w);
    activate(w);
    const QPoint spot = onScreen(*button).center();
    waitWhile(800, [&](Clock::time_point start) {
        sleepUntil(start, 200);
        screen->click(spot);
    });
    (void)QTest::qWaitFor([&] { return after > 0; }, 3000);
    QTest::qWait(300);
    EXPECT_EQ(during, 0);
    EXPECT_EQ(after, 1);
}

// During a save that waits, a second click on 保存 and the close box of its
// window are dropped alike whether a box tells the outcome or not: one save,
// the window still open, and the box stays until it is answered.
TEST_F(ServerWaitScreen, ASecondSaveAndTheCloseBoxDuringAWaitAreDroppedWithAndWithoutABox) {
    for (const bool withBox : {false, true}) {
        SCOPED_TRACE(withBox ? "a box tells the outcome" : "no box follows");
        Plain w(kGreen, QRect(100, 100, 480, 360));
        auto* save = new QPushButton(QStringLiteral("保存"), &w);
        save->setGeometry(180, 280, 120, 40);
        put(w);
        activate(w);
        const QPoint saveAt = onScreen(*save).center();
        const auto id = xcb_window_t(w.winId());
        int saves = 0;
        bool done = false;
        bool boxAnswered = false;
        bool boxStayed = false;
        QObject::connect(save, &QPushButton::clicked, [&] {
            ++saves;
            waitWhile(3000, [&](Clock::time_point start) {
                sleepUntil(start, 1500);
                screen->click(saveAt);
                sleepUntil(start, 2000);
                screen->askToClose(id);
            });
            if (withBox) {
                QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("保存成功"),
                                QMessageBox::Ok, &w);
                QTimer::singleShot(800, &box, [&] {
                    boxAnswered = true;
                    box.accept();
                });
                box.exec();
                boxStayed = boxAnswered;
            }
            done = true;
        });
        screen->click(saveAt);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
        QTest::qWait(1500);
        EXPECT_EQ(saves, 1) << "a click made during the save saved again";
        EXPECT_TRUE(w.closes.empty()) << "the close box pressed during the wait closed the window";
        EXPECT_TRUE(w.isVisible());
        if (withBox) {
            EXPECT_TRUE(boxStayed) << "the box was answered by input given before it showed";
        }
    }
}

// Ctrl+S typed into one window during a wait, and then another window made
// active: neither window's Ctrl+S runs, and the other window is the active
// one after the wait, where the next Ctrl+S acts once.
TEST_F(ServerWaitScreen, AKeyTypedBeforeAnotherWindowIsActivatedActsInNeither) {
    Plain a(kGreen, QRect(60, 100, 400, 300));
    Plain b(kBlue, QRect(520, 100, 400, 300));
    int inA = 0;
    int inB = 0;
    QShortcut saveA(QKeySequence(QStringLiteral("Ctrl+S")), &a);
    QShortcut saveB(QKeySequence(QStringLiteral("Ctrl+S")), &b);
    QObject::connect(&saveA, &QShortcut::activated, [&] { ++inA; });
    QObject::connect(&saveB, &QShortcut::activated, [&] { ++inB; });
    put(b);
    put(a);
    activate(a);
    const auto bId = xcb_window_t(b.winId());
    constexpr quint32 kS = 0x73;
    constexpr quint32 kControl = 0xffe3;
    waitWhile(2500, [&](Clock::time_point start) {
        sleepUntil(start, 1200);
        screen->key(kS, kControl);
        sleepUntil(start, 1500);
        screen->activate(bId);
    });
    (void)QTest::qWaitFor([&] { return QApplication::activeWindow() == &b; }, 3000);
    QTest::qWait(500);
    EXPECT_EQ(inA, 0);
    EXPECT_EQ(inB, 0) << "the key typed into A acted in B";
    EXPECT_EQ(QApplication::activeWindow(), &b);
    screen->key(kS, kControl);
    (void)QTest::qWaitFor([&] { return inB > 0; }, 3000);
    EXPECT_EQ(inB, 1);
    EXPECT_EQ(inA, 0);
}

// What an input method makes of keys typed during a wait (a dead key and a
// letter, composed into "é") reaches no control, during the wait or after
// it: the input method is handed no key of the wait, since it types into
// the focused control itself, past the queue the wait holds.
TEST_F(ServerWaitScreen, TextAnInputMethodComposesDuringAWaitReachesNoControl) {
    Plain w(kGreen, QRect(100, 100, 480, 360));
    auto* edit = new QLineEdit(&w);
    edit->setGeometry(20, 20, 200, 28);
    put(w);
    activate(w);
    edit->setFocus();
    constexpr quint32 kDeadAcute = 0xfe51;
    constexpr quint32 kE = 0x65;
    const QString composed = QStringLiteral("\u00e9");
    screen->key(kDeadAcute);
    screen->key(kE);
    if (!QTest::qWaitFor([&] { return edit->text() == composed; }, 3000))
        GTEST_SKIP() << "the input method composes nothing here (no compose table for the locale)";
    edit->clear();
    EventCount typed(edit, {QEvent::InputMethod, QEvent::KeyPress});
    waitWhile(3000, [&](Clock::time_point start) {
        sleepUntil(start, 1500);
        screen->key(kDeadAcute);
        screen->key(kE);
    });
    QTest::qWait(1000);
    EXPECT_EQ(typed.during, 0) << "the input method typed into the control inside the wait";
    EXPECT_EQ(typed.after, 0) << "what was typed during the wait reached the control after it";
    EXPECT_EQ(edit->text(), QString());
}

// A window whose resize handler fails once it is armed.
class ThrowsOnResize : public Plain {
public:
    using Plain::Plain;
    bool armed = false;
    int threw = 0;

protected:
    void resizeEvent(QResizeEvent* e) override {
        Plain::resizeEvent(e);
        if (!std::exchange(armed, false)) return;
        ++threw;
        throw std::runtime_error("the resize handler failed");
    }
};

// A resize handler that throws in a wait's last look at the window system
// (the resize coming in the wait's last tenth of a second) ends neither the
// program nor the wait's hold: a click and a key act after the wait, and a
// call the program put off during it runs. With glib's event loop, and once
// more without it (QT_NO_GLIB), in a run of this test by itself.
TEST_F(ServerWaitScreen, AHandlerThatThrowsAsAWaitEndsLeavesTheProgramAnswering) {
    const bool glib = !qEnvironmentVariableIsSet("QT_NO_GLIB");
    SCOPED_TRACE(QAbstractEventDispatcher::instance()->metaObject()->className());
    ThrowsOnResize w(kGreen, QRect(100, 100, 480, 360));
    auto* button = new QPushButton(QStringLiteral("查询"), &w);
    button->setGeometry(40, 40, 200, 60);
    auto* edit = new QLineEdit(&w);
    edit->setGeometry(40, 140, 200, 28);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    put(w);
    activate(w);
    int deferred = 0;
    {
        const db::Wait wait;
        db::Wait::sleep(1100);
        platform::later(&w, [&] { ++deferred; });
        w.armed = true;
        QCoreApplication::postEvent(&w, new QResizeEvent(QSize(500, 380), w.size()));
    }
    EXPECT_EQ(w.threw, 1) << "the resize did not come in the wait's last look";
    (void)QTest::qWaitFor([&] { return deferred > 0; }, 1000);
    EXPECT_EQ(deferred, 1) << "the call put off during the wait never ran";
    screen->click(onScreen(*button).center());
    (void)QTest::qWaitFor([&] { return clicks > 0; }, 2000);
    EXPECT_EQ(clicks, 1) << "a click after the wait was dropped";
    screen->click(onScreen(*edit).center());
    (void)QTest::qWaitFor([&] { return edit->hasFocus(); }, 2000);
    constexpr quint32 kA = 0x61;
    screen->key(kA);
    (void)QTest::qWaitFor([&] { return edit->text() == QStringLiteral("a"); }, 2000);
    EXPECT_EQ(edit->text().toStdString(), "a") << "a key after the wait was dropped";

    if (!glib) return;
    QProcess again;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_NO_GLIB"), QStringLiteral("1"));
    again.setProcessEnvironment(env);
    again.setProcessChannelMode(QProcess::ForwardedChannels);
    const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
    again.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(self->test_suite_name()),
                                                          QString::fromUtf8(self->name()))});
    ASSERT_TRUE(again.waitForFinished(60000));
    EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(again.exitCode(), 0) << "without glib";
}

// Text dragged from another program and dropped on a line edit during a
// wait is refused like any input: the source is told the drop was not
// accepted and the edit's text stays as it was, during the wait and after
// it. The same drop outside a wait lands, so the refusal is the wait's.
TEST_F(ServerWaitScreen, ADropFromAnotherProgramDuringAWaitIsRefused) {
    Plain w(kGreen, QRect(100, 100, 480, 360));
    auto* edit = new QLineEdit(&w);
    edit->setGeometry(40, 40, 300, 28);
    int changes = 0;
    QObject::connect(edit, &QLineEdit::textChanged, [&] { ++changes; });
    put(w);
    activate(w);
    const auto id = xcb_window_t(w.winId());
    const QPoint at = onScreen(*edit).center();
    const QByteArray text = QStringLiteral("外来").toUtf8();

    XScreen::DropAnswers outside;
    std::atomic<bool> dropped = false;
    std::thread source([&] {
        outside = screen->dropText(id, at, text, 3000);
        dropped = true;
    });
    (void)QTest::qWaitFor([&] { return dropped.load(); }, 8000);
    source.join();
    ASSERT_TRUE(outside.dropAccepted) << "a drop outside a wait did not land";
    ASSERT_EQ(edit->text(), QStringLiteral("外来"));
    edit->clear();
    changes = 0;

    XScreen::DropAnswers during;
    waitWhile(2500, [&](Clock::time_point start) {
        sleepUntil(start, 1300);
        during = screen->dropText(id, at, text, 1000);
    });
    QTest::qWait(500);
    EXPECT_TRUE(during.positionAnswered);
    EXPECT_FALSE(during.positionAccepted);
    EXPECT_TRUE(during.finished) << "the source was never told the drop's end";
    EXPECT_FALSE(during.dropAccepted);
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(changes, 0) << "the edit's handler ran for the drop";
}

// A press that starts a wait (a button's press handler, a grid's), let go
// during the wait: afterwards no control is pressed, Qt counts no button
// held, and the click the release would have made is not made. So too when
// the user, impatient, presses again during the wait and lets go only after
// it: that press was during the wait, and its release clicks nothing.
TEST_F(ServerWaitScreen, APressLetGoDuringTheWaitItStartedLeavesNothingPressedAndClicksNothing) {
    for (const bool onGrid : {false, true})
        for (const bool pressedAgain : {false, true}) {
            SCOPED_TRACE(onGrid ? "a grid" : "a push button");
            SCOPED_TRACE(pressedAgain ? "pressed again during the wait, let go after it" : "let go during the wait");
            Plain w(kGreen, QRect(100, 100, 480, 360));
            int clicks = 0;
            bool waited = false;
            QPoint at;
            const auto startWait = [&] {
                waitWhile(2500, [&](Clock::time_point start) {
                    sleepUntil(start, 1200);
                    screen->release();
                    if (!pressedAgain) return;
                    sleepUntil(start, 1700);
                    screen->press(at);
                });
                waited = true;
            };
            QPushButton* button = nullptr;
            QWidget* control = nullptr;
            if (onGrid) {
                auto* grid = new platform::FlexGrid(&w);
                grid->setGeometry(40, 40, 300, 200);
                grid->setRows(6);
                grid->setCols(3);
                grid->onMouseDown = [&](int, int, int, int) { startWait(); };
                grid->onClick = [&] { ++clicks; };
                control = grid;
            } else {
                button = new QPushButton(QStringLiteral("保存"), &w);
                button->setGeometry(40, 40, 200, 60);
                QObject::connect(button, &QPushButton::pressed, startWait);
                QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
                control = button;
            }
            put(w);
            activate(w);
            at = onScreen(*control).center();
            screen->press(at);
            ASSERT_TRUE(QTest::qWaitFor([&] { return waited; }, 6000));
            QTest::qWait(500);
            if (button) {
                EXPECT_FALSE(button->isDown()) << "the button is left pressed";
            }
            if (pressedAgain) {
                screen->release();
                QTest::qWait(500);
            }
            EXPECT_EQ(QApplication::mouseButtons(), Qt::NoButton) << "Qt counts the button held after the wait";
            EXPECT_EQ(clicks, 0);
        }
}

namespace {

// A divider the user drags with the mouse, as the contract list's is: it
// follows the pointer from a press on it to the release.
class Divider : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        dragging_ = true;
        from_ = e->position().toPoint();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (dragging_) move(pos() + e->position().toPoint() - from_);
    }
    void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }

private:
    bool dragging_ = false;
    QPoint from_;
};

// Counts the drags Qt starts from the widgets, looking every fifth of a
// second. A drag left running would wait for a release no test gives; each
// is cancelled after two seconds, so that the test goes on to say so.
class DragCount {
public:
    DragCount() {
        QObject::connect(&look_, &QTimer::timeout, [this] { look(); });
        look_.start(200);
    }
    void look() {
        for (QWidget* w : QApplication::allWidgets())
            for (QDrag* d : w->findChildren<QDrag*>(Qt::FindDirectChildrenOnly))
                if (seen_.insert(d).second) {
                    ++drags;
                    since_.start();
                }
        if (drags > 0 && since_.elapsed() > 2000) QDrag::cancel();
    }
    int drags = 0;

private:
    QTimer look_;
    QElapsedTimer since_;
    std::set<QDrag*> seen_;
};

}  // namespace

// A press the user gave before a wait and let go during it (the program's
// periodic work starts waits of its own at any moment) ends when the wait
// ends as a release where nothing acts: no text is moved, pasted or
// selected, no drag or autoscroll starts, a scroll bar or divider stays
// where it was and is not left pressed or following the pointer, a button
// that got its press only after the wait (the focus leaving a box whose
// handler waits) is not left pressed, and nothing is clicked. The next
// click and key act once.
TEST_F(ServerWaitScreen, APressLetGoDuringAWaitEndsAsAReleaseWhereNothingActsInATextBox) {
    pressLetGoDuringAWait({
        {Pressed::SelectedNoteText, "selected text in a plain text box"},
        {Pressed::EndOfALineEdit, "the end of a line edit's text"},
        {Pressed::MiddleButtonOnALineEdit, "the middle button, which pastes, on a line edit"},
    });
}

TEST_F(ServerWaitScreen, APressLetGoDuringAWaitEndsAsAReleaseWhereNothingActsOnAControl) {
    pressLetGoDuringAWait({
        {Pressed::ScrollBarHandle, "a scroll bar's handle"},
        {Pressed::Divider, "a draggable divider"},
        {Pressed::ButtonLeavingAWaitingBox, "a button taking the focus from a box whose leaving waits"},
        {Pressed::GridRow, "a grid row"},
    });
}

namespace {

void ServerWaitScreen::pressLetGoDuringAWait(const std::vector<std::pair<Pressed, const char*>>& cases) {
    const QString number = QStringLiteral("合同编号A-0001");
    QString lines;
    for (int i = 0; i < 12; ++i) lines += QStringLiteral("第%1行备注文字\n").arg(i);
    for (const auto& [pressed, name] : cases) {
        SCOPED_TRACE(name);
        Plain w(kGreen, QRect(40, 40, 760, 600));
        auto* note = new QPlainTextEdit(&w);
        note->setGeometry(20, 20, 300, 160);
        note->setPlainText(lines);
        auto* edit = new QLineEdit(number, &w);
        edit->setGeometry(20, 200, 300, 28);
        auto* ok = new QPushButton(QStringLiteral("确定"), &w);
        ok->setGeometry(20, 250, 120, 36);
        auto* list = new QListWidget(&w);
        list->setGeometry(360, 20, 200, 200);
        for (int i = 0; i < 200; ++i) list->addItem(QStringLiteral("合同 %1").arg(i));
        auto* divider = new Divider(&w);
        divider->setGeometry(600, 20, 16, 300);
        divider->setFrameShape(QFrame::Box);
        auto* box = new QLineEdit(&w);
        box->setGeometry(20, 320, 200, 28);
        auto* save = new QPushButton(QStringLiteral("保存"), &w);
        save->setGeometry(240, 316, 100, 36);
        auto* grid = new platform::FlexGrid(&w);
        grid->setGeometry(20, 380, 400, 180);
        grid->setRows(8);
        grid->setCols(3);
        int clicks = 0;
        int gridClicks = 0;
        QObject::connect(ok, &QPushButton::clicked, [&] { ++clicks; });
        QObject::connect(save, &QPushButton::clicked, [&] { ++clicks; });
        grid->onClick = [&] { ++gridClicks; };
        put(w);
        activate(w);
        list->verticalScrollBar()->setValue(94);
        QTest::qWait(200);
        const QPoint divided = divider->pos();

        const quint8 button = pressed == Pressed::MiddleButtonOnALineEdit ? 2 : 1;
        const auto waitLettingGo = [&] {
            waitWhile(2400, [&](Clock::time_point start) {
                sleepUntil(start, 1400);
                screen->release(button);
            });
        };
        bool leavingWaits = false;
        EventCount leaving(box, {QEvent::FocusOut});
        struct WaitsOnLeaving : QObject {
            std::function<void()> wait;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::FocusOut && wait) std::exchange(wait, nullptr)();
                return false;
            }
        } waitsOnLeaving;
        box->installEventFilter(&waitsOnLeaving);
        QPoint at;
        QString selected;
        switch (pressed) {
        case Pressed::SelectedNoteText: {
            QTextCursor c = note->textCursor();
            c.setPosition(0);
            c.setPosition(12, QTextCursor::KeepAnchor);
            note->setTextCursor(c);
            note->setFocus();
            selected = note->textCursor().selectedText();
            c.setPosition(2);
            at = onScreen(*note->viewport()).topLeft() + note->cursorRect(c).center() + QPoint(4, 0);
            break;
        }
        case Pressed::EndOfALineEdit: at = onScreen(*edit).topLeft() + QPoint(edit->width() - 20, edit->height() / 2); break;
        case Pressed::MiddleButtonOnALineEdit:
            QGuiApplication::clipboard()->setText(QStringLiteral("粘贴"), QClipboard::Selection);
            at = onScreen(*edit).center();
            break;
        case Pressed::ScrollBarHandle:
            at = onScreen(*list->verticalScrollBar()).topLeft() + testsupport::sliderOf(*list->verticalScrollBar()).center();
            break;
        case Pressed::Divider: at = onScreen(*divider).center(); break;
        case Pressed::ButtonLeavingAWaitingBox:
            box->setFocus();
            QTest::qWait(100);
            waitsOnLeaving.wait = [&] {
                leavingWaits = true;
                waitLettingGo();
            };
            at = onScreen(*save).center();
            break;
        case Pressed::GridRow: at = onScreen(*grid).topLeft() + QPoint(100, 70); break;
        }
        DragCount drags;
        screen->press(at, button);
        if (pressed == Pressed::ButtonLeavingAWaitingBox) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return leavingWaits; }, 5000));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::mouseButtons() != Qt::NoButton; }, 3000));
            QTest::qWait(100);
            waitLettingGo();
        }
        QTest::qWait(600);
        drags.look();
        EXPECT_EQ(QApplication::mouseButtons(), Qt::NoButton) << "Qt counts the button held after the wait";
        EXPECT_EQ(drags.drags, 0) << "a drag started";
        EXPECT_EQ(note->toPlainText().toStdString(), lines.toStdString());
        EXPECT_LE(note->textCursor().selectedText().size(), selected.size()) << "the note's selection grew";
        EXPECT_EQ(edit->text().toStdString(), number.toStdString());
        EXPECT_EQ(edit->selectedText().toStdString(), "") << "the line edit's text was selected";
        EXPECT_EQ(list->verticalScrollBar()->value(), 94) << "the list moved";
        EXPECT_FALSE(list->verticalScrollBar()->isSliderDown()) << "the scroll bar's handle is left pressed";
        EXPECT_EQ(divider->pos(), divided) << "the divider moved";
        EXPECT_FALSE(save->isDown()) << "the button is left pressed";
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(gridClicks, 0) << "the grid was clicked";

        // Then the pointer crosses the divider with no button held, and the
        // user clicks 确定 and the end of the line edit and types a letter;
        // from another thread, so that a drag running on this one cannot
        // stop the script.
        const QPoint acrossFrom = onScreen(*divider).center() - QPoint(30, 0);
        const QPoint okAt = onScreen(*ok).center();
        const QPoint editEnd = onScreen(*edit).topLeft() + QPoint(edit->width() - 20, edit->height() / 2);
        std::atomic<bool> scripted = false;
        std::thread user([&] {
            for (int dx = 0; dx <= 60; dx += 15) {
                screen->move(acrossFrom + QPoint(dx, 0));
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
            }
            screen->click(okAt);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            screen->click(editEnd);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            constexpr quint32 kX = 0x78;
            screen->key(kX);
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            scripted = true;
        });
        (void)QTest::qWaitFor([&] { return scripted.load(); }, 10000);
        user.join();
        QTest::qWait(300);
        drags.look();
        EXPECT_EQ(drags.drags, 0) << "a drag started after the wait";
        EXPECT_EQ(divider->pos(), divided) << "the divider followed the pointer with no button held";
        EXPECT_EQ(clicks, 1) << "the next click did not act once";
        EXPECT_EQ(edit->text().toStdString(), (number + QStringLiteral("x")).toStdString()) << "the next key did not act once";
        EXPECT_EQ(note->toPlainText().toStdString(), lines.toStdString());
        EXPECT_EQ(gridClicks, 0);
    }
}

}  // namespace

// Space held on a focused button and let go during a wait (a wait of the
// program's own that began meanwhile, or one the button's press started)
// ends like a mouse button's press: the button is let go and told so, not
// left drawn pressed, and clicks nothing, however the key was pressed again
// during the wait and let go after it; the next Space clicks once. A key
// held across the whole wait is let go after it on the screen the user
// sees, and clicks, as a mouse button does. A key held that long repeats:
// it does during the wait, and stops before its end, since Qt, on a busy
// machine, now and then takes a repeat apart into a click, wait or not.
TEST_F(ServerWaitScreen, AKeyLetGoDuringAWaitLeavesNoButtonPressedAndClicksNothing) {
    enum class Kind { PushButton, CheckBox, RadioButton, ToolButton };
    enum class Held { LetGoDuring, PressedAgainDuring, LetGoAfter, PressStartsTheWait };
    const struct {
        Kind kind;
        Held held;
        const char* name;
    } cases[] = {
        {Kind::PushButton, Held::LetGoDuring, "保存, let go during the wait"},
        {Kind::CheckBox, Held::LetGoDuring, "a check box"},
        {Kind::RadioButton, Held::LetGoDuring, "a radio button"},
        {Kind::ToolButton, Held::LetGoDuring, "a tool button"},
        {Kind::PushButton, Held::PressStartsTheWait, "保存 whose press starts the wait"},
        {Kind::PushButton, Held::PressedAgainDuring, "pressed again during the wait, let go after it"},
        {Kind::PushButton, Held::LetGoAfter, "held across the wait, let go after it"},
    };
    constexpr quint32 kSpace = 0x20;
    constexpr quint32 kOtherKey = 0x61;  // a
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Plain w(kGreen, QRect(100, 100, 480, 360));
        QAbstractButton* button = nullptr;
        switch (c.kind) {
        case Kind::PushButton: button = new QPushButton(QStringLiteral("保存"), &w); break;
        case Kind::CheckBox: button = new QCheckBox(QStringLiteral("已签"), &w); break;
        case Kind::RadioButton: button = new QRadioButton(QStringLiteral("收款"), &w); break;
        case Kind::ToolButton: button = new QToolButton(&w); break;
        }
        button->setGeometry(40, 40, 200, 40);
        auto* other = new QLineEdit(&w);
        other->setGeometry(40, 120, 200, 28);
        int clicks = 0;
        int presses = 0;
        int releases = 0;
        bool waited = false;
        const auto waitLettingGo = [&] {
            waitWhile(2400, [&](Clock::time_point start) {
                if (c.held != Held::LetGoAfter) {
                    sleepUntil(start, 1300);
                    screen->keyUp(kSpace);
                }
                if (c.held == Held::PressedAgainDuring) {
                    sleepUntil(start, 1500);
                    screen->keyDown(kSpace);
                }
                // X repeats only the key pressed last, and goes on
                // repeating a key held whatever the repeat setting says
                // now: another key pressed and let go ends the repeat, so
                // that none comes after the wait, where Qt, on a loaded
                // machine, can take a repeat's release for the key's own.
                sleepUntil(start, 1800);
                screen->key(kOtherKey);
                sleepUntil(start, 2200);
                screen->keysRepeat(false);
            });
            waited = true;
        };
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        QObject::connect(button, &QAbstractButton::pressed, [&] {
            ++presses;
            if (c.held == Held::PressStartsTheWait && !waited) waitLettingGo();
        });
        QObject::connect(button, &QAbstractButton::released, [&] { ++releases; });
        put(w);
        activate(w);
        button->setFocus();
        screen->keysRepeat(true);
        QTest::qWait(100);
        screen->keyDown(kSpace);
        if (c.held == Held::PressStartsTheWait) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return waited; }, 6000));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return button->isDown(); }, 3000));
            waitLettingGo();
        }
        QTest::qWait(500);
        if (c.held == Held::LetGoAfter) {
            EXPECT_TRUE(button->isDown()) << "a key still held after the wait was let go";
            screen->keyUp(kSpace);
            (void)QTest::qWaitFor([&] { return clicks > 0; }, 3000);
            QTest::qWait(300);
            EXPECT_EQ(clicks, 1) << "the key let go after the wait did not click once";
            clicks = 0;
        } else {
            EXPECT_FALSE(button->isDown()) << "the button is left pressed";
            EXPECT_EQ(releases, presses) << "the button was not told it was let go";
            if (c.held == Held::PressedAgainDuring) {
                screen->keyUp(kSpace);
                QTest::qWait(500);
            }
            EXPECT_EQ(clicks, 0);
            EXPECT_FALSE(button->isChecked());
        }
        EXPECT_EQ(button, QApplication::focusWidget()) << "the focus moved";

        // The next Space is the user's own again.
        screen->key(kSpace);
        (void)QTest::qWaitFor([&] { return clicks > 0; }, 3000);
        QTest::qWait(300);
        EXPECT_EQ(clicks, 1) << "the next Space did not click once";
        EXPECT_FALSE(button->isDown());
        EXPECT_EQ(button->isChecked(), c.kind == Kind::CheckBox || c.kind == Kind::RadioButton);
    }
}

// An arrow key held in a date box steps its date on and on; let go during
// a wait, it stops there: the date does not go on stepping after the wait.
TEST_F(ServerWaitScreen, AnArrowKeyLetGoDuringAWaitStopsADateBoxStepping) {
    Plain w(kGreen, QRect(100, 100, 480, 360));
    auto* date = new QDateEdit(QDate(2020, 6, 15), &w);
    date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    date->setGeometry(40, 40, 200, 28);
    put(w);
    activate(w);
    date->setFocus();
    date->setCurrentSection(QDateTimeEdit::YearSection);
    screen->keysRepeat(true);
    QTest::qWait(100);
    constexpr quint32 kDown = 0xff54;
    screen->keyDown(kDown);
    // Held past the X server's delay, so that the key repeats and the box
    // steps on by itself.
    QTest::qWait(2000);
    waitWhile(2400, [&](Clock::time_point start) {
        sleepUntil(start, 1300);
        screen->keyUp(kDown);
    });
    QTest::qWait(300);
    const QDate after = date->date();
    EXPECT_LT(after, QDate(2020, 6, 15));
    ASSERT_GT(after.year(), 1900);
    QTest::qWait(1000);
    EXPECT_EQ(date->date(), after) << "the date went on stepping after the wait";
    // The next key steps once.
    screen->key(kDown);
    (void)QTest::qWaitFor([&] { return date->date() != after; }, 3000);
    QTest::qWait(300);
    EXPECT_EQ(date->date(), after.addYears(-1));
}

// Another Qt program dragging a text onto a line edit, dropping it during a
// wait: its QDrag::exec is told the drop was refused (IgnoreAction) and the
// edit's text stays as it was, whether the pointer moved during the wait or
// the drag only came to rest over the edit before it.
TEST_F(ServerWaitScreen, AQtDragDroppedDuringAWaitEndsIgnoredAtItsSource) {
    for (const bool movedDuring : {true, false}) {
        SCOPED_TRACE(movedDuring ? "moved during the wait" : "at rest since before the wait");
        Plain w(kGreen, QRect(60, 100, 480, 360));
        auto* edit = new QLineEdit(&w);
        edit->setGeometry(40, 40, 300, 28);
        put(w);
        activate(w);
        QProcess source;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(testsupport::kDragSourceVariable), QStringLiteral("1"));
        source.setProcessEnvironment(env);
        source.start(QCoreApplication::applicationFilePath(), {});
        QByteArray said;
        const auto line = [&](const QByteArray& lead) -> QByteArray {
            QByteArray found;
            (void)QTest::qWaitFor(
                [&] {
                    said += source.readAllStandardOutput();
                    for (const QByteArray& l : said.split('\n'))
                        if (l.startsWith(lead) && said.contains(l + '\n')) found = l.mid(lead.size());
                    return !found.isEmpty();
                },
                10000);
            return found;
        };
        const QList<QByteArray> ready = line("ready ").split(' ');
        ASSERT_EQ(ready.size(), 2) << "the drag source did not show";
        const QPoint from(ready[0].toInt(), ready[1].toInt());
        const QPoint to = onScreen(*edit).center();
        screen->press(from);
        QTest::qWait(300);
        for (int i = 1; i <= 8; ++i) {
            screen->move(from + (to - from) * i / 8);
            QTest::qWait(100);
        }
        QTest::qWait(500);
        waitWhile(2500, [&](Clock::time_point start) {
            if (movedDuring) {
                sleepUntil(start, 1100);
                screen->move(to + QPoint(8, 0));
                sleepUntil(start, 1400);
                screen->move(to + QPoint(16, 0));
            }
            sleepUntil(start, 1800);
            screen->release();
        });
        const QByteArray dropped = line("dropped ");
        source.waitForFinished(5000);
        EXPECT_EQ(dropped, QByteArray::number(int(Qt::IgnoreAction))) << "the source was told the drop was taken";
        EXPECT_EQ(edit->text(), QString());
    }
}
