/*
 * Runs the record window of one contract, from opening through saving, signing and taking effect
 * to termination, voiding or deletion. Handlers check the fields, write through the store
 * functions, then change state_ and call showState, which carries state_ to the widgets. The
 * contract is identified by the number in Text1[1] and by the id in that box's tag. rowState_
 * holds the contract's state as last read or written here; the update and the state changes hand
 * it to the store, so it has to follow each successful write. Opening sets mode, department and
 * number before activation reads the types and then the contract, since both reads depend on them.
 */
#include "contract/frm合同信息.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>

#include "common/error_box.h"
#include "common/session.h"
#include "db/connection.h"
#include "db/query.h"
#include "platform/fit_text.h"
#include "files/owner_folder.h"
#include "contract/contract_rules.h"
#include "contract/contract_store.h"
#include "contract/contract_types.h"
#include "contract/record_boxes.h"
#include "contract/supplier_picker.h"
#include "contract/terms_template.h"
#include "platform/grid.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "values/values.h"

using platform::Buttons;
using platform::Icon;

namespace contract {
namespace {
// One function shared by all windows of this kind, created at first use. It is empty until set, so
// it has to be tested before it is called.
std::function<void()>& listReload() {
    static std::function<void()> f;
    return f;
}
}  // namespace

void setContractListReload(std::function<void()> reload) { listReload() = std::move(reload); }

}  // namespace contract

using namespace contract;
using namespace contract::boxes;

// ---------------------------------------------------------------------------
// Construction

Frm合同信息::Frm合同信息() {
    // The panels are built first because resetFields and showState write into their widgets.
    setWindowTitle(QStringLiteral("合同信息"));
    makeTempFolder();
    buildRecordPanel();
    buildFollowUpPanel();
    buildCounterpartyPanel();
    buildPicker();
    buildProgressPanel();
    connectHandlers();
    resetFields();
    showState();
}

void Frm合同信息::makeTempFolder() {
    // Attachments are opened from here.
    const QString folder = platform::programFolder();
    // A failure is reported and no more: the window still opens, and the contract can be read and
    // edited.
    if (platform::ownerFolder(folder, QStringLiteral("Temp")).isEmpty())
        platform::msgBox(QStringLiteral("无法建立文件夹：") + QDir(folder).filePath(QStringLiteral("Temp")), Buttons::Ok,
                         Icon::Information, platform::programFileTitle());
}

// ---------------------------------------------------------------------------
// Fields and state

QString Frm合同信息::text1(int i) const { return i == 7 ? Text1_7->toPlainText() : Text1[i]->text(); }

// Field 7 is a multi-line box of its own, outside the Text1 line edits. Going through text1 and
// setText1 lets loops and callers use one index for all fields.
void Frm合同信息::setText1(int i, const QString& text) {
    if (i == 7) Text1_7->setPlainText(text);
    else Text1[i]->setText(text);
}

// A widget that was never given a tag reads as an empty string, which becomes id 0 where the tag
// is taken as a number. Text1[1] carries the contract id, Text1[2] the supplier code and Text3 the
// department code.
QString Frm合同信息::tagOf(const QWidget* w) { return w->property("tag").toString(); }
void Frm合同信息::setTag(QWidget* w, const QString& tag) { w->setProperty("tag", tag); }

