#pragma once
// The printer as the windows use it: a page you draw on in a scale unit of
// your choice, with a current position that printing a text moves down one
// line, a current font, ruled lines, new page and end of document.
//
// PageDrawer keeps the drawing of the open document as a list of text and line
// items per page. What happens to a finished document is the implementation's
// business: QtPageDrawer paints it on a printer or a PDF file when the document
// ends (so a killed document never reaches the printer), RecordingPageDrawer
// keeps it for tests to read.
#include <QFont>
#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "files/described_error.h"

class QPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

namespace platform {

// The classic scale-mode codes.
enum class ScaleMode { Twips = 1, Points = 2, Pixels = 3, Inches = 5, Millimetres = 6, Centimetres = 7 };

// The smallest size (points) a text is set in to fit its box: still legible
// on paper.
constexpr double kSmallestTextSize = 6;

struct PrintFont {
    QString name = QStringLiteral("宋体");
    double size = 9;  // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const PrintFont&) const = default;
};

// One text drawn on a page: its top-left corner at (x, y) in the scale unit
// that was in force (`scale`); `at` is the same point in device dots. Only
// what falls inside `clip` (the text's box and the page, in the same unit;
// `clipDots` in device dots) is drawn.
struct PageText {
    QString text;
    double x = 0;
    double y = 0;
    ScaleMode scale = ScaleMode::Twips;
    PrintFont font;
    QPointF at;
    QRectF clip;
    QRectF clipDots;
};

// One straight line; `width` is the pen width in device dots.
struct PageLine {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ScaleMode scale = ScaleMode::Twips;
    int width = 1;
    QPointF from, to;
};

struct PrintedPage {
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QList<PageText> texts;
    QList<PageLine> lines;
    // The first text exactly equal to `text`, or nullptr.
    const PageText* findText(const QString& text) const;
};

// A printer failure (no printer, the document refused). The windows show the
// description in their own error box.
class PrintError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

class PageDrawer {
public:
    virtual ~PageDrawer();
    PageDrawer(const PageDrawer&) = delete;
    PageDrawer& operator=(const PageDrawer&) = delete;

    // Scale: every position and length below is in this unit, measured from
    // the top-left corner of the printable area. Setting it keeps the current
    // position where it is on the page.
    void setScaleMode(ScaleMode mode);
    ScaleMode scaleMode() const { return scale_; }
    // The printable area in the current scale.
    double scaleWidth() const;
    double scaleHeight() const;

    double currentX() const;
    double currentY() const;
    void setCurrentX(double x);
    void setCurrentY(double y);

    const PrintFont& font() const { return font_; }
    void setFont(const PrintFont& f) { font_ = f; }
    void setFontName(const QString& name) { font_.name = name; }
    void setFontSize(double points) { font_.size = points; }
    void setFontBold(bool on) { font_.bold = on; }
    void setFontItalic(bool on) { font_.italic = on; }
    void setFontUnderline(bool on) { font_.underline = on; }

    // Pen width of lines, in device dots (at least 1).
    void setDrawWidth(int dots) { drawWidth_ = dots < 1 ? 1 : dots; }
    int drawWidth() const { return drawWidth_; }

    // Prints `text` with the top-left corner of its line at the current
    // position, then moves to the start of the next line: x = 0 and y grown by
    // the line height of the current font. An empty text only moves down.
    // Whatever falls outside the printable area is cut off.
    void print(const QString& text = QString());
    // The same, the text cut at `box` (x, y, width, height in the current
    // scale) as well: a text never runs into its neighbour's box.
    void print(const QString& text, const QRectF& box);

    // Width of the text and height of its line in the current font and scale.
    double textWidth(const QString& text) const;
    double textHeight(const QString& text = QStringLiteral("中")) const;

    // Sets the current font smaller, half a point at a time but not below
    // `floor`, until `text` is no wider than `width`; true when it then fits.
    // A text that fits keeps the size it has.
    bool shrinkToFit(const QString& text, double width, double floor = kSmallestTextSize);
    // Sets the current font half a point smaller, not below `floor`; false
    // when it is already that small.
    bool smallerFont(double floor = kSmallestTextSize);

