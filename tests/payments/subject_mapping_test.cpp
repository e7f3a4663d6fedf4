// The invoice-to-accounting subject mappings: listed by code length, added,
// changed and deleted; the accounting subject comes from the browser.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include "common/session.h"
#include "payment_seed.h"
#include "payments/frm会计科目浏览.h"
#include "payments/frm会计科目转换.h"
#include "platform/controls.h"
#include "support/qt_print.h"
#include "support/db_fixture.h"
#include "support/fit_check.h"
#include "support/harness.h"
#include "support/held_table.h"

using namespace payseed;
using platform::Answer;

// Works the mapping window through its buttons and list, and compares the table, the list and the
// boxes after each step. Rows are seeded with mapping before the window is created, because it
// fills its list on opening. Command1 switches adding on and off, Command2 writes the boxes to the
// table and Command3 deletes. An expected message is registered with Boxes before the click that
// raises it. TearDown unloads both windows before the session and database are reset.
class SubjectMapping : public SchemaDbTest {
protected:
    using Window = frm会计科目转换;
    void SetUp() override {
        SchemaDbTest::SetUp();
        // A changed mapping records this code in CzyDH.
        session().SessionUserCode = QStringLiteral("001");
    }
    void TearDown() override {
        platform::unloadForm<frm会计科目浏览>();
        platform::unloadForm<Window>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        session() = Session{};
        SchemaDbTest::TearDown();
    }
    // The invoice name is 发票 followed by the code, so a row can be told from its list entry. The
    // accounting code is 6601 in all of them.
    void mapping(const QString& code, const QString& subjectName = QStringLiteral("办公费")) {
        exec(QStringLiteral("INSERT INTO 票据科目转换 (发票科目代号, 发票科目名称, 会计科目代号, 会计科目名称, 备注) "
                            "VALUES (?, ?, '6601', ?, '说明')"),
             {code, QStringLiteral("发票") + code, subjectName});
    }
    static QStringList entries(const Window& w) {
        QStringList out;
        for (int i = 0; i < w.List1->count(); ++i) out << w.List1->item(i)->text();
        return out;
    }
};

TEST_F(SubjectMapping, AnEmptyTableOpensEditableAndRefusesADelete) {
    auto& w = platform::form<Window>();
    EXPECT_EQ(w.List1->count(), 0);
    // With no mapping to show, the boxes are open for a first one; with rows present the code box
    // starts read-only.
    EXPECT_FALSE(w.Text1->isReadOnly());
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("没有可以删除的信息!"));
    w.Command3->click();
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(SubjectMapping, ListedByCodeLengthWithTheFirstShownThenChangedAndDeleted) {
    mapping(QStringLiteral("10"));
    mapping(QStringLiteral("2"), QString());
    mapping(QStringLiteral("100"));
    auto& w = platform::form<Window>();
    // Length is compared before the code: a plain text order would give 10, 100, 2.
    EXPECT_EQ(entries(w), (QStringList{"2 发票2", "10 发票10", "100 发票100"}));
    EXPECT_EQ(w.Text1->text(), "2");
    // Code and name are joined by one blank, so a mapping without a name leaves the blank at the
    // end.
    EXPECT_EQ(w.Text3->text(), "6601 ");
    EXPECT_TRUE(w.Text1->isReadOnly());

    w.List1->setCurrentRow(1);
    w.List1_Click();
    w.Text2->setText(QStringLiteral("  新名称 "));
    w.Command2->click();
    EXPECT_EQ(w.Text1->text(), "2");  // the first mapping stands in the boxes again
    // The new name is trimmed, and the accounting subject, untouched in the boxes, is written back
    // split into code and name again.
    EXPECT_EQ(rows(QStringLiteral("SELECT 发票科目名称, 会计科目代号, 会计科目名称, CzyDH FROM 票据科目转换 WHERE 发票科目代号 = '10'")),
              (QStringList{"新名称|6601|办公费|001"}));

    testsupport::Boxes boxes;
    // List1_Click is not called here: the delete goes by the entry current in the list, not by the
    // mapping in the boxes.
    w.List1->setCurrentRow(2);
    boxes.expect(QStringLiteral("是否要删除  发票科目为= 100 发票100的信息？"), Answer::No);
    w.Command3->click();
    EXPECT_EQ(count(QStringLiteral("票据科目转换")), 3);
    boxes.expect(QStringLiteral("是否要删除  发票科目为= 100 发票100的信息？"), Answer::Yes).expect(QStringLiteral("删除成功!"));
    w.Command3->click();
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(entries(w), (QStringList{"2 发票2", "10 新名称"}));
    // A delete leaves the boxes empty, unlike a change, which brings the first mapping back.
    EXPECT_TRUE(w.Text1->text().isEmpty());
}

