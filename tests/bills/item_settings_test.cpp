// The invoicing item settings window driven as a user: the office's rows,
// the cell editor, the subject picker, applying to other offices, and the
// interface numbering and folder panels.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "bills/frm开票项目设置.h"
#include "bills/interface_folders.h"
#include "bills/vat_files.h"
#include "common/session.h"
#include "db/query.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/settings.h"
#include "receipts/receipt_seed.h"
#include "support/db_fixture.h"
#include "support/harness.h"
#include "support/lost_for_good.h"

using platform::Answer;
using Col = frm开票项目设置::Col;

namespace {

// Each character goes straight to the widget as its own key press, so no focus or shown window is
// needed. The key code is 0 and only the text is filled in, so a box's filter has to judge the
// character itself.
void type(QWidget* w, const QString& keys) {
    for (QChar ch : keys) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        if (!QApplication::sendEvent(w, &press)) continue;
    }
}

// Return carries both its key code and the text "\r", so a handler that looks at either one sees
// it.
void enter(QWidget* w) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(w, &press);
}

// Reads one value from the database as text, so the tests compare what was stored and not what the
// window shows.
QString one(const QString& sql) {
    db::Query q(sql);
    q.exec();
    return db::scalar(q).toString();
}

// Gives an office's stored rows as one string each, such as "F03|12|水费|3.5|-". Sorting by DH makes
// the whole list comparable in one step, and a row too many or too few fails as well. The rate is
// written with one decimal, so a stored 6 reads "6.0" here while the grid shows "6".
QStringList officeRows(const QString& office) {
    // A row without a subject gives "-", which keeps a null apart from a subject stored as an
    // empty text.
    db::Query q(QStringLiteral("SELECT DH, SKDH, SKXM, 税率, COALESCE(应税科目, '-') FROM 税控盘收费项目设置 "
                               "WHERE 管理处 = ? ORDER BY DH"));
    q.bind(office).exec();
    QStringList out;
    while (q.next())
        out << QStringList{q.text(0), q.text(1), q.text(2), q.dec(3).toString(1), q.text(4)}.join(u'|');
    return out;
}

}  // namespace

// Each test drives one window as user E1 on freshly seeded tables. The window is left unshown, so
// the tests ask isHidden(), which tells a panel's own state, where isVisible() would be false for
// everything in an unshown window. Besides the database, a test can leave behind the session, the
// window and G1's folder file, and SetUp and TearDown deal with these three.
class ItemSettings : public SchemaDbTest {
protected:
    // The seed has to come before the rows and the update that build on it, and the session is
    // copied before its user code is changed. The window lists its offices when it is opened, so
    // all of this must be in place before a test calls open().
    void SetUp() override {
        SchemaDbTest::SetUp();
        receiptseed::organisation();
        using receiptseed::row;
        row("设置管理处", {{"GYD_DH", "G2"}, {"GYD_Name", QStringLiteral("二号管理处")}, {"对应部门代号", "02"}});
        // G3 is an office E1 may not choose: the list is expected to hold G1 and G2 only.
        row("设置管理处", {{"GYD_DH", "G3"}, {"GYD_Name", QStringLiteral("三号管理处")}, {"对应部门代号", "03"}});
        // G2's single stored row is what most refusal tests look for afterwards: as long as
        // officeRows gives "F03|99|old|1.0|-", nothing was written.
        row("税控盘收费项目设置", {{"管理处", "G2"}, {"DH", "F03"}, {"SKDH", "99"}, {"SKXM", "old"}, {"税率", "1"}});
        // Two top subjects, A with the children A1 and A2 and B without any, give the tree both a
        // node that opens and one that does not.
        row("财务科目", {{"科目代号", "A"}, {"科目名称", QStringLiteral("甲科目")}});
        row("财务科目", {{"科目代号", "B"}, {"科目名称", QStringLiteral("乙科目")}});
        row("财务科目", {{"科目代号", "A1"}, {"科目名称", QStringLiteral("甲一")}, {"上级科目代号", "A"}});
        row("财务科目", {{"科目代号", "A2"}, {"科目名称", QStringLiteral("甲二")}, {"上级科目代号", "A"}});
        // Item F01 gets a subject and a shown name of its own, which the grid shows before any
        // office is chosen. G1's stored row for F01 has subject A1, so the two sources can be told
        // apart.
        db::Query(QStringLiteral("UPDATE SETUPSFXM SET 应税科目 = 'B', 显示名称 = '物业' WHERE DH = 'F01'")).exec();
        saved_ = session();
        session().SessionUserCode = QStringLiteral("E1");
        // A folder file left by a run that was broken off would fill the boxes of tests that
        // expect them empty.
        QFile::remove(cfg());
    }
    // The window goes first, while its session and database are still there.
    void TearDown() override {
        platform::unloadForm<frm开票项目设置>();
        // A window released by deleteLater is destroyed only when its deferred event is handled.
        // No event loop runs between tests, so the event is sent here and the next test opens a
        // new window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QFile::remove(cfg());
        session() = saved_;
        SchemaDbTest::TearDown();
    }
    // The file lies in the program folder and is named after the office's name, not its code. This
    // is G1's, which is why the folder tests choose the office at index 0.
    static QString cfg() { return QDir(platform::programFolder()).filePath(QStringLiteral("一号管理处.Cfg")); }
    static frm开票项目设置& open() { return platform::form<frm开票项目设置>(); }
    // Setting the index in code does not send activated, which Qt keeps for a choice by the user,
    // so it is sent by hand. Index 0 is G1 and 1 is G2 for user E1.
    static void chooseOffice(frm开票项目设置& w, int index) {
        w.Combo1->setCurrentIndex(index);
        emit w.Combo1->activated(index);
    }
    Session saved_;
};

TEST_F(ItemSettings, LoadsTheUsersOfficesTheActiveItemsAndTheSubjectTree) {
    auto& w = open();
    ASSERT_EQ(w.Combo1->count(), 2);
    EXPECT_EQ(w.Combo1->itemText(0) + u'|' + w.Combo1->itemText(1), QStringLiteral("G1 一号管理处|G2 二号管理处"));
    EXPECT_EQ(w.Combo1->currentIndex(), -1);
    // One heading row and the three items F01 to F03.
    ASSERT_EQ(w.MSFlexGrid1->rows(), 4);  // F04 has ended
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, Col::ColItem), QStringLiteral("F01 物业费"));
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, Col::ColShown), QStringLiteral("物业"));
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, Col::ColSubject), QStringLiteral("B 乙科目"));
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(3, Col::ColNo), "3");
    // The id column has no width, so the user does not see it, but its text tells the tests
    // whether a row came from the database.
    EXPECT_EQ(w.MSFlexGrid1->colWidth(Col::ColId), 0);
    EXPECT_FALSE(w.Command1->isEnabled());
    // With no office chosen there is nothing to save, apply, or set folders and numbers for.
    for (auto* link : w.Label2) EXPECT_FALSE(link->isEnabled());
    ASSERT_EQ(w.TreeView1->topLevelItemCount(), 2);
    // A node's key is "$" followed by the subject's code.
    QTreeWidgetItem* a = w.TreeView1->node("$A");
    EXPECT_EQ(a->childCount(), 2);
    EXPECT_FALSE(a->isExpanded());
    EXPECT_EQ(w.TreeView1->node("$A1")->parent(), a);
}