    void line(double x1, double y1, double x2, double y2);
    // The four edges of the rectangle with corners (x1, y1) and (x2, y2).
    void box(double x1, double y1, double x2, double y2);

    // Takes effect from the next page that starts.
    void setOrientation(QPageLayout::Orientation o);
    QPageLayout::Orientation orientation() const { return orientation_; }

    // Page number of the page being drawn, from 1.
    int page() const { return page_; }
    // Ends the page; the position goes back to the top-left corner. A page
    // that ends the document without anything drawn on it is not printed.
    void newPage();
    // Ends the document and sends it on; the page number starts at 1 again.
    void endDoc();
    // Drops the open document; nothing of it is printed.
    void killDoc();
    bool documentOpen() const { return open_; }
    // The pages of the open document so far.
    const QList<PrintedPage>& openPages() const { return pages_; }

protected:
    PageDrawer() = default;

    // The device's resolution and printable size (in dots) for an orientation.
    virtual QSizeF dotsPerInch() const = 0;
    virtual QSizeF printableDots(QPageLayout::Orientation o) const = 0;
    // The device that fonts are measured on.
    virtual const QPaintDevice* measuringDevice() const = 0;
    // A document ended: `pages` is the whole drawing.
    virtual void deliver(const QList<PrintedPage>& pages) = 0;
    virtual void discarded() {}

    // The font of `f` with the fallback family applied.
    static QFont qtFont(const PrintFont& f);
    // Paints a page's lines, then its texts in black, each text placed by its
    // top with the ascent measured on `device`.
    static void paintPage(QPainter& painter, const PrintedPage& page, QPaintDevice* device);

private:
    double unitsPerInch(ScaleMode m, bool horizontal) const;
    double toDotsX(double v) const;
    double toDotsY(double v) const;
    double fromDotsX(double dots) const;
    double fromDotsY(double dots) const;
    PrintedPage& markPage();
    void place(const QString& text, const std::optional<QRectF>& box);
    void reset();

    ScaleMode scale_ = ScaleMode::Twips;
    QPointF pos_;  // dots
    PrintFont font_;
    int drawWidth_ = 1;
    QPageLayout::Orientation orientation_ = QPageLayout::Portrait;
    int page_ = 1;
    bool open_ = false;
    bool pageBreakPending_ = false;
    QList<PrintedPage> pages_;
};

// Keeps finished documents for tests: pages, texts with their positions and
// fonts, lines. The page is A4 and wholly printable unless set otherwise.
class RecordingPageDrawer : public PageDrawer {
public:
    RecordingPageDrawer();
    // Page size in millimetres, portrait.
    void setPageSizeMm(QSizeF size);

    struct Document {
        QList<PrintedPage> pages;
    };
    // Every ended document, in order; killed documents are only counted.
    const QList<Document>& documents() const { return documents_; }
    int killedCount() const { return killed_; }

    // The pages of the last ended document (none before one has ended).
    int pageCount() const;
    const PrintedPage& pageAt(int index) const;
    struct TextHit {
        int page = 0;  // 0-based
        PageText item;
    };
    // The first text exactly equal to `text` in the last ended document.
    std::optional<TextHit> findText(const QString& text) const;
    // Every text of the last ended document, page by page.
    QList<TextHit> allTexts() const;
    void clearRecords();

