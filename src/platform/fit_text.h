#pragma once
// Boxes and small buttons sized to what they show: a box as wide as the
// value it must show whole, a "…" or "▼" button as narrow as its caption.
#include <QString>

class QLineEdit;
class QPushButton;
class QWidget;

namespace platform {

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

// A button with a one-character caption, as wide as it is high rather than
// the style's width for a worded button.
void narrowButton(QPushButton& button);

}  // namespace platform
