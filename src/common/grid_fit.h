#pragma once
// How a grid grows with what is written into a row (the plan windows, the
// contract browser, the route editor): columns widen to the row's texts plus
// 90 twips, never narrow.
#include "platform/grid_model.h"

namespace gridfit {

// Widens columns first..last to fit row r's texts.
void widenColumns(platform::GridModel& grid, int r, int first, int last);
// Widens as widenColumns does and lets the row grow to its tallest text
// (lines counted) plus 40 twips.
void fitRow(platform::GridModel& grid, int r, int first, int last);

}  // namespace gridfit
