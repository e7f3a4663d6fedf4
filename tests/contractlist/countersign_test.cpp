// The countersign route editor: the proposed route, editing steps as a user,
// and the submission's rows.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include "common/session.h"
#include "contract/contract_store.h"
#include "contract/frm合同信息.h"
#include "contractlist/countersign_route.h"
#include "contractlist/frm合同会签提交处理.h"
#include "contractlist/frm合同管理.h"
#include "db/connection.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "support/qt_print.h"
#include "route_seed.h"
#include "support/db_fixture.h"
#include "support/harness.h"

using namespace contractlist;
using platform::Answer;
using Editor = frm合同会签提交处理;

namespace {

// Seeds two departments below 01 and three contract types that differ in their flags and template
// steps: T1 runs in sequence and asks for a head step, T2 has no steps, and T3 is parallel with a
// single step. The session is that of a user in department 02.
class CountersignRoute : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        using namespace listseed;
        using namespace routeseed;
        addDepartment("01", "总公司");
        addDepartment("02", "财务部");
        addDepartment("03", "工程部");
        addLink("02", "01", QDate(2020, 1, 1));
        addLink("03", "01", QDate(2020, 1, 1));
        addEmployee("E1", "张三");
        addEmployee("E2", "李四");
        // 02 has a current head post, held by 张三. The head post of 03 ended in 2020, so that
        // department has none, and P03A has no holder.
        addPost("P02H", "财务经理", "02", "E1", true);
        addPost("P02A", "会计", "02", "E2");
        addPost("P03A", "工程师", "03");
        addPost("P03X", "已撤岗位", "03", {}, true, QDate(2020, 1, 1));
        // The first flag makes the route parallel, the second puts the head post of the user's
        // department in front.
        routeseed::addType("T1", "会签类", false, true);
        // The template steps are seeded out of order, with 2 before 1, to show that the route
        // follows the step number and not the order of insertion.
        addTemplateStep("T1", "03", "P03A", 2, true);
        addTemplateStep("T1", "02", "P02A", 1, false);
        addTemplateStep("T1", "02", "P99", 3, true);  // no such post
        routeseed::addType("T2", "空类型", false, false);
        routeseed::addType("T3", "平行类", true, false);
        addTemplateStep("T3", "02", "P02A", 1, false);
        addContract(listseed::Contract{"HT1", "T1", "02", "签约中"});
        addContract(listseed::Contract{"C1", "T1", "02"});  // listed by the list's first filter

        // The session is shared by the whole program, so it is copied here and put back in
        // TearDown; otherwise later tests would run as this user.
        saved_ = session();
        session().SessionDeptCode = QStringLiteral("02");
        session().SessionDeptName = QStringLiteral("财务部");
        session().SessionPostCode = QStringLiteral("P02A");
    }
    void TearDown() override {
        // The windows go first and their queued deletes are carried out while the test's session
        // and tables still exist; only then are both taken away.
        platform::unloadForm<Editor>();
        platform::unloadForm<frm合同管理>();
        platform::unloadForm<Frm合同信息>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        session() = saved_;
        SchemaDbTest::TearDown();
    }

    // Opens the editor as the contract record does and drives it; 退出 ends
    // it unless the driver closed it. Returns what the opener returns.
    static bool open(const QString& typeText, const std::function<void(Editor&)>& drive,
                     const QString& number = QStringLiteral("HT1")) {
        testsupport::Modals modals;
        // The driver is registered before the editor opens, because openCountersignEditor returns
        // only once the window has closed.
        modals.then([&](platform::Form& f) {
            auto& w = static_cast<Editor&>(f);
            drive(w);
            // A successful submission closes the editor itself, and w must not be touched after
            // that.
            if (platform::loadedForm<Editor>()) w.Command4->click();
        });
        return openCountersignEditor({number, QStringLiteral("保洁合同"), typeText});
    }

    // The five cells are step number, department, post, holder and decision right, the last being
    // 有 or empty.
    static QString row(const Editor& w, int r) {
        QStringList cells;
        for (int c = 0; c < 5; ++c) cells << w.MSFlexGrid1->textMatrix(r, c);
        return cells.join(u'|');
    }
    // Starts at 1 because row 0 holds the headings.
    static QStringList rows(const Editor& w) {
        QStringList out;
        for (int r = 1; r < w.MSFlexGrid1->rows(); ++r) out << row(w, r);
        return out;
    }
    // Making the item current sends no click, so the click handler is called as well. A missing
    // department ends only this helper, not the test that called it.
    static void chooseDept(Editor& w, const QString& code) {
        QTreeWidgetItem* n = w.TreeView1->node(departmentKey(code));
        ASSERT_NE(n, nullptr);
        w.TreeView1->setCurrentItem(n);
        w.TreeView1_NodeClick(n);
    }
    // Entries are matched by the code before the first blank, since the rest of the text carries
    // the name and the holder. When no entry fits, the test fails and the selection stays as it
    // was.
    static void choosePost(Editor& w, const QString& code) {
        for (int i = 0; i < w.Combo1->count(); ++i)
            if (firstWord(w.Combo1->itemText(i)) == code) return w.Combo1->setCurrentIndex(i);
        ADD_FAILURE() << "no post " << code.toStdString();
    }

    Session saved_;
};

