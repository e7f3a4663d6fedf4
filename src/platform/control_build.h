#pragma once
// Building a window's controls: a control is made with its caption and put at
// its place in one call, and a button is tied to the window's handler in one
// call, so every window builds its controls the same way.
#include <QAbstractButton>
#include <QFrame>
#include <QRect>
#include <QString>
#include <initializer_list>

class QHBoxLayout;

namespace platform {

// A new control of type W in `parent`, at `at` (pixels; use twips() for a
// layout given in twips).
template <class W>
W* placed(QWidget* parent, const QRect& at) {
    auto* w = new W(parent);
    w->setGeometry(at);
    return w;
}

// A new control of type W showing `caption`, in `parent` at `at`.
template <class W>
W* placed(const QString& caption, QWidget* parent, const QRect& at) {
    auto* w = new W(caption, parent);
    w->setGeometry(at);
    return w;
}

// Runs the window's handler each time the button is clicked.
template <class F>
void onClick(QAbstractButton* button, F* form, void (F::*handler)()) {
    QObject::connect(button, &QAbstractButton::clicked, form, [form, handler] { (form->*handler)(); });
}

// Makes the window a dialog of fixed size showing `title`; `extra` adds
// further window flags.
void fixedDialog(QWidget& window, const QString& title, Qt::WindowFlags extra = {});

// A panel that lies hidden over the window until a command shows it, filled
// with the window's background inside its frame.
QFrame* hiddenPanel(QWidget* window, QFrame::Shape shape, QFrame::Shadow shadow = QFrame::Plain);

// Hides `panel` (a panel, or a control of a window). Where it holds the focus
// its window gives back when next activated (the control that had the focus
// last is in it), the focus goes first to `focusTo`, a control of the same
// window, or, when that cannot take it (none given, hidden, disabled,
// another window's), to the next control of the window in the tab order
// outside the panel. Hidden while it held the focus after a box or a long
// wait, with the main window not active, the panel would leave the focus to
// whatever the main window finds next, a control of another child window,
// which would then come to the front.
void hidePanel(QWidget* panel, QWidget* focusTo = nullptr);

// A row that keeps its buttons to the right, in the order given.
QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons);

}  // namespace platform
