#include "platform/control_build.h"

#include <QHBoxLayout>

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

QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QWidget* b : buttons) row->addWidget(b);
    return row;
}

}  // namespace platform
