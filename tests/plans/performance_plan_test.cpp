// The performance plan window in its two modes, driven as a user drives it.
#include <QCoreApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/child_windows.h"
#include "contractlist/hand_offs.h"
#include "plan_seed.h"
#include "plans/frm合同履行计划.h"
#include "plans/open_plans.h"
#include "plans/performance_nodes.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "support/qt_print.h"
#include "support/db_fixture.h"
#include "support/harness.h"

using namespace planseed;
using platform::Answer;

// Each test seeds nodes for HT-001, opens the window through the same plans:: entry points the
// program uses, works its controls inside the modal showing and, where rows matter, reads the
// table back after it has closed. Edit mode uses MSFlexGrid1 with Text1 to Text3; check mode uses
// MSFlexGrid2 with Text5, Text6 and DTPicker1. Grid row 0 is the header, so node n sits in row n
// and rows() is one more than the node count.
class PerformancePlan : public SchemaDbTest {
protected:
    using Window = frm合同履行计划;

    // Only HT-001 gets a contract record here. Saving a new node depends on that record, as the
    // test that deletes it under an open window shows.
    void SetUp() override {
        SchemaDbTest::SetUp();
        addContract(QStringLiteral("HT-001"));
    }
    // The window goes first and its deferred deletion is flushed at once, so no window is left
    // when the base class tears down. The hand-offs are shared beyond one test, so they are reset
    // here for the test that wires them.
    void TearDown() override {
        platform::unloadForm<Window>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        contractlist::handOffs() = contractlist::HandOffs{};
        SchemaDbTest::TearDown();
    }

    // Wraps a test body so that the window closes when the body returns; otherwise the modal
    // opener would not come back. Edit mode closes with Command2 and check mode with Command6, and
    // the loadedForm test skips this if the body already closed the window. The body is captured
    // by value because the returned function outlives the argument. The cast is unchecked, so the
    // form shown must be a Window.
    static std::function<void(platform::Form&)> driving(const std::function<void(Window&)>& drive) {
        return [drive](platform::Form& f) {
            auto& w = static_cast<Window&>(f);
            drive(w);
            if (platform::loadedForm<Window>()) (w.editMode() ? w.Command2 : w.Command6)->click();
        };
    }
    // The driver has to be queued before the opener is called, because it runs during the modal
    // showing. When edit returns the window is closed, and the test can look at the table.
    static void edit(const std::function<void(Window&)>& drive, const QString& number = QStringLiteral("HT-001")) {
        testsupport::Modals modals;
        modals.then(driving(drive));
        plans::openPerformancePlan(number, QStringLiteral("保洁服务合同"));
    }
    static void check(const std::function<void(Window&)>& drive, const QString& number = QStringLiteral("HT-001")) {
        testsupport::Modals modals;
        modals.then(driving(drive));
        plans::checkPerformancePlan(number, QStringLiteral("保洁服务合同"));
    }

    // Joins the first cols cells of a grid row, so one string comparison covers number, texts and
    // dates together.
    static QString row(const platform::FlexGrid& g, int r, int cols) {
        QStringList cells;
        for (int c = 0; c < cols; ++c) cells << g.textMatrix(r, c);
        return cells.join(u'|');
    }
    // The ID column comes right after the displayed ones, so its index doubles as their count: 4
    // cells here and 7 in checkRow. Database IDs therefore stay out of the expected strings.
    static QString editRow(const Window& w, int r) { return row(*w.MSFlexGrid1, r, Window::ColEditId); }
    static QString checkRow(const Window& w, int r) { return row(*w.MSFlexGrid2, r, Window::ColCheckId); }
    static void type(Window& w, const QString& stage, const QString& requirement, const QString& due) {
        w.Text1->setText(stage);
        w.Text2->setPlainText(requirement);
        w.Text3->setText(due);
    }

    // Stored nodes by ID as "stage|requirement|due|completion|checker|date", Null as "-".
    static QStringList stored(const QString& number = QStringLiteral("HT-001")) {
        // Ordered by ID, which is insertion order, and not by due date. A rewritten node keeps its
        // place in the list, while one deleted and added again would move to the end.
        db::Query q(QStringLiteral("SELECT 阶段, 要求, 时间节点, 完成情况, 检查人, 检查日期 FROM 合同履行计划表 "
                                   "WHERE 合同编号 = ? ORDER BY ID"));
        q.bind(number).exec();
        QStringList out;
        // Null becomes "-", so a stored blank stays distinguishable: a checker of one space reads
        // back as " " and a missing one as "-".
        auto text = [&](int c) { return q.isNull(c) ? QStringLiteral("-") : q.text(c); };
        auto date = [&](int c) { return q.isNull(c) ? QStringLiteral("-") : values::formatDate(q.date(c)); };
        while (q.next()) out << QStringList{text(0), text(1), date(2), text(3), text(4), date(5)}.join(u'|');
        return out;
    }
};