// The mark [主管] behind the holder is what tells the head step from an ordinary step with the same
// post.
const QString kHead = QStringLiteral("1|02 财务部|P02H 财务经理|张三[主管]|有");

// The head step comes first, then the template steps by number. T1 for department 02 gives P02H,
// P02A and P03A; the fourth candidate, P99, has no post behind it.
TEST_F(CountersignRoute, ProposedRouteFromTypeFlagsHeadPostAndTemplate) {
    ProposedRoute r = proposeRoute(QStringLiteral("T1 会签类"), "02", "财务部");
    EXPECT_FALSE(r.parallel);
    ASSERT_EQ(r.steps.size(), 3);  // the template step with a missing post drops out
    EXPECT_TRUE(isHeadStep(r.steps[0]));
    EXPECT_EQ(r.steps[0].post, "P02H 财务经理");
    EXPECT_EQ(r.steps[1].department + "|" + r.steps[1].post + "|" + r.steps[1].holder, "02 财务部|P02A 会计|李四");
    EXPECT_FALSE(r.steps[1].decision);
    // A post that nobody holds still becomes a step, with an empty holder.
    EXPECT_EQ(r.steps[2].post + "|" + r.steps[2].holder, "P03A 工程师|");
    EXPECT_TRUE(r.steps[2].decision);

    // No current head post in the user's department: no head step.
    r = proposeRoute(QStringLiteral("T1 会签类"), "03", "工程部");
    ASSERT_EQ(r.steps.size(), 2);
    EXPECT_FALSE(isHeadStep(r.steps[0]));

    // An unknown type is not an error: it gives a parallel route without steps.
    r = proposeRoute(QStringLiteral("T9 无此类型"), "02", "财务部");
    EXPECT_TRUE(r.parallel);
    EXPECT_TRUE(r.steps.isEmpty());

    // The list of posts to choose from is wider than the proposal: it still offers P03X, which has
    // ended. Empty brackets mean that nobody holds the post.
    EXPECT_EQ(postEntries("03"), (QStringList{"P03A 工程师 []", "P03X 已撤岗位 []"}));
    EXPECT_EQ(holderOfEntry("P02A 会计 [李四]"), "李四");
    EXPECT_EQ(holderOfEntry("P03A 工程师 []"), "");
}

