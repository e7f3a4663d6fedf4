#pragma once
// The supplier picker of the contract record (合格供方): a floating panel of
// the record window with the current suppliers in a grid, a search box that
// completes a typed name, two sort orders, 确定 and 关闭. It is not modal: the
// counterparty data panel and the record stay usable while it is open. The
// record window drives it and reads the pick.
#include <QFrame>
#include <QList>
#include <array>

#include "contract/suppliers.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace platform {
class FlexGrid;
}

namespace contract {

class SupplierPicker : public QFrame {
public:
    explicit SupplierPicker(QWidget* parent);

    // The suppliers in grid order; grid row r + 1 shows rows()[r].
    const QList<SupplierRow>& rows() const { return rows_; }
    // Empties the grid to its header and lists the suppliers, in the order
    // `byName` says; its option is the one checked.
    void setRows(const QList<SupplierRow>& rows, bool byName);
    // Checks the option of the order the rows are listed in again, after a
    // read for the other one gave up.
    void checkListedOrder();
    // The grid's current supplier, -1 without one.
    int currentRow() const;
    // Makes supplier r the current row, selects the whole row and, when it
    // is out of view, scrolls it to ten rows below the top.
    void selectRow(int r);

    QLabel* Label = nullptr;  // "合格供方"
    platform::FlexGrid* MSFlexGrid3 = nullptr;
    QLineEdit* Text2 = nullptr;
    std::array<QRadioButton*, 2> Option1{};
    QPushButton* Command24 = nullptr;  // 确定
    QPushButton* Command25 = nullptr;  // 关闭

private:
    QList<SupplierRow> rows_;
    bool byName_ = false;
};

}  // namespace contract
