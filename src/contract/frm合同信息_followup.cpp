// The contract record's renewal/supplement panel: proposing, checking,
// numbering and creating the follow-up contract.
#include "contract/frm合同信息.h"
#include "platform/fit_text.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "contract/contract_rules.h"
#include "contract/contract_store.h"
#include "contract/record_boxes.h"
#include "db/connection.h"
#include "platform/control_build.h"
#include "values/values.h"

using namespace contract;
using namespace contract::boxes;

namespace {
// Proposes, checks and creates a follow-up contract from one panel that serves both renewals and
// supplements, with the Option2 buttons deciding which. Command20_Click opens it for a renewal
// with proposed values, Command31_Click for a supplement with empty ones. Command28_Click then
// runs createFollowUp, which checks the input, inserts the contract in a transaction and points
// the window at it, so that the reload afterwards shows the new contract. The type list and the
// calendar float inside the panel, and calendarBox_ remembers which date box receives the picked
// day.
QString withoutLineBreaks(QString s) {
    s.remove(u'\r');
    s.remove(u'\n');
    return s;
}

const QString kFollowUpDone =
    QStringLiteral("请继续补充收付款计划等续签合同的相关信息，并按[确定]保存补充的信息");
}  // namespace

// ---------------------------------------------------------------------------
// Supplementary and renewal contracts

void Frm合同信息::Option2_Click() {
    // Only a supplement chooses its own type and whether plans are merged; a renewal takes the
    // type of the current contract, as createFollowUp shows.
    const bool supplement = Option2[1]->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{Label1[25], Text5[5], Command23[0], Check4})
        w->setVisible(supplement);
}

void Frm合同信息::Command20_Click() {
    Label1[34]->clear();
    bool renewed = false;
    try {
        // Box 14 holds the number of the recorded renewal. The check comes before the panel opens,
        // so a contract whose renewal still counts never gets that far.
        renewed = renewalCounts(text1(14));
    } catch (const std::exception& e) {
        showSaveError(e);
        return;
    }
    if (renewed) {
        say(QStringLiteral("已经有续签合同，不能生成多份续签合同"));
        return;
    }
    Option2[0]->setChecked(true);
    // setChecked does not emit clicked, the signal this handler is connected to, so it is called
    // by hand.
    Option2_Click();
    const QString name = withoutLineBreaks(text1(0));
    Label1[24]->setText(QStringLiteral("续签合同处理"));
    Label1[33]->setText(QStringLiteral("您正在处理 ") + name + QStringLiteral(" 的续签信息"));
    placeFollowUpPanel();
    Picture6->show();
    Picture6->raise();
    Command28->setEnabled(true);

    Text5[0]->setText(name);
    Text5[4]->setText(text1(4));
    try {
        // The renewal starts the day after the current contract ends: an end of 31 December
        // proposes 1 January. Without a valid end date neither date is proposed; without a valid
        // start date only the new start is. The panel stays open in both cases, so the dates can
        // be typed.
        const QDate end = dateValue(text1(6), QStringLiteral("合同终止日期"));
        if (!end.isValid()) throw ValueError(13, QStringLiteral("类型不匹配（合同终止日期）"));
        Text5[2]->setText(values::formatDate(end.addDays(1)));
        const QDate start = dateValue(text1(5), QStringLiteral("合同起始日期"));
        if (!start.isValid()) throw ValueError(13, QStringLiteral("类型不匹配（合同起始日期）"));
        Text5[3]->setText(values::formatDate(renewalPeriod(start, end).end));
    } catch (const std::exception& e) {
        showSaveError(e);
    }
}

void Frm合同信息::Command31_Click() {
    Option2[1]->setChecked(true);
    Option2_Click();
    placeFollowUpPanel();
    Picture6->show();
    Picture6->raise();
    Label1[24]->setText(QStringLiteral("补充合同处理"));
    Label1[33]->setText(QStringLiteral("您正在处理 ") + text1(0) + QStringLiteral(" 合同的补充合同"));
    Command28->setEnabled(true);
    // Nothing is proposed for a supplement: name, amount, start and end are left for the user to
    // type.
    for (int i : {0, 4, 2, 3}) Text5[i]->clear();
}