// Rows saved, then read back over a session lost for good: the box says they
// were saved, and the office is not left chosen over rows that lack their
// ids (saved again they would be added twice), nor over another office's.
TEST_F(ItemSettings, RowsWhoseReadBackFailsAreToldSavedAndTheOfficeIsUnchosen) {
    auto& w = open();
    testsupport::LostForGoodAction a;
    // G2 starts without stored rows, so any row found later must come from this save. The rows are
    // deleted before the office is chosen; the other way round the grid would still hold the old
    // F03 row and its id.
    a.reset = [&] {
        db::exec(QStringLiteral("DELETE FROM 税控盘收费项目设置 WHERE 管理处 = 'G2'"));
        chooseOffice(w, 1);
        w.MSFlexGrid1->setTextMatrix(3, Col::ColSkdh, QStringLiteral("12"));
        w.MSFlexGrid1->setTextMatrix(3, Col::ColSkxm, QStringLiteral("水费"));
        w.MSFlexGrid1->setTextMatrix(3, Col::ColRate, QStringLiteral("3"));
    };
    a.act = [&] {
        w.Command1->click();
        // Only the outcome "saved but not read back" leaves the office unchosen. The grid has to
        // be emptied with it, since the typed rows belong to no chosen office any more.
        if (testsupport::lostForGoodShownSavedUnread()) {
            EXPECT_EQ(w.Combo1->currentIndex(), -1);
            EXPECT_TRUE(w.MSFlexGrid1->textMatrix(3, Col::ColSkdh).isEmpty());
            EXPECT_FALSE(w.Command1->isEnabled());
        }
    };
    // Asked of the database and not of the window, because what the window claims is the thing
    // under test.
    a.saved = [] { return !officeRows(QStringLiteral("G2")).isEmpty(); };
    testsupport::expectTruthWhenLostForGood(a);

    // An office chosen while the connection is lost shows nothing of the
    // office chosen before.
    chooseOffice(w, 0);
    // G1's first row must have its id here, or finding the cell empty after the failed choice
    // would prove nothing.
    ASSERT_FALSE(w.MSFlexGrid1->textMatrix(1, Col::ColId).isEmpty());
    {
        testsupport::Boxes boxes;
        boxes.expect(db::readLostLead());
        // The cut is set just before the choice, so it strikes the first statement that loads G2.
        // It is set back to 0 right after, so that later statements run as usual.
        db::faults::cutAtStatement(1);
        chooseOffice(w, 1);
        db::faults::cutAtStatement(0);
    }
    EXPECT_EQ(w.Combo1->currentIndex(), -1);
    EXPECT_TRUE(w.MSFlexGrid1->textMatrix(1, Col::ColId).isEmpty());
    EXPECT_FALSE(w.Command1->isEnabled());
}

TEST_F(ItemSettings, UsersWithoutAPostOrOfficeGetNoOffice) {
    // The user is changed before open(), because the window fills its office list while it is
    // opened.
    session().SessionUserCode = QStringLiteral("admin");
    auto& w = open();
    EXPECT_EQ(w.Combo1->count(), 0);
}

TEST_F(ItemSettings, ChoosingAnOfficeShowsItsRowsAndEditingWritesThem) {
    testsupport::Boxes boxes;
    auto& w = open();
    chooseOffice(w, 0);
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, Col::ColSkdh), "SK01");
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(1, Col::ColRate), "6");
    EXPECT_FALSE(w.MSFlexGrid1->textMatrix(1, Col::ColId).isEmpty());
    EXPECT_TRUE(w.MSFlexGrid1->textMatrix(3, Col::ColSkdh).isEmpty());
    // The list of offices to apply to leaves out the office chosen: with G1 chosen, only G2
    // remains of E1's two.
    EXPECT_EQ(w.List1->count(), 1);
    EXPECT_EQ(w.List1->item(0)->text(), QStringLiteral("G2 二号管理处"));
    EXPECT_TRUE(w.Command1->isEnabled());

    // Row 3 (F03 水费): digits only in the code, the name pre-filled, one
    // decimal point in the rate.
    w.MSFlexGrid1->clickCell(3, Col::ColSkdh);
    ASSERT_FALSE(w.Text1->isHidden());
    // The letter, the blank and the point are each dropped as they are typed, and the digits
    // around them stay, so "a1 .2" becomes "12".
    type(w.Text1, "a1 .2");
    EXPECT_EQ(w.Text1->text(), "12");
    enter(w.Text1);
    // Applying copies the stored rows to other offices, so its link goes off as soon as the grid
    // holds something not saved. It comes on again after the save below.
    EXPECT_FALSE(w.Label2[0]->isEnabled());
    // Enter writes the cell and moves the editor on to the next column, where the item's own name
    // is offered.
    EXPECT_EQ(w.MSFlexGrid1->col(), int(Col::ColSkxm));
    EXPECT_EQ(w.Text1->text(), QStringLiteral("水费"));
    // The offered name is only in the editor so far. The cell takes it when Enter is pressed, so a
    // name merely looked at does not make the row count as filled.
    EXPECT_TRUE(w.MSFlexGrid1->textMatrix(3, Col::ColSkxm).isEmpty());
    enter(w.Text1);
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(3, Col::ColSkxm), QStringLiteral("水费"));
    w.Text1->clear();
    type(w.Text1, "3.5.");
    EXPECT_EQ(w.Text1->text(), "3.5");
    enter(w.Text1);
    // The rate is the last cell of the row, so Enter there closes the editor.
    EXPECT_TRUE(w.Text1->isHidden());

    // Row 2's stored values survive emptying them.
    for (int c : {Col::ColSkdh, Col::ColSkxm, Col::ColRate}) w.MSFlexGrid1->setTextMatrix(2, c, QString());
    w.Command1->click();
    // F02 was emptied in the grid and still has its old values: a row left blank is passed over,
    // not deleted. F03 is new and has no subject, hence the "-".
    EXPECT_EQ(officeRows("G1"), (QStringList{QStringLiteral("F01|SK01|物业服务|6.0|A1"),
                                             QStringLiteral("F02|SK02|停车服务|9.0|A2"),
                                             QStringLiteral("F03|12|水费|3.5|-")}));
    // The grid was read again after the save, so row 2 shows its stored values in place of the
    // blanks.
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(2, Col::ColSkdh), "SK02");
    EXPECT_FALSE(w.MSFlexGrid1->textMatrix(3, Col::ColId).isEmpty());
    EXPECT_TRUE(w.Label2[0]->isEnabled());
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(ItemSettings, ACellTypedWithoutEnterIsTakenHoweverTheEditorIsLeft) {
    testsupport::Boxes boxes;
    auto& w = open();
    chooseOffice(w, 0);
    // A click on another cell, a scroll, 保存: each takes what was typed.
    w.MSFlexGrid1->clickCell(3, Col::ColSkdh);
    type(w.Text1, "12");
    // The click moves the one editor, Text1, to another cell. What it held must be written to the
    // cell it leaves before it takes the new cell's value.
    w.MSFlexGrid1->clickCell(3, Col::ColSkxm);
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(3, Col::ColSkdh), "12");
    // The name cell opens with 水费 offered. Typing replaces the whole of it, so the cell ends as 水
    // and not 水费水.
    type(w.Text1, "水");
    w.MSFlexGrid1->onScroll();
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(3, Col::ColSkxm), QStringLiteral("水"));
    EXPECT_TRUE(w.Text1->isHidden());
    w.MSFlexGrid1->clickCell(3, Col::ColRate);
    type(w.Text1, "3");
    w.Command1->click();
    // value(2) gives an empty text when there is no third row, so a lost row fails the comparison
    // and does not end the run.
    EXPECT_EQ(officeRows("G1").value(2), QStringLiteral("F03|12|水|3.0|-"));
}

