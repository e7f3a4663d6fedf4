/*
 * Checks the rules that decide which buttons of the contract record are enabled, hidden or
 * renamed, working on a RecordState alone, without a window or a database. A test sets the mode,
 * passes a LoadedState and a fixed day to applyLoad, and where viewing matters calls applyViewRule
 * after it; others go on with the methods for an action, a save or a focus change. Much of the
 * outcome is compared as one line built by summary(), and what that line leaves out is checked
 * field by field. One RecordState keeps its values between calls, so several tests reuse it on
 * purpose.
 */
#include <gtest/gtest.h>

#include "contract/record_state.h"

using namespace contract;

namespace {
// Fixed, so that whether a contract is due does not depend on the day the tests run.
const QDate kToday(2024, 6, 15);

// The controls the state rules decide, as one comparable line:
// "+" enabled, "-" disabled, "h" hidden; then the captions and frame.
std::string summary(const RecordState& s) {
    // Hidden wins over enabled: an enabled but hidden control also prints "h", so its enabled flag
    // has to be checked directly.
    auto mark = [](const Ctl& c) { return !c.visible ? 'h' : c.enabled ? '+' : '-'; };
    std::string out;
    // Command7, Command11, Command16 and Frame3 are not in this line; tests that care about them
    // check them separately.
    const std::pair<const char*, const Ctl*> ctls[] = {
        {"1", &s.Command1},   {"2", &s.Command2},   {"3", &s.Command3},   {"5", &s.Command5},
        {"9", &s.Command9},   {"10", &s.Command10}, {"12", &s.Command12}, {"15", &s.Command15},
        {"18", &s.Command18}, {"19", &s.Command19}, {"20", &s.Command20}, {"26", &s.Command26},
        {"31", &s.Command31}};
    for (const auto& [name, c] : ctls) out += std::string(name) + mark(*c) + " ";
    out += "F1" + std::string(s.Frame1 ? "+" : "-");
    // An empty state label leaves the line ending in "] ", which is why some expected strings end
    // with a space.
    out += " [" + s.Command9.caption.toStdString() + "/" + s.Command18.caption.toStdString() + "] " +
           s.stateLabel.toStdString();
    return out;
}

// The common starting point: approved, not signed, and ending half a year after kToday, so not
// due. Tests change single fields to reach the other states.
LoadedState approved() {
    LoadedState s;
    s.state = QStringLiteral("审批通过");
    s.submitted = s.circulationEnded = s.passed = true;
    s.endDate = QStringLiteral("2024-12-31");
    return s;
}
}  // namespace

TEST(RecordState, DesignStateOfANewWindow) {
    RecordState s;
    // Hidden from the start are 10, 12, 15 and 26; they stay "h" in later tests until a load or an
    // action shows them.
    EXPECT_EQ(summary(s), "1+ 2- 3- 5+ 9- 10h 12h 15h 18- 19- 20- 26h 31- F1+ [提交/合同签订] ");
    EXPECT_TRUE(s.numberLocked);
    EXPECT_FALSE(s.autoNumber);
    EXPECT_TRUE(s.Command7.enabled);
}

