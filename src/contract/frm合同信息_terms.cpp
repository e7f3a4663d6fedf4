// The contract record's main-terms templates, its plan buttons, the calendar
// of the main date fields and the rules bound to the fields' change and
// focus.
#include "contract/frm合同信息.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "contract/record_boxes.h"
#include "contract/terms_template.h"
#include "plans/open_plans.h"
#include "values/values.h"

using namespace contract;
using namespace contract::boxes;

namespace {
const QString kChooseType = QStringLiteral("请选择合同类型");
}  // namespace

// ---------------------------------------------------------------------------
// Main-terms templates

void Frm合同信息::Command17_Click() {
    if (!ask(QStringLiteral("确认要把当前的主要条款内容保存为模块？"))) return;
    if (text1(3).isEmpty()) {
        say(kChooseType);
        return;
    }
    try {
        saveTermsTemplate(termsTemplatePath(Text3->text(), text1(3)), text1(7));
    } catch (const std::exception& e) {
        showSaveError(e);
    }
}

void Frm合同信息::Command29_Click() {
    if (text1(3).isEmpty()) {
        say(kChooseType);
        return;
    }
    try {
        const auto lines = readTermsTemplate(termsTemplatePath(Text3->text(), text1(3)));
        if (!lines) return;  // no template for this department and type yet
        setText1(7, appendTemplateLines(text1(7), *lines));
    } catch (const std::exception& e) {
        showSaveError(e);
    }
}

// ---------------------------------------------------------------------------
// Plans. The plan windows write plan tables only, never the contract row, so
// the record is not read again afterwards and edits not yet saved stay.

void Frm合同信息::Command16_Click() { plans::openPerformancePlan(text1(1), text1(0)); }

void Frm合同信息::Command7_Click() {
    // Without a chosen type the plan's kind is unknown, and a guess would
    // put the rows into the wrong plan table.
    const int i = List1->currentRow();
    if (i < 0) {
        say(kChooseType);
        return;
    }
    plans::openPlanEditor(text1(1), text1(0), text1(4), text1(5), text1(6), typeCategories_.value(i),
                          state_.viewOnly());
}

// ---------------------------------------------------------------------------
// The calendar of the main date fields

void Frm合同信息::calendarButton_Click(int field) {
    placeMonthView1(field);
    MonthView1->setHidden(!MonthView1->isHidden());
    setTag(MonthView1, QString::number(field));
    MonthView1->raise();
}

void Frm合同信息::placeMonthView1(int field) {
    // The period's calendars open below the field and its button, the state
    // frame's above their field.
    MonthView1->adjustSize();
    const QLineEdit* box = Text1[field];
    const QPoint topLeft = box->mapTo(this, QPoint(0, 0));
    if (field == 5 || field == 6) {
        const QPushButton* button = field == 5 ? Command13 : Command14;
        const int bottom = qMax(topLeft.y() + box->height(), button->mapTo(this, QPoint(0, button->height())).y());
        MonthView1->move(topLeft.x(), bottom + 1);
    } else {
        MonthView1->move(topLeft.x(), qMax(0, topLeft.y() - MonthView1->height() - 1));
    }
}

void Frm合同信息::MonthView1_DateClick(const QDate& d) {
    MonthView1->setSelectedDate(d);  // it opens on this date next time
    bool ok = false;
    const int field = tagOf(MonthView1).toInt(&ok);
    if (ok && (field == 5 || field == 6 || (field >= 10 && field <= 12))) setText1(field, values::formatDate(d));
    MonthView1->hide();
}

// ---------------------------------------------------------------------------
// Field rules

void Frm合同信息::Text1_Change(int index) {
    // The number names the window once it has one.
    if (index == 1) nameChanged();
    if (const auto days = periodDaysText(text1(5), text1(6))) Label1[17]->setText(*days);
}

void Frm合同信息::Text1_GotFocus(int index) {
    const bool empty = state_.focusText1(index);
    showState();
    if (empty) setText1(1, QString());
}

int Frm合同信息::text1Index(const QObject* o) const {
    if (o == Text1_7) return 7;
    for (int i = 0; i < static_cast<int>(Text1.size()); ++i)
        if (Text1[i] && Text1[i] == o) return i;
    return -1;
}