TEST_F(ItemSettings, TheFilteredBoxesTakeTheEditingKeys) {
    testsupport::Boxes boxes;
    auto& w = open();
    chooseOffice(w, 0);
    // With Ctrl held, the press carries a control character as its text: 1 for Ctrl+A and 22 for
    // Ctrl+V. A filter that accepts only digits would swallow these, so the helper sends the
    // character along with the key.
    const auto shortcut = [](QWidget* box, Qt::Key key, int code) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier, QString(QChar(code)));
        QApplication::sendEvent(box, &press);
    };
    // The cell's value opens selected, and typing replaces it; after Ctrl+A
    // too.
    w.MSFlexGrid1->clickCell(1, Col::ColRate);
    ASSERT_EQ(w.Text1->text(), "6");
    type(w.Text1, "8");
    EXPECT_EQ(w.Text1->text(), "8");
    shortcut(w.Text1, Qt::Key_A, 1);
    type(w.Text1, "9");
    EXPECT_EQ(w.Text1->text(), "9");
    // A paste is the same text typed: one point in a rate, digits in a code.
    struct Case { QLineEdit* box; const char* before; const char* clip; const char* after; };
    // This opens the numbering panel, so that its box can take the pastes too. The cell editor was
    // last opened on a rate, which is why one decimal point is accepted in it.
    w.Label2[2]->click();
    // A paste is taken whole or not at all. Typing "3.5." leaves "3.5", since only the last key is
    // refused, but pasting it leaves the box as it was. The same goes for "012", whose leading
    // zero could not have been typed.
    const Case cases[] = {
        {w.Text1, "", "3.5", "3.5"},
        {w.Text1, "", "3.5.", ""},
        {w.Text5[1], "", "120", "120"},
        {w.Text5[1], "", "012", ""},
        {w.Text5[1], "", "1a", ""},
    };
    // The text before the paste is set directly, without the key filter, so each case starts from
    // a known box.
    for (const Case& c : cases) {
        c.box->setText(QString::fromLatin1(c.before));
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.clip));
        shortcut(c.box, Qt::Key_V, 22);
        EXPECT_EQ(c.box->text(), QString::fromLatin1(c.after)) << c.clip;
    }
}

