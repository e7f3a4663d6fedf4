// The contract record driven as a user drives it: open it from the list,
// fill the fields, press the buttons, answer the boxes; then the rows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCalendarWidget>
#include <QDir>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QPushButton>
#include <QTest>

#include "common/permissions.h"
#include "contract/supplier_picker.h"
#include "platform/grid.h"
#include "platform/settings.h"
#include "record_fixture.h"
#include "support/harness.h"
#include "support/held_table.h"
#include "support/mdi_main.h"
#include "support/modal_loop.h"

using platform::Answer;

namespace {
// Box text that closes both a renewal and a supplement once the new contract has been written, so
// a test expecting it also proves that the confirm went through to the end.
const QString kDone = QStringLiteral("请继续补充收付款计划等续签合同的相关信息");

// An approved contract, not yet signed.
int addApproved(const QString& number, const Cols& more = {}) {
    // The one-year period matters to the renewal tests: from 2024-01-01 to 2024-12-31 they expect
    // 2025-01-01 to 2025-12-31 as the proposal. No signing date is given, so the signing tests
    // start with that check still to pass.
    Cols cols{{"合同名称", "物业服务"},
              {"合同状态", "审批通过"},
              {"提交日期", "2024-01-02 09:00:00"},
              {"流转结束日期", "2024-01-05 09:00:00"},
              {"流转通过", 1},
              {"合同起始日期", QDate(2024, 1, 1)},
              {"合同终止日期", QDate(2024, 12, 31)}};
    return RecordDb::addContract(number, cols + more);
}

// A contract in force.
int addRunning(const QString& number, const Cols& more = {}) {
    const int id = addApproved(number, more);
    // The update runs after the insert, so status, signing date, effective date and amount get
    // these values even if the caller passed other ones in `more`. The 5000 comes back in the
    // follow-up tests as the proposed or unchanged amount.
    db::Query q(QStringLiteral("UPDATE 合同信息 SET 合同状态 = '履行中', 合同签订日期 = '2024-01-01', "
                               "合同生效日期 = '2024-01-01', 合同金额 = 5000 WHERE id = ?"));
    q.bind(id).exec();
    return id;
}
}  // namespace

// Adds nothing to the database fixture; it gives the window tests their suite name and is the base
// that Counterparty extends with suppliers.
class RecordWindow : public RecordDb {};

// ---------------------------------------------------------------------------
// Save and numbering

TEST_F(RecordWindow, NewContractGetsTheNextAutomaticNumber) {
    // One seeded table and the number expected from it. The number is the type's prefix, a dash
    // and the serial padded to eight digits, so serial 42 of type 01 gives HT-00000042. For type
    // 02, whose prefix is empty, the dash stays: -00000042.
    struct Case {
        const char* what;
        std::function<void()> seed;
        const char* type;
        const char* number;
        long long serial;
    };
    const Case cases[] = {
        {"after 41", [] { addContract(QStringLiteral("HT-00000041"), {{"流水号", 41}}); }, "01", "HT-00000042", 42},
        {"past a typed number",
         [] {
             // The second row has a number but no serial. The highest serial is therefore 41, the
             // next candidate HT-00000042 is already in use, and numbering has to move on to 43,
             // which must also be the serial stored.
             addContract(QStringLiteral("HT-00000041"), {{"流水号", 41}});
             addContract(QStringLiteral("HT-00000042"));
         },
         "01", "HT-00000043", 43},
        {"empty prefix", [] { addContract(QStringLiteral("X-00000041"), {{"流水号", 41}}); }, "02", "-00000042", 42},
        {"empty table", [] {}, "01", "HT-00000001", 1},
    };
    for (const auto& c : cases) {
        // Serials follow from what the table holds, so rows saved by the previous case have to go
        // before the next seed.
        db::exec(QStringLiteral("DELETE FROM 合同信息"));
        c.seed();
        auto& w = openAdd();
        fillNew(w, QString::fromUtf8(c.type));
        // A click toggles the box, so this relies on openAdd leaving automatic numbering switched
        // off each time, also when the same window served the previous case.
        w.Check1->click();
        EXPECT_EQ(w.text1(1), QStringLiteral("<保存时自动生成编号>")) << c.what;
        EXPECT_TRUE(w.Text1[1]->isReadOnly()) << c.what;
        w.Command2->click();

        const QString number = QString::fromUtf8(c.number);
        EXPECT_EQ(w.text1(1), number) << c.what;
        EXPECT_EQ(column(number, QStringLiteral("流水号")).toLongLong(), c.serial) << c.what;
        EXPECT_EQ(text(number, QStringLiteral("合同状态")), QStringLiteral("未提交")) << c.what;
        EXPECT_EQ(text(number, QStringLiteral("对应部门")), QStringLiteral("0101")) << c.what;
        EXPECT_EQ(text(number, QStringLiteral("合同类型")), QString::fromUtf8(c.type)) << c.what;
        EXPECT_EQ(text(number, QStringLiteral("CzyDH")), QStringLiteral("0007")) << c.what;
        // After the save the number box carries the row's id in its tag. A new contract has an
        // empty tag, which is how the two states can be told apart.
        EXPECT_EQ(Frm合同信息::tagOf(w.Text1[1]), QString::number(column(number, QStringLiteral("id")).toInt()));
        // The switch from 新增 to 修改 makes the next press of the save button update this row instead
        // of inserting a second one.
        EXPECT_EQ(w.state().mode, QStringLiteral("修改")) << c.what;
        EXPECT_TRUE(w.Text1[1]->isReadOnly()) << c.what;
    }
}

// What names the window (the main window's title, its window list) is told
// when the first save gives the new contract its number and the mode 修改.
TEST_F(RecordWindow, TheFirstSaveTellsTheWindowsNewName) {
    // The area has to be set before the window opens, otherwise the record gets no sub-window to
    // watch. It is declared first so that it outlives everything placed in it.
    QMdiArea area;
    platform::setMdiArea(&area);
    auto& w = openAdd();
    ASSERT_NE(w.subWindow(), nullptr);
    EXPECT_EQ(w.windowMenuDetail(), QStringLiteral("新增"));
    // Event filter that notes the window's name at the moment each name change is announced. An
    // announcement sent before the number was in place would thus record the old name. Returning
    // false lets the event travel on.
    struct Names : QObject {
        Frm合同信息* w = nullptr;
        QStringList told;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == platform::nameChangeEvent()) told << w->windowMenuDetail();
            return false;
        }
    } names;
    names.w = &w;
    // Installed after opening, so the list holds just what the save announces and nothing from the
    // load.
    w.subWindow()->installEventFilter(&names);
    fillNew(w, QStringLiteral("01"));
    w.Check1->click();
    w.Command2->click();
    w.subWindow()->removeEventFilter(&names);
    EXPECT_EQ(w.state().mode, QStringLiteral("修改"));
    EXPECT_EQ(w.windowMenuDetail(), QStringLiteral("HT-00000001"));
    // The last announcement is the one that counts, since earlier ones may come while the save is
    // half done. With nothing announced the index is -1 and value() yields an empty string, so the
    // check fails instead of crashing.
    EXPECT_EQ(names.told.value(names.told.size() - 1), QStringLiteral("HT-00000001")) << names.told.join(u' ').toStdString();
    // The window is unloaded while its area still exists; the global pointer is cleared afterwards
    // because the area is a local of this test.
    w.unload();
    platform::setMdiArea(nullptr);
}

// Saves with a typed number, then saves again. The first press must insert and unlock the actions
// that need a stored row; the second must update, which the row count of 1 proves.
TEST_F(RecordWindow, FirstSaveStoresTheFieldsAndOpensTheFurtherActions) {
    auto& w = openAdd();
    EXPECT_FALSE(w.Frame1->isEnabled());
    EXPECT_FALSE(w.Frame3->isEnabled());
    fillNew(w);
    w.setText1(1, QStringLiteral("自编-1"));
    w.setText1(7, QStringLiteral("第一条\n第二条"));
    w.setText1(8, QStringLiteral("李四"));
    // The bank is typed straight into the counterparty panel's field without confirming the panel,
    // and the save still has to take it along.
    w.Text4[1]->setText(QStringLiteral("建行"));
    w.Command2->click();

    const QString n = QStringLiteral("自编-1");
    // A typed number takes no serial. Null here keeps it out of the sequence from which automatic
    // numbers are derived.
    EXPECT_TRUE(column(n, QStringLiteral("流水号")).isNull());
    EXPECT_EQ(text(n, QStringLiteral("合同名称")), QStringLiteral("电梯维修"));
    EXPECT_EQ(column(n, QStringLiteral("合同金额")).toString().toDouble(), 1200.5);
    EXPECT_EQ(text(n, QStringLiteral("合同起始日期")), QStringLiteral("2024-01-01"));
    EXPECT_EQ(text(n, QStringLiteral("主要条款")), QStringLiteral("第一条\n第二条"));
    EXPECT_EQ(text(n, QStringLiteral("对方开户行")), QStringLiteral("建行"));
    EXPECT_EQ(column(n, QStringLiteral("是否是合格供方")).toInt(), 0);
    // Boxes left empty on a save are stored as Null, not as empty text. Signing differs: there an
    // empty signatory is stored as empty text.
    for (const char* empty : {"对方单位", "签约人", "对方帐号"})
        EXPECT_TRUE(column(n, QString::fromUtf8(empty)).isNull()) << empty;

    EXPECT_TRUE(w.Frame3->isEnabled());
    for (QPushButton* b : {w.Command11, w.Command16, w.Command5, w.Command3, w.Command9, w.Command2})
        EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
    EXPECT_TRUE(w.Command10->isHidden());  // never shown in this window

    // The second press updates the same row.
    w.setText1(0, QStringLiteral("电梯维修（改）"));
    w.Command2->click();
    EXPECT_EQ(contracts(), 1);
    EXPECT_EQ(text(n, QStringLiteral("合同名称")), QStringLiteral("电梯维修（改）"));
}

