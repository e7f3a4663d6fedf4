/*
 * The dialog in which a user ends a contract or has its renewal created. openExpiryHandling puts
 * the number and name into the first two boxes and shows the window; the show event then runs
 * activate, which reads the contract by that number and fills the rest, so the number has to be
 * there before showing. The confirm button gathers the controls into a Termination for
 * storeTermination, and the renewal button calls createRenewal with the date picked on screen. The
 * rules and the SQL stay in the expiry functions, while this class checks the entries, shows
 * messages and switches the buttons.
 */
#include "statistics/frm合同到期处理.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>

#include "common/error_box.h"
#include "common/session.h"
#include "contract/contract_changes.h"
#include "db/connection.h"
#include "platform/control_build.h"
#include "platform/controls.h"
#include "platform/fit_text.h"
#include "platform/msgbox.h"
#include "statistics/expiry_rules.h"
#include "statistics/window_support.h"
#include "values/values.h"
#include "platform/twips.h"

using platform::px;
using platform::twips;
using namespace statistics;

namespace {
}  // namespace

frm合同到期处理::frm合同到期处理() {
    platform::fixedDialog(*this, QStringLiteral("合同到期/中止处理"), Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(px(8700), px(5790));
    buildControls();
}

void frm合同到期处理::buildControls() {
    Frame1 = platform::placed<QGroupBox>(QStringLiteral("合同信息"), this, twips(60, 75, 8565, 990));
    struct Box { int x, y, w; const char* label; };
    // The order sets the indexes into Text1 that the other methods use: 0 number, 1 name, 2
    // effective date, 3 end date, 4 balance, 5 paid.
    const Box boxes[6] = {{930, 240, 1785, "合同编号"}, {3540, 240, 4905, "合同名称"}, {930, 600, 1425, "生效日期"},
                          {3060, 600, 1425, "终止日期"}, {4860, 600, 1425, "余款"}, {6810, 600, 1425, "已付"}};
    for (int i = 0; i < 6; ++i) {
        // The label sits left of its box with a gap of 20 twips: for the box at 930 it runs from
        // 90 to 910.
        auto* l = platform::placed<QLabel>(QString::fromUtf8(boxes[i].label), Frame1, twips(boxes[i].x - 840, boxes[i].y, 820, 300));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Text1[i] = platform::placed<QLineEdit>(Frame1, twips(boxes[i].x, boxes[i].y - 30, boxes[i].w, 300));
        Text1[i]->setReadOnly(i > 1);
        if (i >= 4) Text1[i]->setAlignment(Qt::AlignRight);
        if (i >= 2) platform::showFiguresWhole(*Text1[i]);
    }

    Frame2 = platform::placed<QGroupBox>(QStringLiteral("合同处理"), this, twips(60, 1140, 8565, 4365));
    auto label = [this](const QString& t, int x, int y, int w) {
        platform::placed<QLabel>(t, Frame2, twips(x, y, w, 300));
    };
    label(QStringLiteral("终止类型"), 120, 270, 840);
    Combo1 = platform::placed<QComboBox>(Frame2, twips(960, 270, 2265, 300));
    Combo1->addItems(terminationKinds());
    // No category is chosen beforehand, so Command1_Click can tell that the user has not picked
    // one.
    Combo1->setCurrentIndex(-1);
    label(QStringLiteral("中止日期"), 3300, 270, 750);
    DTPicker1 = platform::placed<platform::DatePicker>(Frame2, twips(4050, 270, 1425, 300));
    // The range has to include kEarliestPickerDate, because activate sets the picker to it when
    // the contract has no date. The penalty date picker below needs the same.
    DTPicker1->setRange(kEarliestPickerDate, QDate(9999, 12, 31));
    Check2 = platform::placed<QCheckBox>(QStringLiteral("合同续签"), Frame2, twips(5610, 330, 1100, 250));
    Command3 = platform::placed<QPushButton>(QStringLiteral("续签合同"), Frame2, twips(6750, 270, 1665, 300));
    Command3->setEnabled(false);
    label(QStringLiteral("中止原因"), 120, 630, 840);
    Text2 = platform::placed<QPlainTextEdit>(Frame2, twips(960, 630, 7485, 765));
    label(QStringLiteral("违约金处理"), 120, 1440, 990);
    Combo2 = platform::placed<QComboBox>(Frame2, twips(1110, 1440, 1815, 300));
    Combo2->addItems(penaltyHandlings());
    Combo2->setCurrentIndex(-1);
    label(QStringLiteral("违约金"), 3000, 1440, 600);
    Text3 = platform::placed<QLineEdit>(Frame2, twips(3600, 1440, 1755, 300));
    Text3->setAlignment(Qt::AlignRight);
    platform::showFiguresWhole(*Text3);
    label(QStringLiteral("违约金收/付日期"), 5400, 1440, 1470);
    DTPicker2 = platform::placed<platform::DatePicker>(Frame2, twips(6870, 1440, 1605, 300));
    DTPicker2->setRange(kEarliestPickerDate, QDate(9999, 12, 31));
    Label1_8 = platform::placed<QLabel>(QStringLiteral("提醒：如果本合同存在余款未结清，请先进行收或付款处理。如果不再支付或收取余款，则在余款勾销打“√”"), Frame2, twips(150, 1950, 6420, 540));
    Label1_8->setWordWrap(true);
    Label1_8->setStyleSheet(QStringLiteral("color: blue"));
    Check1 = platform::placed<QCheckBox>(QStringLiteral("余款勾销"), Frame2, twips(6900, 2040, 1300, 250));
    Command1 = platform::placed<QPushButton>(QStringLiteral("确定"), Frame2, twips(5340, 3720, 1125, 345));
    Command2 = platform::placed<QPushButton>(QStringLiteral("退出"), Frame2, twips(6600, 3720, 1125, 345));

    // clicked is sent for the user's action and not for setChecked, so filling the box in activate
    // does not run the handler; activate calls offerRenewal itself.
    QObject::connect(Check2, &QCheckBox::clicked, this, [this] { Check2_Click(); });
    platform::onClick(Command1, this, &frm合同到期处理::Command1_Click);
    platform::onClick(Command2, this, &frm合同到期处理::Command2_Click);
    platform::onClick(Command3, this, &frm合同到期处理::Command3_Click);
}

void frm合同到期处理::showEvent(QShowEvent* e) {
    Form::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Loading again then would overwrite what the user has typed.
    if (!e->spontaneous()) activate();
}

void frm合同到期处理::showError(const std::exception& e) {
    errbox::show(e, errbox::Form::DescriptionOnly, QString(), platform::Icon::Information);
}

// Fills the window from the stored contract. The steps share one try block, so a failure in the
// renewal count is treated like a failed read of the contract: the error is shown and the window
// closes.
void frm合同到期处理::activate() {
    try {
        const std::optional<ExpiryContract> c = readExpiryContract(Text1[0]->text());
        if (!c) {
            // Without a contract there is nothing to end; the confirm button goes off and the
            // other controls keep their present state.
            Command1->setEnabled(false);
            return;
        }
        Command1->setEnabled(true);
        Text1[2]->setText(c->effective);
        Text1[3]->setText(c->end);
        if (!c->kind.isEmpty()) {
            // A stored category that is not in the list gives -1, which clears the combo, so the
            // user must choose one before confirming.
            const int at = terminationKinds().indexOf(c->kind);
            Combo1->setCurrentIndex(at);
        }
        // A contract without a termination date shows the earliest picker date, which both buttons
        // refuse, so the user has to pick a real one.
        DTPicker1->setValue(c->terminated.value_or(kEarliestPickerDate));
        Text2->setPlainText(c->reason);
        if (c->penaltyHandling.isEmpty()) Combo2->setCurrentIndex(0);
        else if (const int at = penaltyHandlings().indexOf(c->penaltyHandling); at > 0) Combo2->setCurrentIndex(at);
        Text3->setText(c->penalty ? values::format(*c->penalty, u"0.00") : QString());
        DTPicker2->setValue(c->penaltyDate.value_or(kEarliestPickerDate));
        Check1->setChecked(c->writeOff);
        Check2->setChecked(c->renew);
        offerRenewal();
        Text1[4]->setText(c->openBalance ? values::format(*c->openBalance, u"0.00") : QString());
        // Taken from the text just shown, so the paid figure is worked out from the rounded
        // balance the user sees: an amount of 1000 with 400.00 open shows 600.00 paid.
        const Decimal balance = values::leadingNumber(Text1[4]->text());
        if (balance.isZero()) {
            Text1[5]->setText(QStringLiteral("0"));
            Check1->setEnabled(false);
        } else {
            // Without an amount nothing can be said of what was paid; the
            // contract can still be ended.
            Text1[5]->setText(c->amount ? values::format(*c->amount - balance, u"0.00") : QString());
            Check1->setEnabled(true);
        }
    } catch (const std::exception& e) {
        showError(e);
        // Half filled, it would end the contract with what it did not show:
        // the window does not open.
        unload();
    }
}

void frm合同到期处理::Check2_Click() {
    try {
        offerRenewal();
    } catch (const std::exception& e) {
        // With the count unknown, the button is not left on from an earlier answer.
        Command3->setEnabled(false);
        showError(e);
    }
}

// The database is asked only when the box is ticked. If the count throws, the button keeps its
// former state, so the callers deal with that: activate closes the window, while Check2_Click and
// Command3_Click leave the button off.
void frm合同到期处理::offerRenewal() {
    bool enable = false;
    if (Check2->isChecked()) enable = renewalCount(Text1[0]->text()) == 0;
    Command3->setEnabled(enable);
}

void frm合同到期处理::Command1_Click() {
    if (!platform::askYesNo(QStringLiteral("是否确认要中止合同"))) return;
    if (Combo1->currentIndex() < 0) {
        platform::msgBox(QStringLiteral("请确定合同中止类型"));
        return;
    }
    // Also catches a picker still standing at the date that means none.
    if (isBeforeValidDates(DTPicker1->date())) {
        platform::msgBox(QStringLiteral("请输入合法的中止日期"));
        return;
    }
    Termination t;
    t.number = Text1[0]->text();
    t.kindIndex = Combo1->currentIndex();
    t.date = DTPicker1->date();
    t.reason = Text2->toPlainText();
    t.penaltyHandling = Combo2->currentIndex() < 0 ? QString() : Combo2->currentText();
    // Handed over as typed; storeTermination decides whether it is a number and throws the message
    // shown below if it is not.
    t.penaltyText = Text3->text();
    t.penaltyDate = DTPicker2->date();
    t.writeOff = Check1->isChecked();
    t.renew = Check2->isChecked();
    try {
        // On failure the window stays open with the entries as they are, so the user can correct
        // them and confirm again; the contract list is told only after a successful store.
        storeTermination(t);
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    // The contract list shows the new termination date and state.
    contract::announceContractChanged(t.number);
}

void frm合同到期处理::Command3_Click() {
    if (!platform::askYesNo(QStringLiteral("请确认：\n续签") + Text1[0]->text() + u' ' + Text1[1]->text() + QStringLiteral("合同")))
        return;
    // The picked date becomes the signing and effective date of the renewal, so it must be a real
    // one. It is taken from the screen: the termination need not have been stored, and nothing
    // here stores it.
    if (isBeforeValidDates(DTPicker1->date())) {
        platform::msgBox(QStringLiteral("请输入原合同的中止日期"));
        return;
    }
    WaitCursor wait;
    try {
        // Counts existing renewals again inside its own transaction, so a button left on while
        // another user renews the contract does not lead to a second renewal.
        createRenewal(Text1[0]->text(), DTPicker1->date(), session().SessionUserCode, QDate::currentDate());
    } catch (const std::exception& e) {
        // The normal cursor comes back before the message box opens, here and on the successful
        // path.
        wait.restore();
        showError(e);
        return;
    }
    wait.restore();
    const QString done = QStringLiteral("续签合同已经生成，处于签订中状态，你可以从签订中合同中搜索出来");
    // The contract now has its renewal: the button goes off at once, and
    // stays off when that cannot be read back.
    Command3->setEnabled(false);
    // The renewal is already committed at this point, so a failure here concerns the reading back
    // alone. The success message is therefore still shown, ahead of the error, and the window
    // closes.
    try {
        db::readAfterSave([this] { offerRenewal(); });
    } catch (const std::exception& e) {
        platform::msgBox(done);
        errbox::showAfterSaved(e, errbox::Form::DescriptionOnly);
        unload();
        return;
    }
    platform::msgBox(done);
}

void frm合同到期处理::Command2_Click() { unload(); }

namespace statistics {

// Returns once the window is closed. The number and name must be set before showModal, since
// showing the window is what triggers the load.
void openExpiryHandling(const QString& number, const QString& name) {
    frm合同到期处理& f = platform::form<frm合同到期处理>();
    f.Text1[0]->setText(number);
    f.Text1[1]->setText(name);
    f.showModal();
    // Each opening starts from the design state.
    platform::unloadForm<frm合同到期处理>();
}

}  // namespace statistics
