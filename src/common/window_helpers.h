#pragma once
// Placing windows and fitting grid columns, shared by the windows of every
// subsystem.
#include "platform/grid_model.h"

#include <QPoint>
#include <QSize>

class QWidget;

namespace Module1 {

// Where a window of size `window` lies with its middle on the middle of an
// area of size `area`; negative when the window is the larger.
QPoint centredPosition(const QSize& area, const QSize& window);

// Centres a window in the main window's client area: a child window within
// the area, a dialog over the area as it lies on the screen. Without a main
// window the screen's work area stands in for it. A dialog is kept inside the
// screen's work area, a child window's corner inside the client area.
void CenterForm(QWidget& form);

// Sets each column's width to its widest text, fixed rows included, measured
// in `window`'s font, plus 120 twips. Columns whose fixed alignment is
// General keep their width, as do the columns of a grid without rows.
void FitGridColWidth(platform::GridModel& grid, const QWidget& window);

}  // namespace Module1
