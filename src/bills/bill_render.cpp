#include "bills/bill_render.h"

#include <QImage>
#include <cmath>

namespace bills {

namespace {

const Family kRowOrder[] = {Family::Item,      Family::Summary, Family::Unit, Family::Quantity,
                            Family::UnitPrice, Family::Amount,  Family::Rate, Family::Tax};

// The item lines' figures: printed right-aligned, and never cut.
bool isFigure(Family f) {
    switch (f) {
    case Family::Quantity:
    case Family::UnitPrice:
    case Family::Amount:
    case Family::Rate:
    case Family::Tax: return true;
    default: return false;
    }
}

bool printedRightAligned(const BillBox& b) {
    return b.field.family == Family::Header ? b.rightAligned : isFigure(b.field.family);
}

// Boxes whose text must print whole: a figure cut at its box reads as
// another figure (a forged amount, another date or bill).
bool printsWhole(const BillBox& b) {
    if (b.field.family != Family::Header) return isFigure(b.field.family);
    const QString& k = b.field.key;
    return k == u"合计金额" || k == u"大写" || k == u"开票日期" || k == u"票据编号";
}

QString tooNarrow(const BillBox& b) {
    const QString box = b.field.family == Family::Header
                            ? QStringLiteral("“%1”").arg(b.field.key)
                            : QStringLiteral("第%1行的“%2”").arg(b.field.row).arg(b.field.key);
    return QStringLiteral("票据格式中%1栏太窄，用最小的字也放不下“%2”，票据没有打印。请加宽这一栏后再打印").arg(box, b.text);
}

// Sets the box's font, smaller where its text is wider than the box; false
// when even the smallest does not fit.
bool setFitted(platform::PageDrawer& p, const BillBox& b) {
    p.setFont(b.field.font);
    return p.shrinkToFit(b.text, b.field.width);
}

// Measures as the preview shows the bill: at the screen's 96 dots an inch,
// on a surface that nothing is drawn on.
class ScreenMeasure : public platform::PageDrawer {
public:
    static constexpr double kDotsPerInch = 96;
    ScreenMeasure() : image_(1, 1, QImage::Format_RGB32) {
        const int dpm = int(std::lround(kDotsPerInch / 0.0254));
        image_.setDotsPerMeterX(dpm);
        image_.setDotsPerMeterY(dpm);
    }

protected:
    QSizeF dotsPerInch() const override { return {kDotsPerInch, kDotsPerInch}; }
    QSizeF printableDots(QPageLayout::Orientation) const override { return {1e6, 1e6}; }
    const QPaintDevice* measuringDevice() const override { return &image_; }
    void deliver(const QList<platform::PrintedPage>&) override {}

private:
    QImage image_;
};

void printAt(platform::PageDrawer& p, double x, double y, const QString& text) {
    p.setCurrentX(x);
    p.setCurrentY(y);
    p.print(text);
}

// A box's text at (x, y), cut at the box (its width, `height` from y): a
// long value never runs over its neighbours or off the paper.
void printIn(platform::PageDrawer& p, const BillBox& b, double x, double y, double height, const QString& text) {
    p.setCurrentX(x);
    p.setCurrentY(y);
    p.print(text, QRectF(b.field.left, y, b.field.width, height));
}

void printBox(platform::PageDrawer& p, const BillBox& b) {
    const BoxFit fit = fitBox(b, p);
    if (fit.refused()) throw BoxTooNarrow(tooNarrow(b));
    // Words that do not fit keep their start: they are cut at their end.
    double x = b.field.left;
    if (fit.fits && fit.rightAligned) x = b.field.left + b.field.width - p.textWidth(b.text);
    printIn(p, b, x, b.field.top, p.textHeight(b.text), b.text);
}

void printSummary(platform::PageDrawer& p, const BillBox& b) {
    p.setFont(b.field.font);
    if (b.text.isEmpty() || p.textWidth(b.text) <= b.field.width) {
        printIn(p, b, b.field.left, b.field.top, p.textHeight(b.text), b.text);
        return;
    }
    // Wrapped in the font it prints in, measured on the printer, so that
    // every line fits its box; set smaller while it needs more lines than
    // print (the lines past the last are then left off).
    const TextMeasure onPrinter = [&p](const QString& t) { return p.textWidth(t); };
    QStringList lines = 规格型号处理(b.text, b.field.width, onPrinter);
    while (lines.size() > kSummaryLines && p.smallerFont()) lines = 规格型号处理(b.text, b.field.width, onPrinter);
    const double step = p.textHeight();
    for (int j = 0; j < lines.size() && j < kSummaryLines; ++j)
        printIn(p, b, b.field.left, b.field.top + j * step, step, lines[j]);
}

}  // namespace

BoxFit fitBox(const BillBox& b, platform::PageDrawer& p) {
    p.setScaleMode(platform::ScaleMode::Millimetres);
    BoxFit fit;
    fit.whole = printsWhole(b);
    fit.rightAligned = printedRightAligned(b);
    if (b.field.family == Family::Summary) {
        p.setFont(b.field.font);
        fit.fits = float(p.textWidth(b.text)) <= float(b.field.width);
    } else {
        fit.fits = setFitted(p, b);
    }
    fit.font = p.font();
    return fit;
}

BoxFit fitBoxOnScreen(const BillBox& b) {
    ScreenMeasure screen;
    return fitBox(b, screen);
}

std::optional<QString> boxTooNarrow(const BillSheet& sheet, platform::PageDrawer& p) {
    for (const BillBox& b : sheet.boxes)
        if (fitBox(b, p).refused()) return tooNarrow(b);
    return std::nullopt;
}

void 票据打印(const BillSheet& sheet, platform::PageDrawer& p) {
    try {
        p.setScaleMode(platform::ScaleMode::Millimetres);
        for (const TemplateLine& l : sheet.lines) {
            p.setDrawWidth(l.width);
            p.line(l.x1, l.y1, l.x2, l.y2);
        }
        for (const TemplateText& t : sheet.texts) {
            p.setFont(t.font);
            printAt(p, t.left, t.top, t.text);
        }
        for (const BillBox& b : sheet.boxes)
            if (b.field.family == Family::Header) printBox(p, b);
        for (Family f : kRowOrder)
            for (const BillBox& b : sheet.boxes) {
                if (b.field.family != f) continue;
                if (f == Family::Summary) printSummary(p, b);
                else printBox(p, b);
            }
        p.endDoc();
    } catch (...) {
        if (p.documentOpen()) p.killDoc();
        throw;
    }
}

}  // namespace bills
