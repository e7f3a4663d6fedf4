#include "bills/bill_render.h"

#include <QApplication>
#include <QFontMetricsF>
#include <algorithm>

#include "platform/fonts.h"

namespace bills {

namespace {

constexpr double kMmPerPixel = 25.4 / 96.0;

const Family kRowOrder[] = {Family::Item,      Family::Summary, Family::Unit, Family::Quantity,
                            Family::UnitPrice, Family::Amount,  Family::Rate, Family::Tax};

bool printedRightAligned(const BillBox& b) {
    switch (b.field.family) {
    case Family::Quantity:
    case Family::UnitPrice:
    case Family::Amount:
    case Family::Rate:
    case Family::Tax: return true;
    case Family::Header: return b.rightAligned;
    default: return false;
    }
}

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
    p.setFont(b.field.font);
    double x = b.field.left;
    if (printedRightAligned(b)) x = b.field.left + b.field.width - p.textWidth(b.text);
    printIn(p, b, x, b.field.top, p.textHeight(b.text), b.text);
}

void printSummary(platform::PageDrawer& p, const BillBox& b, double wrapWidth, const CanvasFont& canvas) {
    p.setFont(b.field.font);
    const double lineHeight = p.textHeight(b.text);
    if (b.text.isEmpty() || p.textWidth(b.text) <= b.field.width) {
        printIn(p, b, b.field.left, b.field.top, lineHeight, b.text);
        return;
    }
    // Each line keeps to its own step, so that lines closer than the font's
    // height do not print over each other.
    const double step = canvas.lineStep > 0 ? std::min(canvas.lineStep, lineHeight) : lineHeight;
    const QStringList lines = 规格型号处理(b.text, wrapWidth, canvas.width);
    for (int j = 0; j < lines.size() && j < kSummaryLines; ++j) {
        const double y = b.field.top + j * canvas.lineStep;
        printIn(p, b, b.field.left, y, step, lines[j]);
    }
}

}  // namespace

CanvasFont canvasFont() {
    const QFont font = platform::makeFont(QString(), QApplication::font().pointSizeF() > 0
                                                          ? QApplication::font().pointSizeF()
                                                          : 9);
    const QFontMetricsF m(font);
    CanvasFont c;
    c.width = [m](const QString& text) { return m.horizontalAdvance(text) * kMmPerPixel; };
    c.lineStep = m.boundingRect(QStringLiteral("的")).height() * kMmPerPixel;
    if (c.lineStep <= 0) c.lineStep = m.height() * kMmPerPixel;
    return c;
}

void 票据打印(const BillSheet& sheet, platform::PageDrawer& p, const CanvasFont& canvas) {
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
        double wrapWidth = 0;
        for (const BillBox& b : sheet.boxes)
            if (b.field.family == Family::Summary) {
                wrapWidth = b.field.width;
                break;
            }
        for (Family f : kRowOrder)
            for (const BillBox& b : sheet.boxes) {
                if (b.field.family != f) continue;
                if (f == Family::Summary) printSummary(p, b, wrapWidth, canvas);
                else printBox(p, b);
            }
        p.endDoc();
    } catch (...) {
        if (p.documentOpen()) p.killDoc();
        throw;
    }
}

}  // namespace bills
