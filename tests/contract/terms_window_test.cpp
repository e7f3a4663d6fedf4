// The contract record's main-terms templates, plan buttons, calendar and
// field rules, driven as a user drives them.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringEncoder>

#include "plans/frm合同履行计划.h"
#include "plans/frm合同收付款计划设置.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/settings.h"
#include "record_fixture.h"

using platform::Answer;

namespace {
const QString kAskSave = QStringLiteral("确认要把当前的主要条款内容保存为模块？");
const QString kChooseType = QStringLiteral("请选择合同类型");
// The name is built from the department and type that newWithTerms works with, each as code, blank
// and name, so it must change along with them.
const QString kTemplate01 = QStringLiteral("0101 工程部01 维修合同主要条款.TXT");

QString templateFile(const QString& name = kTemplate01) { return QDir(platform::programFolder()).filePath(name); }
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}
QByteArray gbk(const QString& s) { return QStringEncoder("GBK").encode(s); }

// Sends the event straight to the box, so the field's focus rule runs even if the window is not
// active, and it has run by the time this returns. The box that was entered before gets no
// focus-out event.
void focus(QWidget* box) {
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(box, &in);
}
}  // namespace

// Fixture for the record window's templates, plans, calendar and field rules. Templates are files
// in the program folder and so outlive the test database, which is why SetUp clears them
// separately. Tests drive the real buttons; message boxes and modal windows are scripted ahead of
// the click that opens them, since that click does not return until they are closed.
class TermsWindow : public RecordDb {
protected:
    void SetUp() override {
        RecordDb::SetUp();
        QDir folder(platform::programFolder());
        // Folders are listed as well as files, because one test puts a folder under a template's
        // name, and that takes a recursive removal.
        for (const QString& f : folder.entryList({QStringLiteral("*主要条款.TXT")}, QDir::Files | QDir::Dirs))
            QFileInfo(folder.filePath(f)).isDir() ? (void)QDir(folder.filePath(f)).removeRecursively()
                                                 : (void)folder.remove(f);
    }
    void TearDown() override {
        // The plan windows go before the base class tears down what they were opened on, so none
        // carries its state into the next test.
        platform::unloadForm<frm合同履行计划>();
        platform::unloadForm<frm合同收付款计划设置>();
        RecordDb::TearDown();
    }
    // A new contract in the window with a type chosen and terms typed.
    static Frm合同信息& newWithTerms(const QString& terms, const QString& typeCode = QStringLiteral("01")) {
        // The type is chosen before the terms are typed, and the contract is not saved; a template
        // needs only the type and the text in the window.
        auto& w = openAdd();
        chooseType(w, typeCode);
        w.setText1(7, terms);
        return w;
    }
    // Fits only a save that succeeds, as it scripts the question and no error box.
    static void saveTemplate(Frm合同信息& w) {
        testsupport::Boxes boxes;
        boxes.expect(kAskSave, Answer::Yes);
        w.Command17->click();
    }
};

// ---------------------------------------------------------------------------
// Main-terms templates

TEST_F(TermsWindow, TemplateIsSavedPerDepartmentAndTypeAndAppendedOnUse) {
    auto& w = newWithTerms(QStringLiteral("第一条 付款\n第二条 维修"));
    saveTemplate(w);
    EXPECT_EQ(fileBytes(templateFile()), gbk(QStringLiteral("第一条 付款\r\n第二条 维修\r\n")));

    // No keeps the file as it was.
    w.setText1(7, QStringLiteral("别的"));
    {
        testsupport::Boxes boxes;
        boxes.expect(kAskSave, Answer::No);
        w.Command17->click();
        EXPECT_EQ(boxes.shown().front().title, platform::programTitle());
    }
    EXPECT_EQ(fileBytes(templateFile()), gbk(QStringLiteral("第一条 付款\r\n第二条 维修\r\n")));

    // Used twice, its lines follow the text in the box twice.
    w.setText1(7, QStringLiteral("前言"));
    w.Command29->click();
    w.Command29->click();
    EXPECT_EQ(w.text1(7), QStringLiteral("前言\n第一条 付款\n第二条 维修\n第一条 付款\n第二条 维修"));

    // Another type, or the same type under another department, finds none.
    chooseType(w, QStringLiteral("02"));
    w.setText1(7, QStringLiteral("不变"));
    w.Command29->click();
    EXPECT_EQ(w.text1(7), QStringLiteral("不变"));
    // Opening for a new contract under 0202 replaces the earlier record, and the terms box starts
    // empty. It must stay empty although 0101 has a template for the same type 01.
    w.open({QStringLiteral("新增"), QStringLiteral("0202"), QStringLiteral("0202 财务部"), {}, {}});
    chooseType(w, QStringLiteral("01"));
    w.Command29->click();
    EXPECT_EQ(w.text1(7), QString());
}