TEST_F(ItemSettings, IncompleteRowsAndBadRatesWriteNothing) {
    testsupport::Boxes boxes;
    auto& w = open();
    chooseOffice(w, 1);  // G2
    // Row 1 is complete and could be saved alone. Row 2 has only a name, so the save is refused
    // and row 1 must not be written either.
    w.MSFlexGrid1->setTextMatrix(1, Col::ColSkdh, "7");
    w.MSFlexGrid1->setTextMatrix(1, Col::ColSkxm, "n");
    w.MSFlexGrid1->setTextMatrix(1, Col::ColRate, "5");
    w.MSFlexGrid1->setTextMatrix(2, Col::ColSkxm, "x");
    boxes.expect(QStringLiteral("第2行，数据不完整，请核对"));
    w.Command1->click();
    EXPECT_EQ(officeRows("G2"), QStringList{"F03|99|old|1.0|-"});

    // The lone point is put straight into the cell, past the editor's filter. Row 2 is blank again
    // and no longer in the way, and row 3 carries a valid change from 99 to 98, which must not
    // reach the database because row 1's rate is refused.
    w.MSFlexGrid1->setTextMatrix(1, Col::ColRate, ".");
    w.MSFlexGrid1->setTextMatrix(2, Col::ColSkxm, "");
    w.MSFlexGrid1->setTextMatrix(3, Col::ColSkdh, "98");
    boxes.expect(QStringLiteral("税率“.”不是有效的数字"));
    w.Command1->click();
    EXPECT_EQ(officeRows("G2"), QStringList{"F03|99|old|1.0|-"});
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(ItemSettings, SavingWithNoCodeFilledDoesNothing) {
    testsupport::Boxes boxes;  // no box at all
    auto& w = open();
    chooseOffice(w, 1);
    // Row 0 holds the headings, so the rows start at 1.
    for (int r = 1; r < w.MSFlexGrid1->rows(); ++r)
        for (int c : {Col::ColSkdh, Col::ColSkxm, Col::ColRate}) w.MSFlexGrid1->setTextMatrix(r, c, "");
    w.Command1->click();
    // Emptying the cells of F03 does not delete its stored row.
    EXPECT_EQ(officeRows("G2"), QStringList{"F03|99|old|1.0|-"});
}

TEST_F(ItemSettings, ThePickedSubjectAnyLevelIsSavedByItsCode) {
    auto& w = open();
    chooseOffice(w, 1);
    w.MSFlexGrid1->clickCell(3, Col::ColSubject);
    // A subject is picked and not typed: its cell opens the editor read-only and shows the button
    // that opens the tree.
    EXPECT_TRUE(w.Text1->isReadOnly());
    EXPECT_FALSE(w.Command3->isHidden());
    w.Command3->click();
    EXPECT_FALSE(w.Picture5->isHidden());
    // A has children of its own, so this shows that a subject above the lowest level can be taken.
    w.TreeView1_NodeClick(w.TreeView1->node("$A"));
    EXPECT_EQ(w.Text6->text(), QStringLiteral("A 甲科目"));
    w.Command11->click();
    EXPECT_EQ(w.MSFlexGrid1->textMatrix(3, Col::ColSubject), QStringLiteral("A 甲科目"));
    EXPECT_EQ(w.MSFlexGrid1->col(), int(Col::ColSkdh));
    EXPECT_TRUE(w.Picture5->isHidden());
    w.Command1->click();
    // The cell shows "A 甲科目", but only the code before the blank is stored.
    EXPECT_EQ(officeRows("G2"), QStringList{"F03|99|old|1.0|A"});
}

TEST_F(ItemSettings, ApplyingReplacesTheTargetsRowsWithTheSavedRows) {
    testsupport::Boxes boxes;
    auto& w = open();
    chooseOffice(w, 0);
    w.Label2[0]->click();
    EXPECT_FALSE(w.Picture1->isHidden());
    // The grid is locked while the panel is open, so the rows on screen cannot drift from the
    // stored ones that are about to be copied.
    EXPECT_FALSE(w.MSFlexGrid1->isEnabled());
    boxes.expect(QStringLiteral("您没有选择要应用的项目，请选择项目后再应用"));
    w.Command4->click();
    w.List1->item(0)->setSelected(true);
    // The full question is expected once and answered No. Later a piece of its text is enough to
    // match it.
    boxes.expect(QStringLiteral("一旦应用到所选项目，将会覆盖所选项目原有设置\n是否要继续应用？"), Answer::No);
    w.Command4->click();
    EXPECT_EQ(officeRows("G2"), QStringList{"F03|99|old|1.0|-"});
    boxes.expect(QStringLiteral("一旦应用"), Answer::Yes).expect(QStringLiteral("应用到其他项目完成！"));
    w.Command4->click();
    // G2's own F03 row is gone: the target's rows are replaced and not merged. The subjects are
    // copied along with the codes and rates.
    EXPECT_EQ(officeRows("G2"), (QStringList{QStringLiteral("F01|SK01|物业服务|6.0|A1"),
                                             QStringLiteral("F02|SK02|停车服务|9.0|A2")}));
    EXPECT_TRUE(w.Picture1->isHidden());
    EXPECT_TRUE(w.MSFlexGrid1->isEnabled());
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(ItemSettings, ApplyingFromAnOfficeWithoutSavedRowsTouchesNoTarget) {
    // G2 must lose its row before it is chosen, so that it is a source with nothing stored.
    db::Query(QStringLiteral("DELETE FROM 税控盘收费项目设置 WHERE 管理处 = 'G2'")).exec();
    testsupport::Boxes boxes;
    auto& w = open();
    chooseOffice(w, 1);
    w.Label2[0]->click();
    w.List1->item(0)->setSelected(true);
    boxes.expect(QStringLiteral("一旦应用"), Answer::Yes).expect(QStringLiteral("应用到其他项目完成！"));
    w.Command4->click();
    // G1 keeps its two rows. Replacing them with an empty set would have wiped the target, though
    // the box reports completion all the same.
    EXPECT_EQ(officeRows("G1").size(), 2);
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(ItemSettings, NumberingPanelShowsDefaultsFiltersKeysAndChecksBeforeSaving) {
    // G2 holds prefix 777, which makes that prefix taken when G1 asks for it below.
    db::Query(QStringLiteral("UPDATE 设置管理处 SET 编号字 = 777, 起始编号 = 3 WHERE GYD_DH = 'G2'")).exec();
    testsupport::Boxes boxes;
    auto& w = open();
    chooseOffice(w, 0);
    w.Label2[2]->click();
    EXPECT_FALSE(w.Picture4->isHidden());
    // G1 has no numbering stored yet, so the panel offers 888 and 1.
    EXPECT_EQ(w.Text5[0]->text(), "888");
    EXPECT_EQ(w.Text5[1]->text(), "1");
    // The start is filled up to eight digits behind the prefix: 888 and 1 give 88800000001. A
    // longer start is not cut, so 123456789 further down gives 888123456789.
    EXPECT_EQ(w.Label1_11->text(), QStringLiteral("【说明】导出文件的编号将从88800000001开始"));

    w.Text5[1]->clear();
    // The 0 is refused because it would lead the number; the letter, the point and the blank are
    // refused as well, which leaves "12".
    type(w.Text5[1], "0a. 12");
    EXPECT_EQ(w.Text5[1]->text(), "12");
    // A 0 is fine after other digits, but at the front it would make "012". The filter therefore
    // has to look at where the key lands and not only at whether the box is empty.
    w.Text5[1]->setCursorPosition(0);
    type(w.Text5[1], "0");
    EXPECT_EQ(w.Text5[1]->text(), "12");
    w.Text5[1]->setText("123456789");
    EXPECT_EQ(w.Label1_11->text(), QStringLiteral("【说明】导出文件的编号将从888123456789开始"));

    struct Case {
        const char* prefix;
        const char* start;
        QString message;  // empty: saved
    };
    // The stored numbering is changed behind the open panel. The refusal of 24 below names 25, so
    // the save checks against the database and not against the 1 the panel was opened with.
    db::Query(QStringLiteral("UPDATE 设置管理处 SET 编号字 = 888, 起始编号 = 25 WHERE GYD_DH = 'G1'")).exec();
    // The stored start itself, 25, is allowed, since it is the next number and not yet taken. One
    // below it is refused. 555 has not been used, so it may start at 1.
    const QList<Case> cases{
        {"", "5", QStringLiteral("编号字和起始编号不能为空")},
        {"777", "90", QStringLiteral("[777]已经被其他项目使用，请设置另外的编号字")},
        {"888", "24", QStringLiteral("起始编号必须大于等于25")},
        {"888", "25", QString()},
        {"888", "26", QString()},
        {"555", "1", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix + std::string(" ") + c.start);
        // A case that saves must start from 888/25 again, because the saved case before it may
        // have raised the start to 26.
        if (c.message.isEmpty()) db::Query(QStringLiteral("UPDATE 设置管理处 SET 编号字 = 888, 起始编号 = 25 WHERE GYD_DH = 'G1'")).exec();
        // A successful save hides the panel, so it is shown again for the next case.
        w.Picture4->show();
        w.Text5[0]->setText(QString::fromLatin1(c.prefix));
        w.Text5[1]->setText(QString::fromLatin1(c.start));
        if (!c.message.isEmpty()) boxes.expect(c.message);
        w.Command10->click();
        if (c.message.isEmpty()) {
            EXPECT_EQ(one("SELECT 编号字 FROM 设置管理处 WHERE GYD_DH = 'G1'"), QString::fromLatin1(c.prefix));
            EXPECT_EQ(one("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'"), QString::fromLatin1(c.start));
            EXPECT_TRUE(w.Picture4->isHidden());
        } else {
            EXPECT_FALSE(w.Picture4->isHidden());
        }
    }
    EXPECT_TRUE(boxes.allShown());
}

// The key filter does not see text that reaches a box in another way, so 保存 has to check the boxes
// again. Each case pastes one bad text, expects it quoted in the message, and finds 888/25 still
// stored.
TEST_F(ItemSettings, NumberingPanelRefusesPastedTextsThatAreNotPlainWholeNumbers) {
    db::Query(QStringLiteral("UPDATE 设置管理处 SET 编号字 = 888, 起始编号 = 25 WHERE GYD_DH = 'G1'")).exec();
    testsupport::Boxes boxes;
    auto& w = open();
    chooseOffice(w, 0);
    w.Label2[2]->click();

    const QString badPrefix = QStringLiteral("编号字“%1”不是1到999之间的整数，请核对！");
    // The limit is one below 2147483647, the largest signed 32-bit number, because taking a number
    // stores the one after it.
    const QString badStart = QStringLiteral("起始编号“%1”不是1到2147483646之间的整数，请核对！");
    struct Case {
        int box;
        QString pasted;
        QString message;
    };
    // Several of these would pass a lenient number reader: "1e3", "30.0", "+30", the blank before
    // 77 and the full-width digits. Only plain digits without a leading zero are accepted.
    // 2147483647 is the first start above the limit, and the twenty-digit one does not fit a
    // 64-bit number either.
    const QList<Case> cases{
        {0, QStringLiteral("7a7"), badPrefix},
        {0, QStringLiteral("1e3"), badPrefix},
        {0, QStringLiteral("７７７"), badPrefix},
        {0, QStringLiteral("077"), badPrefix},
        {0, QStringLiteral(" 77"), badPrefix},
        {1, QStringLiteral("99999999999999999999"), badStart},
        {1, QStringLiteral("2147483647"), badStart},
        {1, QStringLiteral("7a7"), badStart},
        {1, QStringLiteral("1e3"), badStart},
        {1, QStringLiteral("７７７"), badStart},
        {1, QStringLiteral("30.0"), badStart},
        {1, QStringLiteral("+30"), badStart},
        {1, QStringLiteral("0"), badStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());
        // Both boxes are given good values first, so the message can only be about the text pasted
        // next.
        w.Text5[0]->setText(QStringLiteral("888"));
        w.Text5[1]->setText(QStringLiteral("30"));
        QLineEdit* box = w.Text5[c.box];
        box->clear();
        QApplication::clipboard()->setText(c.pasted);
        // paste() is called on the box itself and sends no key press, so the filter for Ctrl+V is
        // not involved.
        box->paste();
        // If the box had changed or dropped the text, the case would no longer test the check made
        // at 保存.
        ASSERT_EQ(box->text(), c.pasted);
        boxes.expect(c.message.arg(c.pasted));
        w.Command10->click();
        EXPECT_FALSE(w.Picture4->isHidden());
        EXPECT_EQ(one("SELECT 编号字 FROM 设置管理处 WHERE GYD_DH = 'G1'"), "888");
        EXPECT_EQ(one("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'"), "25");
    }
    EXPECT_TRUE(boxes.allShown());

    // The largest start still leaves room for the number after it.
    w.Text5[0]->setText(QStringLiteral("888"));
    w.Text5[1]->setText(QStringLiteral("2147483646"));
    w.Command10->click();
    EXPECT_TRUE(w.Picture4->isHidden());
    EXPECT_EQ(one("SELECT 起始编号 FROM 设置管理处 WHERE GYD_DH = 'G1'"), "2147483646");
}

TEST_F(ItemSettings, FolderPanelWritesTheOfficeFileAndMakesTheFolders) {
    QTemporaryDir dir;
    testsupport::Boxes boxes;
    auto& w = open();
    chooseOffice(w, 0);
    w.Label2[1]->click();
    EXPECT_FALSE(w.Picture2->isHidden());
    // There is no file for the office yet, so the panel opens on empty boxes.
    for (auto* t : w.Text2) EXPECT_TRUE(t->text().isEmpty());
    const QString exportDir = dir.filePath(QStringLiteral("导出"));
    w.Text2[0]->setText(exportDir);
    w.Text2[1]->setText(dir.filePath("back"));
    w.Text2[3]->setText(dir.filePath("manual"));
    w.Command5->click();
    EXPECT_TRUE(w.Picture2->isHidden());
    QFile f(cfg());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is GBK with one folder a line and CRLF ends. The backup box was left empty and
    // still gets its line: a folder is known only by its line number, so without the blank line
    // the manual folder would be read as the backup folder.
    EXPECT_EQ(f.readAll(), QStringEncoder("GBK").encode(exportDir + "\r\n" + dir.filePath("back") + "\r\n\r\n" +
                                                        dir.filePath("manual") + "\r\n"));
    EXPECT_TRUE(QDir(exportDir).exists());
    EXPECT_TRUE(QDir(dir.filePath("manual")).exists());
    // Three folders, for the three boxes filled; the empty box makes none.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);

    w.Label2[1]->click();
    EXPECT_EQ(w.Text2[1]->text(), dir.filePath("back"));
    EXPECT_TRUE(w.Text2[2]->text().isEmpty());

    // The browser: folders 1 to 3 must differ; folder 4 may equal any.
    w.Command6[1]->click();
    EXPECT_FALSE(w.Picture3->isHidden());
    EXPECT_EQ(w.BrowserHeading->text(), QStringLiteral("回写文件目录"));
    EXPECT_EQ(w.Text3->text(), QDir::toNativeSeparators(dir.filePath("back")));
    // Stands for the user moving to this folder in the browser. It is the export folder, and the
    // box being set is the write-back one, so the choice clashes.
    w.Dir1_Change(exportDir);
    boxes.expect(QStringLiteral("不能与其他两个目录中任何目录相同，请重新选择"));
    w.Command7->click();
    // The browser stays open after the refusal and the box keeps its old folder, so the user can
    // choose again.
    EXPECT_FALSE(w.Picture3->isHidden());
    EXPECT_EQ(w.Text2[1]->text(), dir.filePath("back"));
    w.Command8->click();
    // Only the browser's choice is so lenient for the manual folder. 保存 makes its own check and
    // refuses a manual folder that is the export folder, as a later test shows.
    w.Command6[3]->click();
    w.Dir1_Change(exportDir);
    w.Command7->click();
    EXPECT_EQ(w.Text2[3]->text(), QDir::toNativeSeparators(exportDir));
    EXPECT_TRUE(w.Picture3->isHidden());
    EXPECT_TRUE(boxes.allShown());
}

// The folders are the invoicing software's: a relative path would be taken
// from wherever the program was started. "~/" is the home folder, as in a
// shell; any other relative path is refused by the box's name, and nothing is
// written or made.
TEST_F(ItemSettings, FolderPanelTakesOnlyFullPathsAndReadsTildeAsHome) {
    QTemporaryDir home, work;
    const QByteArray savedHome = qgetenv("HOME");
    // "~/" is looked up through HOME, so it is pointed at an empty folder of the test's own and
    // the real home folder is not touched.
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString savedCurrent = QDir::currentPath();
    // The program runs from an empty folder here, so a relative path that was followed by mistake
    // would leave something behind in it.
    QDir::setCurrent(work.path());
    testsupport::Boxes boxes;
    auto& w = open();
    chooseOffice(w, 0);
    w.Label2[1]->click();
    // "~other/backup" is in the list because only "~/" means the home folder; with a name after
    // the tilde it is a relative path like the others.
    const struct {
        int box;
        QString typed;
    } refused[] = {
        {0, QStringLiteral("vat-rel/export")},
        {1, QStringLiteral("./back")},
        {2, QStringLiteral("~other/backup")},
        {3, QStringLiteral("manual")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.typed.toStdString());
        // The other three boxes hold good full paths, so the refusal can only come from this
        // case's box.
        for (int i = 0; i < 4; ++i) w.Text2[i]->setText(i == c.box ? c.typed : home.filePath(QStringLiteral("ok%1").arg(i)));
        boxes.expect(bills::interfaceFolderName(c.box) + QStringLiteral("必须是完整路径"));
        w.Command5->click();
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
        EXPECT_TRUE(boxes.shown().back().text.contains(c.typed)) << boxes.shown().back().text.toStdString();
        EXPECT_FALSE(w.Picture2->isHidden());
        EXPECT_FALSE(QFile::exists(cfg()));
        EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        // The good folders of the other boxes were not made either: the boxes are all checked
        // before the first folder is created.
        EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    const QStringList typed{QStringLiteral("~/vat/export"), QStringLiteral("~/vat/back"), QString(),
                            home.filePath(QStringLiteral("manual"))};
    for (int i = 0; i < 4; ++i) w.Text2[i]->setText(typed[i]);
    w.Command5->click();
    EXPECT_TRUE(w.Picture2->isHidden());
    const QStringList kept{home.filePath(QStringLiteral("vat/export")), home.filePath(QStringLiteral("vat/back")), QString(),
                           home.filePath(QStringLiteral("manual"))};
    // The file holds the expanded paths and not "~/", so it names the same folders whoever reads
    // it. The empty third entry stays empty.
    EXPECT_EQ(bills::readSettingValues(cfg()), kept);
    EXPECT_EQ(w.Text2[0]->text(), kept[0]);
    EXPECT_TRUE(QDir(kept[0]).exists());
    EXPECT_TRUE(QDir(kept[1]).exists());
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    // The current folder and HOME belong to the whole process, so later tests would see them
    // changed. The test uses EXPECT throughout, as an ASSERT that failed would return before these
    // two lines.
    QDir::setCurrent(savedCurrent);
    qputenv("HOME", savedHome);
}

// A folder typed through ".." over a name not made yet is where making it
// would put it: 保存 refuses it as that folder, naming both as typed, and
// writes nothing and makes no folder (not the name the ".." passes over).
// Each case passes over a name of its own. So is a link to a folder not made
// yet: the manual folder a link to where the write-back folder is typed.
TEST_F(ItemSettings, FolderPanelComparesAFolderTypedThroughDotDotWhereItWillBeMade) {
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // These three exist from the start. The "notyet" names in the cases do not, so the system
    // cannot follow the ".." behind them and the path has to be worked out by its text.
    for (const char* name : {"vat/export", "vat/back", "vat/backup"}) QDir(home.path()).mkpath(QString::fromLatin1(name));
    // The manual folder a link to a folder not made yet: where it will be.
    EXPECT_TRUE(QFile::link(QStringLiteral("later"), home.filePath(QStringLiteral("vat/manual"))));
    // Lists what the home folder holds at any depth, hidden entries too. The iterator promises no
    // order, so the list is sorted before it is compared.
    const auto tree = [&] {
        QStringList out;
        QDirIterator it(home.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) out << it.next();
        out.sort();
        return out.join(u'\n').toStdString();
    };
    const std::string before = tree();
    testsupport::Boxes boxes;
    auto& w = open();
    chooseOffice(w, 0);
    w.Label2[1]->click();
    const auto in = [&](const char* name) { return home.filePath(QStringLiteral("vat/") + QString::fromLatin1(name)); };
    // "notyet1/../back/sub2" comes out as back/sub2, inside the write-back folder;
    // "notyet2/../export" is the export folder and "notyet3/../back" the write-back folder. In the
    // last case the write-back box names vat/later, which is where the link typed in the manual
    // box leads.
    const struct {
        int box;
        const char* typed;
        QString told;
    } cases[] = {
        {3, "~/vat/notyet1/../back/sub2",
         QStringLiteral("手动导出目录“%1”在回写文件目录“%2”之中").arg(in("notyet1/../back/sub2"), in("back"))},
        {3, "~/vat/notyet2/../export",
         QStringLiteral("手动导出目录“%1”与导出文件目录“%2”是同一个目录").arg(in("notyet2/../export"), in("export"))},
        {2, "~/vat/notyet3/../back",
         QStringLiteral("回写文件目录“%1”与备份文件目录“%2”是同一个目录").arg(in("back"), in("notyet3/../back"))},
        {1, "~/vat/later", QStringLiteral("回写文件目录“%1”与手动导出目录“%2”是同一个目录").arg(in("later"), in("manual"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QStringList typed{QStringLiteral("~/vat/export"), QStringLiteral("~/vat/back"), QStringLiteral("~/vat/backup"),
                                QStringLiteral("~/vat/manual")};
        // One box takes the case's path and the others their usual folders, so each pair in
        // conflict is the one the message names.
        for (int i = 0; i < 4; ++i) w.Text2[i]->setText(i == c.box ? QString::fromLatin1(c.typed) : typed[i]);
        boxes.expect(c.told);
        w.Command5->click();
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
        EXPECT_FALSE(w.Picture2->isHidden());
        EXPECT_FALSE(QFile::exists(cfg()));
        // The listing is unchanged, so neither the target nor the passed-over "notyet" folder was
        // created while the paths were compared.
        EXPECT_EQ(tree(), before);
    }
    // Reached only because the checks above are EXPECTs; a return before this line would leave
    // HOME on a folder that is deleted with the test.
    qputenv("HOME", savedHome);
}

// The office file holds one folder a line: a folder typed or pasted with a
// line break, a carriage return, a tab or another control character in it
// would move the folders after it, so the program would empty folders the
// user never chose. It is refused by its box's name, and nothing is written
// or made. A file that holds one, however it came to, is refused when the
// panel reads it.
TEST_F(ItemSettings, FolderPanelRefusesAFolderWithAControlCharacter) {
    QTemporaryDir dir;
    testsupport::Boxes boxes;
    auto& w = open();
    chooseOffice(w, 0);
    w.Label2[1]->click();
    // A good save comes first, so that the refusals below have a file and four folders to leave
    // unchanged.
    for (int i = 0; i < 4; ++i) w.Text2[i]->setText(dir.filePath(QStringLiteral("ok%1").arg(i)));
    w.Command5->click();
    ASSERT_TRUE(w.Picture2->isHidden());
    const QByteArray kept = [] {
        QFile f(cfg());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    w.Label2[1]->click();
    // A line feed and a carriage return would split the line; the tab, character 1 and 127 stand
    // for the other control characters, 127 being the one that lies above the blank in the code
    // table.
    for (const char16_t c : {u'\n', u'\r', u'\t', u'\x01', u'\x7f'}) {
        for (int box = 0; box < 4; ++box) {
            SCOPED_TRACE(testing::Message() << int(c) << " in box " << box);
            // With a line feed between them, these two paths would take two lines, the file would
            // have five, and each folder after this box would move down by one.
            const QString typed = dir.filePath(QStringLiteral("vat/a")) + QChar(c) + dir.filePath(QStringLiteral("vat/injected"));
            for (int i = 0; i < 4; ++i) w.Text2[i]->setText(i == box ? typed : dir.filePath(QStringLiteral("ok%1").arg(i)));
            boxes.expect(bills::interfaceFolderName(box) + QStringLiteral("中有换行、制表符等控制字符"));
            w.Command5->click();
            EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
            EXPECT_FALSE(w.Picture2->isHidden());
            QFile f(cfg());
            EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.readAll() == kept);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        }
    }
    // The refusals leave the panel usable: once good folders are typed, the same 保存 goes through.
    for (int i = 0; i < 4; ++i) w.Text2[i]->setText(dir.filePath(QStringLiteral("ok%1").arg(i)));
    w.Command5->click();
    ASSERT_TRUE(w.Picture2->isHidden());

    // Written in by hand (or by an earlier version): refused when read, by
    // its line, and the panel opens without it, to be set again.
    {
        QFile f(cfg());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringEncoder("GBK").encode(dir.filePath("vat/a") + u'\t' + dir.filePath("vat/injected") + "\r\n" +
                                             dir.filePath("back") + "\r\n" + dir.filePath("backup") + "\r\n" +
                                             dir.filePath("manual") + "\r\n"));
    }
    // The box is matched by a part of its text, which starts here with the file's path.
    boxes.expect(QDir::toNativeSeparators(cfg()) + QStringLiteral("”第1行（导出文件目录）中有换行、制表符等控制字符"));
    w.Label2[1]->click();
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
    EXPECT_FALSE(w.Picture2->isHidden());
    EXPECT_EQ(w.Text2[0]->text(), QString());
    // Only the refused line's box is empty; the next line keeps its own place.
    EXPECT_EQ(w.Text2[1]->text(), dir.filePath("back"));
}

// The office file is read in free-field form: a comma ends a folder there,
// a double quote is dropped, and so are blanks at its ends. A folder holding
// one would read back as another folder, which an export empties; it is
// refused by its box's name, and nothing is written or made. A file that
// holds one, however it came to, is refused when the panel reads it.
TEST_F(ItemSettings, FolderPanelRefusesAFolderThatWouldNotReadBackAsTyped) {
    QTemporaryDir dir;
    testsupport::Boxes boxes;
    auto& w = open();
    chooseOffice(w, 0);
    w.Label2[1]->click();
    for (int i = 0; i < 4; ++i) w.Text2[i]->setText(dir.filePath(QStringLiteral("ok%1").arg(i)));
    w.Command5->click();
    ASSERT_TRUE(w.Picture2->isHidden());
    const auto fileBytes = [] {
        QFile f(cfg());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray kept = fileBytes();
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The second case shows what is at stake: cut at the comma, "vat/a," followed by the home path
    // would read back as two folders, the second being the user's whole home folder.
    const struct {
        QString typed, refusal;
    } cases[] = {
        {dir.filePath(QStringLiteral("vat/man,ual")), QStringLiteral("中有逗号（,）或双引号（\"），读回时会被拆开，不能保存")},
        {dir.filePath(QStringLiteral("vat/a,")) + QDir::homePath(), QStringLiteral("中有逗号（,）或双引号（\"），读回时会被拆开，不能保存")},
        {dir.filePath(QStringLiteral("vat/\"quoted\"")), QStringLiteral("中有逗号（,）或双引号（\"），读回时会被拆开，不能保存")},
        {dir.filePath(QStringLiteral("vat/blank ")), QStringLiteral("末尾有空格，不能保存；请删去后再试")},
    };
    w.Label2[1]->click();
    for (const auto& c : cases) {
        for (int box = 0; box < 4; ++box) {
            SCOPED_TRACE(testing::Message() << c.typed.toStdString() << " in box " << box);
            for (int i = 0; i < 4; ++i) w.Text2[i]->setText(i == box ? c.typed : dir.filePath(QStringLiteral("ok%1").arg(i)));
            boxes.expect(bills::interfaceFolderName(box) + c.refusal);
            w.Command5->click();
            EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
            EXPECT_FALSE(w.Picture2->isHidden());
            EXPECT_EQ(fileBytes(), kept);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        }
    }

    // Written in by hand (or by an earlier version): the line is refused by
    // its number, and the panel opens with the folders that read as written,
    // the refused one empty, never read as another folder.
    w.Picture2->hide();
    // Here the text already stands in the file, so the wording is that it cannot be used, where
    // the typed one could not be saved.
    const struct {
        QString line, refusal;
    } lines[] = {
        {dir.filePath(QStringLiteral("vat/man,ual")), QStringLiteral("中有逗号（,）或双引号（\"），不能使用")},
        {u'"' + dir.filePath(QStringLiteral("vat/manual")) + u'"', QStringLiteral("中有逗号（,）或双引号（\"），不能使用")},
        {dir.filePath(QStringLiteral("vat/manual ")), QStringLiteral("首尾有空格，不能使用")},
    };
    for (const auto& c : lines) {
        SCOPED_TRACE(c.line.toStdString());
        {
            QFile f(cfg());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QStringEncoder("GBK").encode(dir.filePath("export") + "\r\n" + dir.filePath("back") + "\r\n" +
                                                 dir.filePath("backup") + "\r\n" + c.line + "\r\n"));
        }
        boxes.expect(QStringLiteral("文件“") + QDir::toNativeSeparators(cfg()) + QStringLiteral("”第4行（手动导出目录）") + c.refusal);
        w.Label2[1]->click();
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
        EXPECT_FALSE(w.Picture2->isHidden());
        EXPECT_EQ(w.Text2[2]->text(), dir.filePath("backup"));
        EXPECT_EQ(w.Text2[3]->text(), QString());
        w.Picture2->hide();
    }
}

// An office file that is refused where it is read is mended where it is
// set: the box names the file and the line and sends the user to the panel,
// which opens on the folders that could be read, and its 保存 replaces the
// file whole. A file that cannot be read at all opens it on empty boxes.
TEST_F(ItemSettings, FolderPanelOpensOnARefusedFileAndItsSaveReplacesIt) {
    QTemporaryDir dir;
    testsupport::Boxes boxes;
    auto& w = open();
    chooseOffice(w, 0);
    const QString setAgain = QStringLiteral("请在[接口文件目录设置]中重新设置并保存。");
    const auto fileBytes = [] {
        QFile f(cfg());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // These lines end in a bare line feed, as an editor may leave them, and are still read as
    // separate folders. The save below writes CRLF.
    const QString good = dir.filePath("export") + "\n" + dir.filePath("back") + "\n";
    {
        QFile f(cfg());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringEncoder("GBK").encode(good + dir.filePath("back\tup") + "\n" + dir.filePath("manual") + "\n"));
    }
    // The full message: file, line, the folder's name, the reason, and where to put it right.
    boxes.expect(QStringLiteral("文件“") + QDir::toNativeSeparators(cfg()) +
                 QStringLiteral("”第3行（备份文件目录）中有换行、制表符等控制字符，不能使用\n") + setAgain);
    w.Label2[1]->click();
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
    ASSERT_FALSE(w.Picture2->isHidden());
    EXPECT_EQ(w.Text2[0]->text(), dir.filePath("export"));
    EXPECT_EQ(w.Text2[1]->text(), dir.filePath("back"));
    EXPECT_EQ(w.Text2[2]->text(), QString());
    EXPECT_EQ(w.Text2[3]->text(), dir.filePath("manual"));

    w.Text2[2]->setText(dir.filePath("backup"));
    w.Command5->click();
    EXPECT_TRUE(w.Picture2->isHidden());
    // All four lines are written again from the boxes, the three that were read and the one typed
    // in, so nothing of the refused line survives.
    EXPECT_EQ(fileBytes(), QStringEncoder("GBK").encode(dir.filePath("export") + "\r\n" + dir.filePath("back") + "\r\n" +
                                                       dir.filePath("backup") + "\r\n" + dir.filePath("manual") + "\r\n"));
    EXPECT_TRUE(QDir(dir.filePath("backup")).exists());
    w.Label2[1]->click();
    EXPECT_EQ(w.Text2[2]->text(), dir.filePath("backup"));
    w.Picture2->hide();

    // Not a file at all: nothing of it is read, and the panel opens empty.
    ASSERT_TRUE(QFile::remove(cfg()));
    // A folder in the file's place cannot be opened as a file, which gives a read error with no
    // lines to show.
    ASSERT_TRUE(QDir().mkdir(cfg()));
    // Removes that folder even when an ASSERT below returns early. TearDown removes a file only,
    // so a folder left here would meet the next test.
    const struct Gone {
        ~Gone() { QDir().rmdir(cfg()); }
    } gone;
    boxes.expect(QDir::toNativeSeparators(cfg()));
    w.Label2[1]->click();
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
    EXPECT_TRUE(boxes.shown().back().text.endsWith(setAgain)) << boxes.shown().back().text.toStdString();
    ASSERT_FALSE(w.Picture2->isHidden());
    for (auto* t : w.Text2) EXPECT_EQ(t->text(), QString());
}

// A file an editor saved in UTF-8 naming the manual folder "婷婷", which
// does not exist yet, reads as GBK "濠峰┓" too: the panel opens with the
// refusal giving both readings and the folders that read alike, never
// showing the other name for 保存 to keep. Saved from the panel, the file
// is GBK and the folder is made, so it reads back as typed. A GBK file an
// earlier version wrote naming "闃夸亢x" (UTF-8 "阿俺x"), its folder since
// removed, is refused the same way, and that folder is refused at 保存 by
// its box: the file would read as whichever of the two exists.
TEST_F(ItemSettings, FolderPanelNeverShowsAFolderUnderTheOtherReadingOfItsBytes) {
    QTemporaryDir dir;
    testsupport::Boxes boxes;
    auto& w = open();
    chooseOffice(w, 0);
    const QString manual = dir.filePath(QStringLiteral("婷婷")), garbled = dir.filePath(QStringLiteral("濠峰┓"));
    QDir().mkpath(dir.filePath("export"));
    {
        QFile f(cfg());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Written as UTF-8 without a byte order mark, so nothing in the file says which encoding
        // it is in.
        f.write((dir.filePath("export") + "\n\n\n" + manual + "\n").toUtf8());
    }
    // The placeholders are the file, the UTF-8 reading and the GBK reading, in that order. In this
    // file the UTF-8 reading is the one meant; in the second half of the test it is the GBK one.
    const QString told = QStringLiteral("文件“%1”第4行（手动导出目录）按 UTF-8 读作“%2”，按 GBK 读作“%3”，无法确定是哪一个，"
                                        "不能使用；请用带字节顺序标记（BOM）的 UTF-8 编码保存该文件\n"
                                        "请在[接口文件目录设置]中重新设置并保存。")
                             .arg(QDir::toNativeSeparators(cfg()), manual, garbled);
    boxes.expect(told);
    w.Label2[1]->click();
    // The complete text is compared, so both readings must be there and no second box may have
    // come up.
    EXPECT_EQ(boxes.texts(), QStringList{told});
    ASSERT_FALSE(w.Picture2->isHidden());
    EXPECT_EQ(w.Text2[0]->text(), dir.filePath("export"));
    for (auto* t : w.Text2) EXPECT_NE(t->text(), garbled);

    w.Text2[3]->setText(manual);
    w.Command5->click();
    EXPECT_TRUE(w.Picture2->isHidden());
    EXPECT_TRUE(QFileInfo(manual).isDir());
    EXPECT_FALSE(QFileInfo::exists(garbled));
    w.Label2[1]->click();
    EXPECT_EQ(w.Text2[3]->text(), manual);
    // Still the one box from before: with the folder now made, the file was read without a
    // question.
    EXPECT_EQ(boxes.texts().size(), 1) << boxes.texts().join(u'|').toStdString();
    w.Picture2->hide();

    const QString own = dir.filePath(QStringLiteral("闃夸亢x")), other = dir.filePath(QStringLiteral("阿俺x"));
    {
        QFile f(cfg());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringEncoder("GBK").encode(dir.filePath("export") + "\r\n" + dir.filePath("back") + "\r\n" +
                                             dir.filePath("backup") + "\r\n" + own + "\r\n"));
    }
    // The same message with the roles exchanged: the folder meant, own, is now the GBK reading.
    const QString toldOwn = QStringLiteral("文件“%1”第4行（手动导出目录）按 UTF-8 读作“%2”，按 GBK 读作“%3”，无法确定是哪一个，"
                                           "不能使用；请用带字节顺序标记（BOM）的 UTF-8 编码保存该文件\n"
                                           "请在[接口文件目录设置]中重新设置并保存。")
                                .arg(QDir::toNativeSeparators(cfg()), other, own);
    boxes.expect(toldOwn);
    w.Label2[1]->click();
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
    ASSERT_FALSE(w.Picture2->isHidden());
    EXPECT_EQ(w.Text2[0]->text(), dir.filePath("export"));
    EXPECT_EQ(w.Text2[1]->text(), dir.filePath("back"));
    EXPECT_EQ(w.Text2[2]->text(), dir.filePath("backup"));
    EXPECT_EQ(w.Text2[3]->text(), QString());

    const QByteArray before = [] {
        QFile f(cfg());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // The user types the very name that was refused on reading. As GBK its bytes are also valid
    // UTF-8 for the other name, so saving it would only bring the refusal back at the next
    // reading.
    w.Text2[3]->setText(own);
    boxes.expect(QStringLiteral("手动导出目录“%1”存入文件后也可按 UTF-8 读作“%2”，读回时无法确定是哪一个，不能保存；"
                                "请换用其他字符后再试")
                     .arg(own, other));
    w.Command5->click();
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
    EXPECT_FALSE(w.Picture2->isHidden());
    QFile f(cfg());
    // The file is byte for byte the one put there by hand, so the refusal came before anything was
    // written.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.readAll() == before);
    EXPECT_FALSE(QFileInfo::exists(own));
}

// A line inserted into the office's file or deleted from it moves the
// folders after it into other boxes, and which moved cannot be told: after
// the refusal the panel offers no folder, and 保存 writes exactly what the
// user typed.
TEST_F(ItemSettings, FolderPanelAfterALineInsertedOrDeletedOffersNoFolderAndSavesWhatIsTyped) {
    QTemporaryDir dir;
    testsupport::Boxes boxes;
    auto& w = open();
    chooseOffice(w, 0);
    const QStringList four{dir.filePath("export"), dir.filePath("back"), dir.filePath("backup"), dir.filePath("manual")};
    QList<std::pair<QString, QStringList>> cases;
    // The blank line goes before each of the four lines and, with at = 4, after the last one. That
    // gives five files of five lines.
    for (int at = 0; at <= 4; ++at) {
        QStringList lines = four;
        lines.insert(at, QString());
        cases.append({QStringLiteral("a blank line before line %1").arg(at + 1), lines});
    }
    // Four more files, each three lines long because one folder was taken out.
    for (int gone = 0; gone < 4; ++gone) {
        QStringList lines = four;
        lines.removeAt(gone);
        cases.append({QStringLiteral("line %1 deleted").arg(gone + 1), lines});
    }
    // The last line gets its CRLF too, so four entries make four complete lines, as 保存 writes
    // them.
    const auto gbk = [](const QStringList& lines) -> QByteArray {
        return QStringEncoder("GBK").encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    };
    for (const auto& [name, lines] : cases) {
        SCOPED_TRACE(name.toStdString());
        {
            QFile f(cfg());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(gbk(lines));
        }
        boxes.expect(QStringLiteral("文件“") + QDir::toNativeSeparators(cfg()) +
                     (lines.size() > 4 ? QStringLiteral("”第5行多余：") : QStringLiteral("”缺少第4行（手动导出目录）：")));
        w.Label2[1]->click();
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
        ASSERT_FALSE(w.Picture2->isHidden());
        // Not even the lines above the change are offered, since the file does not show where the
        // change was made.
        for (auto* t : w.Text2) EXPECT_EQ(t->text(), QString());
        // Only the export and write-back folders are set again.
        w.Text2[0]->setText(four[0]);
        w.Text2[1]->setText(four[1]);
        w.Command5->click();
        EXPECT_TRUE(w.Picture2->isHidden());
        QFile f(cfg());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // The two boxes left empty become two blank lines. No folder of the damaged file is
        // carried over, and the file has its four lines again.
        EXPECT_EQ(f.readAll(), gbk({four[0], four[1], QString(), QString()}));
    }
}

TEST_F(ItemSettings, NewFolderTakesTheFirstFreeNameAndIsRenamedInPlace) {
    QTemporaryDir dir;
    // The plain name and the one with 1 are taken, so the first free name is the one with 2.
    QDir(dir.path()).mkdir(QStringLiteral("新建文件夹"));
    QDir(dir.path()).mkdir(QStringLiteral("新建文件夹1"));
    auto& w = open();
    chooseOffice(w, 0);
    w.Label2[1]->click();
    w.Command6[0]->click();
    w.Dir1_Change(dir.path());
    // The folder is made on the disk at once under the free name, and the box for renaming it
    // opens on that name.
    w.Command9->click();
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("新建文件夹2"))).exists());
    EXPECT_FALSE(w.Text4->isHidden());
    EXPECT_EQ(w.Text4->text(), QStringLiteral("新建文件夹2"));
    EXPECT_EQ(w.Dir1->currentItem()->text(), QStringLiteral("新建文件夹2"));
    w.Text4->setText(QStringLiteral("导出"));
    // Enter renames the folder that was made; the old name is gone from the disk, and the list
    // stays on the same folder under its new name.
    enter(w.Text4);
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("导出"))).exists());
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("新建文件夹2"))).exists());
    EXPECT_EQ(w.Dir1->currentItem()->text(), QStringLiteral("导出"));
    EXPECT_TRUE(w.Text4->isHidden());

    testsupport::Boxes boxes;
    // The name with 2 is free again after the rename, so a new folder is made first. Giving it the
    // name of the folder beside it is what gets refused.
    w.Command9->click();
    w.Text4->setText(QStringLiteral("导出"));
    boxes.expect(QStringLiteral("文件已存在"));
    enter(w.Text4);
    EXPECT_TRUE(boxes.allShown());
}

// The browser's rule on its own, without window or database. Indexes 0 to 2 clash with either of
// the other two among the first three folders. A box does not clash with its own folder, as {0,
// "/a"} shows, nor with the fourth, as {0, "/d"} shows, and index 3 may take a folder already used
// by another box.
TEST(InterfaceFolders, ChoiceClashRule) {
    const std::array<QString, 4> f{"/a", "/b", "/c", "/d"};
    struct Case {
        int index;
        const char* path;
        bool clash;
    };
    for (const Case& c : {Case{0, "/b", true}, Case{1, "/c", true}, Case{2, "/a", true}, Case{0, "/a", false},
                          Case{0, "/d", false}, Case{3, "/a", false}, Case{1, "/B", false}}) {
        EXPECT_EQ(bills::clashesWithOtherFolders(c.index, QString::fromLatin1(c.path), f), c.clash)
            << c.index << ' ' << c.path;
    }
}
