/*
 * Passes what a statistics window shows on to two other forms and reports one kind of failure. An
 * export copies the heading row, alignments and widths into the export form's column grid, then
 * lets that form reach the source grid through a pointer. A contract is opened from its department
 * text, number and id.
 */
#include "statistics/window_support.h"

#include <QApplication>
#include <QLineEdit>

#include "common/error_box.h"
#include "common/frm_to_excel.h"
#include "contract/frm合同信息.h"
#include "platform/grid.h"
#include "statistics/department_scope.h"

namespace statistics {

void exportGrid(platform::FlexGrid& source, const QString& title, const QString& sheet,
                const std::optional<QString>& subtitle, Headings headings) {
    frmToExcel& excel = platform::form<frmToExcel>();
    excel.Grid1->setCols(source.cols());
    for (int c = 0; c < source.cols(); ++c) {
        excel.Grid1->setTextMatrix(0, c, source.textMatrix(0, c));
        excel.Grid1->setFixedAlignment(c, source.fixedAlignment(c));
        excel.Grid1->setTextMatrix(1, c, QStringLiteral("√"));
        excel.Grid1->setColWidth(c, source.colWidth(c));
    }
    // Only the address is handed over, so the source grid has to stay alive while the export form
    // uses it.
    excel.Grid = &source;
    excel.headingsPadded = headings == Headings::PaddedForWidth;
    excel.Text1[1]->setText(title);
    excel.Text1[2]->setText(sheet);
    // A window kept from an earlier export must not carry its line over.
    excel.tag = subtitle.value_or(QString());
    excel.showModal();
}

void showScopedTreeError(const std::exception& e) {
    errbox::show(e, errbox::Form::DescriptionOnly, platform::programFileTitle(), platform::Icon::Information);
}

void openContractView(const QString& departmentText, const QString& number, long long id) {
    Frm合同信息::Opening o;
    o.mode = QStringLiteral("查看");
    o.deptCode = firstWord(departmentText);
    o.deptText = departmentText.trimmed();
    o.number = number.trimmed();
    o.id = QString::number(id);
    platform::form<Frm合同信息>().open(o);
}


}  // namespace statistics
