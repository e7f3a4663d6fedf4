// Submission along the type's route, the choices for a type without a route,
// and the progress lists: the route rules directly, the window as a user.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

#include "contract/approval_route.h"
#include "platform/grid.h"
#include "record_fixture.h"

using platform::Answer;

namespace {

// Fixture for submitting contract C1 through the record window. SetUp fills two departments, two
// employees and three posts; a test then sets the type's rule and steps, opens the window, presses
// Command9 and compares what the route and task tables hold. H1 in 0101 belongs to E1 and F1 in
// 0102 to E2, while F2 has no holder, which the countersign list shows as 空. Message boxes are
// scripted before the click, because the click runs the whole submission, boxes included.
class Submit : public RecordDb {
protected:
    void SetUp() override {
        RecordDb::SetUp();
        insert("职能部门new", {{"职能部门编号", "0101"}, {"职能部门名称", "工程部"}});
        insert("职能部门new", {{"职能部门编号", "0102"}, {"职能部门名称", "财务部"}});
        insert("员工档案", {{"工号", "E1"}, {"姓名", "张三"}});
        insert("员工档案", {{"工号", "E2"}, {"姓名", "李四"}});
        insert("岗位信息new", {{"岗位代号", "H1"}, {"岗位名称", "经理"}, {"职能部门代号", "0101"}, {"工号", "E1"}});
        insert("岗位信息new", {{"岗位代号", "F1"}, {"岗位名称", "会计"}, {"职能部门代号", "0102"}, {"工号", "E2"}});
        insert("岗位信息new", {{"岗位代号", "F2"}, {"岗位名称", "出纳"}, {"职能部门代号", "0102"}});
    }
    void TearDown() override {
        // The opener is state outside the fixture, and one test stores a lambda there that
        // captures its local list by reference. Emptying it keeps a later test from calling into a
        // list that is gone.
        contract::routeEditorOpener() = {};
        RecordDb::TearDown();
    }
    static void makeHead() { db::exec(QStringLiteral("UPDATE 岗位信息new SET 部门主管 = 1 WHERE 岗位代号 = 'H1'")); }
    // Both flags are written on every call, so a case inherits nothing from the one before it.
    static void typeRule(bool parallel, bool head) {
        db::Query q(QStringLiteral("UPDATE 合同类型 SET 单级流转 = ?, 部门主管审批 = ? WHERE 合同类型编号 = '01'"));
        q.bind(parallel ? 1 : 0).bind(head ? 1 : 0).exec();
    }
    // n must stay between 0 and 3, the length of posts. Step 3 sits in 0101 and the others in
    // 0102, and step 2 alone carries the decision right: n = 2 gives 0102/F1/1/0 and 0102/F2/2/1.
    static void typeSteps(int n) {
        const char* posts[] = {"F1", "F2", "H1"};
        for (int i = 1; i <= n; ++i)
            insert("合同类型流转路径设置", {{"合同类型编号", "01"}, {"部门编号", i == 3 ? "0101" : "0102"},
                                            {"岗位编号", posts[i - 1]}, {"环节序号", i}, {"决策权", i == 2 ? 1 : 0}});
    }
    // 合同实际流转路径设置 or 合同流转信息表 as "dept/post/step/decides[/parallel]" lines.
    static QStringList rows(const QString& table) {
        const bool route = table == u"合同实际流转路径设置";
        // The fixed order by ID makes the list comparisons check the order of the rows as well as
        // their content. 单级流转 is selected for the route table alone, and the fifth column below is
        // read under the same condition, so the two must change together.
        db::Query q(QStringLiteral("SELECT 部门编号, 岗位编号, 环节序号, 决策权%1 FROM %2 WHERE 合同编号 = 'C1' ORDER BY ID")
                        .arg(route ? QStringLiteral(", 单级流转") : QString(), table));
        q.exec();
        QStringList out;
        while (q.next()) {
            QString l = q.text(0) + u'/' + q.text(1) + u'/' + QString::number(q.toInt(2)) + u'/' +
                        QString::number(q.toInt(3));
            if (route) l += u'/' + QString::number(q.toInt(4));
            out << l;
        }
        return out;
    }
    // Each call inserts C1 anew, so a test that calls it more than once empties 合同信息 in between.
    static Frm合同信息& openC1() {
        addContract(QStringLiteral("C1"));
        return openContract(QStringLiteral("C1"));
    }
};

// A sequential type stores its whole route but hands out one task, for the first step; a parallel
// type stores step 0 in every row and hands out all tasks at once. A required head comes first as
// step 1 with the decision right, and moves the type's steps up by one, so 1 and 2 become 2 and 3.
// When the head is missing and the user goes on, the route keeps 2 and 3, yet the first task is
// numbered 1.
TEST_F(Submit, RouteRowsAndTasksByTypeRule) {
    struct Case {
        const char* what;
        bool parallel, head, headPresent;
        int steps;
        QStringList route, tasks;
        const char* question;  // the missing-head question, answered Yes
    };
    const Case cases[] = {
        {"sequential, three steps", false, false, false, 3,
         {"0102/F1/1/0/0", "0102/F2/2/1/0", "0101/H1/3/0/0"}, {"0102/F1/1/0"}, nullptr},
        {"parallel, three steps", true, false, false, 3,
         {"0102/F1/0/0/1", "0102/F2/0/1/1", "0101/H1/0/0/1"}, {"0102/F1/0/0", "0102/F2/0/1", "0101/H1/0/0"}, nullptr},
        {"head alone, sequential", false, true, true, 0, {"0101/H1/1/1/0"}, {"0101/H1/1/1"}, nullptr},
        {"head alone, parallel", true, true, true, 0, {"0101/H1/0/1/1"}, {"0101/H1/0/1"}, nullptr},
        {"head then two steps", false, true, true, 2, {"0101/H1/1/1/0", "0102/F1/2/0/0", "0102/F2/3/1/0"},
         {"0101/H1/1/1"}, nullptr},
        {"head missing, go on: steps keep +1", false, true, false, 2, {"0102/F1/2/0/0", "0102/F2/3/1/0"},
         {"0102/F1/1/0"}, "]部门主管不存在，是否继续提交？"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole test, not per case, so steps, routes, tasks, the contract
        // and the head mark of the previous case are cleared by hand.
        db::exec(QStringLiteral("DELETE FROM 合同类型流转路径设置"));
        db::exec(QStringLiteral("DELETE FROM 合同实际流转路径设置"));
        db::exec(QStringLiteral("DELETE FROM 合同流转信息表"));
        db::exec(QStringLiteral("DELETE FROM 合同信息"));
        db::exec(QStringLiteral("UPDATE 岗位信息new SET 部门主管 = 0"));
        if (c.headPresent) makeHead();
        typeRule(c.parallel, c.head);
        typeSteps(c.steps);
        auto& w = openC1();
        testsupport::Boxes boxes;
        if (c.question) boxes.expect(QStringLiteral("该合同类别设置了部门主管审批，但是[0101 工程部") , Answer::Yes);
        boxes.expect(QStringLiteral("提交完成"));
        w.Command9->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(rows(QStringLiteral("合同实际流转路径设置")), c.route);
        EXPECT_EQ(rows(QStringLiteral("合同流转信息表")), c.tasks);
        EXPECT_EQ(text("C1", "合同状态"), u"审批中");
        EXPECT_FALSE(column("C1", "提交日期").isNull());
        // The same button submits an unsubmitted contract and shows the progress of a submitted
        // one; its caption tells which state the window believes it is in.
        EXPECT_EQ(w.Command9->text(), u"流转情况");
        // Unloading the window lets the next case start from a fresh one instead of the state this
        // submission left.
        platform::unloadForm<Frm合同信息>();
    }
}

TEST_F(Submit, MissingHeadAnsweredNoWritesNothing) {
    // The head is required but makeHead is not called, so the question must come up. The two steps
    // are there so that ignoring the answer would leave route rows behind.
    typeRule(false, true);
    typeSteps(2);
    auto& w = openC1();
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("部门主管不存在"), Answer::No);
    w.Command9->click();
    EXPECT_TRUE(boxes.allShown());
    EXPECT_TRUE(rows(QStringLiteral("合同实际流转路径设置")).isEmpty());
    EXPECT_EQ(text("C1", "合同状态"), u"未提交");
    EXPECT_EQ(w.Command9->text(), u"提交");
}

TEST_F(Submit, FailedWriteLeavesNothingHalfWritten) {
    typeSteps(3);
    // The window opens while the task table still exists, so the failure falls into the submission
    // and not into loading the record.
    auto& w = openC1();
    // The tasks' table is gone: the route rows written before it roll back.
    db::exec(QStringLiteral("DROP TABLE 合同流转信息表"));
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("|"));
    w.Command9->click();
    EXPECT_TRUE(boxes.allShown());
    EXPECT_TRUE(rows(QStringLiteral("合同实际流转路径设置")).isEmpty());
    // The contract's own row must be as before too, so that it can be submitted again.
    EXPECT_EQ(text("C1", "合同状态"), u"未提交");
    EXPECT_TRUE(column("C1", "提交日期").isNull());
}

