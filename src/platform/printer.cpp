#include "platform/printer.h"

#include "platform/fit_text.h"
#include "platform/fonts.h"
#include "platform/msgbox.h"
#include "files/file_access.h"
#include "files/file_identity.h"
#include "files/replace_file.h"
#include "files/system_text.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

// ---- PrintedPage -----------------------------------------------------------

const PageText* PrintedPage::findText(const QString& text) const {
    for (const auto& t : texts)
        if (t.text == text) return &t;
    return nullptr;
}

// ---- PageDrawer ------------------------------------------------------------

PageDrawer::~PageDrawer() = default;

QFont PageDrawer::qtFont(const PrintFont& f) {
    return makeFont(f.name, f.size, f.bold, f.italic, f.underline);
}

double PageDrawer::unitsPerInch(ScaleMode m, bool horizontal) const {
    switch (m) {
    case ScaleMode::Twips: return 1440;
    case ScaleMode::Points: return 72;
    case ScaleMode::Pixels: {
        const QSizeF dpi = dotsPerInch();
        return horizontal ? dpi.width() : dpi.height();
    }
    case ScaleMode::Inches: return 1;
    case ScaleMode::Millimetres: return 25.4;
    case ScaleMode::Centimetres: return 2.54;
    }
    return 1440;
}

double PageDrawer::toDotsX(double v) const { return v * dotsPerInch().width() / unitsPerInch(scale_, true); }
double PageDrawer::toDotsY(double v) const { return v * dotsPerInch().height() / unitsPerInch(scale_, false); }
double PageDrawer::fromDotsX(double d) const { return d * unitsPerInch(scale_, true) / dotsPerInch().width(); }
double PageDrawer::fromDotsY(double d) const { return d * unitsPerInch(scale_, false) / dotsPerInch().height(); }

void PageDrawer::setScaleMode(ScaleMode mode) { scale_ = mode; }

double PageDrawer::scaleWidth() const {
    const auto o = (open_ && !pageBreakPending_) ? pages_.last().orientation : orientation_;
    return fromDotsX(printableDots(o).width());
}
double PageDrawer::scaleHeight() const {
    const auto o = (open_ && !pageBreakPending_) ? pages_.last().orientation : orientation_;
    return fromDotsY(printableDots(o).height());
}

double PageDrawer::currentX() const { return fromDotsX(pos_.x()); }
double PageDrawer::currentY() const { return fromDotsY(pos_.y()); }
void PageDrawer::setCurrentX(double x) { pos_.setX(toDotsX(x)); }
void PageDrawer::setCurrentY(double y) { pos_.setY(toDotsY(y)); }

double PageDrawer::textWidth(const QString& text) const {
    const QFontMetricsF fm(qtFont(font_), measuringDevice());
    double widest = 0;
    for (const auto& part : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(part));
    return fromDotsX(widest);
}

double PageDrawer::textHeight(const QString& text) const {
    const QFontMetricsF fm(qtFont(font_), measuringDevice());
    const auto lines = std::max<qsizetype>(1, text.count(QLatin1Char('\n')) + 1);
    return fromDotsY(fm.lineSpacing() * double(lines));
}

bool PageDrawer::shrinkToFit(const QString& text, double width, double floor) {
    // Compared in single precision: a text exactly as wide as its box fits,
    // whatever the last bits of the measurement say.
    const auto fits = [&] { return float(textWidth(text)) <= float(width); };
    while (!fits())
        if (!smallerFont(floor)) return false;
    return true;
}

bool PageDrawer::smallerFont(double floor) {
    if (font_.size <= floor) return false;
    font_.size = nextSmallerSize(font_.size, floor);
    return true;
}

PrintedPage& PageDrawer::markPage() {
    if (!open_ || pageBreakPending_) {
        PrintedPage p;
        p.orientation = orientation_;
        pages_.append(p);
        open_ = true;
        pageBreakPending_ = false;
    }
    return pages_.last();
}

void PageDrawer::print(const QString& text) { place(text, std::nullopt); }

void PageDrawer::print(const QString& text, const QRectF& box) { place(text, box); }

