/*
 * Prepares the plan windows and runs them modally. Mode, texts and dates are set before showModal,
 * which blocks until the window closes. Both performance plan calls go through showNodes and
 * differ in the mode put into tag, while the plan editor is filled directly.
 */
#include "plans/open_plans.h"

#include <QLabel>
#include <QLineEdit>

#include "plans/frm合同履行计划.h"
#include "plans/frm合同收付款计划设置.h"
#include "platform/controls.h"
#include "values/values.h"

namespace plans {
namespace {

void setDate(platform::DatePicker* picker, const QString& text) {
    if (text.isEmpty()) return;
    if (auto d = values::parseDate(text)) picker->setValue(*d);
}

void showNodes(const QString& number, const QString& name, const QString& mode) {
    frm合同履行计划& f = platform::form<frm合同履行计划>();
    f.tag = mode;
    f.Text4[0]->setText(number);
    f.Text4[1]->setText(name);
    f.showModal();
}

}  // namespace

void openPlanEditor(const QString& number, const QString& name, const QString& amount, const QString& startDate,
                    const QString& endDate, const QString& category, bool browse) {
    frm合同收付款计划设置& f = platform::form<frm合同收付款计划设置>();
    // Assigned in both cases, so a browse tag from an earlier opening cannot linger.
    f.tag = browse ? frm合同收付款计划设置::kBrowseTag : QString();
    f.Label1->setText(number.trimmed() + u' ' + name.trimmed());
    f.Label13[1]->setText(amount);
    setDate(f.DTPicker2, startDate);
    setDate(f.DTPicker3, endDate);
    f.setWindowTitle(category == u"收款合同" ? QStringLiteral("合同收款计划设置") : QStringLiteral("合同付款计划设置"));
    f.showModal();
}

void openPerformancePlan(const QString& number, const QString& name) { showNodes(number, name, QStringLiteral("编辑")); }

// The title must be set before showNodes blocks; this relies on platform::form giving the same
// window both times.
void checkPerformancePlan(const QString& number, const QString& name) {
    frm合同履行计划& f = platform::form<frm合同履行计划>();
    f.setWindowTitle(QStringLiteral("合同履行情况及检查记录"));
    showNodes(number, name, QStringLiteral("浏览"));
}

}  // namespace plans