// The empty text is saved as a lone CR LF and read back as one empty line. After 甲 that line adds
// a line feed, while in an empty box it leaves nothing to see.
TEST_F(TermsWindow, EmptyTermsMakeATemplateOfOneEmptyLine) {
    auto& w = newWithTerms(QString());
    saveTemplate(w);
    EXPECT_EQ(fileBytes(templateFile()), QByteArray("\r\n"));
    w.setText1(7, QStringLiteral("甲"));
    w.Command29->click();
    EXPECT_EQ(w.text1(7), QStringLiteral("甲\n"));
    w.setText1(7, QString());
    w.Command29->click();
    EXPECT_EQ(w.text1(7), QString());
}

TEST_F(TermsWindow, TemplatesNeedAType) {
    auto& w = openAdd();
    w.setText1(7, QStringLiteral("条款"));
    testsupport::Boxes boxes;
    // The first two boxes belong to saving, which asks for confirmation before it checks the type;
    // the third belongs to using a template.
    boxes.expect(kAskSave, Answer::Yes).expect(kChooseType).expect(kChooseType);
    w.Command17->click();  // asks first, then looks at the type
    w.Command29->click();
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(w.text1(7), QStringLiteral("条款"));
    EXPECT_TRUE(QDir(platform::programFolder()).entryList({QStringLiteral("*主要条款.TXT")}).isEmpty());
}

TEST_F(TermsWindow, TemplateFileErrorsAreShownAndEndTheAction) {
    ASSERT_TRUE(QDir(platform::programFolder()).mkdir(kTemplate01));  // a folder where the file belongs
    auto& w = newWithTerms(QStringLiteral("条款"));
    {
        testsupport::Boxes boxes;
        boxes.expect(kAskSave, Answer::Yes).expect(QStringLiteral("75 "));
        w.Command17->click();
        EXPECT_TRUE(boxes.allShown());
        // The error box bears the program file's title, while the confirmation question bears the
        // program's title.
        EXPECT_EQ(boxes.shown().back().title, platform::programFileTitle());
    }
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("75 "));
        w.Command29->click();
        EXPECT_TRUE(boxes.allShown());
    }
    // Neither failure may touch the terms in the box, which the user has not saved yet.
    EXPECT_EQ(w.text1(7), QStringLiteral("条款"));
}

// ---------------------------------------------------------------------------
// Plan buttons

TEST_F(TermsWindow, PlanButtonsOpenThePlansOfTheSavedContractAndKeepUnsavedEdits) {
    addContract(QStringLiteral("A"), {{"合同金额", 1000}, {"合同起始日期", QDate(2024, 2, 1)},
                                      {"合同终止日期", QDate(2025, 1, 31)}});
    auto& w = openContract(QStringLiteral("A"));
    ASSERT_TRUE(w.Command16->isEnabled() && w.Command7->isEnabled());
    // The name is changed in the window only, with blanks around it, to show that the plans take
    // the name from the field and not from the database.
    w.setText1(0, QStringLiteral(" 改了未存 "));

    testsupport::Modals modals;
    // The handlers run in the order the windows open, one per modal window. Each must press its
    // window's closing button, or the click on the record window would not return.
    modals
        .then([](platform::Form& f) {
            auto& p = static_cast<frm合同履行计划&>(f);
            EXPECT_EQ(p.tag, QStringLiteral("编辑"));
            EXPECT_EQ(p.Text4[0]->text(), QStringLiteral("A"));
            EXPECT_EQ(p.Text4[1]->text(), QStringLiteral(" 改了未存 "));
            p.Command2->click();
        })
        .then([](platform::Form& f) {
            auto& p = static_cast<frm合同收付款计划设置&>(f);
            EXPECT_EQ(p.windowTitle(), QStringLiteral("合同收款计划设置"));
            EXPECT_EQ(p.Label1->text(), QStringLiteral("A 改了未存"));
            EXPECT_EQ(p.contractNumber(), QStringLiteral("A"));
            EXPECT_EQ(p.Label13[1]->text(), QStringLiteral("1000.00"));
            EXPECT_EQ(p.DTPicker2->value(), QDate(2024, 2, 1));
            EXPECT_EQ(p.DTPicker3->value(), QDate(2025, 1, 31));
            p.Command4->click();
        });
    w.Command16->click();
    w.Command7->click();
    EXPECT_EQ(modals.shownCount(), 2);
    EXPECT_EQ(w.text1(0), QStringLiteral(" 改了未存 "));  // the plans change no contract field

    // A payment type opens the payment plan.
    addContract(QStringLiteral("B"), {{"合同类型", "02"}});
    // The record window is reused, so w now shows contract B.
    openContract(QStringLiteral("B"));
    testsupport::Modals payment;
    payment.then([](platform::Form& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("合同付款计划设置"));
        static_cast<frm合同收付款计划设置&>(f).Command4->click();
    });
    w.Command7->click();
}