// Each case spoils one thing in an otherwise complete form and expects a single message, an
// unchanged row count and the mode still 新增, so the user can correct the entry and press again.
TEST_F(RecordWindow, SaveChecksComeFirstAndNothingIsWritten) {
    struct Case {
        const char* what;
        std::function<void(Frm合同信息&)> fill;
        const char* message;
    };
    // The order of the checks is part of the contract. When a number in use and the amount 12x
    // come together, the number is reported; 12x alone gives the type mismatch that names the
    // column.
    const Case cases[] = {
        {"no name", [](Frm合同信息& w) { w.setText1(0, QString()); }, "合同名称不能为空，请填写合同名称!"},
        {"number placeholder", [](Frm合同信息&) {}, "请输入合同编号"},
        {"no type", [](Frm合同信息& w) { w.setText1(1, QStringLiteral("A")); w.setText1(3, QString()); },
         "请选择合同类型"},
        {"bad end date", [](Frm合同信息& w) { w.setText1(1, QStringLiteral("A")); w.setText1(6, QStringLiteral("2024-13-01")); },
         "请输入正确合同的起止日期"},
        {"typed number in use", [](Frm合同信息& w) { w.setText1(1, QStringLiteral("HT-00000007")); },
         "HT-00000007编号的合同已经存在，请输入其他的合同编号"},
        // The number in use is told before a value the column would refuse.
        {"typed number in use, amount no number",
         [](Frm合同信息& w) { w.setText1(1, QStringLiteral("HT-00000007")); w.setText1(4, QStringLiteral("12x")); },
         "HT-00000007编号的合同已经存在，请输入其他的合同编号"},
        {"amount no number", [](Frm合同信息& w) { w.setText1(1, QStringLiteral("A")); w.setText1(4, QStringLiteral("12x")); },
         "13 类型不匹配（合同金额）"},
    };
    // This row makes HT-00000007 a number in use and is also the one contract counted after each
    // refused save.
    addContract(QStringLiteral("HT-00000007"));
    for (const auto& c : cases) {
        auto& w = openAdd();
        fillNew(w);
        c.fill(w);
        // A fresh set of expectations per case. They must be in place before the click, because
        // the click returns only after the box has been answered.
        testsupport::Boxes boxes;
        boxes.expect(QString::fromUtf8(c.message));
        w.Command2->click();
        EXPECT_TRUE(boxes.allShown()) << c.what;
        EXPECT_EQ(contracts(), 1) << c.what;
        EXPECT_EQ(w.state().mode, QStringLiteral("新增")) << c.what;
    }
}

// Covers an edit of a stored row and the same save once the row has disappeared. An update that
// finds no row must report it and must not fall back to inserting, hence the count of 0 at the
// end.
TEST_F(RecordWindow, EditSavesTheSameRowAndSaysWhenItIsGone) {
    addContract(QStringLiteral("A"), {{"是否是合格供方", 1}, {"合格供方代码", "S01"}, {"对方单位", "上海电梯"},
                                      {"对方开户行", "工行"}, {"合同起始日期", QDate(2024, 1, 1)},
                                      {"合同终止日期", QDate(2024, 12, 31)}});
    auto& w = openContract(QStringLiteral("A"));
    EXPECT_FALSE(w.Label1[16]->isHidden());
    // Typed counterparty data clear the mark; the supplier code stays stored.
    w.Command4->click();
    w.Text4[1]->setText(QStringLiteral("中行"));
    w.Command21->click();
    w.Command2->click();
    // The mark and the code go separate ways: hand-typed data make the counterparty no longer
    // count as a qualified supplier, while S01 remains in the row.
    EXPECT_EQ(column(QStringLiteral("A"), QStringLiteral("是否是合格供方")).toInt(), 0);
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("合格供方代码")), QStringLiteral("S01"));
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("对方开户行")), QStringLiteral("中行"));
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("合同状态")), QStringLiteral("未提交"));

    // Deletes the row directly in the database, so the window still believes it is editing
    // contract A.
    db::exec(QStringLiteral("DELETE FROM 合同信息"));
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("合同编号为 A 的合同已不存在"));
    w.Command2->click();
    EXPECT_EQ(contracts(), 0);
}

// Guards against a stale window: approval happens in the database after the load, and neither the
// main save nor the data panel may then write over the approved contract.
TEST_F(RecordWindow, AWindowLoadedBeforeTheApprovalNoLongerRewritesTheContract) {
    addContract(QStringLiteral("A"), {{"合同金额", 1000}, {"对方帐号", "111"}, {"合同起始日期", QDate(2024, 1, 1)},
                                      {"合同终止日期", QDate(2024, 12, 31)}});
    auto& w = openContract(QStringLiteral("A"));
    // Changed by SQL behind the window's back, as another user's submission would do it. The
    // window keeps the fields and enabled buttons of the unsubmitted contract.
    db::exec(QStringLiteral("UPDATE 合同信息 SET 合同状态 = '审批通过', 提交日期 = '2024-02-01 10:00:00', 流转通过 = 1"));
    w.setText1(4, QStringLiteral("999999"));
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("合同编号为 A 的合同已被其他用户修改或提交"));
    w.Command2->click();
    // The counterparty data panel writes at once, and is refused the same way.
    w.Command4->click();
    w.Text4[2]->setText(QStringLiteral("999"));
    boxes.expect(QStringLiteral("合同编号为 A 的合同已被其他用户修改或提交"));
    w.Command21->click();
    EXPECT_TRUE(boxes.allShown());
    // Both refused writes are checked against the original row: amount still 1000 and not 999999,
    // account still 111 and not 999.
    EXPECT_EQ(column(QStringLiteral("A"), QStringLiteral("合同金额")).toDouble(), 1000.0);
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("对方帐号")), QStringLiteral("111"));
}

// ---------------------------------------------------------------------------
// Opening and loading

TEST_F(RecordWindow, LoadShowsTheContractAndItsType) {
    // The supplier's own bank differs on purpose from the one in the contract. pickedBank must
    // come out as 工行上海分行, which shows that loading takes the data stored with the contract and not
    // the supplier's current data.
    insert("供方单位基本信息", {{"供应商编号", "S01"}, {"开户行", "工行"}});
    addRunning(QStringLiteral("A"), {{"是否是合格供方", 1}, {"合格供方代码", "S01"}, {"对方单位", "上海电梯"},
                                     {"对方开户行", "工行上海分行"}, {"对方税号", "9131"}});
    // Runs after addRunning, which would otherwise put 5000 back. The end date in the past yields
    // the caption 履行中(已到期), while the stored status remains 履行中; the amount 1234.5 tests the
    // display with two decimals.
    db::exec(QStringLiteral("UPDATE 合同信息 SET 合同终止日期 = '2020-01-01', 合同金额 = 1234.5"));
    auto& w = openContract(QStringLiteral("A"));
    EXPECT_EQ(w.text1(4), QStringLiteral("1234.50"));
    EXPECT_EQ(w.text1(5), QStringLiteral("2024-01-01"));
    EXPECT_EQ(w.text1(10), QStringLiteral("2024-01-01"));
    EXPECT_EQ(w.text1(3), QStringLiteral("01 维修合同"));
    EXPECT_EQ(w.Command7->text(), QStringLiteral("收款计划"));
    EXPECT_EQ(w.Label1[18]->text(), QStringLiteral("履行中(已到期)"));
    EXPECT_EQ(w.Text4[0]->text(), QStringLiteral("上海电梯"));
    EXPECT_EQ(w.Text4[3]->text(), QStringLiteral("9131"));
    EXPECT_FALSE(w.Label1[16]->isHidden());
    EXPECT_EQ(Frm合同信息::tagOf(w.Label1[16]), QStringLiteral("1"));
    EXPECT_EQ(w.state().pickedBank, QStringLiteral("工行上海分行"));
    EXPECT_EQ(Frm合同信息::tagOf(w.Text1[2]), QStringLiteral("S01"));
    EXPECT_TRUE(w.Frame1->isEnabled());
    for (QPushButton* b : {w.Command19, w.Command20, w.Command31}) EXPECT_TRUE(b->isEnabled());
    EXPECT_FALSE(w.Command12->isHidden());
    EXPECT_EQ(w.Command9->text(), QStringLiteral("流转情况"));

    // A payment type captions the plan button; a type not offered leaves the box empty.
    addContract(QStringLiteral("B"), {{"合同类型", "02"}});
    // Type 99 does not exist among the offered types, and the status is Null. A Null status must
    // not be taken for 未提交: the button then reads 流转情况 and stays enabled, as for a submitted
    // contract.
    addContract(QStringLiteral("C"), {{"合同类型", "99"}, {"合同状态", QVariant()}});
    openContract(QStringLiteral("B"));
    EXPECT_EQ(w.text1(3), QStringLiteral("02 采购合同"));
    EXPECT_EQ(w.Command7->text(), QStringLiteral("付款计划"));
    EXPECT_EQ(w.text1(4), QStringLiteral("0.00"));
    EXPECT_TRUE(w.Label1[16]->isHidden());
    openContract(QStringLiteral("C"));
    EXPECT_EQ(w.text1(3), QString());
    EXPECT_EQ(w.Command9->text(), QStringLiteral("流转情况"));
    EXPECT_TRUE(w.Command9->isEnabled());
}

