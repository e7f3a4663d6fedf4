// A box that shows a figure shows it whole: in a smaller size, or marked as
// not fitting with the figure in its tooltip; its text stays the value.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>

#include "platform/fit_text.h"
#include "platform/fonts.h"
#include "support/fit_check.h"

using namespace platform;

namespace {

QFont boxFont() { return makeFont(QStringLiteral("宋体"), 9); }

// A box as wide as `text` needs in `points`, less `less` pixels: with room
// for the overhang of its first and last glyph, and a pixel for the
// measure's rounding. Measured on a box of its own.
int widthFor(const QString& text, double points, int less = 0) {
    const QFontMetrics fm(boxFont());
    QLineEdit probe;
    probe.setFont(makeFont(QStringLiteral("宋体"), points));
    return lineEditWidthFor(probe, text) + std::max(0, -fm.leftBearing(text.front())) +
           std::max(0, -fm.rightBearing(text.back())) + 1 - less;
}

}  // namespace

TEST(ShowFiguresWhole, AFigureShowsWholeSmallerOrMarkedAndItsTextStaysTheValue) {
    testsupport::ProgramFont programFont;
    const QString amount = QStringLiteral("123456789012.34");
    const QString name = QStringLiteral("某某物业管理有限公司第三管理处");
    enum Kind { Whole, Smaller, Marked, CutAtEnd };
    struct Case {
        const char* what;
        QString text;
        double points;  // the size the box is made wide enough for
        int less;       // and then this many pixels narrower
        Kind kind;
    };
    const Case cases[] = {
        {"an amount that fits", amount, 9, 0, Whole},
        {"an amount a size smaller", amount, 7.5, 0, Smaller},
        {"an amount at the smallest size", amount, kSmallestShownSize, 0, Smaller},
        {"an amount no size fits", amount, kSmallestShownSize, 2, Marked},
        {"a date", QStringLiteral("2026-12-15"), 8, 0, Smaller},
        {"a name too long", name, 7, 0, CutAtEnd},
    };
    for (const Case& c : cases) {
        for (bool readOnly : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (readOnly ? ", read-only" : ", editable"));
            QWidget window;
            auto* elsewhere = new QLineEdit(&window);
            auto* box = new QLineEdit(&window);
            box->move(0, 40);
            box->setFont(boxFont());
            box->setReadOnly(readOnly);
            box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            box->setToolTip(QStringLiteral("合计"));
            box->resize(widthFor(c.text, c.points, c.less), 22);
            showFiguresWhole(*box);
            box->setText(c.text);
            window.show();
            QApplication::setActiveWindow(&window);
            elsewhere->setFocus();
            QCoreApplication::processEvents();

            EXPECT_EQ(box->text(), c.text);
            const double size = box->font().pointSizeF();
            switch (c.kind) {
            case Whole:
            case Smaller:
                EXPECT_TRUE(testsupport::showsWhole(*box)) << size;
                EXPECT_FALSE(markedNotFitting(*box));
                EXPECT_EQ(box->toolTip(), QStringLiteral("合计"));
                if (c.kind == Whole) EXPECT_EQ(size, 9);
                else EXPECT_TRUE(size < 9 && size >= kSmallestShownSize) << size;
                break;
            case Marked:
                EXPECT_TRUE(markedNotFitting(*box));
                EXPECT_EQ(box->toolTip(), c.text);
                EXPECT_EQ(size, 9);
                EXPECT_EQ(box->cursorPosition(), 0);
                break;
            case CutAtEnd:
                EXPECT_FALSE(markedNotFitting(*box));
                EXPECT_EQ(box->toolTip(), c.text);
                EXPECT_EQ(size, 9);
                EXPECT_EQ(box->cursorPosition(), 0);
                break;
            }
        }
    }
}