// Goes one way, from state_ to the widgets. A button enabled or hidden directly would be set back
// by the next call, so changes belong in state_.
void Frm合同信息::showState() {
    tag = state_.mode;
    // The mode names a new record until it has a number.
    nameChanged();
    const std::pair<QPushButton*, const Ctl*> buttons[] = {
        {Command1, &state_.Command1},   {Command2, &state_.Command2},   {Command3, &state_.Command3},
        {Command4, &state_.Command4},   {Command5, &state_.Command5},   {Command7, &state_.Command7},
        {Command8, &state_.Command8},   {Command9, &state_.Command9},   {Command10, &state_.Command10},
        {Command11, &state_.Command11}, {Command12, &state_.Command12}, {Command13, &state_.Command13},
        {Command14, &state_.Command14}, {Command15, &state_.Command15}, {Command16, &state_.Command16},
        {Command17, &state_.Command17}, {Command18, &state_.Command18}, {Command19, &state_.Command19},
        {Command20, &state_.Command20}, {Command26, &state_.Command26}, {Command29, &state_.Command29},
        {Command31, &state_.Command31}};
    for (const auto& [b, c] : buttons) {
        b->setEnabled(c->enabled);
        b->setVisible(c->visible);
        // An empty caption means no change: the button keeps the text it has.
        if (!c->caption.isEmpty()) b->setText(c->caption);
    }
    setTag(Command9, state_.Command9Tag);
    Frame1->setEnabled(state_.Frame1);
    Frame3->setEnabled(state_.Frame3);
    Label1[18]->setText(state_.stateLabel);
    Label1[16]->setVisible(state_.qualified);
    setTag(Label1[16], state_.qualified ? QStringLiteral("1") : QString());
    {
        // Check1_Click rewrites the number field of a new contract and calls showState again. With
        // the signals blocked, setting the box here cannot set that off.
        const QSignalBlocker quiet(Check1);
        Check1->setChecked(state_.autoNumber);
    }
    Text1[1]->setReadOnly(state_.numberLocked);
}

// Leaves Text3 and its tag alone: open puts the department there before activation calls this for
// a new contract, and the type list and the insert need it.
void Frm合同信息::resetFields() {
    for (int i = 0; i < 15; ++i) setText1(i, QString());
    setText1(1, kTypeNumberHint);
    setText1(4, QStringLiteral("0"));
    // Without this a new contract would keep the id and supplier code of the one shown before.
    setTag(Text1[1], QString());
    setTag(Text1[2], QString());
    for (QLineEdit* t : Text4) t->clear();
    Label1[17]->clear();
    Check2->setChecked(true);
    MSFlexGrid2->setRows(1);
    List1->hide();
    List1->setCurrentRow(-1);
    Picture8->hide();
    Picture6->hide();
    Picture9->hide();
}

// ---------------------------------------------------------------------------
// Opening, activation and loading

void Frm合同信息::open(const Opening& o) {
    // The mode goes into tag as well, because activate copies tag back into state_.mode.
    state_.mode = o.mode;
    tag = o.mode;
    setTag(Text3, o.deptCode);
    Text3->setText(o.deptText);
    if (o.mode != u"新增") {
        setText1(1, o.number);
        // With the id known beforehand, the attachments can be read in the same round trip as the
        // contract row.
        setTag(Text1[1], o.id);
        state_.numberLocked = true;
    }
    setMaximisedWhenActive(true);
    showChild();
    activate();
}

void Frm合同信息::activate() {
    // showState keeps tag equal to the mode, so a later activation resumes in the mode last shown.
    state_.mode = tag;
    if (subWindow()) subWindow()->showMaximized();
    // A record not read (or without its types) would save what it does not
    // show: the window does not open, or closes when it cannot be shown
    // again.
    if (openFailed_ || !合同类型列表()) {
        unload();
        return;
    }
    if (state_.mode == u"新增") {
        // Nothing of the contract shown before stays live in a new one.
        resetFields();
        state_.activateAdd();
        showState();
    } else if (!LoadContract()) {
        unload();
    }
}

QString Frm合同信息::windowMenuDetail() const {
    const QString number = Text1[1]->text().trimmed();
    // The number field of a new contract may hold one of the two hints instead of a number; the
    // mode is shown then.
    if (number.isEmpty() || number == kTypeNumberHint || number == kAutoNumberHint) return state_.mode;
    return number;
}

