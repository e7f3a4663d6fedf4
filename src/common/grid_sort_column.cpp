/*
 * Sorts a grid by the column whose header was pressed and switches the order on repeated presses.
 * MouseDown only notes where the press fell; Sort later combines those notes with the grid's
 * current column, looks up the descriptor that Add registered and asks it for the next order.
 * MouseDown therefore has to run before Sort, and each descriptor remembers its last order between
 * presses.
 */
#include "common/grid_sort_column.h"

#include "platform/msgbox.h"
#include "platform/runtime_error.h"

namespace {

const QString kClassName = QStringLiteral("cColFlexGridSortColumn");

// Passes an error on with the procedure it went through added to its source
// and description.
[[noreturn]] void passOn(const platform::RuntimeError& e, const QString& procedure) {
    const QString where = kClassName + QStringLiteral("::") + procedure + QStringLiteral("()");
    QString description = e.description();
    // The full stop separates the old description from the added place, as in "Invalid procedure
    // call or argument.  In cColFlexGridSortColumn::Item()".
    if (!description.endsWith(u'.')) description += u'.';
    throw platform::RuntimeError(e.number(), description + QStringLiteral("  In ") + where,
                                 e.source() + u'>' + where);
}

}  // namespace

int cFlexGridSortColumn::SortOrder() {
    if (!sortable_) return 0;
    // With default 1 and alternate 2, successive calls give 1, 2, 1. Each call moves the state on,
    // so call it once per sort.
    const int order = last_ != 0 && last_ == default_ ? alternate_ : default_;
    last_ = order;
    return order;
}

void cColFlexGridSortColumn::Add(int p_lSortCol, bool p_bIsSortable, int p_lDefaultSort,
                                 std::optional<int> p_vAlternateSort, std::optional<int> p_vHiddenSortColumn) {
    try {
        const QString key = QString::number(p_lSortCol);
        if (HasItem(p_lSortCol))
            throw platform::RuntimeError(457, QStringLiteral("This key is already associated with an element of this collection"));
        auto item = std::make_unique<cFlexGridSortColumn>();
        item->setSortColumn(p_lSortCol);
        item->setIsSortable(p_bIsSortable);
        item->setDefaultSortOrder(p_lDefaultSort);
        // Without an alternate both orders are equal, and repeated presses sort the same way.
        item->setAlternateSortOrder(p_vAlternateSort.value_or(p_lDefaultSort));
        item->setHiddenSortColumn(p_vHiddenSortColumn);
        items_.emplace_back(key, std::move(item));
    } catch (const platform::RuntimeError& e) {
        passOn(e, QStringLiteral("Add"));
    }
}

bool cColFlexGridSortColumn::HasItem(int p_vKey) const {
    const QString key = QString::number(p_vKey);
    for (const auto& [k, item] : items_)
        if (k == key) return true;
    return false;
}

cFlexGridSortColumn& cColFlexGridSortColumn::Item(int p_vKey) {
    try {
        const QString key = QString::number(p_vKey);
        for (auto& [k, item] : items_)
            if (k == key) return *item;
        throw platform::RuntimeError(5, QStringLiteral("Invalid procedure call or argument"));
    } catch (const platform::RuntimeError& e) {
        passOn(e, QStringLiteral("Item"));
    }
}

void cColFlexGridSortColumn::Clear() { items_.clear(); }

void cColFlexGridSortColumn::MouseDown(int p_x, int p_y) {
    // Only row 0 counts as the header, whatever the number of fixed rows.
    const bool hasCells = grid_ && grid_->rows() > 0 && grid_->cols() > 0;
    // hasCells is tested first, so row 0 and column 0 are measured only when they exist; otherwise
    // both flags end up false and Sort does nothing.
    pressInHeader_ = hasCells && p_y <= grid_->rowHeight(0);
    pressInFirstColumn_ = hasCells && p_x < grid_->colWidth(0);
}

void cColFlexGridSortColumn::Sort() {
    if (!grid_ || !pressInHeader_ || pressInFirstColumn_) return;
    // A press on a header cell has made its column current, with all the
    // data rows selected.
    const int c = grid_->col();
    // Tested before Item, which would throw for an unregistered column.
    if (!HasItem(c)) return;
    cFlexGridSortColumn& column = Item(c);
    if (!column.IsSortable()) {
        platform::msgBox(QStringLiteral("Column is not sortable"), platform::Buttons::Ok, platform::Icon::Information);
        return;
    }
    // The sort works on the current column, so the hidden one becomes current for it and the
    // pressed column is restored afterwards.
    grid_->setCol(column.SortColumn());
    grid_->sort(column.SortOrder());
    grid_->setCol(c);
}
