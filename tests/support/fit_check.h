#pragma once
// Whether a box or a grid cell shows its whole value, measured with the
// font's metrics the way the control draws it, independently of the code
// that sized it. Windows are measured in the program's own font.
#include <QFont>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QWidget;
namespace platform {
class GridModel;
class DatePicker;
}  // namespace platform

namespace testsupport {

// The program's font (the installed CJK family) for as long as it lives.
class ProgramFont {
public:
    ProgramFont();
    ~ProgramFont();

private:
    QFont saved_;
};

// Pixels a line edit has for its text, and whether its text fits in them.
int textRoom(const QLineEdit& box);
bool showsWhole(const QLineEdit& box);
bool showsWhole(const platform::DatePicker& picker);
// A one-line label.
bool showsWhole(const QLabel& label);

// How well a control's text stands out from its background as drawn: the
// contrast ratio (1 to 21) of the background near its top left corner and
// the pixel that differs most from it. 4.5 reads well.
double drawnTextContrast(QWidget& control);

// The cells of visible columns whose text does not fit the column, as
// "row,col: text"; empty when every cell shows whole.
QStringList clippedCells(const platform::GridModel& grid);

}  // namespace testsupport