bool Frm合同信息::合同类型列表() {
    try {
        // The window's first activation reads its supplier list with the
        // types.
        db::Reads reads;
        QList<SupplierRow> suppliers;
        // This only queues the read. contractTypeEntries runs the batch, so suppliers is filled
        // when that call returns and must not be used earlier.
        if (suppliersPending_) readCurrentSuppliers(reads, false, suppliers);
        const auto entries =
            contractTypeEntries(tagOf(Text3), session().SessionDeptCode, session().SessionPostCode, &reads);
        if (suppliersPending_) {
            Picture9->setRows(suppliers, false);
            // Cleared after the rows are in place, so a failed read leaves the supplier list still
            // to be fetched.
            suppliersPending_ = false;
        }
        // The old lists are dropped once the new entries have arrived; a failed read leaves them
        // as they were.
        List1->clear();
        List2->clear();
        typeCategories_.clear();
        // List1 and typeCategories_ are filled in step, because List1_Click uses the row as index
        // into the categories. Sorting or filtering List1 alone would give types the wrong plan
        // caption.
        for (const TypeEntry& e : entries) {
            List1->addItem(e.text);
            List2->addItem(e.text);
            typeCategories_ << e.category;
        }
    } catch (const std::exception& e) {
        errbox::show(e, errbox::Form::DescriptionOnly, platform::programFileTitle(), platform::Icon::Information);
        return false;
    }
    return true;
}

bool Frm合同信息::LoadContract() {
    try {
        loadContractRow();
    } catch (const std::exception& e) {
        showSaveError(e);
        // Loading may have changed state_ before it failed, so the widgets are brought into line
        // here too.
        showState();
        return false;
    }
    showState();
    return true;
}

// For use after a write that is already stored. If reading back fails, the success message comes
// first, so that the error is not taken for a failed save, and the window closes rather than show
// old values. An empty message is not shown.
bool Frm合同信息::reloadAfterSaved(const QString& done) {
    try {
        db::readAfterSave([this] { loadContractRow(); });
    } catch (const std::exception& e) {
        if (!done.isEmpty()) say(done);
        errbox::showAfterSaved(e, errbox::Form::SpaceNumbered, platform::programFileTitle());
        unload();
        return false;
    }
    showState();
    if (!done.isEmpty()) say(done);
    return true;
}

void Frm合同信息::loadContractRow() {
    {
        // The attachments of the contract the record holds go with its row;
        // read again only should the row turn out to be another contract's.
        const int heldId = tagOf(Text1[1]).toInt();
        std::optional<ContractRow> row;
        std::vector<AttachmentItem> attachments;
        {
            db::Reads reads;
            readContract(reads, text1(1), row);
            readAttachments(reads, heldId, attachments);
            // Both readers above only register their targets; row and attachments are filled here.
            reads.run();
        }
        if (row) {
            const ContractRow& r = *row;
            setText1(0, r.name);
            setTag(Text1[1], QString::number(r.id));
            setText1(2, r.counterparty);
            setTag(Text1[2], r.supplierCode);
            // A contract stored without an amount is shown as zero.
            setText1(4, values::money(r.amount.value_or(Decimal())));
            setText1(5, values::formatDate(r.start));
            setText1(6, values::formatDate(r.end));
            // The count that followed the filling may pair this start with the
            // previous contract's end; it shows this contract's period alone.
            Label1[17]->setText(periodDaysText(text1(5), text1(6)).value_or(QString()));
            setText1(7, r.terms);
            setText1(8, r.otherSigner);
            setText1(9, r.ownSigner);
            setText1(10, values::formatDate(r.signDate));
            setText1(11, values::formatDate(r.effectDate));
            setText1(12, values::formatDate(r.stopDate));
            setText1(13, r.stopReason);
            setText1(14, r.renewalNumber);
            Text4[0]->setText(r.counterparty);
            Text4[1]->setText(r.bank);
            Text4[2]->setText(r.account);
            Text4[3]->setText(r.taxNo);

            state_.loadCounterparty(r.qualified, r.bank, r.account, r.taxNo);
            if (r.qualified) Picture9->Text2->setText(r.counterparty);

            // The type is cleared first and filled from the list. A type that the list does not
            // offer to this department therefore leaves the field empty.
            setText1(3, QString());
            List1->setCurrentRow(-1);
            if (!r.typeCode.isEmpty()) {
                for (int i = 0; i < List1->count(); ++i) {
                    if (typeCodeOf(List1->item(i)->text()) == r.typeCode) {
                        List1->setCurrentRow(i);
                        // Called directly to fill the type field and set the plan button's
                        // caption. It also calls showState, before the loaded state is applied;
                        // the callers of this method show the state again at the end.
                        List1_Click();
                        break;
                    }
                }
            }
            // A null state is kept as an empty string. Later writes pass this value on as the
            // state the user was looking at.
            rowState_ = r.state.value_or(QString());
            state_.applyLoad(loadedState(r), QDate::currentDate());
        }
        // Read again from the tag, which the row may have changed since heldId was taken.
        const int id = tagOf(Text1[1]).toInt();
        附件列表(id, id == heldId ? &attachments : nullptr);
        // Follows applyLoad, so that the view rule works on the state of the contract just loaded.
        state_.applyViewRule();
    }
}

