#pragma once
// The program's own picture: title bars, the task bar, the menu bar's corner
// of a maximised child window and the about box show it.
#include <QIcon>
#include <QPixmap>

namespace app {

// The picture drawn at `side` pixels square.
QPixmap programPicture(int side);
// The picture at the sizes title bars and task bars ask for.
QIcon programIcon();

}  // namespace app
