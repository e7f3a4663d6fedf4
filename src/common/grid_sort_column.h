#pragma once
// Sorting a grid by pressing a column header: the first press on a column
// sorts the rows by that column in its default order, the next press in its
// alternate order, and so on. The owner window hands every mouse press on the
// grid to MouseDown and calls Sort where it wants the sort to happen.
#include "platform/grid_model.h"

#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One column that takes part in header sorting. Orders are the grid's sort
// settings (platform::SortSetting).
class cFlexGridSortColumn {
public:
    bool IsSortable() const { return sortable_; }
    void setIsSortable(bool on) { sortable_ = on; }
    // The column whose values give the order; none means the column itself.
    void setHiddenSortColumn(std::optional<int> col) { hidden_ = col; }
    // The hidden sort column when there is one, else the registered column.
    int SortColumn() const { return hidden_ ? *hidden_ : column_; }
    void setSortColumn(int col) { column_ = col; }
    void setDefaultSortOrder(int order) { default_ = order; }
    void setAlternateSortOrder(int order) { alternate_ = order; }
    // The order for this press: the default one, or the alternate one when
    // the previous press used the default. 0 for a column that is not sortable.
    int SortOrder();
    // The order the previous press used (0 before the first).
    int lastSortOrder() const { return last_; }

private:
    bool sortable_ = false;
    std::optional<int> hidden_;
    int column_ = 0;
    int default_ = 0;
    int alternate_ = 0;
    int last_ = 0;
};

// The sorter of one grid, holding a descriptor per registered column. The
// grid belongs to the window; the sorter only refers to it.
class cColFlexGridSortColumn {
public:
    // Registers a column; a column registered twice raises error 457.
    void Add(int p_lSortCol, bool p_bIsSortable, int p_lDefaultSort, std::optional<int> p_vAlternateSort,
             std::optional<int> p_vHiddenSortColumn);
    bool HasItem(int p_vKey) const;
    // The descriptor of a column; an unregistered column raises error 5.
    cFlexGridSortColumn& Item(int p_vKey);
    void Clear();
    // A mouse press at (p_x, p_y), in twips within the grid.
    void MouseDown(int p_x, int p_y);
    // Sorts the grid by its current column when the last press was on a
    // header cell other than the first column's.
    void Sort();
    void setGrid(platform::GridModel* grid) { grid_ = grid; }
    platform::GridModel* grid() const { return grid_; }

private:
    // In registration order, keyed by the column number as decimal text.
    std::vector<std::pair<QString, std::unique_ptr<cFlexGridSortColumn>>> items_;
    platform::GridModel* grid_ = nullptr;
    bool pressInHeader_ = false;
    bool pressInFirstColumn_ = false;
};