void PageDrawer::place(const QString& text, const std::optional<QRectF>& box) {
    PrintedPage& p = markPage();
    if (!text.isEmpty()) {
        QRectF clip(QPointF(), printableDots(p.orientation));
        if (box) {
            const QRectF r = box->normalized();
            clip &= QRectF(QPointF(toDotsX(r.left()), toDotsY(r.top())), QPointF(toDotsX(r.right()), toDotsY(r.bottom())));
        }
        const QRectF inScale(QPointF(fromDotsX(clip.left()), fromDotsY(clip.top())),
                             QPointF(fromDotsX(clip.right()), fromDotsY(clip.bottom())));
        p.texts.append(PageText{.text = text, .x = currentX(), .y = currentY(), .scale = scale_, .font = font_,
                                .at = pos_, .clip = inScale, .clipDots = clip});
    }
    const QFontMetricsF fm(qtFont(font_), measuringDevice());
    pos_ = QPointF(0, pos_.y() + fm.lineSpacing());
}

void PageDrawer::line(double x1, double y1, double x2, double y2) {
    PrintedPage& p = markPage();
    const PageLine l{.x1 = x1, .y1 = y1, .x2 = x2, .y2 = y2, .scale = scale_, .width = drawWidth_,
                     .from = QPointF(toDotsX(x1), toDotsY(y1)), .to = QPointF(toDotsX(x2), toDotsY(y2))};
    p.lines.append(l);
    // As the classic Line, the position ends at the line's end point.
    pos_ = l.to;
}

void PageDrawer::box(double x1, double y1, double x2, double y2) {
    line(x1, y1, x2, y1);
    line(x2, y1, x2, y2);
    line(x2, y2, x1, y2);
    line(x1, y2, x1, y1);
    pos_ = QPointF(toDotsX(x2), toDotsY(y2));
}

void PageDrawer::setOrientation(QPageLayout::Orientation o) { orientation_ = o; }

void PageDrawer::newPage() {
    markPage();
    pageBreakPending_ = true;
    ++page_;
    pos_ = QPointF();
}

void PageDrawer::reset() {
    open_ = false;
    pageBreakPending_ = false;
    pages_.clear();
    page_ = 1;
    pos_ = QPointF();
}

void PageDrawer::endDoc() {
    if (!open_) return;
    const QList<PrintedPage> pages = pages_;
    reset();
    deliver(pages);
}

void PageDrawer::killDoc() {
    if (!open_) return;
    reset();
    discarded();
}

// ---- RecordingPageDrawer ---------------------------------------------------

namespace {
// Fonts measure on an image of the recorder's resolution.
const QImage& measuringImage() {
    static QImage img = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        const int dpm = qRound(RecordingPageDrawer::kDotsPerInch / 0.0254);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return img;
}
}  // namespace

RecordingPageDrawer::RecordingPageDrawer() = default;

void RecordingPageDrawer::setPageSizeMm(QSizeF size) { pageMm_ = size; }

QSizeF RecordingPageDrawer::dotsPerInch() const { return {kDotsPerInch, kDotsPerInch}; }

QSizeF RecordingPageDrawer::printableDots(QPageLayout::Orientation o) const {
    QSizeF s(pageMm_.width() / 25.4 * kDotsPerInch, pageMm_.height() / 25.4 * kDotsPerInch);
    return o == QPageLayout::Landscape ? s.transposed() : s;
}

const QPaintDevice* RecordingPageDrawer::measuringDevice() const { return &measuringImage(); }

void RecordingPageDrawer::deliver(const QList<PrintedPage>& pages) { documents_.append(Document{pages}); }

int RecordingPageDrawer::pageCount() const {
    return documents_.isEmpty() ? 0 : int(documents_.last().pages.size());
}

const PrintedPage& RecordingPageDrawer::pageAt(int index) const { return documents_.last().pages.at(index); }

std::optional<RecordingPageDrawer::TextHit> RecordingPageDrawer::findText(const QString& text) const {
    for (const auto& hit : allTexts())
        if (hit.item.text == text) return hit;
    return std::nullopt;
}

QList<RecordingPageDrawer::TextHit> RecordingPageDrawer::allTexts() const {
    QList<TextHit> out;
    if (documents_.isEmpty()) return out;
    const auto& pages = documents_.last().pages;
    for (int i = 0; i < pages.size(); ++i)
        for (const auto& t : pages[i].texts) out.append(TextHit{i, t});
    return out;
}

void RecordingPageDrawer::clearRecords() {
    documents_.clear();
    killed_ = 0;
}

// ---- Printer set-up --------------------------------------------------------