// A parallel route numbers its steps 0 and gives every step a task at once. A sequential one
// numbers them 1, 2, 3 and gives a task to the first step only.
TEST_F(CountersignRoute, SubmissionWritesRouteTasksAndStateTogether) {
    // The post texts come in both forms the editor produces, with and without the holder in
    // brackets. Only the code in front of the blank is to be stored.
    const QList<CountersignStep> steps{{"02 财务部", "P02H 财务经理", "张三[主管]", true},
                                       {"03 工程部", "P03A 工程师 []", "", false},
                                       {"02 财务部", "P02A 会计 [李四]", "李四", true}};
    const QDateTime at(QDate(2024, 5, 6), QTime(7, 8, 9));
    struct Case {
        bool parallel;
        QStringList route;
        QStringList tasks;
    };
    // A route row reads department, post, decision right, step number, parallel flag; a task row
    // is the same without the last. So "03|P03A|0|2|0" is step 2 of a sequential route, without
    // decision right.
    const Case cases[] = {
        {true, {"02|P02H|1|0|1", "03|P03A|0|0|1", "02|P02A|1|0|1"}, {"02|P02H|1|0", "03|P03A|0|0", "02|P02A|1|0"}},
        {false, {"02|P02H|1|1|0", "03|P03A|0|2|0", "02|P02A|1|3|0"}, {"02|P02H|1|1"}},
    };
    for (const Case& c : cases) {
        // The first case leaves HT1 submitted, and a submitted contract is refused, so rows, date
        // and state are reset before each case.
        db::exec(QStringLiteral("DELETE FROM 合同实际流转路径设置"));
        db::exec(QStringLiteral("DELETE FROM 合同流转信息表"));
        db::exec(QStringLiteral("UPDATE 合同信息 SET 提交日期 = NULL, 合同状态 = '未提交' WHERE 合同编号 = 'HT1'"));
        submitRoute("HT1", steps, c.parallel, at);
        EXPECT_EQ(routeseed::routeRows("HT1"), c.route) << c.parallel;
        EXPECT_EQ(routeseed::taskRows("HT1"), c.tasks) << c.parallel;
    }
    db::Query q(QStringLiteral("SELECT 合同状态, 提交日期 FROM 合同信息 WHERE 合同编号 = 'HT1'"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), "审批中");
    EXPECT_EQ(q.dateTime(1), at);

    // A contract that has gone: nothing is left written.
    EXPECT_ANY_THROW(submitRoute("GONE", steps, true, at));
    EXPECT_TRUE(routeseed::routeRows("GONE").isEmpty());
    EXPECT_TRUE(routeseed::taskRows("GONE").isEmpty());
    // Submitted already (another user, or the same one twice): the route
    // and the pending tasks are not written a second time.
    EXPECT_THROW(submitRoute("HT1", steps, true, at), contract::NotWritten);
    // The rows are those of the last, sequential case. Had the parallel call written anything,
    // there would be 6 route rows and 4 tasks.
    EXPECT_EQ(routeseed::routeRows("HT1").size(), 3);
    EXPECT_EQ(routeseed::taskRows("HT1").size(), 1);
}

