// The statistics windows opened while the connection is lost at any one of
// the statements their opening sends: the error is shown and the window is
// not left open with empty trees or lists; only a user's scoped department
// tree that cannot be read is told and leaves the window opening as usual.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>

#include "statistics/Frm合同到期提醒.h"
#include "statistics/frm合同到期处理.h"
#include "statistics/frm合同收付款统计.h"
#include "statistics/frm合同汇总统计.h"
#include "platform/controls.h"
#include "platform/msgbox.h"
#include "stats_fixture.h"
#include "support/opening_cut.h"

using namespace statstest;

namespace {

// As the main window opens its children from the menu.
template <class W>
testsupport::Opening childWindow(std::function<bool(int)> opensAfterLosing = {}) {
    testsupport::Opening o{[] {
                               platform::Form& f = platform::form<W>();
                               f.showChild();
                               f.activate();
                           },
                           [] { return platform::loadedForm<W>() != nullptr; }, [] { platform::unloadForm<W>(); }};
    o.opensAfterLosing = std::move(opensAfterLosing);
    return o;
}

// After the read of the right, the scoped tree reads what any category
// needs together: the category, the projects and the departments.
bool scopedTreeStatement(int n) { return n >= 2 && n <= 4; }

}  // namespace

TEST_F(StatsTest, AWindowWhoseOpeningMeetsALostConnectionDoesNotOpen) {
    listseed::addDepartment(QStringLiteral("02"), QStringLiteral("分公司"));
    listseed::addContract(Contract{"E1", "P", "02"});
    {
        SCOPED_TRACE("合同到期提醒");
        testsupport::expectOpeningEndsAtItsError(childWindow<Frm合同到期提醒>());
    }
    {
        SCOPED_TRACE("合同收付款统计");
        testsupport::expectOpeningEndsAtItsError(childWindow<frm合同收付款统计>(scopedTreeStatement));
    }
    {
        SCOPED_TRACE("合同汇总统计");
        testsupport::expectOpeningEndsAtItsError(childWindow<frm合同汇总统计>(scopedTreeStatement));
    }
    {
        SCOPED_TRACE("合同到期处理");
        testsupport::expectOpeningEndsAtItsError(testsupport::modalOpening<frm合同到期处理>(
            [] { statistics::openExpiryHandling(QStringLiteral("E1"), QStringLiteral("名")); }));
    }
}

TEST_F(StatsTest, AScopedTreeThatCannotBeReadIsToldAndTheWindowOpensAsUsual) {
    listseed::addDepartment(QStringLiteral("02"), QStringLiteral("分公司"));
    listseed::addDepartment(QStringLiteral("021"), QStringLiteral("项目甲"));
    listseed::addLink(QStringLiteral("021"), QStringLiteral("02"), QDate(2019, 1, 1));
    setCategory(QStringLiteral("02"), QStringLiteral("分公司区域"));
    setCategory(QStringLiteral("021"), QStringLiteral("管理项目"));
    addOffice(QStringLiteral("G1"), QStringLiteral("021"));
    listseed::addContract(Contract{"E1", "P", "02"});
    QList<platform::MsgBoxRequest> boxes;
    platform::setMsgBoxHandler([&](const platform::MsgBoxRequest& r) {
        boxes << r;
        return platform::Answer::Ok;
    });
    // After the read of the right: the category, then the projects.
    for (int n : {0, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "statement " << n << " cut");
        for (bool summary : {true, false}) {
            SCOPED_TRACE(summary ? "合同汇总统计" : "合同收付款统计");
            boxes.clear();
            db::faults::cutAtStatement(n);
            platform::Form& f = summary ? static_cast<platform::Form&>(platform::form<frm合同汇总统计>())
                                        : platform::form<frm合同收付款统计>();
            f.showChild();
            f.activate();
            db::faults::cutAtStatement(0);
            auto* summaryWindow = platform::loadedForm<frm合同汇总统计>();
            auto* statsWindow = platform::loadedForm<frm合同收付款统计>();
            platform::Form* w = summary ? static_cast<platform::Form*>(summaryWindow) : statsWindow;
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->isVisible());
            const int nodes = summary ? summaryWindow->TreeView1->nodeCount() : statsWindow->TreeView1->nodeCount();
            if (n == 0) {
                EXPECT_TRUE(boxes.isEmpty());
                EXPECT_EQ(nodes, 2);
            } else {
                ASSERT_EQ(boxes.size(), 1);
                EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("连接已中断"))) << boxes[0].text.toStdString();
                EXPECT_FALSE(boxes[0].text.contains(QStringLiteral("错误号"))) << boxes[0].text.toStdString();
                EXPECT_EQ(boxes[0].title, platform::programFileTitle());
                EXPECT_EQ(boxes[0].icon, platform::Icon::Information);
                EXPECT_EQ(nodes, 0);
            }
            // The load went on past the tree.
            if (summary) {
                EXPECT_EQ(summaryWindow->Panels[1]->text(), QStringLiteral(" 分公司 张三"));
                EXPECT_GT(summaryWindow->List1->count(), 0);
            }
            w->unload();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    platform::setMsgBoxHandler({});
}
