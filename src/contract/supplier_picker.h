#pragma once
// The supplier picker of the contract record (合格供方): the current
// suppliers in a grid, a search box that completes a typed name, two sort
// orders, 确定 and 关闭. The record window drives it and reads the pick.
#include <QList>
#include <array>

#include "contract/suppliers.h"
#include "platform/form.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace contract {

class SupplierPicker : public platform::Form {
public:
    SupplierPicker();

    // The suppliers in grid order; data row r of the grid is rows[r].
    const QList<SupplierRow>& rows() const { return rows_; }
    void setRows(const QList<SupplierRow>& rows);
    // The grid's current data row, -1 without one.
    int currentRow() const { return current_; }
    // Makes r the current row, selects it whole and scrolls it into view.
    void selectRow(int r);

    QLabel* Label = nullptr;  // "合格供方"
    QLineEdit* Text2 = nullptr;
    std::array<QRadioButton*, 2> Option1{};
    QPushButton* Command24 = nullptr;  // 确定
    QPushButton* Command25 = nullptr;  // 关闭

private:
    QList<SupplierRow> rows_;
    int current_ = -1;
};

}  // namespace contract