TEST_F(RecordWindow, TypesOfferedByRightAndDepartment) {
    // Three types that are not for general use: 03 is assigned to department 0101, 04 to another
    // department, and 05 has no value in 公用 and no assignment. Without the special right just 03
    // may join the two general types.
    insert("合同类型", {{"合同类型编号", "03"}, {"合同类型", "专用合同"}, {"合同类别", "付款合同"}, {"公用", 0}});
    insert("合同类型", {{"合同类型编号", "04"}, {"合同类型", "他部门合同"}, {"合同类别", "付款合同"}, {"公用", 0}});
    insert("合同类型", {{"合同类型编号", "05"}, {"合同类型", "未定合同"}, {"合同类别", "付款合同"}});
    insert("合同使用部门设置", {{"部门", "0101"}, {"合同类型编号", "03"}});
    // The same assignment a second time: type 03 must still be listed once, so the lookup may not
    // multiply types by their assignment rows.
    insert("合同使用部门设置", {{"部门", "0101"}, {"合同类型编号", "03"}});
    insert("合同使用部门设置", {{"部门", "0202"}, {"合同类型编号", "04"}});
    // Reduces each list entry to the part before the first space, the type number, so the
    // comparison does not depend on the names.
    auto texts = [](Frm合同信息& w) {
        QStringList out;
        for (int i = 0; i < w.List1->count(); ++i) out << w.List1->item(i)->text().section(u' ', 0, 0);
        return out;
    };
    auto& w = openAdd();
    EXPECT_EQ(texts(w), QStringList({"01", "02", "03"}));
    // With this right, department and 公用 no longer limit the list, so 04 and 05 appear as well.
    insert("专项审核权限表", {{"类型", "合同管理"}, {"部门代号", "0101"}, {"岗位代号", "P01"}});
    // The right is read once per log-in: the next log-in sees it.
    permissions::forgetSessionRights();
    // Loads the list again in the window that w already refers to; without this the old entries
    // would still be there.
    openAdd();
    EXPECT_EQ(texts(w), QStringList({"01", "02", "03", "04", "05"}));
}

// One window is taken through three targets: an unsubmitted contract for viewing, an approved one
// for editing, then a new one. What an earlier target switched on must not survive in the new
// contract.
TEST_F(RecordWindow, ViewModeAndRetargetingToAdd) {
    // Removes the folder so that its existence afterwards shows the window created it. rmdir takes
    // away empty folders only, so a folder with content simply stays.
    QDir(platform::programFolder()).rmdir(QStringLiteral("Temp"));
    addContract(QStringLiteral("A"), {{"合同起始日期", QDate(2024, 1, 1)}, {"合同终止日期", QDate(2024, 12, 31)}});
    addApproved(QStringLiteral("B"));
    auto& w = openContract(QStringLiteral("A"), QStringLiteral("查看"));
    EXPECT_TRUE(QDir(platform::programFolder()).exists(QStringLiteral("Temp")));
    // The caption follows the status even though view mode disables the button: an unsubmitted
    // contract offers 提交, a submitted one 流转情况.
    EXPECT_EQ(w.Command9->text(), QStringLiteral("提交"));
    for (QPushButton* b : {w.Command9, w.Command2, w.Command3, w.Command1, w.Command4, w.Command11}) EXPECT_FALSE(b->isEnabled());

    openContract(QStringLiteral("B"));
    EXPECT_TRUE(w.Command18->isEnabled());
    EXPECT_TRUE(w.Command10->isEnabled() && !w.Command10->isHidden());  // shown by A

    // Nothing of B stays live in a new contract.
    openAdd();
    // A new contract starts from defaults: placeholder instead of a number, amount "0" and not the
    // "0.00" of a loaded contract, an empty row tag, immediate effect ticked and an editable
    // number box.
    EXPECT_EQ(w.text1(0), QString());
    EXPECT_EQ(w.text1(1), QStringLiteral("<请输入合同编号>"));
    EXPECT_EQ(w.text1(4), QStringLiteral("0"));
    EXPECT_TRUE(Frm合同信息::tagOf(w.Text1[1]).isEmpty());
    EXPECT_FALSE(w.Command18->isEnabled());
    EXPECT_FALSE(w.Command3->isEnabled());
    EXPECT_TRUE(w.Command10->isHidden());
    EXPECT_TRUE(w.Command15->isHidden());
    EXPECT_EQ(w.Command9->text(), QStringLiteral("提交"));
    EXPECT_TRUE(w.Check2->isChecked());
    EXPECT_FALSE(w.Text1[1]->isReadOnly());
}

// Two ways back to a window must differ. Activating it again leaves typed text alone, while
// opening the contract from the list reloads the stored values, even for the contract already
// shown.
TEST_F(RecordWindow, ReturningToTheWindowKeepsUnsavedEditsAndAnOpenerReloads) {
    addContract(QStringLiteral("A"));
    QMdiArea area;
    area.resize(1200, 800);
    area.show();
    platform::setMdiArea(&area);
    auto& w = openContract(QStringLiteral("A"));
    ASSERT_NE(w.subWindow(), nullptr);
    w.setText1(0, QStringLiteral("改了未存"));

    QWidget other;
    QMdiSubWindow* otherSub = area.addSubWindow(&other);
    otherSub->show();
    // Leaves the record and returns to it, so it goes through a real activation. Reloading on
    // activation would replace the edited name with 合同A.
    area.setActiveSubWindow(otherSub);
    area.setActiveSubWindow(w.subWindow());
    EXPECT_EQ(w.text1(0), QStringLiteral("改了未存"));

    openContract(QStringLiteral("A"));  // re-targeted by the list
    EXPECT_EQ(w.text1(0), QStringLiteral("合同A"));

    platform::unloadForm<Frm合同信息>();
    // unloadForm leaves the window object to a deferred delete. No event loop runs here to carry
    // it out, so it is forced while the area is still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Takes the local widget out of the sub-window, which would otherwise still be its Qt parent
    // while both are being torn down.
    otherSub->setWidget(nullptr);
    platform::setMdiArea(nullptr);
}

TEST_F(RecordWindow, ExitReloadsTheListExceptInViewMode) {
    addContract(QStringLiteral("A"));
    int reloads = 0;
    // The hook the window calls to refresh the contract list; counting its calls stands in for a
    // real list.
    contract::setContractListReload([&] { ++reloads; });
    openContract(QStringLiteral("A"), QStringLiteral("查看")).Command6->click();
    EXPECT_EQ(reloads, 0);
    EXPECT_EQ(platform::loadedForm<Frm合同信息>(), nullptr);
    // The closed window must really be gone before the next open, so that the second exit is
    // tested on a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    openContract(QStringLiteral("A")).Command6->click();
    EXPECT_EQ(reloads, 1);
}

// ---------------------------------------------------------------------------
// Signing, taking effect, termination, voiding, deletion