TEST_F(PerformancePlan, AnEmptyPlanOpensInAddModeAndKeepsAdding) {
    edit([](Window& w) {
        EXPECT_EQ(w.windowTitle(), "合同履行控制节点计划");
        EXPECT_FALSE(w.Picture1->isVisible());
        EXPECT_EQ(w.Command3->text(), "取消新增");
        EXPECT_FALSE(w.Command4->isEnabled());
        EXPECT_EQ(w.Text4[0]->text(), "HT-001");
        EXPECT_TRUE(w.Text4[0]->isReadOnly());  // nodes go to the contract the opener named
        EXPECT_EQ(w.MSFlexGrid1->colWidth(Window::ColEditId), 0);

        // Outer blanks are trimmed from all three texts but the inner line break stays. The due
        // date may be written 2009-3-5, 2009/06/30 or 2009年12月1日 and is shown as yyyy-MM-dd in
        // each case.
        type(w, "  进场  ", "  人员到位\n设备到位  ", " 2009-3-5 ");
        w.Command1->click();
        // A requirement of blanks only is optional input left out: it shows as an empty cell and
        // is stored as Null, the "-" in the list below.
        type(w, "中期", "   ", "2009/06/30");
        w.Command1->click();
        type(w, "验收", "", "2009年12月1日");
        w.Command1->click();
        ASSERT_EQ(w.MSFlexGrid1->rows(), 4);
        EXPECT_EQ(editRow(w, 1), "1|进场|人员到位\n设备到位|2009-03-05");
        EXPECT_EQ(editRow(w, 2), "2|中期||2009-06-30");
        EXPECT_EQ(editRow(w, 3), "3|验收||2009-12-01");
        EXPECT_GT(w.MSFlexGrid1->rowHeight(1), w.MSFlexGrid1->rowHeight(2));  // two lines
        // Saving in add mode clears the editor and stays in add mode, so the next node can be
        // typed straight away.
        EXPECT_TRUE(w.addMode());
        EXPECT_TRUE(w.Text1->text().isEmpty());
        EXPECT_TRUE(w.Text3->text().isEmpty());
    });
    EXPECT_EQ(stored(), (QStringList{"进场|人员到位\n设备到位|2009-03-05|-|-|-", "中期|-|2009-06-30|-|-|-",
                                    "验收|-|2009-12-01|-|-|-"}));
}