TEST_F(Submit, AContractSubmittedOrDeletedMeanwhileGetsNoRouteRows) {
    // The window was opened on an unsubmitted contract; before 提交 another
    // user submitted it, or deleted it.
    struct Case {
        const char* what;
        int steps;             // the type's route; 0: none, approved at once
        bool deleted;
        const char* message;
    };
    const Case cases[] = {
        {"type route, submitted twice", 3, false, "已被其他用户修改或提交"},
        {"type route, deleted", 3, true, "已不存在"},
        {"no route, submitted twice", 0, false, "已被其他用户修改或提交"},
        {"no route, deleted", 0, true, "已不存在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db::exec(QStringLiteral("DELETE FROM 合同类型流转路径设置"));
        typeSteps(c.steps);
        // The window loads C1 as 未提交; the statements below then change the row behind its back, so
        // what the window shows no longer matches the database.
        auto& w = openC1();
        if (c.deleted) db::exec(QStringLiteral("DELETE FROM 合同信息 WHERE 合同编号 = 'C1'"));
        else db::exec(QStringLiteral("UPDATE 合同信息 SET 合同状态 = '审批中', 提交日期 = '2024-02-01 10:00:00'"));
        testsupport::Boxes boxes;
        // Without a route the approval question is asked first, and the changed row comes to light
        // after the Yes.
        if (c.steps == 0) boxes.expect(QStringLiteral("是否为审批通过"), Answer::Yes);
        boxes.expect(QString::fromUtf8(c.message));
        w.Command9->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_TRUE(rows(QStringLiteral("合同实际流转路径设置")).isEmpty());
        EXPECT_TRUE(rows(QStringLiteral("合同流转信息表")).isEmpty());
        // A deleted contract has no row to check. For the other case the empty end date shows that
        // approval at once did not overwrite the other user's submission.
        if (!c.deleted) {
            EXPECT_EQ(text("C1", "合同状态"), u"审批中");
            EXPECT_TRUE(column("C1", "流转结束日期").isNull());
        }
        platform::unloadForm<Frm合同信息>();
        db::exec(QStringLiteral("DELETE FROM 合同信息"));
    }
}

TEST_F(Submit, NoRouteApprovesAtOnceOrOpensTheEditor) {
    {
        auto& w = openC1();
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("相应的合同流转路径未设置，是否为审批通过？"), Answer::Yes);
        w.Command9->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(text("C1", "合同状态"), u"审批通过");
        EXPECT_EQ(column("C1", "流转通过").toInt(), 1);
        // The first ten characters are the date part; the rest of the stored value is not
        // compared.
        EXPECT_EQ(values::parseDate(text("C1", "流转结束日期").left(10)), QDate::currentDate());
        EXPECT_EQ(w.Command9->text(), u"流转情况");
        // Its progress panel shows the header alone.
        w.Command9->click();
        EXPECT_TRUE(w.Picture10->isVisible());
        EXPECT_EQ(w.MSFlexGrid1->rows(), 1);
        w.Command27->click();
        EXPECT_FALSE(w.Picture10->isVisible());
        platform::unloadForm<Frm合同信息>();
    }
    db::exec(QStringLiteral("DELETE FROM 合同信息"));
    {
        // No, No: nothing happens.
        auto& w = openC1();
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("是否为审批通过"), Answer::No).expect(QStringLiteral("是否采用自定义审批路径？"), Answer::No);
        w.Command9->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(text("C1", "合同状态"), u"未提交");
    }
    {
        // No, Yes: the editor gets the contract and the record reloads after it.
        auto& w = platform::form<Frm合同信息>();
        QStringList got;
        contract::routeEditorOpener() = [&](const QString& n, const QString& name, const QString& type) {
            got << n << name << type;
            // The status changes in the database alone. The caption checked at the end can
            // therefore turn to 流转情况 only if the window reads the record again once the editor
            // returns.
            db::exec(QStringLiteral("UPDATE 合同信息 SET 合同状态 = '审批中', 提交日期 = '2024-02-01 10:00:00'"));
            return true;
        };
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("是否为审批通过"), Answer::No).expect(QStringLiteral("是否采用自定义审批路径？"), Answer::Yes);
        w.Command9->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(got, (QStringList{"C1", "合同C1", "01 维修合同"}));
        EXPECT_EQ(w.Command9->text(), u"流转情况");
    }
}