namespace {
std::optional<PrinterSetup> g_setup;
PrinterDialogHook g_dialogHook;
PageDrawer* g_installed = nullptr;
std::unique_ptr<QtPageDrawer> g_real;

// A file as it was seen under the set-up's PDF name at one moment.
struct SeenFile {
    QString path;
    struct stat st;
    // Whether the share was seen to let a save rename over it (settle).
    bool renamesTried = false;
};
// The file the user agreed to have the next document replace (the set-up
// dialog asks about a file standing under the name it closes on,
// settlePrintFile about any other): the answer holds for that very file
// and the one document printed next, not for every later one.
std::optional<SeenFile> g_agreed;
// What the set-up dialog's check of a new name left under it, where the
// share would not let it be removed: the program's own, as seen just after
// it was made.
std::optional<SeenFile> g_dialogsFile;

std::optional<struct stat> standingAt(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return st;
}

bool sameName(const QString& a, const QString& b) {
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// Whether `seen` is of the name `path` and what stands there (`now`) is
// that very file, unchanged since it was seen.
bool stillSeen(const std::optional<SeenFile>& seen, const QString& path, const struct stat& now) {
    return seen && sameName(seen->path, path) && unchangedSince(now, seen->st);
}

// The file a check of the name `name` is run on: the one a link of the
// user's own leads to, as the print follows it, so that a check that
// removes the file it made under a name never takes the user's link. A name
// whose file would not read back as the same bytes is checked as given.
// Throws ReplaceError for a name the print refuses to follow (another
// user's link, a loop).
QString checkedFile(const QString& name) {
    const QByteArray file = fileReplacedFor(name);
    const QString text = QFile::decodeName(file);
    return QFile::encodeName(text) == file ? text : name;
}

// What one showing of the set-up dialog's checks of file names saw. A
// check is bracketed by a look before and one after: what came under a
// free name meanwhile, empty and the user's with one link, is what the
// check made. Only a process racing the check for that very name could put
// a file there in that moment, and a file of another user's or holding
// anything is never taken for it.
struct DialogWatch {
    // The name the check that let the dialog close was made on, and the
    // file it checked there; what stood there then, which the dialog asked
    // about; what a check made there.
    std::optional<QString> closedOn;
    std::optional<QString> checkedAs;
    std::optional<struct stat> askedAbout;
    std::optional<SeenFile> made;

    bool run(const QString& name, const PrintFileCheck& check) {
        // A name the print refuses to follow is refused here as the print
        // would refuse it: the check, which makes a missing file and removes
        // the name it checked, would make a file where another user's link
        // points and take that user's link away.
        QString file;
        try {
            file = checkedFile(name);
        } catch (const ReplaceError& e) {
            msgBox(QStringLiteral("没有打印：") + e.description(), Buttons::Ok, Icon::Exclamation);
            return false;
        }
        const QByteArray path = QFile::encodeName(file);
        struct stat before;
        const bool stood = ::stat(path.constData(), &before) == 0;
        const bool free = !stood && errno == ENOENT;
        // An earlier check of this showing that did not let the dialog
        // close may have left its file there: it is still the dialog's.
        const bool madeEarlier = stood && made && sameName(made->path, name) && stillAsMade(before, made->st);
        const bool passed = check(file);
        struct stat after;
        const bool stands = ::stat(path.constData(), &after) == 0;
        if (stands && (free || madeEarlier) && emptyOwnFile(after))
            made = SeenFile{name, after};
        else if (madeEarlier)
            made.reset();
        if (passed) {
            closedOn = name;
            checkedAs = file;
            askedAbout.reset();
            if (stands && stood && !madeEarlier && sameFile(before, after)) askedAbout = after;
        }
        return passed;
    }
};

// Whether the file ends as a whole PDF does: with its end-of-file marker,
// where a writer may leave line ends after it.
bool endsAsPdf(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 5) return false;
    const qint64 tail = std::min<qint64>(f.size(), 32);
    if (!f.seek(f.size() - tail)) return false;
    const QByteArray end = f.read(tail);
    return end.size() == tail && end.trimmed().endsWith("%%EOF");
}

// Qt's dialog checks the file name when OK is pressed, in a slot of its
// own: it is run through `watched` instead, so that what the check leaves
// under the name is known for the dialog's. Where this Qt has no such slot
// the dialog checks as it always does, unwatched, and what it leaves is
// taken as any file standing under the name.
void watchFileChecks(QPrintDialog& dialog, const WatchedPrintFileCheck& watched) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QLineEdit* name = nullptr;
    for (auto* edit : dialog.findChildren<QLineEdit*>())
        if (edit->objectName() == QStringLiteral("filename")) name = edit;
    if (!buttons || !name || dialog.metaObject()->indexOfMethod("_q_checkFields()") < 0) return;
    if (!QObject::disconnect(buttons, SIGNAL(accepted()), &dialog, SLOT(_q_checkFields()))) return;
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, name, watched] {
        // Qt's check takes the file from the name box, and the dialog,
        // closing, takes it from there for the printer: the box holds the
        // file checked while the check runs, and choosePrinter goes back
        // to the name the user gave.
        const QString given = name->text();
        const PrintFileCheck check = [&dialog, name](const QString& file) {
            name->setText(file);
            QMetaObject::invokeMethod(&dialog, "_q_checkFields", Qt::DirectConnection);
            return dialog.result() == QDialog::Accepted;
        };
        // The dialog checks a file name only while it prints to a file.
        if (name->isEnabled())
            watched(given, check);
        else
            check(given);
        name->setText(given);
    });
}
// What the next document does to the file under the set-up's name `path`,
// decided in this one place for a window settling it before it takes a
// number and for the document as it ends: the file the dialog's check left
// there (returned, as seen then) is written; a file standing there is
// replaced only with the user's word, asked here unless given already for
// that very file; nothing is printed where the file could not be written
// (PrintError saying why).
std::optional<struct stat> settle(const QString& path) {
    const QString shown = shownPath(path);
    QByteArray name;
    try {
        name = fileReplacedFor(path);
    } catch (const ReplaceError& e) {
        throw PrintError(QStringLiteral("没有打印：") + e.description());
    }
    struct stat st;
    if (::stat(name.constData(), &st) != 0) {
        if (errno != ENOENT)
            throw PrintError(QStringLiteral("没有打印：无法保存文件“%1”：%2").arg(shown, systemReason()));
        const QString folder = QFileInfo(QFile::decodeName(name)).absolutePath();
        const QByteArray folderName = QFile::encodeName(folder);
        struct stat dir;
        if (::stat(folderName.constData(), &dir) != 0 || !S_ISDIR(dir.st_mode))
            throw PrintError(QStringLiteral("没有打印：文件夹“%1”不存在").arg(shownPath(folder)));
        if (::faccessat(AT_FDCWD, folderName.constData(), W_OK | X_OK, AT_EACCESS) != 0)
            throw PrintError(
                QStringLiteral("没有打印：无法在文件夹“%1”中写入文件：%2").arg(shownPath(folder), systemReason()));
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) throw PrintError(QStringLiteral("没有打印：“%1”不是文件名").arg(shown));
    if (stillSeen(g_dialogsFile, path, st)) return g_dialogsFile->st;
    // Settled already for this document, before its number was taken: the
    // same file, unchanged, costs the share no second private folder.
    if (stillSeen(g_agreed, path, st) && g_agreed->renamesTried) return std::nullopt;
    FileAccess access;
    if (!accessOf(AT_FDCWD, name, access))
        throw PrintError(QStringLiteral("没有打印：无法保存文件“%1”：%2").arg(shown, systemReason()));
    if (!mayReplace(access))
        throw PrintError(QStringLiteral("没有打印：文件“%1”是只读的").arg(shown));
    // A share that refuses renames keeps a file standing under its name as
    // it is: the print would be refused only once it has its number. What a
    // killed save left there is written into instead.
    int refused = 0;
    try {
        refused = renameRefusedBeside(path);
    } catch (const ReplaceError& e) {
        throw PrintError(QStringLiteral("没有打印：") + e.description());
    }
    if (refused != 0 && !leftByKilledSave(path))
        throw PrintError(QStringLiteral("没有打印：无法保存文件“%1”：%2").arg(shown, systemReason(refused)));
    if (stillSeen(g_agreed, path, st)) {
        g_agreed->renamesTried = true;
        return std::nullopt;
    }
    if (msgBox(QStringLiteral("文件“%1”已存在，是否用这次打印的内容替换它？").arg(shown), Buttons::YesNo,
               Icon::Question) != Answer::Yes)
        throw PrintError(QStringLiteral("没有打印：文件“%1”已存在，没有替换。可按[选择打印机]另选一个文件。").arg(shown));
    g_agreed = SeenFile{path, st, true};
    return std::nullopt;
}

}  // namespace

