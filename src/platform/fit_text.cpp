#include "platform/fit_text.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>
#include <algorithm>

namespace platform {

namespace {
constexpr int kLineEditMargin = 2;  // QLineEdit's own gap on each side of the text
const char* const kDesignMinimum = "ql_designMinimumWidth";
}  // namespace

int lineEditWidthFor(const QLineEdit& box, const QString& text) {
    const QFontMetrics fm(box.font());
    const QMargins tm = box.textMargins(), cm = box.contentsMargins();
    // One pixel more for the cursor at the end of the text.
    const int w = fm.horizontalAdvance(text) + 1 + 2 * kLineEditMargin + tm.left() + tm.right() + cm.left() + cm.right();
    QStyleOptionFrame opt;
    opt.initFrom(&box);
    opt.rect = box.rect();
    opt.lineWidth = box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &box) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    if (box.isReadOnly()) opt.state |= QStyle::State_ReadOnly;
    opt.features = QStyleOptionFrame::None;
    return box.style()->sizeFromContents(QStyle::CT_LineEdit, &opt, QSize(w, box.height()), &box).width();
}

void fitToText(QLineEdit& box, const QString& sample) {
    box.setMinimumWidth(std::max(box.minimumWidth(), lineEditWidthFor(box, sample)));
}

void growWithText(QLineEdit& box) {
    box.setProperty(kDesignMinimum, box.minimumWidth());
    auto fit = [&box] {
        const int design = box.property(kDesignMinimum).toInt();
        box.setMinimumWidth(std::max(design, lineEditWidthFor(box, box.text())));
    };
    QObject::connect(&box, &QLineEdit::textChanged, &box, fit);
    fit();
}

void narrowButton(QPushButton& button) {
    const QFontMetrics fm(button.font());
    const int h = button.sizeHint().height();
    button.setFixedWidth(std::max(h, fm.horizontalAdvance(button.text()) + 12));
}

void keepInsideParent(QWidget& child) {
    const QWidget* parent = child.parentWidget();
    if (!parent) return;
    QRect r = child.geometry();
    r.setWidth(std::min(r.width(), parent->width()));
    r.setHeight(std::min(r.height(), parent->height()));
    r.moveLeft(std::clamp(r.left(), 0, parent->width() - r.width()));
    r.moveTop(std::clamp(r.top(), 0, parent->height() - r.height()));
    child.setGeometry(r);
}

}  // namespace platform
