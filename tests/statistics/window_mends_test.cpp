// The statistics windows' panels follow their window's size: the summary's
// detail panel covers the summary grid and its buttons, the receipt
// statistics' condition panel stays centred.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "platform/controls.h"
#include "platform/grid.h"
#include "statistics/Frm合同到期提醒.h"
#include "statistics/frm合同收付款统计.h"
#include "statistics/frm合同汇总统计.h"
#include "stats_fixture.h"

using namespace statstest;

namespace {

class StatisticsPanels : public StatsTest {
protected:
    void SetUp() override {
        StatsTest::SetUp();
        using namespace listseed;
        addDepartment("02", "分公司");
        addType("R", "服务合同", "收款合同");
        db::exec(QStringLiteral("UPDATE 合同类型 SET 公用 = 1"));
        addContract(Contract{"A1", "R", "02"}.set("合同金额", "100"));
        area_.resize(1000, 700);
        area_.show();
        platform::setMdiArea(&area_);
    }
    void TearDown() override {
        platform::setMdiArea(nullptr);
        StatsTest::TearDown();
    }

    // Runs the statistics and opens the contracts behind the first row.
    frm合同汇总统计& openDetail() {
        auto& w = platform::form<frm合同汇总统计>();
        w.showChild();
        w.activate();
        QApplication::processEvents();
        w.Command1->click();
        platform::KeyedTree::setChecked(w.TreeView1->node("$02"), true);
        platform::KeyedTree::setChecked(w.TreeView2->node("T 收款合同"), true);
        w.Check3->click();
        for (int i = 0; i < w.List1->count(); ++i) w.List1->item(i)->setSelected(true);
        w.Command11->click();
        w.Command10->click();
        w.MSFlexGrid1->clickCell(1, 5);
        EXPECT_TRUE(w.Command5->isVisible());
        w.Command5->click();
        EXPECT_TRUE(w.Picture2->isVisible());
        return w;
    }

    // Whatever of the summary grid and its button bar shows beside the panel.
    static QStringList showingThrough(frm合同汇总统计& w) {
        QStringList out;
        const QRect panel = w.Picture2->geometry();
        if (!panel.contains(w.MSFlexGrid1->geometry())) out << QStringLiteral("MSFlexGrid1");
        for (QPushButton* b : {w.Command1, w.Command3, w.Command2})
            if (!panel.contains(QRect(b->mapTo(&w, QPoint(0, 0)), b->size()))) out << b->text();
        // The panel's own controls stay inside it.
        for (QWidget* c : {static_cast<QWidget*>(w.MSFlexGrid2), static_cast<QWidget*>(w.Command4),
                           static_cast<QWidget*>(w.Command8)})
            if (!w.Picture2->rect().contains(c->geometry())) out << QStringLiteral("outside: ") + c->metaObject()->className();
        return out;
    }

    QMdiArea area_;
};

}  // namespace

TEST_F(StatisticsPanels, FollowsTheWindowWhenTiledCascadedOrMaximised) {
    frm合同汇总统计& w = openDetail();
    EXPECT_EQ(showingThrough(w).join(u',').toStdString(), "");

    // Another window beside it, so that tiling and cascading change its size.
    auto* second = new QWidget;
    second->resize(300, 200);
    area_.addSubWindow(second)->show();

    const auto check = [&](const char* step) {
        QApplication::processEvents();
        EXPECT_EQ(showingThrough(w).join(u',').toStdString(), "") << step << " at " << w.width() << "x" << w.height();
    };
    platform::tileChildWindows(area_);
    check("tiled");
    platform::cascadeChildWindows(area_);
    check("cascaded");
    w.subWindow()->showMaximized();
    check("maximised");
    w.subWindow()->showNormal();
    w.subWindow()->resize(w.subWindow()->size() + QSize(150, 120));
    check("made larger");

    // Closed and opened again at another size, the panel takes that size.
    w.Command4->click();
    w.subWindow()->showMaximized();
    QApplication::processEvents();
    w.Command5->setVisible(true);
    w.Command5->click();
    check("opened again");
}

// The receipt and payment statistics' condition panel stays centred over its
// window, as the summary's does, so that a smaller window does not cut off
// its buttons.
TEST_F(StatisticsPanels, TheConditionPanelOfTheReceiptStatisticsStaysCentred) {
    auto& w = platform::form<frm合同收付款统计>();
    w.showChild();
    w.subWindow()->showNormal();
    w.subWindow()->resize(980, 660);
    QApplication::processEvents();
    w.Command5->click();
    ASSERT_TRUE(w.Picture2->isVisible());
    const auto centred = [&](const char* step) {
        QApplication::processEvents();
        const QPoint off = w.Picture2->geometry().center() - w.rect().center();
        EXPECT_LE(std::abs(off.x()), 1) << step;
        EXPECT_LE(std::abs(off.y()), 1) << step;
    };
    centred("opened");
    w.subWindow()->showMaximized();
    centred("maximised");
    w.subWindow()->showNormal();
    w.subWindow()->resize(900, 640);
    centred("made smaller");
    EXPECT_TRUE(w.rect().contains(w.Picture2->geometry()));
}

// After 窗口 → 平铺 each window fits its tile: the summary beside the expiry
// reminder (which greets the user after the log-in), in the main window at
// its opening size (1024 × 720) and maximised at 1366 × 768; a share too
// small for the summary is made up from its neighbour's.
TEST_F(StatisticsPanels, TiledBesideTheReminderEachWindowFitsItsTile) {
    auto& reminder = platform::form<Frm合同到期提醒>();
    reminder.showChild();
    auto& w = platform::form<frm合同汇总统计>();
    w.showChild();
    w.activate();
    for (const QSize area : {QSize(1024, 560), QSize(1366, 613)}) {
        SCOPED_TRACE(area.width());
        area_.resize(area);
        QApplication::processEvents();
        platform::tileChildWindows(area_);
        QApplication::processEvents();
        const QRect room = area_.viewport()->rect();
        const QList<QMdiSubWindow*> subs = area_.subWindowList();
        ASSERT_EQ(subs.size(), 2);
        for (QMdiSubWindow* sub : subs) {
            SCOPED_TRACE(sub->windowTitle().toStdString());
            EXPECT_FALSE(sub->isMaximized());
            EXPECT_TRUE(room.contains(sub->geometry())) << sub->x() << "," << sub->y() << " " << sub->width() << "x" << sub->height();
            EXPECT_GE(sub->width(), sub->minimumSizeHint().width());
        }
        EXPECT_FALSE(subs[0]->geometry().intersects(subs[1]->geometry()));
    }
    reminder.unload();
    w.unload();
}