PrinterSetup currentPrinterSetup() {
    if (!g_setup) {
        PrinterSetup s;
        s.printerName = QPrinterInfo::defaultPrinterName();
        g_setup = s;
    }
    return *g_setup;
}

void setCurrentPrinterSetup(const PrinterSetup& setup) {
    g_setup = setup;
    g_agreed.reset();
    g_dialogsFile.reset();
}

bool printerAvailable() {
    if (g_installed) return true;
    const PrinterSetup s = currentPrinterSetup();
    return !s.pdfPath.isEmpty() || !s.printerName.isEmpty();
}

void settlePrintFile() {
    if (g_installed) return;
    const QString path = currentPrinterSetup().pdfPath;
    if (!path.isEmpty()) settle(path);
}

void setPrinterDialogHook(PrinterDialogHook hook) { g_dialogHook = std::move(hook); }

bool choosePrinter(QWidget* parent) {
    const PrinterSetup current = currentPrinterSetup();
    // What an earlier showing's check left, untouched since, is still the
    // dialog's when the same name is chosen again.
    const std::optional<SeenFile> earlier = g_dialogsFile;
    DialogWatch watch;
    watch.made = earlier;
    const WatchedPrintFileCheck watched = [&watch](const QString& name, const PrintFileCheck& check) {
        return watch.run(name, check);
    };
    std::optional<PrinterSetup> chosen;
    if (g_dialogHook) {
        chosen = g_dialogHook(current, watched);
    } else {
        QPrinter p(QPrinter::HighResolution);
        if (!current.printerName.isEmpty()) p.setPrinterName(current.printerName);
        // The file chosen last is where the next print goes: the dialog
        // opens on it, not on its own default name.
        if (!current.pdfPath.isEmpty()) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(current.pdfPath);
        }
        p.setPageSize(current.pageSize);
        p.setPageOrientation(current.orientation);
        QPrintDialog dlg(&p, parent);
        watchFileChecks(dlg, watched);
        if (dlg.exec() == QDialog::Accepted) {
            const bool toPdf = p.outputFormat() == QPrinter::PdfFormat && !p.outputFileName().isEmpty();
            QString file = p.outputFileName();
            // Closed on the file its check was run on: the print goes by the
            // name the user gave, his link followed each time as saves do.
            if (toPdf && watch.checkedAs && sameName(file, *watch.checkedAs)) file = *watch.closedOn;
            chosen = PrinterSetup{toPdf ? QString() : p.printerName(), p.pageLayout().orientation(),
                                  p.pageLayout().pageSize(), toPdf ? file : QString()};
        }
    }
    if (!chosen) return false;
    setCurrentPrinterSetup(*chosen);
    const QString& path = chosen->pdfPath;
    if (path.isEmpty()) return true;
    if (watch.closedOn && sameName(*watch.closedOn, path)) {
        if (watch.made && sameName(watch.made->path, path)) g_dialogsFile = SeenFile{path, watch.made->st};
        if (watch.askedAbout) g_agreed = SeenFile{path, *watch.askedAbout};
    } else if (const auto st = standingAt(path)) {
        // A dialog that checked the name unwatched asked about what stands
        // there before it closed.
        if (earlier && sameName(earlier->path, path) && stillAsMade(*st, earlier->st))
            g_dialogsFile = earlier;
        else
            g_agreed = SeenFile{path, *st};
    }
    return true;
}