TEST_F(SubjectMapping, ANewMappingTakesItsSubjectFromTheBrowser) {
    addSubject(QStringLiteral("6601"), QStringLiteral("管理费用"));
    auto& w = platform::form<Window>();
    w.Command1->click();
    EXPECT_EQ(w.Command1->text(), "取消");
    w.Text1->setText(QStringLiteral("A1"));
    w.Text2->setText(QStringLiteral("服务费"));
    {
        // Code and name are filled by now, so the missing accounting subject is the only thing
        // left to refuse.
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("会计科目不能为空!"));
        w.Command2->click();
        EXPECT_TRUE(boxes.allShown());
    }
    w.Command5->click();
    auto* browser = platform::loadedForm<frm会计科目浏览>();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->tag, "会计科目转换");
    // The browser shows its first subject on opening, so it can be picked without a click in the
    // tree. Its tag sends the pick to this window, which takes the code and the name together.
    browser->Command1->click();
    EXPECT_EQ(w.Text3->text(), "6601 管理费用");
    w.Command2->click();
    EXPECT_EQ(rows(QStringLiteral("SELECT 发票科目代号, 发票科目名称, 会计科目代号, 会计科目名称 FROM 票据科目转换")),
              (QStringList{"A1|服务费|6601|管理费用"}));
    // After a new mapping is saved the window stays in adding mode with empty boxes, ready for the
    // next one.
    EXPECT_EQ(w.Command1->text(), "取消");
    EXPECT_TRUE(w.Text1->text().isEmpty());
    EXPECT_FALSE(w.Text1->isReadOnly());
}

TEST_F(SubjectMapping, CodesWithBlanksAndDuplicatesAreRefusedAndBoxesTrimmed) {
    mapping(QStringLiteral("10"));
    auto& w = platform::form<Window>();
    struct Case {
        const char* code;
        const char* name;
        const char* message;
    };
    // The outer blanks are trimmed before the checks: " 10 " becomes 10 and is refused as a
    // duplicate, while the blank inside A 1 stays and is refused as a blank.
    for (const Case& c : {Case{"  ", "服务费", "发票科目代号不能为空!"}, Case{"A1", " ", "发票科目名称不能为空!"},
                          Case{"A 1", "服务费", "发票科目代号不能含有空格!"}, Case{" 10 ", "服务费", "发票科目代号【10】已经存在!"}}) {
        w.Command1->click();
        // Command1 toggles, so a round that did not end in view mode would turn the next start
        // into a cancel. The caption shows which state was reached.
        ASSERT_EQ(w.Command1->text(), "取消");
        w.Text1->setText(QString::fromUtf8(c.code));
        w.Text2->setText(QString::fromUtf8(c.name));
        // The accounting subject is valid in each round, so the message can come only from the
        // code or the name.
        w.Text3->setText(QStringLiteral("6601 办公费"));
        testsupport::Boxes boxes;
        boxes.expect(QString::fromUtf8(c.message));
        w.Command2->click();
        EXPECT_TRUE(boxes.allShown()) << c.message;
        w.Command1->click();  // 取消
    }
    EXPECT_EQ(count(QStringLiteral("票据科目转换")), 1);
}

