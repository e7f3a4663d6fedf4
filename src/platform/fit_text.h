#pragma once
// Boxes and small buttons sized to what they show: a box as wide as the
// value it must show whole, a "…" or "▼" button as narrow as its caption;
// and how a text is shown in a room too narrow for it.
#include <QFont>
#include <QString>
#include <QStringView>

class QLineEdit;
class QPaintDevice;
class QPushButton;
class QWidget;

namespace platform {

// What a figure too wide for its room shows, as spreadsheets show it: a
// figure cut at either end would read as another number.
inline const QString kNotFittingMark = QStringLiteral("###");

// The smallest size (points) a figure is set in on screen to show it whole.
inline constexpr double kSmallestShownSize = 6;

// The size a text set smaller to fit tries next, on screen and on paper:
// half a point less (a size between half points goes to the half point
// below it), not below `floor`.
double nextSmallerSize(double points, double floor);

// Whether a text is a figure: a number, an amount with separators, a rate, a
// date or a time (digits with signs, points, separators and blanks only).
bool isFigureText(QStringView text);

// How a text is shown in a room `width` pixels wide.
struct ShownText {
    QString text;          // what is drawn: the text, or its beginning and "…", or the mark
    double pointSize = 0;  // the size it is drawn in
    QString toolTip;       // the whole text when `text` is not all of it; else empty
};

// Decides what a cell or a box shows of `text` in `font`, measured on
// `device` (the screen when null): the text whole where it fits; a figure
// that does not is set smaller, half a point at a time down to `floor`, and
// shows the mark when even that is too wide; any other text keeps its
// beginning and is cut at its end. Lines are measured apart; a cut line is
// cut on its own.
ShownText fitShownText(const QString& text, const QFont& font, double width, const QPaintDevice* device = nullptr,
                       double floor = kSmallestShownSize);

// The width (pixels) a line edit needs to show `text` whole, in its own font
// and style: frame, margins and the cursor included.
int lineEditWidthFor(const QLineEdit& box, const QString& text);

// A date as the boxes show it, for sizing them.
inline QString sampleDateText() { return QStringLiteral("0000-00-00"); }

// Keeps the box at least wide enough for `sample` (a date, a number).
void fitToText(QLineEdit& box, const QString& sample);

// Keeps the box at least wide enough for whatever text it holds, now and
// after every change: for values chosen from a list, which may be long.
void growWithText(QLineEdit& box);

// Moves a child, and narrows it where it is wider, so that it lies wholly
// inside its parent: a list dropped under a widened box would otherwise run
// past the window's edge, cut off where the user cannot reach it.
void keepInsideParent(QWidget& child);

// Shows the mark in place of a box's figure that does not fit it, while the
// box is not being edited (the user edits the figure itself); off: the box
// shows its text again. The box's tooltip is the caller's.
void markNotFitting(QLineEdit& box, bool on);
bool markedNotFitting(const QLineEdit& box);

// Keeps a box that shows a figure showing it whole, now and after every
// change of its text, size or font: set smaller as fitShownText decides, or
// marked as not fitting, the whole figure then in its tooltip; a text that
// is no figure and does not fit shows its beginning and reads whole in the
// tooltip (the box's own tooltip is shown again once its text shows whole).
// What text() returns is never changed. A box the user edits is shown in its
// own size while being edited and fitted when left.
void showFiguresWhole(QLineEdit& box);

// A button with a one-character caption, as wide as it is high rather than
// the style's width for a worded button.
void narrowButton(QPushButton& button);

}  // namespace platform