TEST_F(PerformancePlan, AStageAndADateAreRequired) {
    edit([](Window& w) {
        testsupport::Boxes boxes;
        // The stage is checked before the date. Blanks alone count as no stage, and a text that is
        // no date gets the same message as a missing one.
        boxes.expect("请输入阶段！").expect("请输入时间节点");
        type(w, "   ", "", "2009-01-01");
        w.Command1->click();
        EXPECT_EQ(boxes.shown().at(0).title, platform::programFileTitle());
        type(w, "进场", "", "待定");
        w.Command1->click();
        EXPECT_EQ(boxes.shown().at(1).title, platform::programTitle());
        // The refused date is left selected, so the next keystroke replaces it.
        EXPECT_EQ(w.Text3->selectedText(), "待定");
        EXPECT_EQ(w.MSFlexGrid1->rows(), 1);
    });
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(PerformancePlan, TypingWithoutChoosingARowRewritesTheLastNode) {
    addNode("HT-001", "进场", QDate(2009, 3, 1));
    addNode("HT-001", "验收", QDate(2009, 12, 1), "合格");
    addNode("HT-002", "别的合同", QDate(2009, 5, 1));
    edit([](Window& w) {
        // Header plus two nodes: the HT-002 node must not be listed.
        ASSERT_EQ(w.MSFlexGrid1->rows(), 3);
        EXPECT_EQ(editRow(w, 2), "2|验收|合格|2009-12-01");
        EXPECT_FALSE(w.addMode());
        EXPECT_TRUE(w.Command4->isEnabled());
        // No row has been clicked. Opening a plan that has nodes puts the last one in the editor,
        // so Command1 rewrites row 2, and its requirement 合格 is replaced by the empty text and
        // stored as Null.
        type(w, "终验", "", "2010-01-15");
        w.Command1->click();
        EXPECT_EQ(editRow(w, 2), "2|终验||2010-01-15");
        EXPECT_EQ(w.Text1->text(), "终验");  // the editor keeps its texts

        w.MSFlexGrid1->clickCell(1, 1);
        EXPECT_EQ(w.Text1->text(), "进场");
        EXPECT_EQ(w.Text3->text(), "2009-03-01");
    });
    EXPECT_EQ(stored(), (QStringList{"进场|-|2009-03-01|-|-|-", "终验|-|2010-01-15|-|-|-"}));
    EXPECT_EQ(stored("HT-002").size(), 1);
}

TEST_F(PerformancePlan, DeletingANodeRenumbersAndTheLastOneEntersAddMode) {
    // Node i falls due on the first of month i, so a row's date tells which node it came from
    // after renumbering.
    for (int i = 1; i <= 4; ++i) addNode("HT-001", QStringLiteral("节点%1").arg(i), QDate(2009, i, 1));
    edit([](Window& w) {
        testsupport::Boxes boxes;
        w.MSFlexGrid1->clickCell(2, 1);
        // The question names the node's stage, here 节点2. Answering No must leave all five rows,
        // header included.
        boxes.expect("是否确认删除节点2信息？", Answer::No);
        w.Command4->click();
        EXPECT_EQ(w.MSFlexGrid1->rows(), 5);

        boxes.expect("是否确认删除节点2信息？", Answer::Yes);
        w.Command4->click();
        ASSERT_EQ(w.MSFlexGrid1->rows(), 4);
        // 节点3 moves up into row 2 and gets number 2. The selection stays on row 2, but the editor
        // is not reloaded and still holds the texts of 节点2.
        EXPECT_EQ(editRow(w, 2), "2|节点3||2009-03-01");
        EXPECT_EQ(editRow(w, 3), "3|节点4||2009-04-01");
        EXPECT_EQ(w.MSFlexGrid1->row(), 2);
        EXPECT_EQ(w.Text1->text(), "节点2");
        // 确定 now writes the deleted node's texts into the row that took its place.
        w.Command1->click();
        EXPECT_EQ(editRow(w, 2), "2|节点2||2009-02-01");
    });
    // The rewritten node stands before 节点4 in ID order, so the save changed the record of 节点3 and
    // did not add a new one.
    EXPECT_EQ(stored(), (QStringList{"节点1|-|2009-01-01|-|-|-", "节点2|-|2009-02-01|-|-|-",
                                    "节点4|-|2009-04-01|-|-|-"}));

    // Second part: the plan starts again with a single node, so that deleting it empties the grid.
    db::exec(QStringLiteral("DELETE FROM 合同履行计划表"));
    addNode("HT-001", "唯一", QDate(2009, 1, 1));
    edit([](Window& w) {
        testsupport::Boxes boxes;
        boxes.expect("是否确认删除唯一信息？", Answer::Yes);
        w.MSFlexGrid1->clickCell(1, 1);
        w.Command4->click();
        // With only the header left the window enters add mode by itself and closes Command4, just
        // as it opens on an empty plan.
        EXPECT_EQ(w.MSFlexGrid1->rows(), 1);
        EXPECT_TRUE(w.addMode());
        EXPECT_FALSE(w.Command4->isEnabled());
        // Leaving add mode by its button opens 删除 again.
        w.Command3->click();
        EXPECT_FALSE(w.addMode());
        EXPECT_TRUE(w.Command4->isEnabled());
        w.Command4->click();  // no node: nothing to ask about
    });
    EXPECT_TRUE(stored().isEmpty());
}

TEST_F(PerformancePlan, CheckModeRecordsTheInspectionOfOneNode) {
    addNode("HT-001", "进场", QDate(2009, 3, 1), "人员到位");
    addNode("HT-001", "验收", QDate(2009, 12, 1));
    // The inspection columns are filled directly in the table, because check mode is what this
    // test is about. The second node keeps them Null and appears below with three empty cells.
    db::Query(QStringLiteral("UPDATE 合同履行计划表 SET 完成情况 = '已完成', 检查人 = '李四', 检查日期 = ? WHERE 阶段 = '进场'"))
        .bind(QDate(2009, 3, 10))
        .exec();
    check([](Window& w) {
        EXPECT_EQ(w.windowTitle(), "合同履行情况及检查记录");
        EXPECT_EQ(w.tag, "浏览");
        EXPECT_TRUE(w.Picture1->isVisible());
        // Nothing is chosen on opening, so there is no node to save an inspection for; a click on
        // a node row opens the button.
        EXPECT_FALSE(w.Command5->isEnabled());
        EXPECT_EQ(w.DTPicker1->date(), QDate::currentDate());
        ASSERT_EQ(w.MSFlexGrid2->rows(), 3);
        EXPECT_EQ(checkRow(w, 1), "1|进场|人员到位|2009-03-01|已完成|李四|2009-03-10");
        EXPECT_EQ(checkRow(w, 2), "2|验收||2009-12-01|||");
        EXPECT_EQ(w.MSFlexGrid2->colWidth(Window::ColCheckId), 0);

        w.MSFlexGrid2->clickCell(1, 1);
        EXPECT_TRUE(w.Command5->isEnabled());
        EXPECT_EQ(w.Text5->toPlainText(), "已完成");
        EXPECT_EQ(w.DTPicker1->date(), QDate(2009, 3, 10));
        w.MSFlexGrid2->clickCell(2, 1);  // no inspection yet: the date stays
        EXPECT_EQ(w.DTPicker1->date(), QDate(2009, 3, 10));
        EXPECT_TRUE(w.Text6->text().isEmpty());

        testsupport::Boxes boxes;
        // The completion text is asked for first. Only once it is filled does the second click get
        // as far as the missing checker.
        boxes.expect("请输入检查检查情况").expect("请输入检查人");
        w.Command5->click();
        w.Text5->setPlainText("部分完成");
        w.Command5->click();
        EXPECT_EQ(boxes.shown().at(1).title, platform::programTitle());
        // Unlike the stage in edit mode, the checker is not trimmed before the test for empty, and
        // the single space is stored as typed.
        w.Text6->setText(" ");  // blanks count as filled
        w.DTPicker1->setValue(QDate(2009, 12, 5));
        w.Command5->click();
        EXPECT_EQ(checkRow(w, 2), "2|验收||2009-12-01|部分完成| |2009-12-05");
    });
    // Only the chosen node changed; the inspection of 进场 is as it was seeded.
    EXPECT_EQ(stored(), (QStringList{"进场|人员到位|2009-03-01|已完成|李四|2009-03-10",
                                    "验收|-|2009-12-01|部分完成| |2009-12-05"}));
}

TEST_F(PerformancePlan, ANodeDeletedMeanwhileFailsItsSave) {
    const long long id = addNode("HT-001", "进场", QDate(2009, 3, 1));
    edit([&](Window& w) {
        // Deletes the record while the window still lists it, so the grid holds an ID that matches
        // nothing. The rewrite must report this and not pass as saved.
        plans::deleteNode(id);
        testsupport::Boxes boxes;
        boxes.expect("已不存在");
        type(w, "终验", "", "2010-01-15");
        w.Command1->click();  // rewrites the loaded node
        // The grid row changes only after a successful save, so it still shows the old stage and
        // date.
        EXPECT_EQ(editRow(w, 1), "1|进场||2009-03-01");
    });
}

TEST_F(PerformancePlan, TheContractListOpensTheCheckMode) {
    addNode("HT-001", "进场", QDate(2009, 3, 1));
    // Connects the contract list's hand-off to the real window. The test then calls the hand-off
    // itself, so it covers the wiring without needing the list window.
    app::wireChildWindows();
    ASSERT_TRUE(bool(contractlist::handOffs().performancePlan));
    testsupport::Modals modals;
    modals.then(driving([](Window& w) {
        EXPECT_FALSE(w.editMode());
        EXPECT_EQ(w.Text4[1]->text(), "保洁服务合同");
        EXPECT_EQ(w.MSFlexGrid2->rows(), 2);
    }));
    contractlist::handOffs().performancePlan(QStringLiteral("HT-001"), QStringLiteral("保洁服务合同"));
    // Exactly one modal window came up, and driving closed it with Command6 because it was in
    // check mode.
    EXPECT_EQ(modals.shownCount(), 1);
}

TEST_F(PerformancePlan, CheckModeWithoutNodesCannotSave) {
    check([](Window& w) {
        EXPECT_EQ(w.MSFlexGrid2->rows(), 1);
        EXPECT_FALSE(w.Command5->isEnabled());
        // A click on a grid with nothing but its header must not count as choosing a node.
        w.MSFlexGrid2->onClick();
        EXPECT_FALSE(w.Command5->isEnabled());
    });
}

TEST_F(PerformancePlan, ANodeOfAContractDeletedMeanwhileIsNotStored) {
    edit([](Window& w) {
        // The plan is empty, so the window is in add mode and Command1 takes the insert path,
        // unlike the rewrite of a vanished node above. The missing contract is reported, and
        // neither grid nor table gains a row.
        db::exec(QStringLiteral("DELETE FROM 合同信息 WHERE 合同编号 = 'HT-001'"));
        type(w, "进场", "", "2009-03-05");
        testsupport::Boxes boxes;
        boxes.expect("合同编号为 HT-001 的合同已不存在");
        w.Command1->click();
        EXPECT_EQ(w.MSFlexGrid1->rows(), 1);
    });
    EXPECT_TRUE(stored().isEmpty());
}
