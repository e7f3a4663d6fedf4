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

// A row that keeps its buttons to the right, in the order given.
QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons);

}  // namespace platform
