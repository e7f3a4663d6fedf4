// The plan editor's generation panel: which methods it offers, and the five
// generators behind its 生成计划 button.
#include "plans/frm合同收付款计划设置.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <utility>
#include <vector>

#include "common/grid_fit.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/msgbox.h"
#include "values/values.h"

using platform::Answer;
using platform::Buttons;
using platform::Icon;
using plans::Refusal;

namespace {

// The period a pair of option buttons chooses; a month when neither is set.
plans::Period periodChosen(const QRadioButton* quarter, const QRadioButton* year) {
    // Quarter is tested first, so it wins if both buttons are checked.
    if (quarter->isChecked()) return plans::Period::Quarter;
    return year->isChecked() ? plans::Period::Year : plans::Period::Month;
}

}  // namespace

// The setEnabled calls alone would leave an earlier choice standing, so the fourth method is also
// checked. Option4_Click is then called directly because QRadioButton::setChecked emits no clicked
// signal, and the frames must match the new choice.
void frm合同收付款计划设置::offerLongTermOnly() {
    for (int i = 0; i < 3; ++i) Option4[size_t(i)]->setEnabled(false);
    Option4[3]->setEnabled(true);
    Option4[3]->setChecked(true);
    Option4_Click(3);
}

// An empty grid with a numeric contract amount offers all four methods and copies that amount into
// the total; without one, only the long-term method remains, as it needs no total. A grid that
// already has rows opens the panel only after a Yes, again for the long-term method alone.
void frm合同收付款计划设置::Command5_Click() {
    if (!hasRows()) {
        if (values::isNumeric(Label13[1]->text())) {
            Text8->setText(Label13[1]->text());
            for (QRadioButton* o : Option4) o->setEnabled(true);
        } else {
            offerLongTermOnly();
        }
        // This toggles, so a second press hides the panel again.
        Picture1->setVisible(!Picture1->isVisible());
    } else if (platform::msgBox(QStringLiteral("本合同是否是长期合同"), Buttons::YesNo) == Answer::Yes) {
        offerLongTermOnly();
        Picture1->setVisible(!Picture1->isVisible());
    } else {
        platform::msgBox(QStringLiteral("你已经设置了至少一条计划，如采用自动生成计划的功能可能会出现数据冲突。\n"
                                        "你可以先清除计划再生成新的计划"));
    }
    Picture1->raise();
}

void frm合同收付款计划设置::Command7_Click() { Picture1->setVisible(false); }

// Exactly one group of inputs stays enabled, the one its method reads. Disabling a group box also
// disables the controls inside it.
void frm合同收付款计划设置::Option4_Click(int index) {
    QWidget* const equal[] = {Label6[0], Text4, Text10, Check1};
    for (QWidget* w : equal) w->setEnabled(index == 0);
    frame4->setEnabled(index == 1);
    Frame2->setEnabled(index == 2);
    Frame5->setEnabled(index == 3);
}

// Indexes 0 to 2 choose calendar periods, which use neither the node list nor its ratios.
void frm合同收付款计划设置::Option1_Click(int index) {
    const bool nodes = index > 2;
    List1->setEnabled(nodes);
    Text9->setEnabled(nodes);
}

// Only the grid is emptied here; no stored row is deleted from the plan table.
void frm合同收付款计划设置::Command6_Click() {
    // The grid is emptied before anything is checked, so a refused generation
    // leaves an empty plan on screen.
    cutToHeader();
    // The generators read these boxes by their leading number; a text that is
    // more than a number would become a plan of the number it begins with.
    // The amounts keep two places, as the plan stores them; the counts and
    // the day are read as numbers.
    struct NumberBox { QLineEdit* box; QLabel* caption; int places; };
    std::vector<NumberBox> numberBoxes;
    // The long-term method reads its own count and amount, so the total is left unchecked for it.
    // The other methods share the total, and equal amounts adds the count and the day.
    if (Option4[3]->isChecked()) {
        numberBoxes = {{Text6, Label6[1], Decimal::kScale}, {Text5, Label6[2], values::kMoneyPlaces}};
    } else {
        numberBoxes = {{Text8, Label12, values::kMoneyPlaces}};
        if (Option4[0]->isChecked()) numberBoxes.insert(numberBoxes.end(), {{Text4, Label6[0], Decimal::kScale}, {Text10, Label6[4], Decimal::kScale}});
    }
    // An empty refusal means the text was accepted. The first refused box stops the run and is
    // selected for retyping.
    for (const auto& [box, caption, places] : numberBoxes) {
        const QString refusal = values::amountRefusal(caption->text(), box->text(), places);
        if (refusal.isEmpty()) continue;
        platform::msgBox(refusal);
        box->setFocus();
        box->selectAll();
        return;
    }
    // A refusal leaves this false, so the panel stays open with its inputs for another try.
    bool done = false;
    if (Option4[0]->isChecked()) done = 每次相同金额();
    else if (Option4[1]->isChecked()) done = 按比例生成计划();
    else if (Option4[2]->isChecked()) done = Option1[3]->isChecked() ? 按节点生成计划() : 按周期生成计划();
    else if (Option4[3]->isChecked()) done = 按长期合同();
    if (done) Picture1->setVisible(false);
}

