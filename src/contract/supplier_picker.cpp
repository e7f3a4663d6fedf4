/*
 * Builds the picker's widgets once, hidden, and refills the grid whenever setRows() is given a new
 * list. The stored list and the grid are replaced together and differ by one row, the header:
 * currentRow() subtracts it and selectRow() adds it. No signals are connected here; the owner
 * works through the public widgets.
 */
#include "contract/supplier_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/grid.h"

namespace contract {

SupplierPicker::SupplierPicker(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Box);
    // A child widget does not fill its background by default, so the controls beneath would show
    // through the panel.
    setAutoFillBackground(true);
    // Without an explicit hide() the panel would appear together with its parent window.
    hide();
    Label = new QLabel(QStringLiteral("合格供方"), this);
    MSFlexGrid3 = new platform::FlexGrid(this);
    MSFlexGrid3->setCols(4);
    MSFlexGrid3->setRows(1);
    MSFlexGrid3->setFixedRows(1);
    MSFlexGrid3->setFixedCols(0);
    const char* headers[] = {"序", "供方编号", "供方单位名称", ""};
    const int widths[] = {600, 1500, 4200, 0};  // the qualified flag is never seen
    for (int c = 0; c < 4; ++c) {
        MSFlexGrid3->setTextMatrix(0, c, QString::fromUtf8(headers[c]));
        MSFlexGrid3->setColWidth(c, widths[c]);
        MSFlexGrid3->setFixedAlignment(c, platform::AlignCenterCenter);
    }
    MSFlexGrid3->setColAlignment(1, platform::AlignLeftCenter);
    MSFlexGrid3->setColAlignment(2, platform::AlignLeftCenter);
    MSFlexGrid3->setMinimumSize(480, 260);

    Text2 = new QLineEdit(this);
    Option1[0] = new QRadioButton(QStringLiteral("按编号排序"), this);
    Option1[1] = new QRadioButton(QStringLiteral("按名称排序"), this);
    Option1[0]->setChecked(true);
    Command24 = new QPushButton(QStringLiteral("确定"), this);
    Command25 = new QPushButton(QStringLiteral("关闭"), this);

    auto* top = new QVBoxLayout(this);
    top->addWidget(Label);
    top->addWidget(MSFlexGrid3, 1);
    auto* search = new QHBoxLayout;
    search->addWidget(Text2, 1);
    search->addWidget(Option1[0]);
    search->addWidget(Option1[1]);
    top->addLayout(search);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command24);
    buttons->addWidget(Command25);
    top->addLayout(buttons);
}

void SupplierPicker::setRows(const QList<SupplierRow>& rows, bool byName) {
    rows_ = rows;
    byName_ = byName;
    // Reads byName_, so it has to come after the assignment above.
    checkListedOrder();
    MSFlexGrid3->setRows(1);
    // One row more than there are suppliers: 3 suppliers give 4 rows, and an empty list leaves
    // just the header, for which currentRow() returns -1.
    MSFlexGrid3->setRows(int(rows.size()) + 1);
    for (int i = 0; i < rows.size(); ++i) {
        const int r = i + 1;
        MSFlexGrid3->setTextMatrix(r, 0, QString::number(r));
        MSFlexGrid3->setTextMatrix(r, 1, rows[i].code);
        MSFlexGrid3->setTextMatrix(r, 2, rows[i].name);
        MSFlexGrid3->setTextMatrix(r, 3, rows[i].qualified ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

// Checking one button unchecks its sibling. setChecked() emits toggled() on a change but not
// clicked(), so a reload tied to toggled() would also run from setRows().
void SupplierPicker::checkListedOrder() { Option1[byName_ ? 1 : 0]->setChecked(true); }

int SupplierPicker::currentRow() const {
    return MSFlexGrid3->rows() > 1 && MSFlexGrid3->row() >= 1 ? MSFlexGrid3->row() - 1 : -1;
}

// r must be an index into rows(); it is not checked here.
void SupplierPicker::selectRow(int r) {
    const int row = r + 1;
    MSFlexGrid3->setRow(row);
    MSFlexGrid3->setCol(0);
    MSFlexGrid3->setColSel(MSFlexGrid3->cols() - 1);
    // Row 25 puts row 15 at the top; row 6 would give -4 and is held at 1, the first row below the
    // header.
    if (!MSFlexGrid3->rowIsVisible(row)) MSFlexGrid3->setTopRow(qMax(row - 10, 1));
}

}  // namespace contract
