#include "platform/fit_text.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/grid_model.h"

namespace platform {

namespace {
constexpr int kLineEditMargin = 2;  // QLineEdit's own gap on each side of the text
const char* const kDesignMinimum = "ql_designMinimumWidth";
const char* const kNotFitting = "ql_notFitting";
const char* const kFiguresWhole = "ql_figuresWhole";

// Paints the mark over a marked box that is not being edited, in the box's
// own background, font, colour and alignment.
class NotFittingPainter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* box = qobject_cast<QLineEdit*>(o);
        // A box being edited shows what is typed; a read-only one has nothing to edit.
        if (e->type() != QEvent::Paint || !box || (box->hasFocus() && !box->isReadOnly()) || !markedNotFitting(*box))
            return false;
        QPainter p(box);
        QStyleOptionFrame opt;
        opt.initFrom(box);
        opt.rect = box->rect();
        opt.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box) : 0;
        opt.midLineWidth = 0;
        opt.state |= QStyle::State_Sunken;
        if (box->isReadOnly()) opt.state |= QStyle::State_ReadOnly;
        box->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, box);
        const QRect room = box->style()->subElementRect(QStyle::SE_LineEditContents, &opt, box)
                               .marginsRemoved(box->textMargins())
                               .adjusted(kLineEditMargin, 0, -kLineEditMargin, 0);
        // The mark is no figure, but a cut one would read as a shorter mark.
        QFont f = box->font();
        double size = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 0.75;
        while (QFontMetricsF(f, box).horizontalAdvance(kNotFittingMark) > room.width() && size > kSmallestShownSize) {
            size = nextSmallerSize(size, kSmallestShownSize);
            f.setPointSizeF(size);
        }
        p.setFont(f);
        p.setPen(box->palette().color(QPalette::Text));
        p.drawText(room, int(QStyle::visualAlignment(box->layoutDirection(), box->alignment()) | Qt::AlignVCenter),
                   kNotFittingMark);
        return true;
    }
};

// Fits one box's text to it (showFiguresWhole): the box's own font is kept
// as set, and the size shown is chosen from it each time.
class WholeFigureKeeper : public QObject {
public:
    explicit WholeFigureKeeper(QLineEdit& box) : QObject(&box), box_(box), font_(box.font()), toolTip_(box.toolTip()) {
        box.installEventFilter(this);
        QObject::connect(&box, &QLineEdit::textChanged, this, [this] { fit(); });
        fit();
    }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != &box_) return false;
        switch (e->type()) {
        case QEvent::FontChange:
            // A font the window sets is the box's own from then on.
            if (!fitting_) {
                font_ = box_.font();
                fit();
            }
            break;
        case QEvent::Resize:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::ReadOnlyChange:
            fit();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The pixels `text` may take in the box: what the box has less the
    // overhang of its own first and last glyph. The widest overhang of any
    // glyph of the font would leave a CJK font's box no room for two digits.
    double room(const QString& text) const {
        const QFontMetrics fm(font_);
        const int left = text.isEmpty() ? 0 : fm.leftBearing(text.front());
        const int right = text.isEmpty() ? 0 : fm.rightBearing(text.back());
        return box_.width() - lineEditWidthFor(box_, QString()) - std::max(0, -left) - std::max(0, -right);
    }

    void fit() {
        if (fitting_) return;
        fitting_ = true;
        const QString text = box_.text();
        const bool editing = box_.hasFocus() && !box_.isReadOnly();
        const double size = font_.pointSizeF() > 0 ? font_.pointSizeF() : font_.pixelSize() * 0.75;
        ShownText shown{text, size, {}};
        if (!editing && !text.isEmpty()) shown = fitShownText(text, font_, room(text), &box_);
        const bool whole = shown.toolTip.isEmpty();
        QFont f(font_);
        if (whole && shown.pointSize != size) f.setPointSizeF(shown.pointSize);
        if (box_.font() != f) box_.setFont(f);
        markNotFitting(box_, !whole && isFigureText(text));
        box_.setToolTip(whole ? toolTip_ : text);
        // QLineEdit keeps the cursor in view, and judges by the font's widest
        // overhang whether to align the text or scroll it to the cursor: at
        // the start, the beginning is what shows.
        if (!editing) box_.setCursorPosition(0);
        fitting_ = false;
    }

    QLineEdit& box_;
    QFont font_;       // the box's own font, which a fitted figure is set smaller from
    QString toolTip_;  // the box's own tooltip, for when its text is shown whole
    bool fitting_ = false;
};

double widestLine(const QStringList& lines, const QFontMetricsF& fm) {
    double widest = 0;
    for (const QString& line : lines) widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

}  // namespace

double nextSmallerSize(double points, double floor) { return std::max(floor, std::ceil(points * 2 - 1) / 2); }

bool isFigureText(QStringView text) {
    const QStringView t = text.trimmed();
    if (t.isEmpty()) return false;
    if (isNumberText(t)) return true;
    bool digit = false;
    for (QChar ch : t) {
        if (ch.isDigit()) digit = true;
        else if (!QStringView(u" +-.,/:%").contains(ch)) return false;
    }
    return digit;
}

ShownText fitShownText(const QString& text, const QFont& font, double width, const QPaintDevice* device, double floor) {
    QStringList lines = text.split(u'\n');
    QFont f(font);
    const double size = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 0.75;
    ShownText out{text, size, {}};
    // Compared in single precision: a text exactly as wide as its room fits,
    // whatever the last bits of the measurement say.
    const auto fits = [&] { return float(widestLine(lines, QFontMetricsF(f, device))) <= float(width); };
    if (fits()) return out;
    // Blanks at a line's end (a header padded to widen its column) show
    // nothing: they are no text to cut, and the characters before them are
    // what is measured and drawn.
    bool padded = false;
    for (QString& line : lines) {
        qsizetype n = line.size();
        while (n > 0 && line.at(n - 1).isSpace()) --n;
        padded = padded || n < line.size();
        line.truncate(n);
    }
    if (padded) {
        out.text = lines.join(u'\n');
        if (fits()) return out;
    }
    out.toolTip = lines.join(u'\n');
    if (isFigureText(text)) {
        while (out.pointSize > floor) {
            out.pointSize = nextSmallerSize(out.pointSize, floor);
            f.setPointSizeF(out.pointSize);
            if (fits()) {
                out.toolTip.clear();
                return out;
            }
        }
        out.pointSize = size;
        out.text = kNotFittingMark;
        return out;
    }
    const QFontMetricsF fm(font, device);
    QStringList cut;
    for (const QString& line : lines) cut << fm.elidedText(line, Qt::ElideRight, width);
    out.text = cut.join(u'\n');
    return out;
}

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

void markNotFitting(QLineEdit& box, bool on) {
    if (markedNotFitting(box) == on) return;
    if (!box.property(kNotFitting).isValid()) box.installEventFilter(new NotFittingPainter(&box));
    box.setProperty(kNotFitting, on);
    box.update();
}

bool markedNotFitting(const QLineEdit& box) { return box.property(kNotFitting).toBool(); }

void showFiguresWhole(QLineEdit& box) {
    if (box.property(kFiguresWhole).toBool()) return;
    box.setProperty(kFiguresWhole, true);
    new WholeFigureKeeper(box);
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