void Frm合同信息::showSaveError(const std::exception& e) {
    errbox::show(e, errbox::Form::SpaceNumbered, platform::programFileTitle(), platform::Icon::Information);
    closeIfOutcomeUnknown(e);
}

bool Frm合同信息::closeIfOutcomeUnknown(const std::exception& e) {
    if (!errbox::outcomeUnknown(e)) return false;
    // The work may be stored although the record still offers it: a second
    // 确定 in 新增 would add the contract again under the next number. The
    // window closes; opened again, it shows what is stored.
    unload();
    return true;
}

// Opens the type list below its box, or closes it if open. The list is at least 240 wide: a box of
// 180 gets 240, one of 300 keeps 300. It is sized before being kept inside the window, as its size
// decides whether it fits.
void Frm合同信息::Command5_Click() {
    const QWidget* typeBox = Text1[3];
    const QPoint below = typeBox->mapTo(this, QPoint(0, typeBox->height() + 2));
    List1->move(below);
    List1->resize(qMax(typeBox->width(), 240), 160);
    platform::keepInsideParent(*List1);
    List1->setVisible(!List1->isVisible());
    List1->raise();
}

void Frm合同信息::List1_Click() {
    const int i = List1->currentRow();
    // Row -1 means no selection, which resetFields and loading both set.
    if (i < 0) return;
    setText1(3, List1->item(i)->text());
    List1->hide();
    // The caption goes into state_ and not straight to the button, so it outlasts later calls of
    // showState. A category other than 付款合同, even an empty one, gives 收款计划.
    state_.Command7.caption = planCaption(typeCategories_.value(i));
    showState();
}

void Frm合同信息::Command6_Click() {
    // A window in 查看 leaves the list as it is; in other modes the list is reloaded before this
    // window goes.
    if (state_.mode != u"查看" && listReload()) listReload()();
    unload();
}

void Frm合同信息::resizeEvent(QResizeEvent* e) {
    Form::resizeEvent(e);
    placeFollowUpPanel();
}

void Frm合同信息::placeFollowUpPanel() {
    // The follow-up panel floats at the bottom left of the record.
    Picture6->adjustSize();
    // Keeps 50 below the panel, but never moves it above the top: in a window 700 high a panel of
    // 200 starts at 450, and in one of 220 at 0. The result depends on the height, so each resize
    // has to place it again.
    Picture6->move(10, qMax(0, height() - Picture6->height() - 50));
}

// ---------------------------------------------------------------------------
// Save and numbering

void Frm合同信息::Check1_Click() {
    state_.autoNumber = Check1->isChecked();
    // Outside 新增 the field holds the contract's real number, which must not be replaced by a hint.
    if (state_.mode != u"新增") return;
    // Switching either way discards a typed number. In automatic mode the real one appears when
    // the contract is inserted.
    setText1(1, state_.autoNumber ? kAutoNumberHint : kTypeNumberHint);
    state_.numberLocked = state_.autoNumber;
    showState();
}