TEST_F(RecordWindow, SignWithImmediateEffect) {
    addApproved(QStringLiteral("A"));
    auto& w = openContract(QStringLiteral("A"));
    EXPECT_EQ(w.Command18->text(), QStringLiteral("合同签订"));
    // The counterparty's signatory is filled in and the own one left empty. That is allowed: the
    // question shows the gap, and the user decides.
    w.setText1(8, QStringLiteral("张三"));
    w.setText1(9, QString());
    {
        testsupport::Boxes boxes;
        // The signing date is checked before anything is asked, so an empty date gives this
        // message and no confirmation box.
        boxes.expect(QStringLiteral("请输入正确的签订日期"));
        w.Command18->click();
    }
    w.setText1(10, QStringLiteral("2024-03-05"));
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("请核对：\n对方签字人（代表）为 张三\n本方签字人（代表）为 \n\n 是否继续？"), Answer::No);
        w.Command18->click();
    }
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("合同状态")), QStringLiteral("审批通过"));
    {
        testsupport::Boxes boxes;
        // The beginning of the message is enough for the expectation; the complete text was
        // compared just above.
        boxes.expect(QStringLiteral("请核对："), Answer::Yes);
        w.Command18->click();
    }
    // Immediate effect is ticked by default, so one press goes from 审批通过 straight to 履行中 and the
    // signing date 2024-03-05 is used as the effective date too.
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("合同状态")), QStringLiteral("履行中"));
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("合同签订日期")), QStringLiteral("2024-03-05"));
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("合同生效日期")), QStringLiteral("2024-03-05"));
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("对方签约人")), QStringLiteral("张三"));
    EXPECT_FALSE(column(QStringLiteral("A"), QStringLiteral("签约人")).isNull());  // empty text, not Null
    EXPECT_EQ(w.text1(11), QStringLiteral("2024-03-05"));
    EXPECT_EQ(w.Label1[18]->text(), QStringLiteral("履行中"));
    EXPECT_FALSE(w.Command18->isEnabled());
    EXPECT_TRUE(w.Command15->isHidden());
    EXPECT_TRUE(w.Command26->isHidden());
    EXPECT_FALSE(w.Command12->isHidden());
    EXPECT_FALSE(w.Command20->isEnabled());  // until the next load

    // Renewal, supplement and termination become available through loading the contract again, not
    // through the signing itself.
    openContract(QStringLiteral("A"));
    for (QPushButton* b : {w.Command19, w.Command20, w.Command31}) EXPECT_TRUE(b->isEnabled());
}

TEST_F(RecordWindow, SignThenTakeEffect) {
    addApproved(QStringLiteral("A"));
    auto& w = openContract(QStringLiteral("A"));
    // Without immediate effect signing stops at 签约完成 and leaves the effective date Null; taking
    // effect is then a step of its own.
    w.Check2->setChecked(false);
    w.setText1(10, QStringLiteral("2024-03-05"));
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("请核对："), Answer::Yes);
        w.Command18->click();
    }
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("合同状态")), QStringLiteral("签约完成"));
    EXPECT_TRUE(column(QStringLiteral("A"), QStringLiteral("合同生效日期")).isNull());
    // The same button now serves the next step. Its caption is what tells the user that another
    // press makes the contract effective.
    EXPECT_EQ(w.Command18->text(), QStringLiteral("合同生效"));
    EXPECT_TRUE(w.Command18->isEnabled());
    EXPECT_FALSE(w.Command26->isHidden());
    EXPECT_EQ(w.Label1[18]->text(), QStringLiteral("签约完成"));

    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("请输入正确的生效日期"));
        w.Command18->click();
    }
    // The effective date is independent of the signing date: 2024-03-10 is stored although the
    // contract was signed on 2024-03-05.
    w.setText1(11, QStringLiteral("2024-03-10"));
    w.Command18->click();  // no question
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("合同状态")), QStringLiteral("履行中"));
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("合同生效日期")), QStringLiteral("2024-03-10"));
    EXPECT_FALSE(w.Command18->isEnabled());
    // Taking effect as a separate step enables renewal at once, whereas signing with immediate
    // effect leaves it off until the contract is loaded again.
    EXPECT_TRUE(w.Command20->isEnabled());
    EXPECT_FALSE(w.Command12->isHidden());
}

TEST_F(RecordWindow, TerminateAsksFirstThenChecksTheDate) {
    addRunning(QStringLiteral("A"));
    auto& w = openContract(QStringLiteral("A"));
    {
        testsupport::Boxes boxes;
        // The chained expectations fix the order: the question comes first and the missing date is
        // reported only after Yes. The status must then still be 履行中.
        boxes.expect(QStringLiteral("确定要中止本合同履行吗？"), Answer::Yes).expect(QStringLiteral("您输入了非法的中止日期"));
        w.Command19->click();
    }
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("合同状态")), QStringLiteral("履行中"));
    w.setText1(12, QStringLiteral("2024-06-30"));
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("确定要中止本合同履行吗？"), Answer::Yes);
        w.Command19->click();
    }
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("合同状态")), QStringLiteral("已中止"));
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("合同中止日期")), QStringLiteral("2024-06-30"));
    // No reason was entered, and the column stays Null; a reason is not required for termination.
    EXPECT_TRUE(column(QStringLiteral("A"), QStringLiteral("中止原因")).isNull());
    EXPECT_EQ(w.Label1[18]->text(), QStringLiteral("已中止"));
    for (QPushButton* b : {w.Command18, w.Command19, w.Command20, w.Command2, w.Command3, w.Command9, w.Command10})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_TRUE(w.Command31->isEnabled());  // keeps its state until the next load
    EXPECT_FALSE(w.Command12->isHidden());

    openContract(QStringLiteral("A"));
    // After reloading, a terminated contract can still be renewed, but it can neither be
    // supplemented nor terminated again.
    EXPECT_TRUE(w.Command20->isEnabled());
    EXPECT_FALSE(w.Command31->isEnabled());
    EXPECT_FALSE(w.Command19->isEnabled());
}

TEST_F(RecordWindow, VoidAnApprovedContractAndSayWhenItIsGone) {
    addContract(QStringLiteral("N"));
    addApproved(QStringLiteral("A"));
    addApproved(QStringLiteral("B"));
    auto& w = openContract(QStringLiteral("N"));  // makes 作废 visible in this window
    openContract(QStringLiteral("A"));
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("确认要作废本合同？"), Answer::Yes);
        w.Command10->click();
    }
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("合同状态")), QStringLiteral("已作废"));
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("作废日期")), values::formatDate(QDate::currentDate()));
    EXPECT_EQ(w.Label1[18]->text(), QStringLiteral("已作废"));
    for (QPushButton* b : {w.Command2, w.Command3, w.Command9, w.Command10, w.Command18}) EXPECT_FALSE(b->isEnabled());

    openContract(QStringLiteral("B"));
    // The row vanishes after loading. The question is still asked, and the loss is noticed only
    // when the update finds nothing to change.
    db::exec(QStringLiteral("DELETE FROM 合同信息 WHERE 合同编号 = 'B'"));
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("确认要作废本合同？"), Answer::Yes).expect(QStringLiteral("合同编号为 B 的合同已不存在"));
    w.Command10->click();
    // Nothing was written, so the window must not pretend otherwise: caption and button stay as
    // they were before the press.
    EXPECT_EQ(w.Label1[18]->text(), QStringLiteral("审批通过"));
    EXPECT_TRUE(w.Command10->isEnabled());
}

TEST_F(RecordWindow, DeleteTakesTheOwnRowsOrIsRefused) {
    // The id is kept because the two dependent tables link differently: 合同单元信息 by the contract's
    // id, the payment plan by its number. Deletion has to clean up along both paths.
    const int id = addApproved(QStringLiteral("A"));
    insert("合同单元信息", {{"合同ID", id}});
    insert("合同收款计划表", {{"合同编号", "A"}, {"收款金额", 10}});
    auto& w = openContract(QStringLiteral("A"));
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("确定要删除合同编号为 A 的合同信息吗？"), Answer::No);
        w.Command3->click();
    }
    EXPECT_EQ(contracts(), 1);
    {
        testsupport::Boxes boxes;
        // Yes leads to a second box that reports success, so both must be expected before the
        // press.
        boxes.expect(QStringLiteral("确定要删除合同编号为 A 的合同信息吗？"), Answer::Yes)
            .expect(QStringLiteral("删除操作完成！"));
        w.Command3->click();
    }
    EXPECT_EQ(contracts(), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 合同单元信息")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM 合同收款计划表")), 0);
    EXPECT_EQ(w.text1(1), QStringLiteral("A"));  // the window shows what was deleted
    // ... and offers nothing that would act on the number, which the next
    // contract may be given.
    for (QPushButton* b : {w.Command2, w.Command3, w.Command7, w.Command9, w.Command10, w.Command16, w.Command18,
                           w.Command11})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(w.Frame3->isEnabled());

    addApproved(QStringLiteral("B"));
    insert("合同收款计划表", {{"合同编号", "B"}, {"收款金额", 10}});
    // A payment record hangs on the plan's ID, not on the contract. The query can return the plan
    // of B without a condition, because the plan of A went with its contract. One such record is
    // enough to block the deletion.
    insert("合同收款记录", {{"合同收款计划ID", count(QStringLiteral("SELECT ID FROM 合同收款计划表"))}, {"收款金额", 10}});
    openContract(QStringLiteral("B"));
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("确定要删除"), Answer::Yes).expect(QStringLiteral("该合同已有收款或付款记录，不能删除！"));
    w.Command3->click();
    EXPECT_EQ(contracts(), 1);
}