// Both types give no steps, but T2 is known and sequential, so steps can be moved, while the
// unknown T9 comes up parallel, where the order has no meaning and the move buttons are off.
TEST_F(CountersignRoute, EmptyProposalIsToldAndSubmitDisabled) {
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("没有设置T2 空类型的会签环节路径，您可以手动添加会签环节（至少一个）"));
        open(QStringLiteral("T2 空类型"), [](Editor& w) {
            EXPECT_EQ(w.stepCount(), 0);
            EXPECT_FALSE(w.Command3->isEnabled());
            EXPECT_FALSE(w.Check2->isChecked());
            EXPECT_TRUE(w.Command5[0]->isEnabled());
        });
        EXPECT_TRUE(boxes.allShown());
    }
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("没有设置T9 无此类型的会签环节路径"));
    open(QStringLiteral("T9 无此类型"), [](Editor& w) {
        EXPECT_TRUE(w.Check2->isChecked());
        EXPECT_FALSE(w.Command5[0]->isEnabled());
        EXPECT_FALSE(w.Command3->isEnabled());
    });
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(CountersignRoute, UserEditsTheRouteAndSubmitsIt) {
    // The list has been activated, so its department tree is copied.
    frm合同管理& list = platform::form<frm合同管理>();
    list.showChild();
    list.activate();
    // The cursor stays on C1; the submitted HT1 is another row of the list.
    const int listRow = list.MSFlexGrid1->row();
    ASSERT_GE(listRow, 1);
    const QString cursorSubmitted = list.MSFlexGrid1->textMatrix(listRow, ColSubmitted);
    // HT1 is added to the list by hand as its last row; the old row count is the index of the new
    // row. The cursor is then put back, so that cursor row and submitted row differ.
    const int ht1Row = list.MSFlexGrid1->rows();
    list.MSFlexGrid1->setRows(ht1Row + 1);
    list.MSFlexGrid1->setTextMatrix(ht1Row, ColNumber, QStringLiteral("HT1"));
    list.MSFlexGrid1->setRow(listRow);

    testsupport::Boxes boxes;
    const bool submitted = open(QStringLiteral("T1 会签类"), [&](Editor& w) {
        EXPECT_EQ(w.windowTitle(), " ");
        EXPECT_EQ(w.tag, "合同信息");
        EXPECT_EQ(w.TreeView1->nodeCount(), list.TreeView1->nodeCount());
        EXPECT_EQ(rows(w), (QStringList{kHead, "2|02 财务部|P02A 会计|李四|", "3|03 工程部|P03A 工程师||有"}));
        // The editor opens with the cursor on the last step.
        EXPECT_EQ(w.MSFlexGrid1->row(), 3);
        EXPECT_TRUE(w.Command3->isEnabled());

        // The head step is neither changed nor deleted, but it moves.
        w.MSFlexGrid1->clickCell(1, 1);
        EXPECT_EQ(w.Command1->text(), "修改确定");
        EXPECT_TRUE(w.Check1->isChecked());
        EXPECT_EQ(w.Combo1->currentText(), "P02H 财务经理 [张三]");
        EXPECT_EQ(platform::KeyedTree::keyOf(w.TreeView1->currentItem()), "$02");
        boxes.expect(QStringLiteral("主管流程不能修改，如需更改，请在合同类型设置中取消部门主管审核设置！"));
        w.Command1->click();
        boxes.expect(QStringLiteral("主管流程不能删除，如需删除，请在合同类型设置中取消部门主管审核设置！"));
        w.Command2->click();
        EXPECT_EQ(row(w, 1), kHead);
        // Command5[1] moves the step down and Command5[0] moves it up. The cursor goes with the
        // step, so a further click moves the same one, and the numbers are written anew by
        // position.
        w.Command5[1]->click();
        EXPECT_EQ(w.MSFlexGrid1->row(), 2);
        EXPECT_EQ(row(w, 2), "2|02 财务部|P02H 财务经理|张三[主管]|有");
        EXPECT_EQ(row(w, 1), "1|02 财务部|P02A 会计|李四|");
        w.Command5[0]->click();
        w.Command5[0]->click();  // already first: nothing moves
        EXPECT_EQ(row(w, 1), kHead);

        // A step added by hand keeps the holder inside its post cell.
        chooseDept(w, "03");
        EXPECT_EQ(w.Command1->text(), "添加");
        EXPECT_EQ(w.Combo1->currentIndex(), -1);
        boxes.expect(QStringLiteral("请选择岗位"));
        w.Command1->click();
        choosePost(w, "P03X");
        w.Command1->click();  // 决策权 is still ticked from the head step
        EXPECT_EQ(row(w, 4), "4|03 工程部|P03X 已撤岗位 []||有");

        // Changing step 2 fills 员工姓名 from the entry; clearing 决策权 on
        // step 3 takes the right away.
        w.MSFlexGrid1->clickCell(2, 2);
        choosePost(w, "P02H");
        w.Command1->click();
        // This step now has the same post as the head step but no [主管] mark, so it counts as an
        // ordinary step.
        EXPECT_EQ(row(w, 2), "2|02 财务部|P02H 财务经理 [张三]|张三|");
        w.MSFlexGrid1->clickCell(3, 2);
        EXPECT_TRUE(w.Check1->isChecked());
        w.Check1->setChecked(false);
        w.Command1->click();
        EXPECT_EQ(row(w, 3), "3|03 工程部|P03A 工程师 []||");

        // Parallel numbers every step 0 and stops moves; clearing it numbers
        // them by position again.
        w.Check2->click();
        EXPECT_EQ(w.MSFlexGrid1->textMatrix(4, 0), "0");
        EXPECT_FALSE(w.Command5[0]->isEnabled());
        w.Check2->click();
        EXPECT_EQ(w.MSFlexGrid1->textMatrix(4, 0), "4");
        EXPECT_TRUE(w.Command5[1]->isEnabled());

        // Deleting a middle step renumbers the rest; No keeps it.
        w.MSFlexGrid1->clickCell(3, 1);
        boxes.expect(QStringLiteral("确认要删除03 工程部会签环节?"), Answer::No);
        w.Command2->click();
        EXPECT_EQ(w.stepCount(), 4);
        boxes.expect(QStringLiteral("确认要删除03 工程部会签环节?"), Answer::Yes);
        w.Command2->click();
        EXPECT_EQ(rows(w), (QStringList{kHead, "2|02 财务部|P02H 财务经理 [张三]|张三|",
                                        "3|03 工程部|P03X 已撤岗位 []||有"}));
        // Submitting closes the editor, so this has to be the last use of w.
        w.Command3->click();
        EXPECT_EQ(platform::loadedForm<Editor>(), nullptr);
    });
    EXPECT_TRUE(submitted);
    EXPECT_TRUE(boxes.allShown());
    // Both steps with P02H are stored. The first has the decision right and the second does not,
    // as the tick was off when it was changed.
    EXPECT_EQ(routeseed::routeRows("HT1"), (QStringList{"02|P02H|1|1|0", "02|P02H|0|2|0", "03|P03X|1|3|0"}));
    EXPECT_EQ(routeseed::taskRows("HT1"), QStringList{"02|P02H|1|1"});


    db::Query q(QStringLiteral("SELECT 提交日期 FROM 合同信息 WHERE 合同编号 = 'HT1'"));
    q.exec();
    ASSERT_TRUE(q.next());
    const QDateTime stored = q.dateTime(0);
    const QDateTime shown =
        QDateTime::fromString(list.MSFlexGrid1->textMatrix(ht1Row, ColSubmitted), "yyyy-MM-dd HH:mm:ss");
    // The list row is found by contract number, not by the cursor: the row under the cursor keeps
    // its text and the HT1 row gets the date.
    EXPECT_EQ(list.MSFlexGrid1->textMatrix(listRow, ColSubmitted), cursorSubmitted);
    ASSERT_TRUE(shown.isValid());
    // The list may show a time up to one second away from the stored one; the stored time itself
    // has no fraction of a second.
    EXPECT_LE(std::abs(stored.secsTo(shown)), 1);
    EXPECT_EQ(stored.time().msec(), 0);
}

