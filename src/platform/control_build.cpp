#include "platform/control_build.h"

#include <QHBoxLayout>

#include "platform/form.h"

namespace platform {

void fixedDialog(QWidget& window, const QString& title, Qt::WindowFlags extra) {
    window.setWindowTitle(title);
    window.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | extra);
}

QFrame* hiddenPanel(QWidget* window, QFrame::Shape shape, QFrame::Shadow shadow) {
    auto* p = new QFrame(window);
    p->setFrameShape(shape);
    p->setFrameShadow(shadow);
    p->setAutoFillBackground(true);
    p->hide();
    return p;
}

namespace {

bool within(const QWidget* panel, const QWidget* w) { return w && (w == panel || panel->isAncestorOf(w)); }

// Whether `w`, a control of `owner` outside `panel`, can take the focus.
bool canTakeFocus(const QWidget* w, const QWidget* owner, const QWidget* panel) {
    return w && owner->isAncestorOf(w) && !within(panel, w) && w->isVisible() && w->isEnabled() &&
           (w->focusPolicy() & Qt::TabFocus);
}

}  // namespace

void hidePanel(QWidget* panel, QWidget* focusTo) {
    if (within(panel, panel->window()->focusWidget())) {
        // The panel's own window: the child window it lies in, or its
        // top-level window.
        const QWidget* owner = panel->parentWidget();
        while (owner && !owner->isWindow() && !dynamic_cast<const Form*>(owner)) owner = owner->parentWidget();
        if (!owner) owner = panel;
        QWidget* to = canTakeFocus(focusTo, owner, panel) ? focusTo : nullptr;
        for (QWidget* w = panel->nextInFocusChain(); !to && w && w != panel; w = w->nextInFocusChain())
            if (canTakeFocus(w, owner, panel)) to = w;
        // Outside an active window this only tells the window where its
        // focus is; inside one it moves the focus now.
        if (to) to->setFocus(Qt::OtherFocusReason);
    }
    panel->hide();
}

QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QWidget* b : buttons) row->addWidget(b);
    return row;
}

}  // namespace platform
