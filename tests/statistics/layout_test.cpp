// The reminder and the summary show every value whole on a 1366 × 768 screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "platform/controls.h"
#include "platform/grid.h"
#include "statistics/Frm合同到期提醒.h"
#include "statistics/frm合同汇总统计.h"
#include "stats_fixture.h"
#include "support/fit_check.h"

using namespace statstest;

namespace {

// Seeds one receipt and one payment contract, the first with very long texts, and hosts the
// windows in an area of fixed size, so that cut-off text shows up at a known width.
class StatsLayout : public StatsTest {
protected:
    void SetUp() override {
        StatsTest::SetUp();
        using namespace listseed;
        addDepartment("02", "示范物业总公司第一分公司");
        addType("R", "物业管理及设施设备维护保养服务合同", "收款合同");
        addType("P", "采购合同", "付款合同");
        db::exec(QStringLiteral("UPDATE 合同类型 SET 公用 = 1"));
        // Five days ahead lies within the reminder's default of 60 days, so both contracts are due
        // when the window opens.
        const QDate soon = QDate::currentDate().addDays(5);
        listseed::addContract(Contract{"HT-2026-00000001", "R", "02"}
                                  .set("合同名称", "上海市浦东新区某某大厦物业管理及设施设备维护保养服务合同")
                                  .set("对方单位", "上海市浦东新区某某大厦业主委员会及物业管理有限公司")
                                  .set("合同起始日期", QDate(2024, 1, 2))
                                  .set("合同终止日期", soon));
        listseed::addContract(Contract{"CG-2026-00000002", "P", "02"}.set("合同终止日期", soon));
        area_.resize(1366, 680);  // the main window's client area on a 1366 × 768 screen
        area_.show();
        platform::setMdiArea(&area_);
    }
    void TearDown() override {
        // The platform was given the address of a member, so it is withdrawn before the fixture,
        // and area_ with it, is destroyed.
        platform::setMdiArea(nullptr);
        StatsTest::TearDown();
    }
    static QString clipped(const platform::GridModel& g) { return testsupport::clippedCells(g).join(u'\n'); }

    // Members are built in order of declaration, so the font is in place before area_ is created
    // and outlives it.
    testsupport::ProgramFont font_;
    QMdiArea area_;
};

}  // namespace

TEST_F(StatsLayout, TheReminderShowsWholeValues) {
    auto& w = platform::form<Frm合同到期提醒>();
    w.showChild();
    w.activate();
    QApplication::processEvents();
    // The heading and the one receipt contract; without this an empty grid would pass the clipping
    // check.
    ASSERT_EQ(w.MSFlexGrid2->rows(), 2);
    for (platform::FlexGrid* g : {w.MSFlexGrid1, w.MSFlexGrid2, w.MSFlexGrid3, w.MSFlexGrid4})
        EXPECT_EQ(clipped(*g).toStdString(), "");
}

TEST_F(StatsLayout, TheSummaryShowsWholeDatesAndStatus) {
    auto& w = platform::form<frm合同汇总统计>();
    w.showChild();
    w.activate();
    w.Command1->click();
    for (bool maximised : {false, true}) {
        if (maximised) w.subWindow()->showMaximized();
        else w.subWindow()->showNormal();
        // Lets pending resize and layout events run, so that the checks measure the new window
        // state and not the one before it.
        QApplication::processEvents();
        const char* size = maximised ? "maximised " : "normal size ";
        int i = 0;
        for (platform::DatePicker* p : {w.DTPicker1, w.DTPicker2, w.DTPicker3, w.DTPicker4}) {
            ++i;
            EXPECT_TRUE(testsupport::showsWhole(*p)) << size << "DTPicker" << i;
            // A picker can be wide enough for its date and still run past the panel, so its right
            // edge is checked as well.
            EXPECT_LE(p->geometry().right(), w.Picture7->contentsRect().right()) << size << "DTPicker" << i;
        }
        EXPECT_TRUE(testsupport::showsWhole(*w.Panels[2])) << size << w.Panels[2]->text().toStdString();
    }
}