// The number belongs to no contract, while the type is valid, so the editor opens with a proper
// route and the failure comes only on submitting.
TEST_F(CountersignRoute, FailedSubmissionKeepsTheEditorOpenAndWritesNothing) {
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("合同编号为 GONE 的合同已不存在"));
    const bool submitted = open(
        QStringLiteral("T3 平行类"),
        [](Editor& w) {
            EXPECT_TRUE(w.Check2->isChecked());
            // The step of a parallel type is proposed with the number 0.
            EXPECT_EQ(rows(w), QStringList{"0|02 财务部|P02A 会计|李四|"});
            w.Command3->click();
            // After a failure the editor and its step remain, so the user's work is not lost. The
            // driver in open() then closes it with 退出, hence the false result.
            EXPECT_NE(platform::loadedForm<Editor>(), nullptr);
            EXPECT_EQ(w.stepCount(), 1);
        },
        QStringLiteral("GONE"));
    EXPECT_FALSE(submitted);
    EXPECT_TRUE(boxes.allShown());
    // Told in plain words, not as an error number.
    EXPECT_TRUE(boxes.shown().back().text.startsWith(QStringLiteral("合同编号为 GONE"))) << boxes.shown().back().text.toStdString();
    EXPECT_TRUE(routeseed::routeRows("GONE").isEmpty());
    EXPECT_TRUE(routeseed::taskRows("GONE").isEmpty());
}

