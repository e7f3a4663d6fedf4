/*
 * Compares the width a control or grid column leaves for text with the width its font gives that
 * text, and rates contrast from rendered pixels. The date picker check hands its inner line edit
 * to the line edit check, which takes its room from textRoom; labels and grid cells work out their
 * own. Application-wide font changes last as long as the ProgramFont that made them.
 */
#include "support/fit_check.h"

#include <QApplication>
#include <QDateEdit>
#include <QFontMetrics>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <cmath>
#include <QStyle>
#include <QStyleOptionFrame>

#include "platform/controls.h"
#include "platform/fonts.h"
#include "platform/grid_model.h"

namespace testsupport {

ProgramFont::ProgramFont() : saved_(QApplication::font()) {
    QFont f = saved_;
    f.setFamily(platform::fallbackFontFamily());
    QApplication::setFont(f);
}
ProgramFont::~ProgramFont() { QApplication::setFont(saved_); }

int textRoom(const QLineEdit& box) {
    // The style option is filled by hand because QLineEdit's own initStyleOption is protected. A
    // frameless box gets line width 0.
    QStyleOptionFrame opt;
    opt.initFrom(&box);
    opt.rect = box.rect();
    opt.lineWidth = box.hasFrame() ? box.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &box) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    QRect r = box.style()->subElementRect(QStyle::SE_LineEditContents, &opt, &box);
    r = r.marginsRemoved(box.textMargins());
    return r.width() - 2 * 2;  // QLineEdit keeps 2 pixels on each side
}

// The extra pixel is for the cursor: a 50-pixel text fits in 51 pixels of room but not in 50.
bool showsWhole(const QLineEdit& box) {
    // The line edit scrolls its text once the text and the cursor do not fit.
    return QFontMetrics(box.font()).horizontalAdvance(box.text()) + 1 <= textRoom(box);
}

// A picker without an inner line edit counts as not showing its value.
bool showsWhole(const platform::DatePicker& picker) {
    auto* le = picker.edit()->findChild<QLineEdit*>();
    return le && showsWhole(*le);
}

bool showsWhole(const QLabel& label) {
    // The margin applies on both sides, the indent on one. Qt's default indent of -1 counts as 0,
    // so a 100-pixel contents width with margin 2 leaves 96.
    const int room = label.contentsRect().width() - 2 * label.margin() - std::max(0, label.indent());
    return QFontMetrics(label.font()).horizontalAdvance(label.text()) <= room;
}

namespace {
double luminance(QColor c) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
// The order of the colours does not matter. Black and white give 1.05 / 0.05 = 21, equal colours
// give 1.
double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
}  // namespace

double drawnTextContrast(QWidget& control) {
    // As it appears in its window: grabbed on its own, a control may paint a
    // background that its window does not show.
    QWidget* parent = control.parentWidget();
    const QImage image = (parent ? parent->grab(control.geometry()) : control.grab()).toImage();
    // The control must be more than 3 pixels wide and high, with plain background at this spot,
    // since each pixel is compared with it.
    const QColor back = image.pixelColor(3, 3);
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) best = std::max(best, contrast(back, image.pixelColor(x, y)));
    return best;
}

QStringList clippedCells(const platform::GridModel& g) {
    QStringList out;
    for (int c = 0; c < g.cols(); ++c) {
        if (g.colWidth(c) <= 0) continue;
        const int room = g.colWidth(c) / platform::GridModel::kTwipsPerPixel - 4;  // the grid's 2-pixel gaps
        for (int r = 0; r < g.rows(); ++r) {
            const QString text = g.textMatrix(r, c);
            if (text.isEmpty()) continue;
            const platform::CellStyle s = g.cellStyle(r, c);
            QFont f(platform::installedFontFamily(s.fontName));
            f.setPointSizeF(s.fontSize);
            f.setBold(s.fontBold);
            const QFontMetrics fm(f);
            int widest = 0;
            // The widest line decides, so a cell with line breaks is not measured as one long
            // line.
            for (const QString& line : QString(text).remove(u'\r').split(u'\n'))
                widest = std::max(widest, fm.horizontalAdvance(line));
            if (widest > room) out << QStringLiteral("%1,%2: %3").arg(r).arg(c).arg(text);
        }
    }
    return out;
}

}  // namespace testsupport