    static constexpr double kDotsPerInch = 600;

protected:
    QSizeF dotsPerInch() const override;
    QSizeF printableDots(QPageLayout::Orientation o) const override;
    const QPaintDevice* measuringDevice() const override;
    void deliver(const QList<PrintedPage>& pages) override;
    void discarded() override { ++killed_; }

private:
    QSizeF pageMm_{210, 297};
    QList<Document> documents_;
    int killed_ = 0;
};

// The printer set-up the user chose last (print set-up dialog), or the
// system's default printer on A4 portrait.
struct PrinterSetup {
    QString printerName;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QPageSize pageSize = QPageSize(QPageSize::A4);
    // Set when the user chose to print into a PDF file instead of a printer.
    QString pdfPath;
    bool operator==(const PrinterSetup&) const = default;
};
PrinterSetup currentPrinterSetup();
void setCurrentPrinterSetup(const PrinterSetup& setup);
// Whether a document could be sent now: a printer is named or a PDF file was
// chosen (always true while a test printer is installed). Windows ask before
// they take a number for what they are about to print.
bool printerAvailable();
// Settles what the next document will do to the PDF file of the printer
// set-up, for a window to call before it takes a number for what it is
// about to print, so that a print refused for its file costs no number. A
// file standing under the name is replaced only with the user's word, asked
// here and good for the next document (the set-up dialog asks itself about
// a file that stood there when it closed); what the dialog's own check left
// under a new name is the program's, and asks nothing. A missing folder, a
// folder the user may not write in, a folder standing under the name or a
// file the user may not write is refused, and so is a file standing there
// that the share will not let a print replace (it refuses renames). Throws
// PrintError saying why nothing would be printed; nothing to settle for a
// printer, or a test's.
void settlePrintFile();

// The print set-up dialog. On OK the chosen set-up becomes the current one and
// true is returned; cancelling changes nothing.
bool choosePrinter(QWidget* parent = nullptr);
// A print set-up dialog checks the file name it is given before it closes
// on it (Qt's opens the file for appending, which makes it where none
// stood, and removes it again, which a share without the right to delete
// refuses). It runs that check, `check`, through what choosePrinter gives
// it, which looks at the name just before and just after: an empty file of
// the user's with one link that came under a free name meanwhile is the
// dialog's, and the next print there takes it as a file of its own. The
// check is run on `file`, the file the name leads to (a link of the user's
// own followed, as the print follows it), so that what the check removes
// is never the user's link; a name the print refuses to follow (another
// user's link, a loop) is refused with the print's own refusal in a box,
// never checked. The check's answer is returned: false keeps the dialog
// open.
using PrintFileCheck = std::function<bool(const QString& file)>;
using WatchedPrintFileCheck = std::function<bool(const QString& name, const PrintFileCheck& check)>;
// Replaces the dialog (tests): gets the current set-up and the way to run a
// check of the file chosen, returns the choice or nothing for Cancel. An
// empty function restores the dialog.
using PrinterDialogHook =
    std::function<std::optional<PrinterSetup>(const PrinterSetup& current, const WatchedPrintFileCheck& watched)>;
void setPrinterDialogHook(PrinterDialogHook hook);

// Paints finished documents on a printer or into a PDF file. The drawing is
// measured on that device, so text widths are the printer's own. A document
// for the PDF file of the printer set-up that would replace an existing file
// asks first, unless the user agreed to replacing that very file for it
// (settlePrintFile, or the set-up dialog, which asks itself) or the file is
// what the dialog's check left there; declined, or refused as
// settlePrintFile refuses, it is not printed and ending it throws
// PrintError.
class QtPageDrawer : public PageDrawer {
public:
    // The printer of `setup`.
    explicit QtPageDrawer(const PrinterSetup& setup);
    // A PDF file written at `path` when the document ends.
    static std::unique_ptr<QtPageDrawer> toPdf(const QString& path,
                                               const QPageSize& size = QPageSize(QPageSize::A4));
    ~QtPageDrawer() override;

    QString deviceName() const;
    const PrinterSetup& setup() const { return setup_; }

protected:
    QSizeF dotsPerInch() const override;
    QSizeF printableDots(QPageLayout::Orientation o) const override;
    const QPaintDevice* measuringDevice() const override;
    void deliver(const QList<PrintedPage>& pages) override;

private:
    QtPageDrawer();
    std::unique_ptr<QPrinter> printer_;
    PrinterSetup setup_;
    QString pdfPath_;
    // The file is the user's printer set-up: an existing one is replaced
    // only with the user's word.
    bool askBeforeReplacing_ = false;
};

// The printer the windows draw on: the one installed with setPrinter (tests),
// otherwise a QtPageDrawer on the current set-up (a new set-up is taken up once
// no document is open).
PageDrawer& printer();
// Installs `drawer` (not owned) as the printer; nullptr restores the real one.
void setPrinter(PageDrawer* drawer);

}  // namespace platform
