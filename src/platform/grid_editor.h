#pragma once
// The editor boxes that windows lay over a grid's cell. As in a spreadsheet,
// an editor opens holding the cell's value with all of it selected: what the
// user types replaces the value, and Enter (or leaving the box) keeps it.
#include <QString>

class QLineEdit;
class QWidget;

namespace platform {

class FlexGrid;

// Lays `box` over the grid's current cell, which the grid scrolls into view.
// The box may be a child of the grid's viewport or of any widget of the
// grid's window.
void placeOverCell(QWidget& box, FlexGrid& grid);

// Shows `box` holding `text`, all of it selected, above its siblings and with
// the focus.
void openEditor(QLineEdit& box, const QString& text);

// Both: `box` open over the grid's current cell, holding `text` selected.
void openOverCell(QLineEdit& box, FlexGrid& grid, const QString& text);

}  // namespace platform