// A plan is stored under the contract's number, so both buttons stay disabled until the first
// save. Whether it is a receipt or a payment plan depends on the type, so an unknown type brings
// up the request to choose one instead of a window.
TEST_F(TermsWindow, PlansWaitForTheFirstSaveAndNeedAKnownType) {
    auto& w = openAdd();
    EXPECT_FALSE(w.Command7->isEnabled());
    EXPECT_FALSE(w.Command16->isEnabled());
    fillNew(w);
    w.setText1(1, QStringLiteral("新-1"));
    w.Command2->click();
    EXPECT_TRUE(w.Command7->isEnabled() && w.Command16->isEnabled());

    // A stored contract whose type is not offered here: its plan's kind is unknown.
    addContract(QStringLiteral("C"), {{"合同类型", "99"}});
    openContract(QStringLiteral("C"));
    ASSERT_TRUE(w.Command7->isEnabled());
    testsupport::Boxes boxes;
    boxes.expect(kChooseType);
    w.Command7->click();  // no plan window (an unscripted one fails the test)
    EXPECT_TRUE(boxes.allShown());
}

// ---------------------------------------------------------------------------
// The calendar and the field rules

TEST_F(TermsWindow, CalendarFillsTheFieldOfTheLastButtonPressed) {
    // Approved, not yet signed: the signing date's calendar button is offered.
    addContract(QStringLiteral("A"), {{"合同状态", "审批通过"}, {"提交日期", "2024-01-02 09:00:00"},
                                      {"流转结束日期", "2024-01-05 09:00:00"}, {"流转通过", 1}});
    auto& w = openContract(QStringLiteral("A"));
    ASSERT_FALSE(w.Command15->isHidden());
    EXPECT_TRUE(w.MonthView1->isHidden());
    EXPECT_EQ(w.MonthView1->selectedDate(), QDate::currentDate());

    w.Command15->click();
    EXPECT_FALSE(w.MonthView1->isHidden());
    // The calendar's tag holds the index of the field it will fill, here Text1[10]; a click on a
    // day writes to that field and hides the calendar.
    EXPECT_EQ(Frm合同信息::tagOf(w.MonthView1), QStringLiteral("10"));
    // The position is mapped to the window, because the field's own coordinates are relative to
    // its parent, which need not be the window.
    const QPoint field = w.Text1[10]->mapTo(&w, QPoint(0, 0));
    EXPECT_EQ(w.MonthView1->x(), field.x());
    EXPECT_LT(w.MonthView1->geometry().bottom(), field.y());  // above its field
    // Emitting the signal stands in for a click on a day, with no need to find that day's place on
    // the screen.
    emit w.MonthView1->clicked(QDate(2024, 3, 5));
    EXPECT_EQ(w.text1(10), QStringLiteral("2024-03-05"));
    EXPECT_TRUE(w.MonthView1->isHidden());

    // It opens on the date last clicked, not on the field's.
    w.setText1(10, QStringLiteral("2024-07-01"));
    w.Command15->click();
    EXPECT_EQ(w.MonthView1->selectedDate(), QDate(2024, 3, 5));
    w.Command15->click();  // turns it over
    EXPECT_TRUE(w.MonthView1->isHidden());

    // The signing's date comes from the calendar.
    w.Command15->click();
    emit w.MonthView1->clicked(QDate(2024, 2, 1));
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("请核对"), Answer::Yes);
        // Signing reads the date from the field and stores it as both the signing date and the
        // effective date, as the next two checks show.
        w.Command18->click();
    }
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("合同签订日期")), QStringLiteral("2024-02-01"));
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("合同生效日期")), QStringLiteral("2024-02-01"));
}