TEST_F(Submit, TypeFieldWithoutBlankStopsBeforeWriting) {
    // With one step stored the type has a route, so the box expected below cannot be the question
    // for a type without one. The type field normally reads as code, blank, name, such as 01 维修合同.
    typeSteps(1);
    auto& w = openC1();
    w.setText1(3, QStringLiteral("01"));
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("|"));
    w.Command9->click();
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(text("C1", "合同状态"), u"未提交");
}

// The tasks are inserted as steps 2, 1, 3 and must be listed by step number. The third names
// department 9999, which does not exist, and is missing from the list: two rows and the header
// make 3.
TEST_F(Submit, ProgressOfTheOwnRoute) {
    addContract(QStringLiteral("C1"), {{"合同状态", "审批中"}, {"提交日期", "2024-02-01 10:00:00"}});
    insert("合同流转信息表", {{"合同编号", "C1"}, {"环节序号", 2}, {"部门编号", "0102"}, {"岗位编号", "F2"}});
    insert("合同流转信息表", {{"合同编号", "C1"}, {"环节序号", 1}, {"部门编号", "0102"}, {"岗位编号", "F1"},
                              {"意见", "可以"}, {"同意", 1}, {"日期", "2024-02-02 08:30:00"}, {"审批人", "王五"}});
    insert("合同流转信息表", {{"合同编号", "C1"}, {"环节序号", 3}, {"部门编号", "9999"}, {"岗位编号", "F1"}});
    auto& w = openContract(QStringLiteral("C1"));
    w.Command9->click();
    const auto& g = *w.MSFlexGrid1;
    // ASSERT ends the test here, since the loop below would otherwise read rows the grid may not
    // have.
    ASSERT_EQ(g.rows(), 3);
    // The name is the 审批人 stored with the task, 王五, and not the post's present holder, 李四. A task
    // without an answer leaves the last four columns empty.
    const QStringList first{"1", "财务部 会计", "王五", "2024-02-02 08:30:00", "可以", "同意"};
    const QStringList second{"2", "财务部 出纳", "", "", "", ""};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(g.textMatrix(1, c), first[c]);
        EXPECT_EQ(g.textMatrix(2, c), second[c]);
    }
}