PageDrawer& printer() {
    if (g_installed) return *g_installed;
    const PrinterSetup setup = currentPrinterSetup();
    if (!g_real || (g_real->setup() != setup && !g_real->documentOpen()))
        g_real = std::make_unique<QtPageDrawer>(setup);
    return *g_real;
}

void setPrinter(PageDrawer* drawer) { g_installed = drawer; }

// ---- QtPageDrawer ----------------------------------------------------------

QtPageDrawer::QtPageDrawer() : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {}

QtPageDrawer::QtPageDrawer(const PrinterSetup& setup) : QtPageDrawer() {
    setup_ = setup;
    if (!setup.pdfPath.isEmpty()) {
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(setup.pdfPath);
        pdfPath_ = setup.pdfPath;
        askBeforeReplacing_ = true;
    } else if (!setup.printerName.isEmpty()) {
        printer_->setPrinterName(setup.printerName);
    }
    printer_->setPageSize(setup.pageSize);
    printer_->setPageOrientation(setup.orientation);
    setOrientation(setup.orientation);
}

std::unique_ptr<QtPageDrawer> QtPageDrawer::toPdf(const QString& path, const QPageSize& size) {
    std::unique_ptr<QtPageDrawer> d(new QtPageDrawer());
    d->printer_->setOutputFormat(QPrinter::PdfFormat);
    d->printer_->setOutputFileName(path);
    d->printer_->setPageSize(size);
    d->setup_.pageSize = size;
    d->pdfPath_ = path;
    return d;
}

