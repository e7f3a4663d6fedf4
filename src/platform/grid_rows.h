#pragma once
// Filling a grid a row at a time: a new row goes under the last one and takes
// its texts from the first column on, the way the windows list what they load.
#include <QStringList>

namespace platform {

class GridModel;

// Adds a row under the last one with `texts` in its columns from the first
// on, and gives the new row's index.
int appendRow(GridModel& grid, const QStringList& texts);

// The same with the row's index, which is its serial number under the one
// fixed row, in the first column and `texts` after it.
int appendNumberedRow(GridModel& grid, const QStringList& texts);

}  // namespace platform