// With 行政审批编号 filled, the progress comes from the countersign document's deliveries. Five are
// inserted and four listed: of the two added ones, the row without 公开 is left out. The rows are
// numbered by position, so 顺序 0 shows as 1. Where no reader is stored the post's holder is named,
// which gives 李四 for F1 and 空 for the vacant F2, and an unanswered delivery reads 不同意 here, not
// blank.
TEST_F(Submit, ProgressOfACountersignDocument) {
    addContract(QStringLiteral("C1"), {{"合同状态", "审批中"}, {"提交日期", "2024-02-01 10:00:00"},
                                       {"行政审批编号", "HTHQ-00000001"}});
    const int doc = insert("XZ文件记录", {{"编号", "HTHQ-00000001"}, {"文头", "HTHQ-"}}, "UniqueID");
    insert("XZ文件流转情况", {{"文件ID", doc}, {"部门", "0102"}, {"岗位", "F2"}, {"顺序", 1}});
    insert("XZ文件流转情况", {{"文件ID", doc}, {"部门", "0101"}, {"岗位", "H1"}, {"顺序", 0}, {"查阅人", "E2"},
                              {"回复内容", "同意签订"}, {"回复日期", "2024-02-03 09:00:00"}, {"是否同意", 1}});
    insert("XZ文件流转情况", {{"文件ID", doc}, {"部门", "0102"}, {"岗位", "F1"}, {"顺序", 2}, {"附加顺序", 1}});
    insert("XZ文件流转情况", {{"文件ID", doc}, {"部门", "0102"}, {"岗位", "F1"}, {"顺序", 2}, {"附加顺序", 2},
                              {"公开", 1}, {"回复内容", "附加"}});
    // Within one 顺序 the added deliveries come before the original one.
    insert("XZ文件流转情况", {{"文件ID", doc}, {"部门", "0102"}, {"岗位", "F2"}, {"顺序", 2}});
    auto& w = openContract(QStringLiteral("C1"));
    w.Command9->click();
    const auto& g = *w.MSFlexGrid1;
    const QList<QStringList> want{{"1", "工程部 经理", "李四", "2024-02-03 09:00:00", "同意签订", "同意"},
                                  {"2", "财务部 出纳", "空", "", "", "不同意"},
                                  {"3", "财务部 会计", "李四", "", "附加", "不同意"},
                                  {"4", "财务部 出纳", "空", "", "", "不同意"}};
    ASSERT_EQ(g.rows(), 5);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(g.textMatrix(r + 1, c), want[r][c]) << r << ' ' << c;
    // A reply row is sized for its lines; a row without reply keeps its height.
    EXPECT_GT(g.rowHeight(1), 300);
    EXPECT_EQ(g.rowHeight(2), g.rowHeight(0));

    // Three lines grow the row by two line heights over one.
    const int one = g.rowHeight(1);
    db::exec(QStringLiteral("UPDATE XZ文件流转情况 SET 回复内容 = '一\r\n二\r\n三' WHERE 查阅人 = 'E2'"));
    w.Command27->click();
    w.Command9->click();
    EXPECT_EQ(g.textMatrix(1, 4), "一\r\n二\r\n三");
    // The height is a fixed 300 plus one line height per line, so the 300 comes off both sides
    // before comparing. At a line height of 200, one line takes 500 and three take 900, and 600 is
    // 3 times 200.
    EXPECT_EQ(g.rowHeight(1) - 300, 3 * (one - 300));
}

