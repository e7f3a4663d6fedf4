/*
 * Works out which buttons of a contract record can be used, purely by setting flags and captions,
 * without touching a widget. loadedState reduces a stored row to the facts that applyLoad turns
 * into button states. applyViewRule then only takes away, so it must come after applyLoad, which
 * would enable the buttons again. The methods for a finished step, such as afterSave or afterSign,
 * adjust the state as it stands and leave the rest as the load set it. The caption of Command9
 * also serves as state: "提交" means not yet submitted.
 */
#include "contract/record_state.h"

#include "contract/contract_rules.h"
#include "contract/contract_store.h"
#include "values/values.h"

namespace contract {

LoadedState loadedState(const ContractRow& r) {
    LoadedState s;
    // Stays without a value for Null, which applyLoad treats differently from an empty text: Null
    // goes straight to the progress button, while an empty text is judged by the submission date.
    s.state = r.state;
    s.submitted = r.submitted.isValid();
    s.circulationEnded = r.circulationEnd.isValid();
    s.passed = r.passed;
    s.oaNumber = r.oaNumber;
    s.endDate = values::formatDate(r.end);
    s.signDate = values::formatDate(r.signDate);
    s.effectDate = values::formatDate(r.effectDate);
    s.stopDate = values::formatDate(r.stopDate);
    return s;
}

// Assigning a fresh object also clears the supplier mark, the bank data and the Command9 tag. The
// mode is saved first because the assignment would blank it.
void RecordState::reset() {
    const QString keepMode = mode;
    *this = RecordState{};
    mode = keepMode;
}

void RecordState::activateAdd() {
    // Has to come first, or it would undo the settings below. It leaves Command9 disabled, so a
    // new contract can't be submitted until afterSave enables it.
    reset();
    autoNumber = false;
    numberLocked = false;
    Frame1 = false;
    Frame3 = false;
    Command2.enabled = true;
    Command5.enabled = true;
    Command7.enabled = false;
}

void RecordState::setSubmittedButton(const LoadedState& s) {
    Command9.caption = QStringLiteral("流转情况");
    Command9.enabled = true;
    // The window reads this tag to choose where the approval progress comes from.
    Command9Tag = s.oaNumber;
}

void RecordState::applyLoad(const LoadedState& s, const QDate& today) {
    // Everything starts disabled, so the branches below list only what they turn on.
    for (Ctl* c : {&Command1, &Command5, &Command17, &Command11, &Command18, &Command19, &Command20, &Command31,
                   &Command29, &Command2, &Command3, &Command9, &Command10, &Command16})
        c->enabled = false;
    Frame1 = false;
    // A stored contract always offers its plan, also after a new one.
    Command7.enabled = true;

    const QString state = s.state.value_or(QString());
    stateLabel = state;

    // The first two rows apply on their own.
    if (state == u"履行中") {
        // These stay on when the chain further down also matches 履行中 and adds the progress button.
        Command20.enabled = Command31.enabled = Command19.enabled = true;
        Command12.visible = Command12.enabled = true;
        Frame1 = true;
        // Only the label gets the suffix, as in "履行中(已到期)"; the comparisons below use the plain
        // state.
        if (isDue(s.endDate, today)) stateLabel += QStringLiteral("(已到期)");
    }
    if (state == u"已中止") {
        Command20.enabled = true;
        Frame1 = true;
    }

    // Of the others the first that matches applies.
    if (!s.state || state == u"履行中" || state == u"已中止" || state == u"已作废") {
        setSubmittedButton(s);
    } else if (!s.submitted) {
        // This caption makes the click submit and lets focusText1 show the period calendars.
        Command9.caption = QStringLiteral("提交");
        Command9.enabled = true;
        for (Ctl* c : {&Command1, &Command4, &Command5, &Command29, &Command17, &Command11, &Command2, &Command16,
                       &Command7})
            c->enabled = true;
        Command3.visible = Command10.visible = true;
    } else if (!s.circulationEnded || !s.passed) {
        // Still in circulation, or ended without being passed: only the progress can be looked at.
        setSubmittedButton(s);
    } else {
        setSubmittedButton(s);
        Frame1 = true;
        // After approval the dates lead from one step to the next. Without a sign date, signing is
        // offered; with a sign date but no effect date, taking effect; with both and no stop date,
        // termination.
        if (s.signDate.isEmpty()) {
            Command18.caption = QStringLiteral("合同签订");
            Command18.enabled = true;
            Command15.visible = true;
            Command3.enabled = Command10.enabled = true;
        } else if (s.effectDate.isEmpty()) {
            Command18.caption = QStringLiteral("合同生效");
            Command18.enabled = true;
            Command26.visible = true;
        } else {
            Command18.caption = QStringLiteral("合同生效");
            Command18.enabled = false;
            if (s.stopDate.isEmpty()) {
                Command12.visible = true;
                Command19.enabled = true;
            }
        }
    }
}

void RecordState::applyViewRule() {
    if (mode != u"查看") return;
    // Only submitting is blocked; under the caption "流转情况" the button keeps working, because it
    // just shows progress.
    if (Command9.caption == u"提交") Command9.enabled = false;
    for (Ctl* c : {&Command1, &Command2, &Command3, &Command4, &Command5, &Command8, &Command10, &Command11,
                   &Command16, &Command17, &Command18, &Command19, &Command20, &Command29, &Command31})
        c->enabled = false;
}

// Focus on field 5 shows Command13 and hides Command14, field 6 does the reverse, and other fields
// hide both. Once submitted, both stay hidden and the answer is false.
bool RecordState::focusText1(int index) {
    if (Command9.caption != u"提交") {
        Command13.visible = Command14.visible = false;
        return false;
    }
    Command13.visible = index == 5;
    Command14.visible = index == 6;
    return mode == u"新增" && index == 1;
}

void RecordState::afterSave() {
    for (Ctl* c : {&Command11, &Command7, &Command16, &Command5, &Command3, &Command10, &Command9}) c->enabled = true;
    Frame3 = true;
    if (mode == u"新增") {
        // With the mode changed, focusText1 no longer asks for the number to be emptied, so the
        // saved number survives the next focus.
        mode = QStringLiteral("修改");
        numberLocked = true;
    }
}

// A contract that takes effect on signing skips the separate step and goes straight to 履行中.
// Otherwise Command18 is recaptioned to offer that step next.
void RecordState::afterSign(bool tookEffect) {
    Command15.visible = false;
    if (tookEffect) {
        Command26.visible = false;
        Command12.visible = true;
        Command18.enabled = false;
        stateLabel = QStringLiteral("履行中");
    } else {
        Command12.visible = false;
        Command26.visible = true;
        stateLabel = QStringLiteral("签约完成");
        Command18.caption = QStringLiteral("合同生效");
        Command18.enabled = true;
    }
}

// Ends the same way as afterSign with tookEffect, but also enables Command20.
void RecordState::afterTakeEffect() {
    Command15.visible = Command26.visible = false;
    Command12.visible = true;
    Command18.enabled = false;
    stateLabel = QStringLiteral("履行中");
    Command20.enabled = true;
}

// Command7 is not in the list and keeps its state, unlike in afterDelete.
void RecordState::afterTerminate() {
    stateLabel = QStringLiteral("已中止");
    for (Ctl* c : {&Command1, &Command4, &Command5, &Command17, &Command11, &Command18, &Command19, &Command20,
                   &Command29, &Command2, &Command3, &Command9, &Command10, &Command16})
        c->enabled = false;
}

void RecordState::afterVoid() {
    stateLabel = QStringLiteral("已作废");
    for (Ctl* c : {&Command2, &Command3, &Command9, &Command10, &Command18}) c->enabled = false;
}

void RecordState::afterDelete() {
    for (Ctl* c : {&Command1, &Command2, &Command3, &Command4, &Command5, &Command7, &Command8, &Command9,
                   &Command10, &Command11, &Command16, &Command17, &Command18, &Command19, &Command20, &Command29,
                   &Command31})
        c->enabled = false;
    Frame1 = false;
    Frame3 = false;
    stateLabel = QStringLiteral("已删除");
}

void RecordState::loadCounterparty(bool isQualified, const QString& bank, const QString& account,
                                   const QString& taxNo) {
    qualified = isQualified;
    // Bank data picked earlier stays when the counterparty isn't qualified; pickSupplier replaces
    // it in either case.
    if (!isQualified) return;
    pickedBank = bank;
    pickedAccount = account;
    pickedTaxNo = taxNo;
}

void RecordState::pickSupplier(bool isQualified, const QString& bank, const QString& account, const QString& taxNo) {
    qualified = isQualified;
    pickedBank = bank;
    pickedAccount = account;
    pickedTaxNo = taxNo;
}

}  // namespace contract