// Shows a refusal or appends the rows; true when rows were written.
bool frm合同收付款计划设置::take(const plans::Generated& result) {
    if (const auto* rows = std::get_if<QList<plans::GeneratedRow>>(&result)) {
        appendGenerated(*rows);
        return true;
    }
    // Any result that is not a row list must be a Refusal, otherwise std::get throws.
    const Refusal& no = std::get<Refusal>(result);
    if (no.box == Refusal::Box::Information)
        platform::msgBox(no.text, Buttons::Ok, Icon::Information, platform::programFileTitle());
    else
        platform::msgBox(no.text);
    QLineEdit* focus = nullptr;
    switch (no.focus) {
    case Refusal::Focus::Count: focus = Text4; break;
    case Refusal::Focus::Day: focus = Text10; break;
    case Refusal::Focus::LongTermAmount: focus = Text5; break;
    case Refusal::Focus::LongTermCount: focus = Text6; break;
    case Refusal::Focus::None: break;
    }
    if (focus) {
        focus->setFocus();
        focus->selectAll();
    }
    return false;
}

// The condition and id columns are not filled. An empty id marks a row not yet stored, which
// Command3_Click removes from the grid without touching the table.
void frm合同收付款计划设置::appendGenerated(const QList<plans::GeneratedRow>& rows) {
    platform::FlexGrid& g = *MSFlexGrid1;
    const QString number = contractNumber();
    g.setRedraw(false);
    for (const plans::GeneratedRow& row : rows) {
        const int r = appendRow();
        // Amount and balance start out equal, as they do when Text1_Change copies a typed amount.
        const QString amount = values::money(row.amount);
        g.setTextMatrix(r, ColNumber, number);
        g.setTextMatrix(r, ColDate, row.date);
        g.setTextMatrix(r, ColAmount, amount);
        g.setTextMatrix(r, ColBalance, amount);
        widen(r);
    }
    g.setRedraw(true);
}

bool frm合同收付款计划设置::每次相同金额() {
    // Repeats the clearing done by Command6_Click, so a direct call also starts from an empty
    // grid; the other generators append to what is there.
    cutToHeader();
    plans::EqualInput in;
    in.total = Text8->text();
    in.count = Text4->text();
    // The combo index itself is the number of places, so the entries must stay in the order 元, 角,
    // 分: choosing 角 passes 1.
    in.places = Combo1->currentIndex();
    in.day = Text10->text();
    in.start = DTPicker2->date();
    in.end = DTPicker3->date();
    in.afterWork = Check2->isChecked();
    in.lastTakesRemainder = Check1->isChecked();
    return take(plans::equalAmounts(in));
}

bool frm合同收付款计划设置::按比例生成计划() {
    return take(plans::byProportions({Text8->text(), Text7->toPlainText()}));
}

bool frm合同收付款计划设置::按节点生成计划() {
    plans::NodeInput in;
    in.total = Text8->text();
    in.start = DTPicker2->date();
    in.end = DTPicker3->date();
    // Dates are matched by list position and collected in list order, not in the order of
    // selection: with entries 0 and 2 selected, NodeDates[0] and then NodeDates[2] are passed.
    for (int i = 0; i < List1->count(); ++i)
        if (List1->item(i)->isSelected() && size_t(i) < NodeDates.size()) in.chosenNodes << NodeDates[size_t(i)];
    in.ratios = Text9->text();
    return take(plans::byNodes(in));
}

bool frm合同收付款计划设置::按周期生成计划() {
    plans::PeriodInput in;
    in.total = Text8->text();
    in.start = DTPicker2->date();
    in.end = DTPicker3->date();
    in.period = periodChosen(Option1[1], Option1[2]);
    return take(plans::byPeriods(in));
}

bool frm合同收付款计划设置::按长期合同() {
    plans::LongTermInput in;
    in.amount = Text5->text();
    in.count = Text6->text();
    in.first = DTPicker4->date();
    // The quarter button comes first in the call, so here index 6 means quarter and 5 year, the
    // reverse of the order in 按周期生成计划. With neither checked the period is a month.
    in.period = periodChosen(Option1[6], Option1[5]);
    return take(plans::longTerm(in));
}