QtPageDrawer::~QtPageDrawer() = default;

QString QtPageDrawer::deviceName() const { return pdfPath_.isEmpty() ? printer_->printerName() : pdfPath_; }

QSizeF QtPageDrawer::dotsPerInch() const {
    return QSizeF(printer_->logicalDpiX(), printer_->logicalDpiY());
}

QSizeF QtPageDrawer::printableDots(QPageLayout::Orientation o) const {
    QPageLayout layout = printer_->pageLayout();
    layout.setOrientation(o);
    return layout.paintRectPixels(printer_->resolution()).size();
}

const QPaintDevice* QtPageDrawer::measuringDevice() const { return printer_.get(); }

void QtPageDrawer::deliver(const QList<PrintedPage>& pages) {
    // The file chosen once stays the printer while the program runs: the next
    // bill's print must not silently take the place of the last one's file.
    std::optional<struct stat> dialogsFile;
    if (askBeforeReplacing_) {
        // The user's word holds for this one document, printed or not.
        const auto once = qScopeGuard([] { g_agreed.reset(); });
        dialogsFile = settle(pdfPath_);
    }
    QPrinter& p = *printer_;
    const auto paint = [&] {
        p.setPageOrientation(pages.first().orientation);
        QPainter painter;
        if (!painter.begin(&p)) {
            throw PrintError(deviceName().isEmpty()
                                 ? QStringLiteral("没有可用的打印机")
                                 : QStringLiteral("打印机“%1”无法开始打印").arg(deviceName()));
        }
        for (int i = 0; i < pages.size(); ++i) {
            const PrintedPage& page = pages[i];
            if (i > 0) {
                p.setPageOrientation(page.orientation);
                if (!p.newPage()) {
                    // Abort rather than end, so the pages already painted are not
                    // spooled as a partial document.
                    p.abort();
                    painter.end();
                    throw PrintError(QStringLiteral("打印机“%1”无法开始新的一页").arg(deviceName()));
                }
            }
            paintPage(painter, page, &p);
        }
        if (!painter.end()) throw PrintError(QStringLiteral("打印机“%1”没有接受打印的文档").arg(deviceName()));
    };
    if (pdfPath_.isEmpty()) return paint();
    // A file is replaced as every file the program writes: whole, or not at
    // all. The printer writes it where the save gives it, then names the
    // chosen file again.
    try {
        const auto writeTo = [&](const QString& file) {
            p.setOutputFileName(file);
            paint();
            // Qt's PDF writer says nothing of a write that failed (a full
            // disk, a quota): a document cut short lacks its trailer, the
            // last thing written.
            if (!endsAsPdf(file))
                throw ReplaceError(QStringLiteral("无法保存文件“%1”：文件没有写出").arg(pdfPath_));
        };
        // What the dialog's check left under a new name is taken as the
        // program's own file: written into where the share will not
        // rename over it.
        if (dialogsFile)
            replaceMadeFile(pdfPath_, *dialogsFile, writeTo);
        else
            replaceFile(pdfPath_, writeTo);
        if (dialogsFile) g_dialogsFile.reset();
    } catch (const ReplaceError& e) {
        p.setOutputFileName(pdfPath_);
        throw PrintError(QStringLiteral("没有打印：") + e.description());
    } catch (...) {
        p.setOutputFileName(pdfPath_);
        throw;
    }
    p.setOutputFileName(pdfPath_);
}

void PageDrawer::paintPage(QPainter& painter, const PrintedPage& page, QPaintDevice* device) {
    for (const auto& l : page.lines) {
        painter.setPen(QPen(Qt::black, l.width, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(l.from, l.to);
    }
    painter.setPen(Qt::black);
    for (const auto& t : page.texts) {
        if (t.clipDots.isEmpty()) continue;
        const QFont f = qtFont(t.font);
        painter.save();
        painter.setClipRect(t.clipDots);
        painter.setFont(f);
        painter.drawText(QPointF(t.at.x(), t.at.y() + QFontMetricsF(f, device).ascent()), t.text);
        painter.restore();
    }
}

}  // namespace platform