// For a qualified supplier the bank details come from the picked record in state_, whatever the
// Text4 boxes show, and the supplier code goes with them. Otherwise they are taken as typed and
// the code stays empty. Name, type, amount and dates are left to the caller.
ContractValues Frm合同信息::counterpartyValues() const {
    ContractValues v;
    v.counterparty = text1(2);
    v.qualified = state_.qualified;
    if (state_.qualified) {
        v.bank = state_.pickedBank;
        v.account = state_.pickedAccount;
        v.taxNo = state_.pickedTaxNo;
        v.supplierCode = tagOf(Text1[2]);
    } else {
        v.bank = Text4[1]->text();
        v.account = Text4[2]->text();
        v.taxNo = Text4[3]->text();
    }
    v.terms = text1(7);
    v.otherSigner = text1(8);
    v.ownSigner = text1(9);
    return v;
}

void Frm合同信息::Command2_Click() {
    // An empty answer means the fields passed; otherwise it is the message to show.
    const QString check = saveCheck(text1(0), text1(1), text1(3), text1(5), text1(6));
    if (!check.isEmpty()) {
        say(check);
        return;
    }
    try {
        const bool adding = state_.mode == u"新增";
        // A typed number already in use is refused before the values are
        // looked at, as the users know the checks.
        if (adding && !state_.autoNumber && numberTaken(text1(1))) {
            say(text1(1) + kNumberExists);
            return;
        }
        // Every value is checked before anything is written or numbered.
        ContractValues v = counterpartyValues();
        v.name = text1(0);
        const auto code = typeCodeOf(text1(3));
        if (!code) throw noTypeCode();
        v.typeCode = *code;
        v.amount = amountValue(text1(4), QStringLiteral("合同金额"));
        v.start = dateValue(text1(5), QStringLiteral("合同起始日期"));
        v.end = dateValue(text1(6), QStringLiteral("合同终止日期"));
        const QString user = session().SessionUserCode;

        int id = 0;
        if (!adding) {
            // No id means that nothing was written. The record stays as typed and rowState_ is
            // unchanged.
            const auto updatedId = updateContract(text1(1), v, user, rowState_);
            if (!updatedId) {
                say(notWrittenMessage(text1(1)));
                return;
            }
            id = *updatedId;
        } else {
            NewContract c;
            c.department = tagOf(Text3);
            c.values = v;
            c.operatorCode = user;
            if (state_.autoNumber) {
                const QString prefix = 获取字(typeNameOf(text1(3)));
                // The first function makes the number from prefix and serial, the second inserts
                // under it, and the third shows the number in the field. Each insert sets number
                // and serial in c anew, so nothing of an earlier call remains. The shown number
                // matters beyond display: signing, voiding and deletion read it from the field.
                id = insertWithNextNumber(
                         [&](long long serial) { return automaticNumber(prefix, serial); },
                         [&](const QString& number, long long serial) {
                             c.number = number;
                             c.serial = serial;
                             return insertContract(c);
                         },
                         [&](const QString& number) { setText1(1, number); })
                         .id;
            } else {
                c.number = text1(1);
                try {
                    // The transaction lives inside the inner try, so it has ended before the catch
                    // shows its message and is not held open while the user reads it.
                    db::Transaction tx;
                    id = insertContract(c);
                    tx.commit();
                } catch (const db::Error& e) {
                    // Other database errors go on to the outer catch, which can also close the
                    // window when the outcome is unknown.
                    if (!e.isUniqueViolation()) throw;
                    // Typed by another user since the check above.
                    say(c.number + kNumberExists);
                    return;
                }
            }
        }
        setTag(Text1[1], QString::number(id));
        // A new contract now has a state to be compared on the next write. An update leaves the
        // state as it was.
        if (adding) rowState_ = QStringLiteral("未提交");
        state_.afterSave();
        showState();
    } catch (const std::exception& e) {
        showSaveError(e);
    }
}

// ---------------------------------------------------------------------------
// Signing, taking effect, termination, voiding, deletion