// ---------------------------------------------------------------------------
// Renewal and supplementary contracts

TEST_F(RecordWindow, RenewalProposesTheNextPeriod) {
    // An old period and the one proposed after it. The new start is the day after the old end. The
    // new end fits the old end moved on by the months from the old start to the new start: twelve
    // in the first three rows, one in the last.
    struct Case { const char *start, *end, *newStart, *newEnd; };
    const Case cases[] = {
        {"2023-01-01", "2023-12-31", "2024-01-01", "2024-12-31"},
        {"2023-01-16", "2024-01-15", "2024-01-16", "2025-01-15"},
        {"2023-03-01", "2024-02-29", "2024-03-01", "2025-02-28"},
        {"2023-12-01", "2024-01-30", "2024-01-31", "2024-02-29"},
    };
    addRunning(QStringLiteral("A"));
    auto& w = openContract(QStringLiteral("A"));
    // The boxes are changed without saving and the button is pressed again with the panel already
    // open, so the proposal has to come from what the window shows and be worked out anew each
    // time. In the last row 2024-01-30 plus one month falls on 2024-02-29, as February has no
    // 30th.
    for (const auto& c : cases) {
        w.setText1(5, QString::fromUtf8(c.start));
        w.setText1(6, QString::fromUtf8(c.end));
        w.Command20->click();
        EXPECT_EQ(w.Text5[2]->text(), QString::fromUtf8(c.newStart)) << c.start;
        EXPECT_EQ(w.Text5[3]->text(), QString::fromUtf8(c.newEnd)) << c.start;
    }
    EXPECT_FALSE(w.Picture6->isHidden());
    EXPECT_EQ(w.Label1[24]->text(), QStringLiteral("续签合同处理"));
    EXPECT_EQ(w.Label1[33]->text(), QStringLiteral("您正在处理 物业服务 的续签信息"));
    EXPECT_EQ(w.Text5[0]->text(), QStringLiteral("物业服务"));
    EXPECT_EQ(w.Text5[4]->text(), QStringLiteral("5000.00"));
    // The type box belongs to supplements; a renewal keeps the type of the contract it continues.
    EXPECT_TRUE(w.Text5[5]->isHidden());

    // An end that is no date stops the proposal with the error shown.
    w.setText1(6, QString());
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("13 类型不匹配（合同终止日期）"));
    w.Command20->click();
    // The error is shown under the program's file title.
    EXPECT_EQ(boxes.shown().back().title, platform::programFileTitle());
}

TEST_F(RecordWindow, FollowUpDatesComeFromThePanelsCalendar) {
    addRunning(QStringLiteral("A"));
    auto& w = openContract(QStringLiteral("A"));
    w.Command31->click();
    // Delivers the focus event directly to the box, so the test does not depend on the window
    // being active on the desktop.
    auto focus = [](QWidget* box) {
        QFocusEvent in(QEvent::FocusIn);
        QCoreApplication::sendEvent(box, &in);
    };
    // Each date box has its own calendar button: Command23[2] goes with the end date, Command23[1]
    // with the start date. Entering the box opens the calendar and shows the matching button
    // alone.
    focus(w.Text5[3]);
    EXPECT_FALSE(w.MonthView2->isHidden());
    EXPECT_FALSE(w.Command23[2]->isHidden());
    EXPECT_TRUE(w.Command23[1]->isHidden());
    // Stands for a click on a day: the date goes into the box that opened the calendar, and the
    // calendar closes.
    emit w.MonthView2->clicked(QDate(2025, 3, 31));
    EXPECT_EQ(w.Text5[3]->text(), QStringLiteral("2025-03-31"));
    EXPECT_TRUE(w.MonthView2->isHidden());

    w.Text5[2]->setText(QStringLiteral("2025-01-10"));
    focus(w.Text5[2]);
    // A date already in the box is preselected, so the calendar opens where the user left off.
    EXPECT_EQ(w.MonthView2->selectedDate(), QDate(2025, 1, 10));
    w.Command23[1]->click();  // turns it over
    EXPECT_TRUE(w.MonthView2->isHidden());
    focus(w.Text5[0]);
    EXPECT_TRUE(w.Command23[1]->isHidden() && w.Command23[2]->isHidden());
}

// A link to a renewal blocks another one only while that renewal is alive. R1 is voided, so A may
// be renewed again and its link is then overwritten with the new number.
TEST_F(RecordWindow, AVoidedRenewalLeavesTheContractFreeToRenew) {
    addRunning(QStringLiteral("A"), {{"对应续约合同编号", "R1"}});
    addContract(QStringLiteral("R1"), {{"合同状态", "已作废"}});
    auto& w = openContract(QStringLiteral("A"));
    w.Command20->click();
    EXPECT_FALSE(w.Picture6->isHidden());
    w.Check3->setChecked(true);
    {
        testsupport::Boxes boxes;
        boxes.expect(kDone);
        w.Command28->click();
    }
    // After the confirm the window shows the renewal, so its number box gives the generated
    // number. That is also why A has to be opened again for the second attempt.
    const QString renewal = w.text1(1);
    EXPECT_NE(renewal, QStringLiteral("A"));
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("对应续约合同编号")), renewal);
    // Now renewed: a second renewal is refused.
    openContract(QStringLiteral("A"));
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("已经有续签合同，不能生成多份续签合同"));
    w.Command20->click();
    EXPECT_TRUE(w.Picture6->isHidden());
}

TEST_F(RecordWindow, RenewalCreatesTheContractAndLinksTheOldOne) {
    insert("供方单位基本信息", {{"供应商编号", "S01"}, {"开户行", "工行"}});
    // These counterparty fields are set to check what a renewal copies: supplier code, bank and
    // signatory must all reappear in the new row.
    addRunning(QStringLiteral("A"), {{"对方单位", "上海电梯"}, {"是否是合格供方", 1}, {"合格供方代码", "S01"},
                                     {"对方开户行", "工行"}, {"签约人", "王五"}});
    // Number and serial disagree on purpose. The highest serial is 8, the next number HT-00000009
    // is taken, so the renewal gets HT-00000010 with serial 10.
    addContract(QStringLiteral("HT-00000009"), {{"流水号", 8}});
    auto& w = openContract(QStringLiteral("A"));
    w.Command20->click();
    {
        testsupport::Boxes boxes;
        boxes.expect(kDone);
        w.Command28->click();
    }
    EXPECT_TRUE(w.Picture6->isHidden());
    const QString n = QStringLiteral("HT-00000010");
    EXPECT_EQ(w.text1(1), n);
    EXPECT_EQ(w.Text5[1]->text(), n);
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("对应续约合同编号")), n);
    EXPECT_EQ(column(n, QStringLiteral("流水号")).toInt(), 10);
    EXPECT_EQ(text(n, QStringLiteral("合同状态")), QStringLiteral("未提交"));
    EXPECT_EQ(text(n, QStringLiteral("合同类型")), QStringLiteral("01"));
    EXPECT_EQ(text(n, QStringLiteral("合同起始日期")), QStringLiteral("2025-01-01"));
    EXPECT_EQ(text(n, QStringLiteral("合同终止日期")), QStringLiteral("2025-12-31"));
    EXPECT_EQ(column(n, QStringLiteral("合同金额")).toString().toDouble(), 5000.0);
    EXPECT_EQ(text(n, QStringLiteral("对方开户行")), QStringLiteral("工行"));
    EXPECT_EQ(text(n, QStringLiteral("合格供方代码")), QStringLiteral("S01"));
    EXPECT_EQ(text(n, QStringLiteral("签约人")), QStringLiteral("王五"));
    // Null and 0 both mean that the contract is not a supplement, so either is accepted.
    EXPECT_TRUE(column(n, QStringLiteral("补充")).isNull() || column(n, QStringLiteral("补充")).toInt() == 0);
    // Unlike a contract first saved through the window, a renewal leaves this column Null.
    EXPECT_TRUE(column(n, QStringLiteral("CzyDH")).isNull());
    // The window has moved from A to the renewal and edits it as an ordinary unsubmitted contract,
    // ready to be saved or submitted.
    EXPECT_EQ(w.state().mode, QStringLiteral("修改"));
    EXPECT_EQ(w.Label1[18]->text(), QStringLiteral("未提交"));
    EXPECT_EQ(w.Command9->text(), QStringLiteral("提交"));
    EXPECT_TRUE(w.Command2->isEnabled());

    openContract(QStringLiteral("A"));
    EXPECT_EQ(w.text1(14), n);
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("已经有续签合同，不能生成多份续签合同"));
    // Makes sure the panel starts hidden, so the check below shows that the refused press did not
    // open it.
    w.Picture6->hide();
    w.Command20->click();
    EXPECT_TRUE(w.Picture6->isHidden());
}