void Frm合同信息::closeFollowUpPanel() { Picture6->hide(); }

void Frm合同信息::Command23_Click(int index) {
    if (index == 0) {
        const QPoint at = Text5[5]->mapTo(Picture6, QPoint(0, 0));
        List2->resize(qMax(Text5[5]->width(), 240), 160);
        // The list opens upwards from its box, in the panel's coordinates, and is then pushed back
        // inside if it would stick out.
        List2->move(at.x(), at.y() - List2->height() - 1);
        platform::keepInsideParent(*List2);
        List2->setVisible(!List2->isVisible());
        List2->raise();
        return;
    }
    // Index 1 serves the start date in Text5[2], index 2 the end date in Text5[3].
    QLineEdit* box = Text5[index + 1];
    // A second click for the same box closes the calendar, while a click for the other box moves
    // it there. This is worked out before placeCalendar overwrites calendarBox_.
    const bool show = !MonthView2->isVisible() || calendarBox_ != box;
    placeCalendar(box);
    MonthView2->setVisible(show);
}

void Frm合同信息::placeCalendar(QLineEdit* box) {
    calendarBox_ = box;
    MonthView2->adjustSize();
    const QPoint at = box->mapTo(Picture6, QPoint(box->width(), 0));
    MonthView2->move(at.x() - MonthView2->width(), at.y() - MonthView2->height() - 1);
    // Text that is no date leaves the calendar's selection as it was.
    if (auto d = values::parseDate(box->text())) MonthView2->setSelectedDate(*d);
    MonthView2->raise();
}

bool Frm合同信息::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // Boxes of the record panel are dealt with first and leave here, so the code below sees
        // only the other watched boxes.
        if (const int i = text1Index(watched); i >= 0) {
            Text1_GotFocus(i);
            return Form::eventFilter(watched, event);
        }
        auto* box = qobject_cast<QLineEdit*>(watched);
        // A date box brings up its calendar and its own button. Focus on another line edit hides
        // both; a widget of another kind gives a null box and changes nothing.
        if (box == Text5[2] || box == Text5[3]) {
            placeCalendar(box);
            MonthView2->show();
            Command23[1]->setVisible(box == Text5[2]);
            Command23[2]->setVisible(box == Text5[3]);
        } else if (box) {
            Command23[1]->hide();
            Command23[2]->hide();
            MonthView2->hide();
        }
    }
    return Form::eventFilter(watched, event);
}

void Frm合同信息::MonthView2_DateClick(const QDate& d) {
    if (calendarBox_) calendarBox_->setText(values::formatDate(d));
    MonthView2->hide();
}

void Frm合同信息::List2_Click() {
    const int i = List2->currentRow();
    if (i < 0) return;
    Text5[5]->setText(List2->item(i)->text());
    // typeCategories_ runs parallel to the list; value() gives an empty string for an index it
    // does not hold.
    Label1[34]->setText(typeCategories_.value(i));
    List2->hide();
}

void Frm合同信息::Command28_Click() {
    const bool renewal = Option2[0]->isChecked();
    if (!(renewal ? 续签合同确定() : 补充合同确定())) return;
    QPushButton* opener = renewal ? Command20 : Command31;
    if (renewal) platform::hidePanel(Picture6, opener);
    // The window already bears the new contract's number and id, so this loads that contract. A
    // failed reload closes the window, and nothing more is done to it.
    if (!reloadAfterSaved(kFollowUpDone)) return;
    if (!renewal) platform::hidePanel(Picture6, opener);
}

bool Frm合同信息::续签合同确定() { return createFollowUp(true); }
bool Frm合同信息::补充合同确定() { return createFollowUp(false); }