TEST_F(SubjectMapping, AnEntryActsOnItsOwnMappingOnly) {
    // Rows kept from before codes were checked: a code with a blank, and a
    // code stored twice.
    mapping(QStringLiteral("A"));
    mapping(QStringLiteral("A B"));
    mapping(QStringLiteral("D"));
    mapping(QStringLiteral("D"));
    auto& w = platform::form<Window>();
    // A B is three characters long and so comes after both D entries.
    ASSERT_EQ(entries(w), (QStringList{"A 发票A", "D 发票D", "D 发票D", "A B 发票A B"}));

    // The entry text A B 发票A B cut at its first blank would give A, and the change would land on
    // the wrong mapping; the whole code has to be used.
    w.List1->setCurrentRow(3);
    w.List1_Click();
    EXPECT_EQ(w.Text1->text(), "A B");
    EXPECT_EQ(w.Text2->text(), "发票A B");
    w.Text2->setText(QStringLiteral("改名"));
    w.Command2->click();
    EXPECT_EQ(rows(QStringLiteral("SELECT 发票科目代号, 发票科目名称 FROM 票据科目转换 WHERE 发票科目代号 LIKE 'A%' ORDER BY 发票科目代号")),
              (QStringList{"A|发票A", "A B|改名"}));

    // An update must change one mapping; two rows under one code change neither.
    w.List1->setCurrentRow(1);
    w.List1_Click();
    w.Text2->setText(QStringLiteral("两条"));
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("发票科目代号【D】有多条记录，不能修改!"));
        w.Command2->click();
        EXPECT_TRUE(boxes.allShown());
    }
    // Both rows keep their name: a change that reached them must not stay in the table.
    EXPECT_EQ(rows(QStringLiteral("SELECT 发票科目名称 FROM 票据科目转换 WHERE 发票科目代号 = 'D'")), (QStringList{"发票D", "发票D"}));

    // A mapping deleted by someone else meanwhile is not written back.
    w.List1->setCurrentRow(0);
    w.List1_Click();
    // The row goes after its values are in the boxes, so the window can find out only when it
    // saves.
    exec(QStringLiteral("DELETE FROM 票据科目转换 WHERE 发票科目代号 = 'A'"));
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("发票科目【A】已被其他用户删除!"));
        w.Command2->click();
        EXPECT_TRUE(boxes.allShown());
    }
    // Four rows were seeded and A is gone; a fourth here would mean the save had inserted it
    // again.
    EXPECT_EQ(count(QStringLiteral("票据科目转换")), 3);

    // The entry is found by count, since its row number depends on whether the list still holds
    // the deleted A.
    const int last = w.List1->count() - 1;
    ASSERT_EQ(w.List1->item(last)->text(), "A B 改名");
    w.List1->setCurrentRow(last);
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("是否要删除"), Answer::Yes).expect(QStringLiteral("删除成功!"));
    w.Command3->click();
    EXPECT_TRUE(boxes.allShown());
    // The delete takes the code A B as a whole and leaves both D rows alone.
    EXPECT_EQ(rows(QStringLiteral("SELECT 发票科目代号 FROM 票据科目转换 ORDER BY 发票科目代号")), (QStringList{"D", "D"}));
}

// Another station holds the mappings while the user clicks another entry:
// the entry left selected is the one the boxes show, so that 确定 after the
// box writes them back to their own mapping.
TEST_F(SubjectMapping, AnEntryWhoseReadGaveUpLeavesTheShownOneSelected) {
    mapping(QStringLiteral("2"));
    mapping(QStringLiteral("10"));
    auto& w = platform::form<Window>();
    ASSERT_EQ(w.Text1->text(), "2");
    testsupport::BriefLockWait brief;
    // The connection is opened again after brief is made so that it works with the short wait;
    // otherwise the click would sit out the usual one.
    conn().open(connectionString());
    {
        testsupport::HeldTable held(connectionString(), QStringLiteral("票据科目转换"));
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("没有读到数据"));
        // This already moves the selection to 10 before the read is tried, so the window has to
        // put it back when the read fails.
        w.List1->setCurrentRow(1);
        w.List1_Click();
        EXPECT_TRUE(boxes.allShown());
    }
    EXPECT_EQ(w.Text1->text(), "2");
    ASSERT_TRUE(w.List1->currentItem());
    // Qt keeps the current item and the selected item apart, so both are checked.
    EXPECT_TRUE(w.List1->currentItem()->isSelected());
    EXPECT_EQ(w.List1->currentItem()->text(), "2 发票2");

    w.Text2->setText(QStringLiteral("新名称"));
    // The table is free again here, as held ended with its block; inside it this save would be
    // blocked too.
    w.Command2->click();
    // Had the selection stayed on 10 while the boxes showed 2, the new name could have gone to the
    // wrong mapping.
    EXPECT_EQ(rows(QStringLiteral("SELECT 发票科目代号, 发票科目名称 FROM 票据科目转换 ORDER BY LENGTH(发票科目代号)")),
              (QStringList{"2|新名称", "10|发票10"}));
}

TEST_F(SubjectMapping, TheStatusBarShowsTheWholeDateAndNames) {
    // The font is set before the window is built, so the panels are measured with the font they
    // are drawn in.
    testsupport::ProgramFont font;
    session().SessionDeptName = QStringLiteral("示范物业总公司财务部");
    session().SessionPostName = QStringLiteral("合同管理员");
    auto& w = platform::form<Window>();
    w.show();
    // Panel widths are settled only once the window is shown and its layout events have run;
    // measured earlier they would say nothing about what the user sees.
    QCoreApplication::processEvents();
    for (QLabel* panel : w.StatusBar1)
        EXPECT_TRUE(testsupport::showsWhole(*panel)) << panel->text().toStdString();
}