// The panel is opened while A exists and confirmed after A has been deleted. Creating the renewal
// and linking the old contract must succeed together or leave no trace.
TEST_F(RecordWindow, RenewalOfAContractGoneMeanwhileWritesNothing) {
    addRunning(QStringLiteral("A"));
    auto& w = openContract(QStringLiteral("A"));
    w.Command20->click();
    db::exec(QStringLiteral("DELETE FROM 合同信息"));
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("合同编号为 A 的合同已不存在"));
    w.Command28->click();
    EXPECT_EQ(contracts(), 0);  // the new row went back with the missing link
    EXPECT_EQ(w.text1(1), QStringLiteral("A"));
}

// A refused number must not cost the user the entries: the panel stays open, nothing is written,
// and the same panel can be confirmed after correcting the fields.
TEST_F(RecordWindow, RenewalWithATypedNumberInUseStaysOpen) {
    addRunning(QStringLiteral("A"));
    addContract(QStringLiteral("用过"));
    auto& w = openContract(QStringLiteral("A"));
    w.Command20->click();
    w.Check3->setChecked(false);
    w.Text5[1]->setText(QStringLiteral("用过"));
    w.Text5[4]->setText(QStringLiteral("12x"));  // told after the number in use
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("用过编号的合同已经存在，请输入其他的合同编号"));
        w.Command28->click();
    }
    EXPECT_FALSE(w.Picture6->isHidden());
    EXPECT_TRUE(w.Command28->isEnabled());
    // The two rows are A and the contract whose number was typed; no third one may have been
    // added.
    EXPECT_EQ(contracts(), 2);
    EXPECT_TRUE(column(QStringLiteral("A"), QStringLiteral("对应续约合同编号")).isNull());

    w.Text5[1]->setText(QStringLiteral("续-1"));
    w.Text5[4]->setText(QStringLiteral("5000"));
    testsupport::Boxes boxes;
    boxes.expect(kDone);
    w.Command28->click();
    EXPECT_TRUE(column(QStringLiteral("续-1"), QStringLiteral("流水号")).isNull());
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("对应续约合同编号")), QStringLiteral("续-1"));
}

// The choice between renewal and supplement is read at confirm, not when the panel opens. Values
// entered for a supplement, such as type and merged plans, must not leak into the renewal made in
// the end.
TEST_F(RecordWindow, TheKindSelectedAtConfirmDecidesWhatIsMade) {
    addRunning(QStringLiteral("A"), {{"合同类型", "02"}});
    auto& w = openContract(QStringLiteral("A"));
    w.Command31->click();  // opened for a supplement ...
    w.Command23[0]->click();
    w.List2->setCurrentRow(0);
    // Setting the current row does not count as a click, so the signal the window reacts to is
    // sent by hand. This picks type 01, which the renewal must then ignore.
    emit w.List2->itemClicked(w.List2->item(0));
    w.Check4->setChecked(true);
    w.Option2[0]->click();  // ... switched to a renewal
    EXPECT_TRUE(w.Text5[5]->isHidden() && w.Check4->isHidden());
    EXPECT_EQ(w.Label1[24]->text(), QStringLiteral("补充合同处理"));  // the title stays
    // A panel opened for a supplement proposes nothing, and switching to a renewal does not fill
    // it in either, so name and dates are typed here.
    w.Text5[0]->setText(QStringLiteral("续签一"));
    w.Text5[2]->setText(QStringLiteral("2025-01-01"));
    w.Text5[3]->setText(QStringLiteral("2025-12-31"));
    {
        testsupport::Boxes boxes;
        boxes.expect(kDone);
        w.Command28->click();
    }
    // Follow-up contracts leave out the dash when the prefix is empty: 00000001 here, where a
    // first save of the same type would give -00000001.
    const QString n = QStringLiteral("00000001");
    EXPECT_EQ(text(n, QStringLiteral("合同类型")), QStringLiteral("02"));  // the current contract's type
    EXPECT_TRUE(column(n, QStringLiteral("补充")).isNull());
    EXPECT_TRUE(column(n, QStringLiteral("主合同编号")).isNull());
    EXPECT_TRUE(column(n, QStringLiteral("收付款计划合并")).isNull());
    EXPECT_TRUE(column(n, QStringLiteral("合同金额")).isNull());  // a renewal's amount is not asked about
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("对应续约合同编号")), n);

    // Switched the same way on the renewed contract, it is refused.
    openContract(QStringLiteral("A"));
    // The supplement button opens the panel even for a contract that has been renewed. The test
    // for an existing renewal therefore has to happen again at confirm, or this route would
    // produce a second one.
    w.Command31->click();
    w.Option2[0]->click();
    w.Text5[0]->setText(QStringLiteral("续签二"));
    w.Text5[2]->setText(QStringLiteral("2026-01-01"));
    w.Text5[3]->setText(QStringLiteral("2026-12-31"));
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("已经有续签合同，不能生成多份续签合同"));
        w.Command28->click();
    }
    EXPECT_FALSE(w.Picture6->isHidden());
    EXPECT_EQ(contracts(), 2);
}

// Walks through one supplement with each obstacle in turn: first no type, then an empty amount
// answered with No, then the same with Yes. The panel stays open until the last confirm.
TEST_F(RecordWindow, SupplementNumbersWithoutDashAndAsksAboutAZeroAmount) {
    addRunning(QStringLiteral("A"), {{"合同类型", "02"}});
    auto& w = openContract(QStringLiteral("A"));
    w.Command31->click();
    EXPECT_EQ(w.Label1[24]->text(), QStringLiteral("补充合同处理"));
    EXPECT_EQ(w.Label1[33]->text(), QStringLiteral("您正在处理 物业服务 合同的补充合同"));
    EXPECT_FALSE(w.Text5[5]->isHidden());
    EXPECT_TRUE(w.Text5[0]->text().isEmpty());
    w.Text5[0]->setText(QStringLiteral("补充一"));
    w.Text5[2]->setText(QStringLiteral("2024-07-01"));
    w.Text5[3]->setText(QStringLiteral("2024-12-31"));
    {
        testsupport::Boxes boxes;
        // Name and dates are complete at this point, so the type is the one thing left to object
        // to.
        boxes.expect(QStringLiteral("请确定补充合同的合同类型"));
        w.Command28->click();
    }
    w.Command23[0]->click();
    w.List2->setCurrentRow(0);
    emit w.List2->itemClicked(w.List2->item(0));
    EXPECT_EQ(w.Text5[5]->text(), QStringLiteral("01 维修合同"));
    EXPECT_EQ(w.Label1[34]->text(), QStringLiteral("收款合同"));
    w.Check4->setChecked(true);
    {
        testsupport::Boxes boxes;
        // The amount box was left empty, which is treated as 0 and asked about, since a supplement
        // without an amount may be an oversight. After No nothing is written.
        boxes.expect(QStringLiteral("确认补充合同的金额为0"), Answer::No);
        w.Command28->click();
    }
    EXPECT_EQ(contracts(), 1);
    EXPECT_FALSE(w.Picture6->isHidden());
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("确认补充合同的金额为0"), Answer::Yes).expect(kDone);
        w.Command28->click();
    }
    const QString n = QStringLiteral("00000001");  // the current type has no prefix
    EXPECT_EQ(w.text1(1), n);
    // Confirming the zero stores Null and not 0.
    EXPECT_TRUE(column(n, QStringLiteral("合同金额")).isNull());
    EXPECT_EQ(column(n, QStringLiteral("补充")).toInt(), 1);
    EXPECT_EQ(column(n, QStringLiteral("收付款计划合并")).toInt(), 1);
    // The supplement points to its main contract through its own column. The main contract is left
    // alone: no renewal link and its amount still 5000, even though merged plans were chosen.
    EXPECT_EQ(text(n, QStringLiteral("主合同编号")), QStringLiteral("A"));
    EXPECT_EQ(text(n, QStringLiteral("合同类型")), QStringLiteral("01"));
    EXPECT_TRUE(column(QStringLiteral("A"), QStringLiteral("对应续约合同编号")).isNull());
    EXPECT_EQ(column(QStringLiteral("A"), QStringLiteral("合同金额")).toString().toDouble(), 5000.0);
    EXPECT_TRUE(w.Picture6->isHidden());

    // A negative amount is a decrease, taken without a question.
    openContract(QStringLiteral("A"));
    // A second supplement without picking a type again: the choice made for the first one still
    // counts, so no message about the type is expected.
    w.Command31->click();
    w.Text5[0]->setText(QStringLiteral("补充二"));
    w.Text5[2]->setText(QStringLiteral("2024-07-01"));
    w.Text5[3]->setText(QStringLiteral("2024-12-31"));
    w.Text5[4]->setText(QStringLiteral("-300"));
    testsupport::Boxes boxes;
    boxes.expect(kDone);
    w.Command28->click();
    // Serial 2 follows the 1 given to the first supplement, and the amount keeps its sign.
    EXPECT_EQ(column(QStringLiteral("00000002"), QStringLiteral("合同金额")).toString().toDouble(), -300.0);
}

