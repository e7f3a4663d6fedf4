// The main window's caption names the child window in front, whichever way
// it came to the front, and goes back to the plain caption when none is open.
#include <QAction>
#include <QMdiSubWindow>

#include "app/child_windows.h"
#include "frame_fixture.h"

namespace {
class MainWindowTitle : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        addDept(QStringLiteral("01"), QStringLiteral("总部"));
        addPost(QStringLiteral("G1"), QStringLiteral("经理"), QStringLiteral("01"));
        addStaff(QStringLiteral("2001"), QStringLiteral("张三"), QStringLiteral("pw1"));
        assign(QStringLiteral("2001"), QStringLiteral("G1"), true);
        for (const char* m : {"合同管理C", "合同信息", "统计", "合同收付款统计", "合同汇总统计", "合同到期提醒"})
            privilege(QStringLiteral("ALL"), QString::fromUtf8(m), 1);
        grant(QStringLiteral("ALL"), QStringLiteral("G1"));
        setReminder(QStringLiteral("01"), QStringLiteral("G1"), 0);
        app::childWindows().合同信息 = []() -> platform::Form& { return captioned<1>("合同信息"); };
        app::childWindows().合同收付款统计 = []() -> platform::Form& { return captioned<2>("合同汇总统计"); };
        app::childWindows().合同汇总统计 = []() -> platform::Form& { return captioned<3>("合同汇总统计"); };
        app::childWindows().合同到期提醒 = []() -> platform::Form& { return captioned<4>("合同到期提醒"); };
        frmLogin& w = platform::form<frmLogin>();
        w.startUp(QString());
        typeLogin(w, QStringLiteral("2001"), QStringLiteral("pw1"));
        ASSERT_NE(mainWindow(), nullptr);
        mainWindow()->show();
    }

    template <int N>
    static platform::Form& captioned(const char* caption) {
        platform::Form& f = platform::form<TestChild<N>>();
        f.setWindowTitle(QString::fromUtf8(caption));
        return f;
    }

    std::string title() {
        QCoreApplication::processEvents();
        return mainWindow()->windowTitle().toStdString();
    }
    static std::string naming(const char* child) { return std::string("合同管理 - [") + child + "]"; }
};
}  // namespace

namespace {
// A record window, captioned like the contract list, that names its contract.
class RecordChild : public platform::Form {
public:
    RecordChild() {
        setWindowTitle(QStringLiteral("合同信息"));
        resize(400, 300);
    }
    QString windowMenuDetail() const override { return detail; }
    QString detail = QStringLiteral("HT-2024-007");
};
}  // namespace

TEST_F(MainWindowTitle, NamesTheChildInFrontOnEveryChange) {
    MDIForm1& m = *mainWindow();
    EXPECT_EQ(title(), "合同管理");

    m.menu(QStringLiteral("合同汇总统计"))->trigger();
    EXPECT_EQ(title(), naming("合同汇总统计"));
    // The receipt and payment statistics carry the summary's caption; the
    // title names it as the menu does.
    m.menu(QStringLiteral("合同收付款统计"))->trigger();
    EXPECT_EQ(title(), naming("合同收付款统计"));
    m.menu(QStringLiteral("合同信息"))->trigger();
    EXPECT_EQ(title(), naming("合同信息"));

    // Brought forward again from the menu, and from the area itself (a
    // click on a window, the window list).
    m.menu(QStringLiteral("合同汇总统计"))->trigger();
    EXPECT_EQ(title(), naming("合同汇总统计"));
    m.MdiArea->setActiveSubWindow(platform::loadedForm<TestChild<2>>()->subWindow());
    EXPECT_EQ(title(), naming("合同收付款统计"));

    // A window no menu opened is named by its caption and what it shows.
    m.menu(QStringLiteral("合同信息"))->trigger();
    platform::form<RecordChild>().showChild();
    EXPECT_EQ(title(), naming("合同信息 - HT-2024-007"));

    // Side by side no window is maximised; the one in front is still named.
    platform::tileChildWindows(*m.MdiArea);
    m.MdiArea->setActiveSubWindow(platform::loadedForm<TestChild<2>>()->subWindow());
    EXPECT_EQ(title(), naming("合同收付款统计"));

    // A window that closes hands the title to the one now in front.
    m.MdiArea->setActiveSubWindow(platform::loadedForm<RecordChild>()->subWindow());
    platform::loadedForm<RecordChild>()->unload();
    EXPECT_EQ(m.MdiArea->activeSubWindow(), platform::loadedForm<TestChild<1>>()->subWindow());
    EXPECT_EQ(title(), naming("合同信息"));
    platform::loadedForm<TestChild<1>>()->close();
    QMdiSubWindow* front = m.MdiArea->activeSubWindow();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(title(), naming(front->widget() == platform::loadedForm<TestChild<2>>() ? "合同收付款统计" : "合同汇总统计"));
    platform::loadedForm<TestChild<2>>()->close();
    EXPECT_EQ(title(), naming("合同汇总统计"));
    platform::loadedForm<TestChild<3>>()->close();
    EXPECT_EQ(title(), "合同管理");
}

// The window in front renames itself (a new contract saved under its
// number, its caption changed): the title follows at once, with no change
// of the window in front.
TEST_F(MainWindowTitle, FollowsTheNameOfTheChildInFront) {
    auto& record = platform::form<RecordChild>();
    record.detail = QStringLiteral("新增");
    record.showChild();
    EXPECT_EQ(title(), naming("合同信息 - 新增"));
    record.detail = QStringLiteral("WY-00000008");
    record.nameChanged();
    EXPECT_EQ(title(), naming("合同信息 - WY-00000008"));
    record.setWindowTitle(QStringLiteral("合同信息(副本)"));
    EXPECT_EQ(title(), naming("合同信息(副本) - WY-00000008"));
}