// Entering a period field shows its own calendar button and hides the other one. One calendar
// serves both fields through its tag, so a press on the other field's button while it is open has
// to change the target before the next date is picked.
TEST_F(TermsWindow, PeriodButtonsFollowTheFocusAndTheCalendarRetargets) {
    auto& w = openAdd();
    EXPECT_TRUE(w.Command13->isHidden() && w.Command14->isHidden());
    focus(w.Text1[5]);
    EXPECT_FALSE(w.Command13->isHidden());
    EXPECT_TRUE(w.Command14->isHidden());
    w.Command13->click();
    EXPECT_FALSE(w.MonthView1->isHidden());
    EXPECT_GT(w.MonthView1->y(), w.Text1[5]->mapTo(&w, QPoint(0, 0)).y());  // below its field
    emit w.MonthView1->clicked(QDate(2024, 1, 1));
    EXPECT_EQ(w.text1(5), QStringLiteral("2024-01-01"));

    focus(w.Text1[6]);
    EXPECT_TRUE(w.Command13->isHidden());
    EXPECT_FALSE(w.Command14->isHidden());
    // The calendar is opened for the end field and left open, which sets up the change of target
    // that follows.
    w.Command14->click();
    focus(w.Text1[5]);
    w.Command13->click();  // open for 至: hidden and now for 从
    EXPECT_TRUE(w.MonthView1->isHidden());
    EXPECT_EQ(Frm合同信息::tagOf(w.MonthView1), QStringLiteral("5"));
    w.Command13->click();
    emit w.MonthView1->clicked(QDate(2024, 1, 2));
    EXPECT_EQ(w.text1(5), QStringLiteral("2024-01-02"));
    // The end field is still empty, so the date went to the new target alone.
    EXPECT_EQ(w.text1(6), QString());

    // Any field outside the period hides both buttons again.
    focus(w.Text1_7);
    EXPECT_TRUE(w.Command13->isHidden() && w.Command14->isHidden());

    // After submission neither shows.
    addContract(QStringLiteral("S"), {{"合同状态", "审批中"}, {"提交日期", "2024-01-02 09:00:00"}});
    // The contract has been submitted, so entering the period fields must no longer offer a way to
    // change them.
    openContract(QStringLiteral("S"));
    focus(w.Text1[5]);
    focus(w.Text1[6]);
    EXPECT_TRUE(w.Command13->isHidden() && w.Command14->isHidden());
}

// The count is renewed on each change of field 5 or 6, but only while both hold dates; otherwise
// the label is left as it was. Loading a record is different and must not leave an old count
// behind.
TEST_F(TermsWindow, DayCountFollowsThePeriodFields) {
    auto& w = openAdd();
    EXPECT_EQ(w.Label1[17]->text(), QString());
    w.setText1(5, QStringLiteral("2024-03-05"));
    EXPECT_EQ(w.Label1[17]->text(), QString());
    w.setText1(6, QStringLiteral("2024-03-05"));
    EXPECT_EQ(w.Label1[17]->text(), QStringLiteral("共 1 天"));
    w.setText1(6, QStringLiteral("2024-03-04"));
    EXPECT_EQ(w.Label1[17]->text(), QStringLiteral("共 0 天"));
    w.setText1(6, QString());  // the last count stays
    EXPECT_EQ(w.Label1[17]->text(), QStringLiteral("共 0 天"));
    w.setText1(0, QStringLiteral("2024-01-01"));  // other fields count nothing
    EXPECT_EQ(w.Label1[17]->text(), QStringLiteral("共 0 天"));

    // Loading counts the stored period; a contract without an end shows no
    // count rather than one made with the previous contract's end.
    addContract(QStringLiteral("A"), {{"合同起始日期", QDate(2024, 1, 1)}, {"合同终止日期", QDate(2024, 12, 31)}});
    // B has a start and no end. It is opened after A in the same window, the order in which A's
    // end date could slip into B's count.
    addContract(QStringLiteral("B"), {{"合同起始日期", QDate(2025, 1, 1)}});
    openContract(QStringLiteral("A"));
    EXPECT_EQ(w.Label1[17]->text(), QStringLiteral("共 366 天"));
    openContract(QStringLiteral("B"));
    EXPECT_EQ(w.Label1[17]->text(), QString());
}