// A supplement made says so in a box, and only then is the follow-up panel,
// which held the focus, hidden: with another child window open, once the
// box has gone and the main window is active again (as the window manager
// makes it), the record is still the window in front, the focus on one of
// its controls.
namespace {
// A second child window with a control that can take the focus. Without such a rival the area
// would have nothing else to bring to the front, and the test could not fail.
class OtherChild : public platform::Form {
public:
    OtherChild() {
        setWindowTitle(QStringLiteral("合同到期提醒"));
        edit = new QLineEdit(this);
    }
    QLineEdit* edit;
};
}  // namespace

TEST_F(RecordWindow, ASupplementMadeLeavesTheRecordTheActiveWindow) {
    addRunning(QStringLiteral("A"), {{"合同类型", "02"}});
    testsupport::MdiMain main;
    QMdiArea* area = main.area;
    // Opened before the record, so that the record is in front when the supplement is started; the
    // assertion below makes sure of it.
    platform::form<OtherChild>().showChild();
    auto& w = openContract(QStringLiteral("A"));
    ASSERT_EQ(area->activeSubWindow(), w.subWindow());
    // A real mouse press is needed because it moves the focus as it does for a user; click() would
    // run the action and leave the focus where it was.
    QTest::mouseClick(w.Command31, Qt::LeftButton);
    w.Text5[0]->setText(QStringLiteral("补充一"));
    w.Text5[2]->setText(QStringLiteral("2024-07-01"));
    w.Text5[3]->setText(QStringLiteral("2024-12-31"));
    w.Text5[4]->setText(QStringLiteral("100"));
    w.Command23[0]->click();
    w.List2->setCurrentRow(0);
    emit w.List2->itemClicked(w.List2->item(0));
    {
        testsupport::RealModalLoop loop;
        ASSERT_TRUE(main.activate());
        QTest::mouseClick(w.Command28, Qt::LeftButton);
        // Stops here if the number of boxes is wrong, so the next line never reads an entry that
        // does not exist.
        ASSERT_EQ(loop.boxes().size(), 1);
        EXPECT_TRUE(loop.boxes()[0].startsWith(kDone)) << loop.boxes()[0].toStdString();
    }
    EXPECT_TRUE(w.Picture6->isHidden());
    EXPECT_EQ(w.text1(1), QStringLiteral("00000001"));
    ASSERT_TRUE(main.activate());
    // Lets the events queued by the activation arrive before the active window and the focus are
    // examined.
    QCoreApplication::processEvents();
    EXPECT_EQ(area->activeSubWindow(), w.subWindow());
    // The button that opened the panel is off for the supplement now shown:
    // the focus is on the next control of the record.
    EXPECT_FALSE(w.Command31->isEnabled());
    // Also fails when nothing has the focus, because isAncestorOf returns false for a null widget.
    EXPECT_TRUE(w.isAncestorOf(QApplication::focusWidget()));
    platform::unloadForm<OtherChild>();
    platform::unloadForm<Frm合同信息>();
    // Carries out the deferred deletes of both children while the main window and its area still
    // exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---------------------------------------------------------------------------
// Counterparty

class Counterparty : public RecordWindow {
protected:
    void SetUp() override {
        // The base class runs first, as the inserts need the database it prepares.
        RecordWindow::SetUp();
        // S03 goes in before S01, so a list in code order cannot be mistaken for insertion order.
        // Its name is also the beginning of the name of S01, which the search tests use to tell
        // the first match from the exact one.
        insert("供方信息", {{"供应商编号", "S03"}, {"供应商名称", "上海电梯"}, {"合格供方", 1}});
        insert("供方信息", {{"供应商编号", "S01"}, {"供应商名称", "上海电梯维保"}, {"合格供方", 1}});
        insert("供方信息", {{"供应商编号", "S02"}, {"供应商名称", "北京物业"}, {"合格供方", 0}});
        // Ended in 2020. By code it would head the list and change every expected row if it were
        // offered.
        insert("供方信息", {{"供应商编号", "S00"}, {"供应商名称", "上海旧供方"}, {"合格供方", 1}, {"结束日期", QDate(2020, 1, 1)}});
        insert("供方单位基本信息", {{"供应商编号", "S01"}, {"开户行", "工行"}, {"帐号", "6222"}, {"税号", "9131"}});
    }
    // Opens the picker and lets `drive` work in it.
    static void pick(Frm合同信息& w, std::function<void(contract::SupplierPicker&)> drive) {
        // A failed assertion in here or in the callback leaves just that function, not the test
        // that called it.
        w.Command1->click();
        ASSERT_TRUE(w.Picture9->isVisible());
        drive(*w.Picture9);
    }
};

// Typing completes the text to the first listed row that begins with it and selects the added
// part, so further typing replaces it. Which supplier is found therefore depends on the sort
// order, not on the closest match.
TEST_F(Counterparty, IncrementalSearchCompletesToTheFirstRowInGridOrder) {
    auto& w = openAdd();
    pick(w, [](contract::SupplierPicker& p) {
        ASSERT_EQ(p.rows().size(), 3);  // the ended supplier is not offered
        p.Text2->setText(QStringLiteral("上海"));
        EXPECT_EQ(p.Text2->text(), QStringLiteral("上海电梯维保"));  // S01 comes first by code
        EXPECT_EQ(p.Text2->selectedText(), QStringLiteral("电梯维保"));
        EXPECT_EQ(Frm合同信息::tagOf(p.Text2), QStringLiteral("S01"));
        EXPECT_EQ(p.currentRow(), 0);
        // Even a complete name does not win: 上海电梯 is the exact name of S03, but S01 stands earlier
        // in code order and begins with the same text.
        p.Text2->setText(QStringLiteral("上海电梯"));
        EXPECT_EQ(p.Text2->text(), QStringLiteral("上海电梯维保"));

        p.Option1[1]->click();  // by name the shorter name comes first
        p.Text2->setText(QStringLiteral("上海电梯"));
        EXPECT_EQ(p.Text2->text(), QStringLiteral("上海电梯"));
        EXPECT_EQ(Frm合同信息::tagOf(p.Text2), QStringLiteral("S03"));
        p.Text2->setText(QStringLiteral("广州"));  // nothing found: nothing changes
        EXPECT_EQ(p.Text2->text(), QStringLiteral("广州"));
        // The row found before stays current although the typed text no longer matches it.
        EXPECT_EQ(p.currentRow(), 0);
        p.Text2->setText(QString());  // empty matches the first row
        EXPECT_EQ(p.Text2->text(), QStringLiteral("上海电梯"));
        EXPECT_EQ(p.Text2->selectedText(), QStringLiteral("上海电梯"));
        p.Command25->click();
    });
    // Closing the picker takes nothing over, whatever the search had found.
    EXPECT_EQ(w.text1(2), QString());
}

// Another station holds the suppliers while the user picks the other order:
// the option stays with the order the rows are listed in, which the search
// then follows.
TEST_F(Counterparty, AnOrderWhoseReadGaveUpLeavesTheOptionOfTheRowsShown) {
    auto& w = openAdd();
    pick(w, [this](contract::SupplierPicker& p) {
        ASSERT_TRUE(p.Option1[0]->isChecked());
        testsupport::BriefLockWait brief;
        // The connection is opened again with the brief wait in force and before the table is
        // held, so the read below gives up soon.
        conn().open(connectionString());
        {
            // The inner block limits the lock: the table is free again before the second click,
            // which must then succeed.
            testsupport::HeldTable held(connectionString(), QStringLiteral("供方信息"));
            testsupport::Boxes boxes;
            boxes.expect(QStringLiteral("没有读到数据"));
            p.Option1[1]->click();
            EXPECT_TRUE(boxes.allShown());
        }
        EXPECT_TRUE(p.Option1[0]->isChecked());
        EXPECT_FALSE(p.Option1[1]->isChecked());
        // The rows are still those in code order, so option and grid agree. Had the option moved,
        // the search would follow an order that is not on screen.
        EXPECT_EQ(p.MSFlexGrid3->textMatrix(1, 1), QStringLiteral("S01"));
        p.Option1[1]->click();
        EXPECT_TRUE(p.Option1[1]->isChecked());
        EXPECT_EQ(p.MSFlexGrid3->textMatrix(1, 2), QStringLiteral("上海电梯"));
        p.Command25->click();
    });
}

TEST_F(Counterparty, GridClickAndScrollingFollowTheSearch) {
    // Sixty more suppliers, T10 to T69, to make the grid long enough to scroll. With the three
    // offered ones and the header row that makes 64 rows.
    for (int i = 10; i < 70; ++i)
        insert("供方信息", {{"供应商编号", QStringLiteral("T%1").arg(i)}, {"供应商名称", QStringLiteral("天津%1").arg(i)}});
    auto& w = openAdd();
    pick(w, [](contract::SupplierPicker& p) {
        auto* grid = p.MSFlexGrid3;
        ASSERT_EQ(grid->rows(), 64);
        EXPECT_EQ(grid->textMatrix(3, 2), QStringLiteral("上海电梯"));
        EXPECT_EQ(grid->textMatrix(2, 3), QStringLiteral("0"));
        // A click on the shorter name lands on the earlier row that begins with it.
        grid->clickCell(3, 1);
        EXPECT_EQ(p.Text2->text(), QStringLiteral("上海电梯维保"));
        EXPECT_EQ(Frm合同信息::tagOf(p.Text2), QStringLiteral("S01"));
        EXPECT_EQ(grid->row(), 1);
        grid->clickCell(2, 2);
        EXPECT_EQ(p.Text2->text(), QStringLiteral("北京物业"));
        EXPECT_EQ(Frm合同信息::tagOf(p.Text2), QStringLiteral("S02"));
        EXPECT_EQ(grid->colSel(), 3);  // the whole row is selected

        p.Text2->setText(QStringLiteral("天津60"));  // grid row 54, out of view
        EXPECT_EQ(grid->row(), 54);
        // T10 is in grid row 4, so T60 is in row 54. The grid scrolls to ten rows above the match:
        // 54 - 10 = 44.
        EXPECT_EQ(grid->topRow(), 44);
        p.Text2->setText(QStringLiteral("天津12"));  // among the first ten rows: back to the top
        // T12 is in row 6, where ten rows above would lie before the first data row, so the grid
        // goes back to row 1.
        EXPECT_EQ(grid->row(), 6);
        EXPECT_EQ(grid->topRow(), 1);
        p.Command25->click();
    });
}

// A successful pick replaces name, code, mark and bank data together. A failed one changes none of
// them, and a pick of a supplier without bank data clears what the previous one brought.
TEST_F(Counterparty, PickBringsTheBankDataAndAFailedPickKeepsThem) {
    auto& w = openAdd();
    pick(w, [](contract::SupplierPicker& p) {
        p.Text2->setText(QStringLiteral("上海电梯维保"));
        p.Command24->click();
        EXPECT_FALSE(p.isVisible());
    });
    EXPECT_EQ(w.text1(2), QStringLiteral("上海电梯维保"));
    EXPECT_EQ(Frm合同信息::tagOf(w.Text1[2]), QStringLiteral("S01"));
    EXPECT_FALSE(w.Label1[16]->isHidden());
    EXPECT_EQ(w.state().pickedAccount, QStringLiteral("6222"));

    pick(w, [](contract::SupplierPicker& p) {
        p.Text2->setText(QStringLiteral("广州"));
        testsupport::Boxes boxes;
        // The search ignores an unknown name silently; the message comes when the user tries to
        // confirm it.
        boxes.expect(QStringLiteral("未找到您所选择的供方单位，请核对输入或选择的供方单位名称是否正确"));
        p.Command24->click();
        EXPECT_TRUE(p.isVisible());  // stays open
        p.Command25->click();
    });
    EXPECT_EQ(w.state().pickedBank, QStringLiteral("工行"));
    EXPECT_FALSE(w.Label1[16]->isHidden());

    fillNew(w);
    w.setText1(1, QStringLiteral("A"));
    w.Command2->click();
    // The picked data reach the row with the first save, including the bank fields, which were
    // never typed or confirmed in the data panel.
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("对方单位")), QStringLiteral("上海电梯维保"));
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("对方开户行")), QStringLiteral("工行"));
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("对方帐号")), QStringLiteral("6222"));
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("对方税号")), QStringLiteral("9131"));
    EXPECT_EQ(column(QStringLiteral("A"), QStringLiteral("是否是合格供方")).toInt(), 1);
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("合格供方代码")), QStringLiteral("S01"));

    // A supplier that is not qualified, without bank data.
    pick(w, [](contract::SupplierPicker& p) {
        p.Text2->setText(QStringLiteral("北京物业"));
        p.Command24->click();
    });
    EXPECT_TRUE(w.Label1[16]->isHidden());
    // S02 has no bank record. The values of S01 must not stay behind, or the next save would give
    // one supplier the account of another.
    EXPECT_TRUE(w.state().pickedBank.isEmpty());
    EXPECT_EQ(Frm合同信息::tagOf(w.Text1[2]), QStringLiteral("S02"));
}

