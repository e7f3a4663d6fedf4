#include "contract/supplier_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace contract {

SupplierPicker::SupplierPicker() {
    setWindowTitle(QStringLiteral("合格供方"));
    Label = new QLabel(QStringLiteral("合格供方"), this);
    Text2 = new QLineEdit(this);
    Option1[0] = new QRadioButton(QStringLiteral("按编号排序"), this);
    Option1[1] = new QRadioButton(QStringLiteral("按名称排序"), this);
    Option1[0]->setChecked(true);
    Command24 = new QPushButton(QStringLiteral("确定"), this);
    Command25 = new QPushButton(QStringLiteral("关闭"), this);

    auto* top = new QVBoxLayout(this);
    top->addWidget(Label);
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

void SupplierPicker::setRows(const QList<SupplierRow>& rows) {
    rows_ = rows;
    current_ = -1;
}

void SupplierPicker::selectRow(int r) { current_ = r; }

}  // namespace contract