TEST(RecordState, LoadAppliesTheStateRulesOnAFreshWindow) {
    struct Case {
        const char* what;
        // Edits the approved contract in place; a row may also reset it whole with s = {}, which
        // drops the approval flags and the number too.
        std::function<void(LoadedState&)> change;
        const char* expected;
    };
    // An end date equal to kToday already counts as due, and so does an empty one: both add (已到期)
    // to the label, while the buttons stay as for a contract not yet due.
    const Case cases[] = {
        {"not submitted", [](LoadedState& s) { s = {}; s.state = QStringLiteral("未提交"); },
         "1+ 2+ 3- 5+ 9+ 10- 12h 15h 18- 19- 20- 26h 31- F1- [提交/合同签订] 未提交"},
        {"under approval", [](LoadedState& s) { s.state = QStringLiteral("审批中"); s.circulationEnded = false; },
         "1- 2- 3- 5- 9+ 10h 12h 15h 18- 19- 20- 26h 31- F1- [流转情况/合同签订] 审批中"},
        {"refused", [](LoadedState& s) { s.state = QStringLiteral("审批未通过"); s.passed = false; },
         "1- 2- 3- 5- 9+ 10h 12h 15h 18- 19- 20- 26h 31- F1- [流转情况/合同签订] 审批未通过"},
        {"approved, unsigned", [](LoadedState&) {},
         "1- 2- 3+ 5- 9+ 10h 12h 15+ 18+ 19- 20- 26h 31- F1+ [流转情况/合同签订] 审批通过"},
        {"signed", [](LoadedState& s) { s.state = QStringLiteral("签约完成"); s.signDate = QStringLiteral("2024-01-02"); },
         "1- 2- 3- 5- 9+ 10h 12h 15h 18+ 19- 20- 26+ 31- F1+ [流转情况/合同生效] 签约完成"},
        {"in force elsewhere",
         [](LoadedState& s) { s.state = QStringLiteral("签约中"); s.signDate = s.effectDate = QStringLiteral("2024-01-02"); },
         "1- 2- 3- 5- 9+ 10h 12+ 15h 18- 19+ 20- 26h 31- F1+ [流转情况/合同生效] 签约中"},
        {"in force, not due",
         [](LoadedState& s) { s.state = QStringLiteral("履行中"); s.signDate = s.effectDate = QStringLiteral("2024-01-02"); },
         "1- 2- 3- 5- 9+ 10h 12+ 15h 18- 19+ 20+ 26h 31+ F1+ [流转情况/合同签订] 履行中"},
        {"in force, ends today",
         [](LoadedState& s) { s.state = QStringLiteral("履行中"); s.endDate = QStringLiteral("2024-06-15"); },
         "1- 2- 3- 5- 9+ 10h 12+ 15h 18- 19+ 20+ 26h 31+ F1+ [流转情况/合同签订] 履行中(已到期)"},
        {"in force, no end date", [](LoadedState& s) { s.state = QStringLiteral("履行中"); s.endDate.clear(); },
         "1- 2- 3- 5- 9+ 10h 12+ 15h 18- 19+ 20+ 26h 31+ F1+ [流转情况/合同签订] 履行中(已到期)"},
        {"terminated", [](LoadedState& s) { s.state = QStringLiteral("已中止"); },
         "1- 2- 3- 5- 9+ 10h 12h 15h 18- 19- 20+ 26h 31- F1+ [流转情况/合同签订] 已中止"},
        {"void", [](LoadedState& s) { s.state = QStringLiteral("已作废"); },
         "1- 2- 3- 5- 9+ 10h 12h 15h 18- 19- 20- 26h 31- F1- [流转情况/合同签订] 已作废"},
        {"state Null", [](LoadedState& s) { s = {}; },
         "1- 2- 3- 5- 9+ 10h 12h 15h 18- 19- 20- 26h 31- F1- [流转情况/合同签订] "},
    };
    for (const auto& c : cases) {
        // A new state for each row, because buttons shown by one load stay shown in the next.
        RecordState s;
        s.mode = QStringLiteral("修改");
        LoadedState in = approved();
        // Set before the row's change, so a row that resets the contract also expects an empty
        // tag.
        in.oaNumber = QStringLiteral("HTHQ-00000001");
        c.change(in);
        s.applyLoad(in, kToday);
        // In 修改 this must not lock anything: the unsubmitted row still expects 1, 2, 5 and 9
        // enabled afterwards.
        s.applyViewRule();
        EXPECT_EQ(summary(s), c.expected) << c.what;
        if (s.Command9.caption == u"流转情况") EXPECT_EQ(s.Command9Tag, in.oaNumber) << c.what;
    }
}

// A load does not hide again what an earlier one showed. On a fresh window the approved contract
// gives "10h"; after an unsubmitted one the same load leaves Command10 visible and enabled.
TEST(RecordState, ShownButtonsStayFromOneContractToTheNext) {
    RecordState s;
    s.mode = QStringLiteral("修改");
    LoadedState fresh;
    fresh.state = QStringLiteral("未提交");
    s.applyLoad(fresh, kToday);
    s.applyLoad(approved(), kToday);
    // 作废 was shown by the unsubmitted contract; now it is offered.
    EXPECT_TRUE(s.Command10.visible && s.Command10.enabled);
    EXPECT_TRUE(s.Command3.enabled);
}