TEST_F(TermsWindow, NumberFieldEmptiesOnEveryEntryInAddMode) {
    auto& w = openAdd();
    // Entering the number field of a new contract clears it, both when it holds a typed number and
    // when it holds the automatic placeholder.
    focus(w.Text1[1]);
    EXPECT_EQ(w.text1(1), QString());
    w.setText1(1, QStringLiteral("手编-1"));
    focus(w.Text1[0]);
    focus(w.Text1[1]);
    EXPECT_EQ(w.text1(1), QString());

    // Ticked for automatic numbering the placeholder goes too, and the
    // emptied box is refused by the save until the tick puts it back.
    w.Check1->click();
    focus(w.Text1[1]);
    EXPECT_EQ(w.text1(1), QString());
    // Fills the other required fields but not the number, so the refusal below can only be about
    // the number.
    fillNew(w);
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("请输入合同编号"));
        w.Command2->click();
    }
    EXPECT_EQ(contracts(), 0);
    // The box is still ticked, so the first click unticks it; the second ticks it again and brings
    // the placeholder back. The save then swaps the placeholder for the real number, HT-00000001.
    w.Check1->click();
    w.Check1->click();
    w.Command2->click();
    EXPECT_EQ(w.text1(1), QStringLiteral("HT-00000001"));
    EXPECT_EQ(contracts(), 1);

    // Saved, the window edits the contract and keeps its number.
    focus(w.Text1[1]);
    // After the save the window is no longer in add mode, so entering the field must not clear a
    // number that is already stored.
    EXPECT_EQ(w.text1(1), QStringLiteral("HT-00000001"));
}

TEST_F(TermsWindow, ViewModeOpensThePlanToBrowseOnly) {
    addContract(QStringLiteral("A"), {{"合同状态", "履行中"}, {"合同金额", 1000}});
    // One stored plan row gives the grid something to show: with its header it counts 2 rows
    // below.
    insert("合同收款计划表", {{"合同编号", "A"}, {"收款日期", QDate(2024, 3, 1)}, {"收款金额", 1000}, {"余额", 1000}});
    auto& w = openContract(QStringLiteral("A"), QStringLiteral("查看"));
    // The progress and the plan stay; nothing that changes the contract.
    EXPECT_TRUE(w.Command9->isEnabled());
    for (QPushButton* b : {w.Command16, w.Command18, w.Command19, w.Command20, w.Command31, w.Command4, w.Command11,
                           w.Command8})
        EXPECT_FALSE(b->isEnabled());
    // ASSERT is used because the scripted window below would never open from a disabled button.
    ASSERT_TRUE(w.Command7->isEnabled());
    testsupport::Modals modals;
    modals.then([](platform::Form& f) {
        auto& p = static_cast<frm合同收付款计划设置&>(f);
        EXPECT_EQ(p.MSFlexGrid1->rows(), 2);
        for (QPushButton* b : {p.Command5, p.Command2, p.Command1, p.Command3, p.Command8, p.Command9})
            EXPECT_FALSE(b->isEnabled());
        // Closing stays possible in view mode, and the next line depends on it to end the modal
        // window.
        EXPECT_TRUE(p.Command4->isEnabled());
        p.Command4->click();
    });
    w.Command7->click();
    EXPECT_EQ(modals.shownCount(), 1);

    // Opened again to edit, the editor offers its buttons again.
    addContract(QStringLiteral("B"));
    // Contract B is opened for editing after a view. The plan editor must switch its buttons back
    // on, as the disabled state from the first opening could otherwise remain.
    openContract(QStringLiteral("B"));
    testsupport::Modals edit;
    edit.then([](platform::Form& f) {
        auto& p = static_cast<frm合同收付款计划设置&>(f);
        EXPECT_TRUE(p.Command8->isEnabled());
        p.Command4->click();
    });
    w.Command7->click();
    EXPECT_EQ(edit.shownCount(), 1);
}