// The fit follows the box: its width, its text, the font the window gives it,
// and the user's editing.
TEST(ShowFiguresWhole, TheFitFollowsTheBoxsSizeTextFontAndEditing) {
    testsupport::ProgramFont programFont;
    const QString amount = QStringLiteral("123456789012.34");
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* box = new QLineEdit(&window);
    box->move(0, 40);
    box->setFont(boxFont());
    box->setAlignment(Qt::AlignRight);
    box->setText(amount);
    const int wide = widthFor(amount, 9), narrow = widthFor(amount, 7);
    box->resize(narrow, 22);
    showFiguresWhole(*box);
    window.show();
    QApplication::setActiveWindow(&window);
    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_LT(box->font().pointSizeF(), 9);
    EXPECT_TRUE(testsupport::showsWhole(*box));

    box->resize(wide, 22);
    EXPECT_EQ(box->font().pointSizeF(), 9);
    box->resize(narrow, 22);
    box->setText(QStringLiteral("12.34"));
    EXPECT_EQ(box->font().pointSizeF(), 9) << "a figure that fits is shown in the box's own size";
    box->setText(amount);
    EXPECT_LT(box->font().pointSizeF(), 9);

    // A bold font set by the window stays bold, set smaller.
    QFont bold = boxFont();
    bold.setBold(true);
    box->setFont(bold);
    EXPECT_TRUE(box->font().bold());
    EXPECT_TRUE(testsupport::showsWhole(*box));

    // While the user edits the figure it is in the box's own size, unmarked;
    // left, it is fitted again.
    box->resize(widthFor(amount, kSmallestShownSize, 2), 22);
    EXPECT_TRUE(markedNotFitting(*box));
    box->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(box->hasFocus());
    EXPECT_FALSE(markedNotFitting(*box));
    EXPECT_EQ(box->font().pointSizeF(), 9);
    box->setText(QStringLiteral("98765.4"));
    EXPECT_EQ(box->text(), QStringLiteral("98765.4"));
    box->setText(amount);
    EXPECT_EQ(box->font().pointSizeF(), 9);
    EXPECT_FALSE(markedNotFitting(*box));
    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(markedNotFitting(*box));
    EXPECT_EQ(box->toolTip(), amount);
    EXPECT_EQ(box->text(), amount);
}

// The smallest boxes, with the figures they hold: a rate box of 435 twips
// holds two digits. What a box
// has for its text is judged by the glyphs it shows, not by the widest
// overhang of any glyph of the font (a CJK font has some that reach far).
// The mark itself, where it is shown, is not cut either.
TEST(ShowFiguresWhole, ASmallBoxShowsTheFigureThatFitsIt) {
    testsupport::ProgramFont programFont;
    struct Case {
        const char* text;
        int width;  // pixels
        bool fits;  // at some size from the box's own down to the smallest
    };
    // The rate box (435 twips); the expiry handling's date and amount boxes
    // (1425 twips); the print-file export's amounts (1900 twips).
    const Case cases[] = {{"13", 29, true},          {"6", 29, true},          {"100", 29, true},
                          {"123456789", 29, false},  {"2026-12-15", 95, true}, {"1234567.89", 95, true},
                          {"-123456789012.34", 127, true}};
    for (const char* family : {"微软雅黑", "宋体"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(family) + " " + c.text);
            QWidget window;
            auto* box = new QLineEdit(&window);
            box->setFont(QFont(QString::fromUtf8(family), 9));
            box->resize(c.width, 20);
            box->setReadOnly(true);
            box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            showFiguresWhole(*box);
            box->setText(QString::fromLatin1(c.text));
            window.show();
            QCoreApplication::processEvents();
            EXPECT_EQ(markedNotFitting(*box), !c.fits);
            if (c.fits) {
                EXPECT_TRUE(testsupport::showsWhole(*box)) << box->font().pointSizeF();
                EXPECT_TRUE(box->toolTip().isEmpty());
            } else {
                EXPECT_EQ(box->toolTip(), QString::fromLatin1(c.text));
            }
            // As drawn: no ink on the left edge of the room, where a figure
            // scrolled out of view or a cut "#" of the mark would be clipped.
            const QImage drawn = box->grab().toImage();
            const int edge = (box->width() - testsupport::textRoom(*box)) / 2;
            int ink = 0;
            for (int y = 3; y < drawn.height() - 3; ++y) ink += qGray(drawn.pixel(edge, y)) < 128;
            EXPECT_EQ(ink, 0) << "cut at x " << edge;
        }
    }
}