TEST(RecordState, ViewModeOffersNothingThatChangesTheContract) {
    RecordState s;
    s.mode = QStringLiteral("查看");
    LoadedState fresh;
    fresh.state = QStringLiteral("未提交");
    s.applyLoad(fresh, kToday);
    s.applyViewRule();
    // Command9 is still 提交 here, so viewing must disable it; once it reads 流转情况 it only shows the
    // route and stays enabled, as checked below.
    for (const Ctl* c : {&s.Command1, &s.Command2, &s.Command3, &s.Command4, &s.Command5, &s.Command8, &s.Command9,
                         &s.Command10, &s.Command11, &s.Command16, &s.Command17, &s.Command29})
        EXPECT_FALSE(c->enabled);
    EXPECT_TRUE(s.Command7.enabled);  // the plan, to browse

    RecordState inForce;
    inForce.mode = QStringLiteral("查看");
    LoadedState running = approved();
    running.state = QStringLiteral("履行中");
    inForce.applyLoad(running, kToday);
    inForce.applyViewRule();
    for (const Ctl* c : {&inForce.Command18, &inForce.Command19, &inForce.Command20, &inForce.Command31})
        EXPECT_FALSE(c->enabled);
    EXPECT_TRUE(inForce.Command9.enabled);  // 流转情况 is not 提交
    EXPECT_TRUE(inForce.Command7.enabled);

    // In 修改 this contract has Command18 enabled, so here the view rule has to turn it off.
    RecordState signable;
    signable.mode = QStringLiteral("查看");
    signable.applyLoad(approved(), kToday);
    signable.applyViewRule();
    EXPECT_FALSE(signable.Command18.enabled);
    EXPECT_FALSE(signable.Command10.enabled);
}

TEST(RecordState, ActionsMoveTheButtonsOn) {
    RecordState s;
    s.mode = QStringLiteral("修改");
    s.applyLoad(approved(), kToday);

    // Each action works on its own copy, so all of them start from the same approved contract.
    RecordState signOnly = s;
    signOnly.afterSign(false);
    EXPECT_EQ(summary(signOnly), "1- 2- 3+ 5- 9+ 10h 12h 15h 18+ 19- 20- 26+ 31- F1+ [流转情况/合同生效] 签约完成");
    signOnly.afterTakeEffect();
    EXPECT_EQ(summary(signOnly), "1- 2- 3+ 5- 9+ 10h 12+ 15h 18- 19- 20+ 26h 31- F1+ [流转情况/合同生效] 履行中");

    // Signing with immediate effect skips 签约完成: Command26 stays hidden and the caption stays 合同签订,
    // whereas the two steps above end with 合同生效 and Command20 enabled.
    RecordState signAndEffect = s;
    signAndEffect.afterSign(true);
    EXPECT_EQ(summary(signAndEffect), "1- 2- 3+ 5- 9+ 10h 12+ 15h 18- 19- 20- 26h 31- F1+ [流转情况/合同签订] 履行中");

    RecordState running = s;
    // Loading an approved contract leaves both disabled; they are enabled by hand to show that
    // terminating turns Command19 off and leaves Command31 as it was.
    running.Command19.enabled = running.Command31.enabled = true;
    running.afterTerminate();
    EXPECT_EQ(summary(running), "1- 2- 3- 5- 9- 10h 12h 15+ 18- 19- 20- 26h 31+ F1+ [流转情况/合同签订] 已中止");

    RecordState voided = s;
    voided.afterVoid();
    EXPECT_EQ(summary(voided), "1- 2- 3- 5- 9- 10h 12h 15+ 18- 19- 20- 26h 31- F1+ [流转情况/合同签订] 已作废");
}