TEST_F(CountersignRoute, PostsThatCannotBeReadLeaveNoPostOfAnotherDepartmentToBeTaken) {
    testsupport::Boxes boxes;
    open(QStringLiteral("T1 会签类"), [&](Editor& w) {
        // Kept to show later that the refused change left the route as it was.
        const QStringList route = rows(w);
        w.MSFlexGrid1->clickCell(2, 2);
        ASSERT_EQ(w.Combo1->currentText(), "P02A 会计 [李四]");
        // The step of 工程部 clicked while the connection is lost.
        boxes.expect(db::readLostMessage());
        // The fault is switched on just before the click and off right after it, so that only the
        // reading of the posts is hit.
        db::faults::cutAtStatement(1);
        w.MSFlexGrid1->clickCell(3, 2);
        db::faults::cutAtStatement(0);
        EXPECT_EQ(w.Combo1->count(), 0) << "the posts of 财务部 are not offered for a step of 工程部";
        boxes.expect(QStringLiteral("请选择岗位"));
        // With the list empty there is no post to take, and the change is refused. Had the posts
        // of 财务部 stayed, one of them could have been written into the step of 工程部.
        w.Command1->click();
        EXPECT_EQ(rows(w), route);
        // Likewise a department chosen in the tree.
        boxes.expect(db::readLostMessage());
        db::faults::cutAtStatement(1);
        chooseDept(w, "02");
        db::faults::cutAtStatement(0);
        EXPECT_EQ(w.Combo1->count(), 0);
        // Read again, the step shows its own post.
        w.MSFlexGrid1->clickCell(3, 2);
        EXPECT_EQ(w.Combo1->currentText(), "P03A 工程师 []");
        EXPECT_TRUE(boxes.allShown());
    });
}

TEST_F(CountersignRoute, DeletingTheOnlyStepDisablesSubmitUntilAStepIsAdded) {
    testsupport::Boxes boxes;
    open(QStringLiteral("T3 平行类"), [&](Editor& w) {
        // The list was never opened: the departments are read all the same.
        EXPECT_EQ(w.TreeView1->nodeCount(), 3);
        EXPECT_NE(w.TreeView1->node(departmentKey(QStringLiteral("02"))), nullptr);
        w.MSFlexGrid1->clickCell(1, 1);
        boxes.expect(QStringLiteral("确认要删除"), Answer::Yes);
        // A second box follows the confirmation, because the route has just lost its last step.
        boxes.expect(QStringLiteral("如果要提交会签，必须设置一个以上会签环节"));
        w.Command2->click();
        EXPECT_EQ(w.stepCount(), 0);
        EXPECT_FALSE(w.Command3->isEnabled());
        w.Command2->click();  // nothing left: nothing happens
        // Puts together by hand a state that choosing in the tree does not give: ready to add, a
        // post selected, but no current department. The missing department must then stop the
        // step.
        w.Command1->setText(QStringLiteral("添加"));
        w.岗位列表("02");
        w.Combo1->setCurrentIndex(0);
        w.TreeView1->setCurrentItem(nullptr);
        boxes.expect(QStringLiteral("请选择部门"));
        w.Command1->click();
        EXPECT_EQ(w.stepCount(), 0);
        // With its department chosen the step is added and can be submitted.
        chooseDept(w, "02");
        choosePost(w, "P02A");
        w.Command1->click();
        EXPECT_EQ(w.stepCount(), 1);
        EXPECT_TRUE(w.Command3->isEnabled());
    });
    EXPECT_TRUE(boxes.allShown());
    // The editor was left with 退出, so the step added last was never stored.
    EXPECT_TRUE(routeseed::routeRows("HT1").isEmpty());
}

}  // namespace