void Frm合同信息::Command18_Click() {
    const QString number = text1(1);
    try {
        // One button serves two steps, told apart by its caption, which showState takes from
        // state_. Changing the wording there without changing it here would send 合同生效 into the
        // signing branch.
        if (Command18->text() == u"合同生效") {
            const auto date = values::parseDate(text1(11));
            if (!date) {
                say(QStringLiteral("请输入正确的生效日期"));
                return;
            }
            if (!takeEffect(number, *date, rowState_)) {
                say(notWrittenMessage(number));
                return;
            }
            // The record is not read again after the write, so the new state is set by hand; the
            // next step passes it to the store. It is set only once the write has succeeded.
            rowState_ = QStringLiteral("履行中");
            state_.afterTakeEffect();
        } else {
            const auto date = values::parseDate(text1(10));
            if (!date) {
                say(QStringLiteral("请输入正确的签订日期"));
                return;
            }
            // Both signers are shown as typed, and declining leaves the contract unwritten.
            if (!ask(QStringLiteral("请核对：\n对方签字人（代表）为 ") + text1(8) +
                     QStringLiteral("\n本方签字人（代表）为 ") + text1(9) + QStringLiteral("\n\n 是否继续？")))
                return;
            const bool takesEffect = Check2->isChecked();
            if (!signContract(number, *date, takesEffect, text1(8), text1(9), rowState_)) {
                say(notWrittenMessage(number));
                return;
            }
            rowState_ = takesEffect ? QStringLiteral("履行中") : QStringLiteral("签约完成");
            // A contract that takes effect on signing shows the signing date as its effect date
            // too.
            if (takesEffect) setText1(11, text1(10));
            state_.afterSign(takesEffect);
        }
        showState();
    } catch (const std::exception& e) {
        showSaveError(e);
    }
}

void Frm合同信息::Command19_Click() {
    if (!ask(QStringLiteral("确定要中止本合同履行吗？"))) return;
    const auto date = values::parseDate(text1(12));
    if (!date) {
        say(QStringLiteral("您输入了非法的中止日期"));
        return;
    }
    try {
        // False means that nothing was written, so both rowState_ and the buttons stay as they
        // are.
        if (!terminateContract(text1(1), *date, text1(13), rowState_)) {
            say(notWrittenMessage(text1(1)));
            return;
        }
        rowState_ = QStringLiteral("已中止");
        state_.afterTerminate();
        showState();
    } catch (const std::exception& e) {
        showSaveError(e);
    }
}

void Frm合同信息::Command10_Click() {
    if (!ask(QStringLiteral("确认要作废本合同？"))) return;
    try {
        // The voiding date is this machine's current day; unlike termination, no date is asked
        // for.
        if (!voidContract(text1(1), QDate::currentDate(), rowState_)) {
            say(notWrittenMessage(text1(1)));
            return;
        }
        rowState_ = QStringLiteral("已作废");
        state_.afterVoid();
        showState();
    } catch (const std::exception& e) {
        showSaveError(e);
    }
}

void Frm合同信息::Command3_Click() {
    // Taken once, so the question, the deletion and the message all name the same contract.
    const QString number = text1(1);
    if (!ask(QStringLiteral("确定要删除合同编号为 ") + number + QStringLiteral(" 的合同信息吗？"))) return;
    try {
        // Unlike the other changes, deletion does not pass rowState_; the store answers with one
        // of three results. A contract with receipts or payments is kept, and after 删除 the window
        // stays open in the state that afterDelete sets.
        switch (deleteContract(number)) {
        case DeleteResult::Deleted:
            state_.afterDelete();
            showState();
            say(QStringLiteral("删除操作完成！"));
            break;
        case DeleteResult::NotFound: say(goneMessage(number)); break;
        case DeleteResult::HasRecords: say(QStringLiteral("该合同已有收款或付款记录，不能删除！")); break;
        }
    } catch (const std::exception& e) {
        showSaveError(e);
    }
}