TEST(RecordState, AddModeStartsFromTheDesignStateAndTheFirstSaveTurnsItIntoEdit) {
    RecordState s;
    s.mode = QStringLiteral("修改");
    s.applyLoad(approved(), kToday);
    // Leaves a qualified mark and bank data behind for activateAdd to clear.
    s.pickSupplier(true, QStringLiteral("工行"), QStringLiteral("1"), QStringLiteral("T"));
    s.mode = QStringLiteral("新增");
    s.activateAdd();
    // Differs from the design state in two places: Command2 is enabled and Frame1 disabled. The
    // caption and label of the approved contract must be gone.
    EXPECT_EQ(summary(s), "1+ 2+ 3- 5+ 9- 10h 12h 15h 18- 19- 20- 26h 31- F1- [提交/合同签订] ");
    EXPECT_FALSE(s.Frame3);
    EXPECT_FALSE(s.numberLocked);
    EXPECT_FALSE(s.qualified);
    EXPECT_TRUE(s.pickedBank.isEmpty());

    // The mode changes here, so a further save is an edit of the stored contract rather than
    // another new one.
    s.afterSave();
    EXPECT_EQ(s.mode, QStringLiteral("修改"));
    EXPECT_TRUE(s.numberLocked);
    EXPECT_TRUE(s.Frame3 && s.Command11.enabled && s.Command3.enabled && s.Command9.enabled);
    EXPECT_FALSE(s.Command10.visible);  // never shown in this window
}

TEST(RecordState, QualifiedMarkAndPickedData) {
    RecordState s;
    s.pickSupplier(true, QStringLiteral("工行"), QStringLiteral("62"), QStringLiteral("91"));
    s.loadCounterparty(false, QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"));
    EXPECT_FALSE(s.qualified);
    EXPECT_EQ(s.pickedBank, QStringLiteral("工行"));  // only a qualified load replaces them
    // A qualified load replaces all the picked values, empty ones included: the account 62 must
    // not survive beside the new bank.
    s.loadCounterparty(true, QStringLiteral("农行"), QString(), QStringLiteral("93"));
    EXPECT_TRUE(s.qualified);
    EXPECT_EQ(s.pickedBank, QStringLiteral("农行"));
    EXPECT_EQ(s.pickedAccount, QString());
    s.typeCounterparty();
    EXPECT_FALSE(s.qualified);
}

TEST(RecordState, PlanEditorWaitsForTheFirstSaveAndAStoredContractOffersIt) {
    RecordState s;
    s.mode = QStringLiteral("新增");
    s.activateAdd();
    // The design state has Command7 enabled, so activateAdd has to turn it off.
    EXPECT_FALSE(s.Command7.enabled);
    EXPECT_FALSE(s.Command16.enabled);
    s.afterSave();
    EXPECT_TRUE(s.Command7.enabled && s.Command16.enabled);

    // Re-targeted from a new contract to a stored one, in force.
    s.mode = QStringLiteral("新增");
    // Disables Command7 again, so that finding it enabled below proves the load did it.
    s.activateAdd();
    s.mode = QStringLiteral("修改");
    LoadedState running = approved();
    running.state = QStringLiteral("履行中");
    s.applyLoad(running, kToday);
    EXPECT_TRUE(s.Command7.enabled);
    EXPECT_FALSE(s.Command16.enabled);
}

TEST(RecordState, PeriodCalendarButtonsFollowTheFocusUntilSubmission) {
    struct Case {
        const char* what;
        const char* mode;
        bool submitted;
        int field;
        // Expected visibility of Command13 and Command14, then the value focusText1 returns.
        bool from, to, empties;
    };
    const Case cases[] = {
        {"从", "修改", false, 5, true, false, false},
        {"至", "修改", false, 6, false, true, false},
        {"terms box", "修改", false, 7, false, false, false},
        {"number in edit mode", "修改", false, 1, false, false, false},
        {"number in add mode", "新增", false, 1, false, false, true},
        {"从 after submission", "修改", true, 5, false, false, false},
        {"至 after submission", "修改", true, 6, false, false, false},
    };
    for (const auto& c : cases) {
        RecordState s;
        s.mode = QString::fromUtf8(c.mode);
        // Submission is recognised by the caption of Command9, so no contract needs to be loaded.
        if (c.submitted) s.Command9.caption = QStringLiteral("流转情况");
        // Starting with both shown proves that focusText1 hides them itself: field 5 before
        // submission keeps Command13 and hides Command14, field 7 hides both.
        s.Command13.visible = s.Command14.visible = true;  // left shown by an earlier field
        EXPECT_EQ(s.focusText1(c.field), c.empties) << c.what;
        EXPECT_EQ(s.Command13.visible, c.from) << c.what;
        EXPECT_EQ(s.Command14.visible, c.to) << c.what;
    }
}