// Confirming the data panel has two effects. With a stored contract the row is updated
// immediately; for a new one the values wait in the window until the first save inserts them.
TEST_F(Counterparty, DataPanelWritesASavedContractAtOnce) {
    addContract(QStringLiteral("A"), {{"对方单位", "旧单位"}, {"对方税号", "旧税号"}});
    auto& w = openContract(QStringLiteral("A"));
    w.Command4->click();
    EXPECT_FALSE(w.Picture8->isHidden());
    EXPECT_EQ(w.Text4[0]->text(), QStringLiteral("旧单位"));
    w.Text4[0]->setText(QString());
    w.Text4[1]->setText(QStringLiteral("招行"));
    w.Text4[3]->setText(QString());
    w.Command21->click();
    EXPECT_TRUE(w.Picture8->isHidden());
    EXPECT_EQ(w.text1(2), QString());
    // Emptied fields overwrite the old values with Null, so the panel can remove data as well as
    // change them.
    EXPECT_TRUE(column(QStringLiteral("A"), QStringLiteral("对方单位")).isNull());
    EXPECT_EQ(text(QStringLiteral("A"), QStringLiteral("对方开户行")), QStringLiteral("招行"));
    EXPECT_TRUE(column(QStringLiteral("A"), QStringLiteral("对方税号")).isNull());

    // Before the first save the data travel with the save.
    auto& fresh = openAdd();
    fresh.Command4->click();
    fresh.Text4[0]->setText(QStringLiteral("新单位"));
    fresh.Text4[2]->setText(QStringLiteral("888"));
    fresh.Command21->click();
    // Still just contract A: confirming the panel must not create a row for the new contract.
    EXPECT_EQ(contracts(), 1);
    fillNew(fresh);
    fresh.setText1(1, QStringLiteral("B"));
    fresh.Command2->click();
    EXPECT_EQ(text(QStringLiteral("B"), QStringLiteral("对方单位")), QStringLiteral("新单位"));
    EXPECT_EQ(text(QStringLiteral("B"), QStringLiteral("对方帐号")), QStringLiteral("888"));
}

// Both panels can be open together and write the same counterparty fields. The one confirmed last
// decides, and a pick does not reach into text typed in the other panel.
TEST_F(Counterparty, PickerAndDataPanelAreIndependentPanelsOfTheWindow) {
    auto& w = openAdd();
    w.Command4->click();
    w.Text4[0]->setText(QStringLiteral("手填单位"));
    w.Text4[1]->setText(QStringLiteral("农行"));
    // The picker floats in the window: the data panel and the record stay usable.
    w.Command1->click();
    EXPECT_TRUE(w.Picture9->isVisible());
    EXPECT_TRUE(w.Picture8->isVisible());
    // The picker is a child of the record window and not a separate dialog, which is what leaves
    // the rest of the window usable.
    EXPECT_EQ(w.Picture9->parentWidget(), &w);
    w.Picture9->Text2->setText(QStringLiteral("上海电梯维保"));
    w.Picture9->Command24->click();
    EXPECT_FALSE(w.Picture9->isVisible());
    EXPECT_TRUE(w.Picture8->isVisible());
    EXPECT_FALSE(w.Label1[16]->isHidden());
    // The pick leaves the data panel's fields alone; confirming the panel then
    // puts its own name back and clears the mark.
    EXPECT_EQ(w.Text4[0]->text(), QStringLiteral("手填单位"));
    EXPECT_EQ(w.Text4[1]->text(), QStringLiteral("农行"));
    w.Command21->click();
    EXPECT_EQ(w.text1(2), QStringLiteral("手填单位"));
    EXPECT_TRUE(w.Label1[16]->isHidden());

    // 关闭 hides the picker and changes nothing.
    w.Command1->click();
    // The search has already completed to this supplier when the picker is closed, so the
    // unchanged name afterwards shows that confirming is what takes a supplier over.
    w.Picture9->Text2->setText(QStringLiteral("北京物业"));
    w.Picture9->Command25->click();
    EXPECT_FALSE(w.Picture9->isVisible());
    EXPECT_EQ(w.text1(2), QStringLiteral("手填单位"));
}