TEST(ReplyRowHeight, LinesAndWrapsCountLineHeights) {
    // Widths: 100 twips per character; the column is 1000 twips wide.
    const auto widthOf = [](const QString& t) { return int(t.size()) * 100; };
    struct Case {
        const char* reply;
        std::optional<int> height;  // line height 200
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"好", 1 * 200 + 300},
        {"一\r\n二\r\n三", 3 * 200 + 300},
        {"123456789", 1 * 200 + 300},                  // 900 + 90 fits
        {"1234567890", 2 * 200 + 300},                 // 1090: one more
        // Three lines, one two and a half times the column: 3 + 2.
        {"甲\r\n1234567890123456789012345\r\n乙", 5 * 200 + 300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contract::replyRowHeight(QString::fromUtf8(c.reply), 1000, widthOf, 200), c.height) << c.reply;
}

}  // namespace

namespace {
// No rule is set for code 99, and its steps still go out as a parallel route: both posts get a
// task at once with step 0, although 1 and 2 are stored. The fixture is visible here because both
// unnamed namespaces of one source file are the same namespace.
TEST_F(Submit, UnknownTypeCodeTakesAParallelRouteFirst) {
    insert("合同类型流转路径设置", {{"合同类型编号", "99"}, {"部门编号", "0102"}, {"岗位编号", "F1"}, {"环节序号", 1}});
    insert("合同类型流转路径设置", {{"合同类型编号", "99"}, {"部门编号", "0102"}, {"岗位编号", "F2"}, {"环节序号", 2}});
    auto& w = openC1();
    w.setText1(3, QStringLiteral("99 旧类型"));
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("提交完成"));
    w.Command9->click();
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(rows(QStringLiteral("合同流转信息表")), (QStringList{"0102/F1/0/0", "0102/F2/0/0"}));
}
}  // namespace