bool Frm合同信息::createFollowUp(bool renewal) {
    FollowUpInput in;
    in.kind = renewal ? FollowUpKind::Renewal : FollowUpKind::Supplement;
    // A renewal voided or deleted since leaves the contract free to renew.
    try {
        if (renewalCounts(text1(14))) in.currentRenewalNumber = text1(14);
    } catch (const std::exception& e) {
        showSaveError(e);
        return false;
    }
    in.name = Text5[0]->text();
    in.number = Text5[1]->text();
    in.autoNumber = Check3->isChecked();
    in.start = Text5[2]->text();
    in.end = Text5[3]->text();
    in.typeText = Text5[5]->text();
    in.amount = Text5[4]->text();
    // An empty answer means that the input passed.
    const QString check = followUpCheck(in);
    if (!check.isEmpty()) {
        say(check);
        return false;
    }
    if (needsZeroAmountQuestion(in) && !ask(QStringLiteral("确认补充合同的金额为0"))) return false;
    // Keeps a second click from creating a second contract. A taken number turns the button on
    // again for another try, as does reopening the panel.
    Command28->setEnabled(false);

    const QString current = text1(1);
    auto refuseTakenNumber = [&] {
        say(in.number + kNumberExists);
        Command28->setEnabled(true);
        return false;
    };
    try {
        // A typed number already in use is refused before the values are
        // looked at, as the users know the checks.
        if (!in.autoNumber && numberTaken(in.number)) return refuseTakenNumber();
        // The counterparty is carried over from the window; name, type, amount and period are then
        // filled in for the new contract.
        ContractValues v = counterpartyValues();
        v.name = in.name;
        const auto code = typeCodeOf(renewal ? text1(3) : in.typeText);
        if (!code) throw noTypeCode();
        v.typeCode = *code;
        v.amount = amountValue(in.amount, QStringLiteral("新（补）合同金额"));
        v.start = dateValue(in.start, QStringLiteral("新（补）合同起始日期"));
        // The conversions run before a transaction is opened, so a bad amount or date leaves
        // nothing to undo.
        v.end = dateValue(in.end, QStringLiteral("新（补）合同终止日期"));

        NewContract c;
        c.department = tagOf(Text3);
        c.values = v;
        if (!renewal) {
            c.supplement = true;
            c.mainNumber = current;
            c.mergePlans = Check4->isChecked();
        }
        // The new contract and the old one's link to it go in together.
        bool currentGone = false;
        auto insert = [&](const QString& number, std::optional<long long> serial) {
            db::Transaction tx;
            c.number = number;
            c.serial = serial;
            const int id = insertContract(c);
            if (renewal && !linkRenewal(current, number)) {
                // The flag carries the reason out of the lambda, as the returned 0 alone would not
                // tell the code below why nothing was created.
                currentGone = true;
                return 0;  // the transaction rolls back
            }
            // Within the numbering's transaction this only ends the nesting;
            // for a typed number it is the COMMIT.
            tx.commit();
            return id;
        };

        Numbered made;
        if (in.autoNumber) {
            const QString prefix = 获取字(typeNameOf(text1(3)));
            // The serial is turned into a number, the contract is inserted under it, and the
            // number is shown in the panel's box.
            made = insertWithNextNumber([&](long long serial) { return followUpNumber(prefix, serial); },
                                        [&](const QString& number, long long serial) { return insert(number, serial); },
                                        [&](const QString& number) { Text5[1]->setText(number); });
        } else {
            made.number = in.number;
            try {
                // A typed number carries no serial.
                made.id = insert(in.number, std::nullopt);
            } catch (const db::Error& e) {
                if (!e.isUniqueViolation()) throw;
                return refuseTakenNumber();  // typed by another user since the check above
            }
        }
        if (currentGone) {
            say(notWrittenMessage(current));
            return false;
        }
        // From here on the window stands for the new contract: number and id are replaced
        // together, it counts as an existing contract to be modified, and its number is locked.
        setText1(1, made.number);
        setTag(Text1[1], QString::number(made.id));
        state_.mode = QStringLiteral("修改");
        state_.numberLocked = true;
        showState();
        return true;
    } catch (const std::exception& e) {
        showSaveError(e);
        return false;
    }
}
