#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fonts.h"
#include "platform/printer.h"
#include "support/file_calls.h"
#include "support/harness.h"
#include "support/platform_fakes.h"

using platform::PageDrawer;
using platform::RecordingPageDrawer;
using platform::ScaleMode;

namespace {
constexpr double kTwipsPerMm = 1440.0 / 25.4;

// A PDF file in a folder of its own, for the printer set-up to choose; the
// set-up as it was comes back when this ends.
struct ChosenPdf {
    explicit ChosenPdf(const QString& leaf) { setup.pdfPath = dir.filePath(leaf); }
    ~ChosenPdf() { platform::setCurrentPrinterSetup(before); }
    ChosenPdf(const ChosenPdf&) = delete;
    ChosenPdf& operator=(const ChosenPdf&) = delete;
    const platform::PrinterSetup before = platform::currentPrinterSetup();
    QTemporaryDir dir;
    platform::PrinterSetup setup;
};
}

TEST(Printer, TextsAndLinesAreRecordedWhereAndHowTheyWereDrawn) {
    RecordingPageDrawer p;
    p.setScaleMode(ScaleMode::Millimetres);
    p.setFontName(QStringLiteral("宋体"));
    p.setFontSize(16);
    p.setFontBold(true);
    p.setCurrentX(10);
    p.setCurrentY(20);
    p.print(QStringLiteral("核算凭证"));
    const double h16 = p.textHeight();
    // Printing ends the line: back to x 0, one line of the current font lower.
    EXPECT_DOUBLE_EQ(p.currentX(), 0);
    EXPECT_NEAR(p.currentY(), 20 + h16, 1e-9);

    p.setFontBold(false);
    p.setFontSize(10.5);
    p.print(QStringLiteral("凭证类型：付款凭证"));
    p.line(0, 50, 190, 50);
    p.setDrawWidth(3);
    p.box(5, 60, 25, 70);
    p.endDoc();

    ASSERT_EQ(p.pageCount(), 1);
    const auto title = p.findText(QStringLiteral("核算凭证"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->page, 0);
    EXPECT_DOUBLE_EQ(title->item.x, 10);
    EXPECT_DOUBLE_EQ(title->item.y, 20);
    EXPECT_EQ(title->item.scale, ScaleMode::Millimetres);
    EXPECT_EQ(title->item.font, (platform::PrintFont{QStringLiteral("宋体"), 16, true, false, false}));

    const auto label = p.findText(QStringLiteral("凭证类型：付款凭证"));
    ASSERT_TRUE(label);
    EXPECT_DOUBLE_EQ(label->item.x, 0);
    EXPECT_NEAR(label->item.y, 20 + h16, 1e-9);
    EXPECT_EQ(label->item.font.size, 10.5);
    EXPECT_FALSE(label->item.font.bold);

    const auto& lines = p.pageAt(0).lines;
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0].x2, 190);
    EXPECT_EQ(lines[0].width, 1);
    EXPECT_EQ(lines[1].width, 3);
    // 600 dots per inch: 190 mm is 4488.19 dots from the left edge.
    EXPECT_NEAR(lines[0].to.x(), 190 / 25.4 * 600, 1e-6);
    EXPECT_FALSE(p.findText(QStringLiteral("核算")));
}

TEST(Printer, ScaleModesMeasureTheSamePageAndTheSameText) {
    RecordingPageDrawer p;
    p.setScaleMode(ScaleMode::Millimetres);
    EXPECT_NEAR(p.scaleWidth(), 210, 1e-9);
    EXPECT_NEAR(p.scaleHeight(), 297, 1e-9);
    p.setFontSize(12);
    const double wMm = p.textWidth(QStringLiteral("合同付款清单"));
    const double hMm = p.textHeight();
    p.setCurrentX(30);

    p.setScaleMode(ScaleMode::Twips);
    EXPECT_NEAR(p.scaleWidth(), 210 * kTwipsPerMm, 1e-6);
    EXPECT_NEAR(p.textWidth(QStringLiteral("合同付款清单")), wMm * kTwipsPerMm, 1e-6);
    EXPECT_NEAR(p.textHeight(QStringLiteral("的")), hMm * kTwipsPerMm, 1e-6);
    // The position stays where it is on the page.
    EXPECT_NEAR(p.currentX(), 30 * kTwipsPerMm, 1e-6);

    p.setOrientation(QPageLayout::Landscape);
    EXPECT_NEAR(p.scaleWidth(), 297 * kTwipsPerMm, 1e-6);

    p.setPageSizeMm({241, 140});
    p.setOrientation(QPageLayout::Portrait);
    p.setScaleMode(ScaleMode::Millimetres);
    EXPECT_NEAR(p.scaleHeight(), 140, 1e-9);
}

TEST(Printer, TextMetricsFollowTheFont) {
    RecordingPageDrawer p;
    p.setScaleMode(ScaleMode::Millimetres);
    p.setFontSize(10);
    const double one = p.textWidth(QStringLiteral("中"));
    EXPECT_GT(one, 0);
    EXPECT_NEAR(p.textWidth(QStringLiteral("中中中")), 3 * one, 1e-6);
    const double h10 = p.textHeight();
    p.setFontSize(20);
    EXPECT_NEAR(p.textHeight(), 2 * h10, h10 * 0.1);
    EXPECT_NEAR(p.textWidth(QStringLiteral("中")), 2 * one, one * 0.1);
    // Any one-line text has the font's line height.
    EXPECT_DOUBLE_EQ(p.textHeight(QStringLiteral("a")), p.textHeight(QStringLiteral("的")));
}

TEST(Printer, MissingFontsFallBackToTheInstalledCjkFont) {
    EXPECT_EQ(platform::installedFontFamily(QStringLiteral("宋体")), platform::fallbackFontFamily());
    EXPECT_EQ(platform::installedFontFamily(QString()), platform::fallbackFontFamily());
    EXPECT_EQ(platform::installedFontFamily(QStringLiteral("WenQuanYi Zen Hei")), QStringLiteral("WenQuanYi Zen Hei"));
    EXPECT_EQ(platform::makeFont(QStringLiteral("楷体_GB2312"), 9, true).family(), platform::fallbackFontFamily());

    // A font the data names but that is missing measures like the fallback.
    RecordingPageDrawer p;
    p.setFontName(QStringLiteral("宋体"));
    const double w = p.textWidth(QStringLiteral("打印日期"));
    p.setFontName(platform::fallbackFontFamily());
    EXPECT_DOUBLE_EQ(p.textWidth(QStringLiteral("打印日期")), w);
}

TEST(Printer, PagesDocumentsAndPageNumbers) {
    RecordingPageDrawer p;
    EXPECT_EQ(p.page(), 1);
    EXPECT_FALSE(p.documentOpen());
    p.print(QStringLiteral("一"));
    p.setCurrentY(500);
    p.newPage();
    EXPECT_EQ(p.page(), 2);
    EXPECT_DOUBLE_EQ(p.currentY(), 0);
    p.setOrientation(QPageLayout::Landscape);
    p.print(QStringLiteral("二"));
    // A new page that the document ends before anything is drawn on it is
    // not printed.
    p.newPage();
    p.endDoc();
    EXPECT_EQ(p.page(), 1);
    ASSERT_EQ(p.pageCount(), 2);
    EXPECT_EQ(p.findText(QStringLiteral("二"))->page, 1);
    EXPECT_EQ(p.pageAt(0).orientation, QPageLayout::Portrait);
    EXPECT_EQ(p.pageAt(1).orientation, QPageLayout::Landscape);

    // Two empty pages in a row are both printed; an empty print still makes a page.
    p.newPage();
    p.newPage();
    p.print();
    p.endDoc();
    EXPECT_EQ(p.pageCount(), 3);

    // A killed document is not delivered; ending nothing delivers nothing.
    p.print(QStringLiteral("作废"));
    p.killDoc();
    p.endDoc();
    EXPECT_EQ(p.documents().size(), 2);
    EXPECT_EQ(p.killedCount(), 1);
    EXPECT_EQ(p.page(), 1);
}

TEST(Printer, PdfFileIsWrittenWhenTheDocumentEnds) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("清单.pdf"));
    auto pdf = platform::QtPageDrawer::toPdf(path);
    pdf->setScaleMode(ScaleMode::Millimetres);
    EXPECT_GT(pdf->scaleWidth(), 150);
    EXPECT_LT(pdf->scaleWidth(), 210.01);
    pdf->setFontName(QStringLiteral("宋体"));
    pdf->setFontSize(16);
    pdf->print(QStringLiteral("合同付款清单"));
    EXPECT_GT(pdf->textWidth(QStringLiteral("合同付款清单")), 0);
    pdf->line(0, 20, 100, 20);
    pdf->newPage();
    pdf->print(QStringLiteral("第2页 共2页"));
    EXPECT_FALSE(QFile::exists(path));
    pdf->endDoc();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_GT(bytes.size(), 1000);
    EXPECT_TRUE(bytes.startsWith("%PDF"));

    // A killed document leaves no file.
    const QString killed = dir.filePath(QStringLiteral("killed.pdf"));
    auto k = platform::QtPageDrawer::toPdf(killed);
    k->print(QStringLiteral("x"));
    k->killDoc();
    EXPECT_FALSE(QFile::exists(killed));
}

TEST(Printer, WindowsDrawOnTheInstalledPrinterAndChooseThroughTheDialog) {
    {
        testsupport::Printouts printouts;
        EXPECT_EQ(&platform::printer(), &printouts);
        platform::printer().print(QStringLiteral("票据"));
        platform::printer().endDoc();
        EXPECT_TRUE(printouts.findText(QStringLiteral("票据")));
    }

    const platform::PrinterSetup before = platform::currentPrinterSetup();
    platform::PrinterSetup chosen{QStringLiteral("财务室打印机"), QPageLayout::Landscape, QPageSize(QPageSize::A5)};
    testsupport::PrinterDialogs dialogs;
    dialogs.answer(std::nullopt).answer(chosen);
    EXPECT_FALSE(platform::choosePrinter());
    EXPECT_EQ(platform::currentPrinterSetup(), before);
    EXPECT_TRUE(platform::choosePrinter());
    EXPECT_EQ(platform::currentPrinterSetup(), chosen);
    platform::setCurrentPrinterSetup(before);
}

TEST(Printer, AnUnscriptedPrintSetupDialogFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(platform::choosePrinter(), "unscripted print set-up dialog");
}

TEST(Printer, APdfFileChosenInTheDialogTakesThePlaceOfAMissingPrinter) {
    const platform::PrinterSetup before = platform::currentPrinterSetup();
    platform::setCurrentPrinterSetup(platform::PrinterSetup{});
    EXPECT_FALSE(platform::printerAvailable());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("票据.pdf"));
    platform::PrinterSetup toFile;
    toFile.pdfPath = path;
    platform::setCurrentPrinterSetup(toFile);
    EXPECT_TRUE(platform::printerAvailable());
    platform::printer().print(QStringLiteral("收款收据"));
    platform::printer().endDoc();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF"));
    platform::setCurrentPrinterSetup(before);
}

// A PDF file chosen once stays the printer while the program runs: the next
// bill's print must not silently replace the earlier bill's file.
// The PDF writer does not say when its last writes fail (a full disk, a
// quota): a file it cut short must never be told printed, nor take the place
// of the file the last print wrote.
TEST(Printer, APdfTheDiskCutShortIsNeverToldPrintedNorReplacesTheLastOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("清单.pdf"));
    const auto contents = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto printList = [&](const QString& text) {
        auto pdf = platform::QtPageDrawer::toPdf(path);
        pdf->print(text);
        pdf->endDoc();
    };
    printList(QStringLiteral("第一份清单"));
    const QByteArray first = contents();
    ASSERT_TRUE(first.startsWith("%PDF"));

    // A file size limit stands in for the full disk: writes past it fail.
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    const auto sigWas = std::signal(SIGXFSZ, SIG_IGN);
    {
        const auto restore = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &was);
            std::signal(SIGXFSZ, sigWas);
        });
        struct rlimit small = was;
        small.rlim_cur = rlim_t(first.size() / 2);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        try {
            printList(QStringLiteral("第二份清单"));
            ADD_FAILURE() << "a PDF the disk cut short was told printed";
        } catch (const platform::PrintError& e) {
            EXPECT_EQ(e.description(), QStringLiteral("没有打印：无法保存文件“%1”：文件没有写出").arg(path));
        }
    }
    EXPECT_EQ(contents(), first);
}

TEST(Printer, APrintThatWouldReplaceAnEarlierPdfAsksFirst) {
    const platform::PrinterSetup before = platform::currentPrinterSetup();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("票据.pdf"));
    platform::PrinterSetup toFile;
    toFile.pdfPath = path;
    testsupport::PrinterDialogs dialogs;
    dialogs.answer(toFile);
    ASSERT_TRUE(platform::choosePrinter());
    const auto contents = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto printBill = [](const QString& text) {
        platform::printer().print(text);
        platform::printer().endDoc();
    };

    testsupport::Boxes boxes;
    printBill(QStringLiteral("第一张票据"));  // a new file: nothing to ask
    const QByteArray first = contents();
    ASSERT_TRUE(first.startsWith("%PDF"));
    EXPECT_TRUE(boxes.shown().empty());

    // Declined: the first bill's file stays as it was, and the print is a
    // failure the caller reports (a bill is not taken as printed).
    boxes.expect(QStringLiteral("已存在"), platform::Answer::No);
    platform::printer().print(QStringLiteral("第二张票据"));
    try {
        platform::printer().endDoc();
        ADD_FAILURE() << "a declined replacement was reported as printed";
    } catch (const platform::PrintError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("没有打印"))) << e.description().toStdString();
    }
    EXPECT_FALSE(platform::printer().documentOpen());
    EXPECT_EQ(contents(), first);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_TRUE(boxes.shown()[0].text.contains(path));
    EXPECT_EQ(boxes.shown()[0].buttons, platform::Buttons::YesNo);

    // Agreed: replaced.
    boxes.expect(QStringLiteral("已存在"), platform::Answer::Yes);
    printBill(QStringLiteral("第三张票据"));
    EXPECT_TRUE(boxes.allShown());
    EXPECT_NE(contents(), first);
    EXPECT_TRUE(contents().startsWith("%PDF"));

    // Choosing the file again in the dialog is the user's word for the next
    // print only (the dialog itself asks about an existing file).
    dialogs.answer(toFile);
    ASSERT_TRUE(platform::choosePrinter());
    const QByteArray third = contents();
    printBill(QStringLiteral("第四张票据"));
    EXPECT_NE(contents(), third);
    boxes.expect(QStringLiteral("已存在"), platform::Answer::No);
    platform::printer().print(QStringLiteral("第五张票据"));
    EXPECT_THROW(platform::printer().endDoc(), platform::PrintError);
    EXPECT_TRUE(boxes.allShown());
    platform::setCurrentPrinterSetup(before);
}

namespace {

// Shows the real print set-up dialog and lets `act` work it as a user does;
// what choosePrinter answered.
bool inTheRealDialog(const std::function<void(QPrintDialog& dialog)>& act) {
    testsupport::PrinterDialogs restoreGuard;
    platform::setPrinterDialogHook({});
    bool seen = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QPrintDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            seen = true;
            act(*dialog);
        }
    });
    const bool chosen = platform::choosePrinter();
    EXPECT_TRUE(seen) << "no print set-up dialog was shown";
    return chosen;
}

QLineEdit* fileNameBox(QPrintDialog& dialog) {
    for (auto* box : dialog.findChildren<QLineEdit*>())
        if (box->objectName() == QStringLiteral("filename")) return box;
    return nullptr;
}

// Types `file` as the real dialog's file name and presses OK: whether the
// dialog closed on it. A box of the dialog's own would hold the test: it is
// closed after a while, and the dialog with it.
bool chooseInTheRealDialog(const QString& file) {
    return inTheRealDialog([&file](QPrintDialog& dialog) {
        if (QLineEdit* box = fileNameBox(dialog)) box->setText(file);
        QTimer::singleShot(30000, &dialog, [d = &dialog] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()); box && box != d) box->reject();
            d->reject();
        });
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
}

}  // namespace

// The print set-up dialog opens on the file chosen last, where the next
// print will go, not on the dialog's own default.
TEST(Printer, ThePrintDialogShowsTheFileChosenLast) {
    const ChosenPdf pdf(QStringLiteral("收据.pdf"));
    const platform::PrinterSetup& toFile = pdf.setup;
    platform::setCurrentPrinterSetup(toFile);
    QString shown;
    EXPECT_FALSE(inTheRealDialog([&](QPrintDialog& dialog) {
        if (QLineEdit* box = fileNameBox(dialog)) shown = box->text();
        dialog.reject();
    }));
    EXPECT_EQ(QDir::fromNativeSeparators(shown), toFile.pdfPath);
    EXPECT_EQ(platform::currentPrinterSetup(), toFile) << "cancelled, the choice stays";
}

namespace {

QByteArray contentsOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What stands under `path`, or nothing.
std::optional<struct stat> standing(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return st;
}

// The entries of `folder` a user sees: the program's hidden names left out.
QStringList shownEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// Ends the document on the printer; the failure, if any.
QString printedOrWhyNot(const QString& text) {
    platform::printer().print(text);
    try {
        platform::printer().endDoc();
        return QString();
    } catch (const platform::PrintError& e) {
        return e.description();
    }
}

// Waits until a file made in `folder` now would not share the change time
// `st` gives: the system stamps files by a clock that moves in ticks, and
// another program's file must come after the one the test looks at, as it
// does wherever a person acts between the two.
void aTickAfter(const QString& folder, const struct stat& st) {
    const QString probe = folder + QStringLiteral("/.tick");
    for (int polls = 0; polls < 100000; ++polls) {
        QFile f(probe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        const auto made = standing(probe);
        ASSERT_TRUE(made);
        ASSERT_EQ(::unlink(QFile::encodeName(probe).constData()), 0);
        if (made->st_ctim.tv_sec != st.st_ctim.tv_sec || made->st_ctim.tv_nsec != st.st_ctim.tv_nsec) return;
        QThread::usleep(200);
    }
    FAIL() << "the file clock did not move";
}

// The share a print file stands on where the user has no right to delete
// (an SMB share so set): deletes and renames refused, and links.
void refusingDeletesAndRenames(testsupport::FileCalls& calls) {
    calls.asNetworkShare(testsupport::FileCalls::LinksRefused);
    calls.refuseDeletes();
    calls.refuseRenames(EACCES);
}

}  // namespace

// Qt's print dialog checks a new file name by making the file and removing
// it again; a share without the right to delete keeps that empty file. A
// print to the name then takes that very file, written whole, where the
// share will not rename over it: the printed file alone stands under the
// name, and nothing is asked about a file the user never made.
TEST(Printer, APrintToANewNameOnAShareThatRefusesDeletesTakesTheFileTheDialogLeft) {
    using testsupport::FileCalls;
    struct Share {
        const char* what;
        bool renamesRefused;
        FileCalls::Links links;
    };
    for (const Share& share : {Share{"renames and links refused", true, FileCalls::LinksRefused},
                               Share{"renames refused, links work", true, FileCalls::LinksWork},
                               Share{"renames allowed", false, FileCalls::LinksRefused}}) {
        SCOPED_TRACE(share.what);
        const ChosenPdf pdf(QStringLiteral("p2.pdf"));
        const platform::PrinterSetup& toFile = pdf.setup;
        std::optional<struct stat> dialogs;
        QString failure;
        testsupport::Boxes boxes;
        {
            FileCalls calls;
            calls.asNetworkShare(share.links);
            calls.refuseDeletes();
            if (share.renamesRefused) calls.refuseRenames(EACCES);
            testsupport::PrinterDialogs dialog;
            dialog.answerChecked(toFile);
            ASSERT_TRUE(platform::choosePrinter());
            dialogs = standing(toFile.pdfPath);
            ASSERT_TRUE(dialogs) << "the share removed the dialog's file";
            failure = printedOrWhyNot(QStringLiteral("收款收据 00000005"));
        }
        EXPECT_EQ(failure.toStdString(), "");
        EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().join('|').toStdString();
        const QByteArray printed = contentsOf(toFile.pdfPath);
        EXPECT_TRUE(printed.startsWith("%PDF") && printed.trimmed().endsWith("%%EOF")) << printed.size();
        if (share.renamesRefused) EXPECT_EQ(standing(toFile.pdfPath)->st_ino, dialogs->st_ino);
        EXPECT_EQ(shownEntries(pdf.dir.path()), QStringList{QStringLiteral("p2.pdf")});
    }
}

// A file under the chosen name is the dialog's only while it is the very
// file the dialog's check left there, as it was left: another program's
// file, made in its place (which may have its number) or written into it,
// is asked about and, declined, kept as it is.
TEST(Printer, AFileUnderTheChosenNameThatIsNotTheDialogsIsAskedAbout) {
    using testsupport::FileCalls;
    struct Other {
        const char* what;
        std::function<void(const QString& path)> act;
    };
    const auto writeInto = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("ANOTHER PROGRAM'S DOC");
    };
    const auto makeAnew = [](const QString& path) {
        ASSERT_TRUE(QFile::remove(path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    for (const Other& other : {Other{"written into", writeInto}, Other{"an empty file in its place", makeAnew}}) {
        SCOPED_TRACE(other.what);
        const ChosenPdf pdf(QStringLiteral("p2.pdf"));
        const platform::PrinterSetup& toFile = pdf.setup;
        testsupport::Boxes boxes;
        QString failure;
        QByteArray theirs;
        {
            FileCalls calls;
            calls.refuseDeletes();
            testsupport::PrinterDialogs dialog;
            dialog.answerChecked(toFile);
            ASSERT_TRUE(platform::choosePrinter());
            const auto dialogs = standing(toFile.pdfPath);
            ASSERT_TRUE(dialogs);
            calls.refuseDeletes(0);
            aTickAfter(pdf.dir.path(), *dialogs);
            other.act(toFile.pdfPath);
            theirs = contentsOf(toFile.pdfPath);
            boxes.expect(QStringLiteral("已存在"), platform::Answer::No);
            failure = printedOrWhyNot(QStringLiteral("收款收据 00000005"));
        }
        EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
        EXPECT_TRUE(failure.contains(QStringLiteral("没有打印"))) << failure.toStdString();
        EXPECT_EQ(contentsOf(toFile.pdfPath), theirs);
    }
}

// The print set-up dialog itself, on a share that refuses deletes and
// renames: the file its own check leaves under a new name takes the print.
TEST(Printer, TheFileTheRealDialogsCheckLeavesTakesThePrint) {
    const ChosenPdf pdf(QStringLiteral("收据.pdf"));
    const platform::PrinterSetup& toFile = pdf.setup;
    platform::setCurrentPrinterSetup(toFile);
    const QString chosen = pdf.dir.filePath(QStringLiteral("p2.pdf"));
    testsupport::Boxes boxes;
    QString failure;
    {
        testsupport::FileCalls calls;
        refusingDeletesAndRenames(calls);
        ASSERT_TRUE(chooseInTheRealDialog(chosen));
        EXPECT_EQ(QDir::fromNativeSeparators(platform::currentPrinterSetup().pdfPath), chosen);
        ASSERT_TRUE(standing(chosen)) << "the dialog's check made no file, or the share removed it";
        failure = printedOrWhyNot(QStringLiteral("收款收据 00000005"));
    }
    EXPECT_EQ(failure.toStdString(), "");
    EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().join('|').toStdString();
    EXPECT_TRUE(contentsOf(chosen).startsWith("%PDF"));
    EXPECT_EQ(shownEntries(pdf.dir.path()), QStringList{QStringLiteral("p2.pdf")});
}

// A print file the user chose as a link of his own to a file not made yet:
// the real dialog's check (which makes the file and removes the name it
// checked) leaves the link, and the print writes the file it leads to, as
// a save does; on a share that refuses deletes too, where the check's file
// stays at the link's end and is the one printed into.
TEST(Printer, APrintFileThatIsTheUsersLinkStaysALink) {
    struct Place {
        const char* what;
        bool share;
    };
    for (const Place& place : {Place{"a local disk", false}, Place{"a share that refuses deletes and renames", true}}) {
        SCOPED_TRACE(place.what);
        const ChosenPdf pdf(QStringLiteral("link.pdf"));
        const QString& link = pdf.setup.pdfPath;
        const QString target = pdf.dir.filePath(QStringLiteral("票据.pdf"));
        ASSERT_EQ(::symlink("票据.pdf", QFile::encodeName(link).constData()), 0);
        testsupport::Boxes boxes;
        QString failure;
        {
            std::optional<testsupport::FileCalls> calls;
            if (place.share) refusingDeletesAndRenames(calls.emplace());
            ASSERT_TRUE(chooseInTheRealDialog(link));
            EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath()) << "the check removed the link";
            EXPECT_EQ(QDir::fromNativeSeparators(platform::currentPrinterSetup().pdfPath), link);
            failure = printedOrWhyNot(QStringLiteral("收款收据 00000005"));
        }
        EXPECT_EQ(failure.toStdString(), "");
        EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().join('|').toStdString();
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath()) << "the print replaced the link";
        EXPECT_TRUE(contentsOf(target).startsWith("%PDF"));
        EXPECT_EQ(shownEntries(pdf.dir.path()), (QStringList{QStringLiteral("link.pdf"), QStringLiteral("票据.pdf")}));
    }
}

// A name that is another user's link (in a folder others may write) is
// refused as the print would refuse it, before the dialog's check opens
// anything through it: the check makes a missing file and removes the name
// it checked, which would make a file wherever the link points and take
// the link away.
TEST(Printer, TheDialogChecksNothingThroughAnotherUsersLink) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the administrator can give a link to another user";
    const ChosenPdf pdf(QStringLiteral("p.pdf"));
    const QString& link = pdf.setup.pdfPath;
    const QString planted = pdf.dir.filePath(QStringLiteral("planted.pdf"));
    const QByteArray linkName = QFile::encodeName(link);
    ASSERT_EQ(::symlink("planted.pdf", linkName.constData()), 0);
    ASSERT_EQ(::lchown(linkName.constData(), 4002, 4002), 0);
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("符号链接"), platform::Answer::Ok);
    const bool chosen = inTheRealDialog([&link](QPrintDialog& dialog) {
        if (QLineEdit* box = fileNameBox(dialog)) box->setText(link);
        QTimer::singleShot(30000, &dialog, [d = &dialog] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()); box && box != d) box->reject();
            d->reject();
        });
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        if (dialog.isVisible()) dialog.reject();
    });
    EXPECT_FALSE(chosen) << "the dialog closed on another user's link";
    EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(linkName.constData(), &st), 0) << "the check removed another user's link";
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_FALSE(QFileInfo::exists(planted)) << "the check made a file through another user's link";
}

// Before a window takes a number for a print, what the print will do to its
// file is settled: refused where nothing could be printed there, asked where
// another file stands (the answer good for the next document), silent for
// a new name.
TEST(Printer, WhatAPrintDoesToItsFileIsSettledBeforeANumberIsTaken) {
    using platform::Answer;
    struct Case {
        const char* what;
        const char* leaf;
        std::function<void(const QString& path)> stand;
        Answer answer;        // to the question, where one is asked
        const char* refusal;  // none: the print may go
        bool byTheAdministrator = false;  // only the administrator can make it stand
    };
    const auto aFile = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ANOTHER PROGRAM'S DOC");
    };
    const auto readOnly = [aFile](const QString& path) {
        aFile(path);
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    };
    const auto anotherUsersLink = [](const QString& path) {
        const QByteArray link = QFile::encodeName(path);
        ASSERT_EQ(::symlink("planted.pdf", link.constData()), 0);
        ASSERT_EQ(::lchown(link.constData(), 4002, 4002), 0);
    };
    const Case cases[] = {
        {"a new name", "p.pdf", {}, Answer::Ok, nullptr},
        {"a folder that is not there", "无/p.pdf", {}, Answer::Ok, "不存在"},
        {"a folder under the name", "p.pdf", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }, Answer::Ok, "不是文件名"},
        {"a file no one may write", "p.pdf", readOnly, Answer::Ok, "只读"},
        {"another user's link", "p.pdf", anotherUsersLink, Answer::Ok, "符号链接", true},
        {"another file, declined", "p.pdf", aFile, Answer::No, "没有替换"},
        {"another file, agreed", "p.pdf", aFile, Answer::Yes, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.byTheAdministrator && ::geteuid() != 0) continue;
        const ChosenPdf pdf(QString::fromUtf8(c.leaf));
        const platform::PrinterSetup& toFile = pdf.setup;
        testsupport::PrinterDialogs dialog;
        dialog.answer(toFile);
        ASSERT_TRUE(platform::choosePrinter());
        if (c.stand) c.stand(toFile.pdfPath);
        const QByteArray standing = contentsOf(toFile.pdfPath);
        testsupport::Boxes boxes;
        if (c.answer != Answer::Ok) boxes.expect(QStringLiteral("已存在"), c.answer);
        QString refused;
        try {
            platform::settlePrintFile();
        } catch (const platform::PrintError& e) {
            refused = e.description();
        }
        EXPECT_TRUE(boxes.allShown());
        if (c.refusal) {
            EXPECT_TRUE(refused.startsWith(QStringLiteral("没有打印")) && refused.contains(QString::fromUtf8(c.refusal)))
                << refused.toStdString();
            EXPECT_EQ(contentsOf(toFile.pdfPath), standing);
        } else {
            EXPECT_EQ(refused.toStdString(), "");
            // Settled, the print asks nothing more.
            EXPECT_EQ(printedOrWhyNot(QStringLiteral("收款收据")).toStdString(), "");
            EXPECT_TRUE(contentsOf(toFile.pdfPath).startsWith("%PDF"));
            EXPECT_EQ(boxes.shown().size(), c.answer == Answer::Ok ? 0u : 1u);
        }
    }
}

// The share is asked whether it lets a save rename over the file once per
// document: a file settled before a bill's number is printed into without
// a second private folder made beside it (on a slow share each costs a
// dozen round trips).
TEST(Printer, AFileSettledBeforeTheNumberIsNotTriedAgainAsTheDocumentEnds) {
    using platform::Answer;
    using testsupport::FileCalls;
    const ChosenPdf pdf(QStringLiteral("票据.pdf"));
    testsupport::PrinterDialogs dialog;
    dialog.answer(pdf.setup);
    ASSERT_TRUE(platform::choosePrinter());
    {
        QFile f(pdf.setup.pdfPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("THE LAST PRINT");
    }
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("已存在"), Answer::Yes);
    int foldersMade = 0;
    FileCalls share;
    share.afterMaking(pdf.dir.path(), [&](const QByteArray& name) {
        if (name.startsWith(".~contractmgr.")) ++foldersMade;
    });
    ASSERT_NO_THROW(platform::settlePrintFile());
    EXPECT_EQ(foldersMade, 1) << "the share's renames are tried in a private folder of their own";
    EXPECT_EQ(printedOrWhyNot(QStringLiteral("收款收据")).toStdString(), "");
    EXPECT_TRUE(boxes.allShown());
    EXPECT_TRUE(contentsOf(pdf.setup.pdfPath).startsWith("%PDF"));
    // The save's own private folder, and no second try of the share.
    EXPECT_EQ(foldersMade, 2);
}

// On a share that refuses renames a file standing under the chosen name
// cannot be replaced there: the print is refused before a number is taken,
// with no question whose 是 could not be kept, and the file stays as it is:
// the last print's own, one the user agreed to in the dialog, or the user's
// empty file that stood there before the dialog's check (empty and the
// user's, but not the check's).
TEST(Printer, AFileAShareWillNotReplaceIsRefusedBeforeANumberIsTaken) {
    using Make = std::function<void(const QString& path)>;
    struct Case {
        const char* what;
        Make beforeTheDialog;
        Make afterIt;
    };
    const auto lastPrint = [](const QString&) { ASSERT_EQ(printedOrWhyNot(QStringLiteral("收款收据 00000004")).toStdString(), ""); };
    const auto withBytes = [](const QByteArray& bytes) {
        return [bytes](const QString& path) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
    };
    for (const Case& c : {Case{"the last print's file", {}, lastPrint},
                          Case{"another file, agreed to in the dialog", withBytes("ANOTHER PROGRAM'S DOC"), {}},
                          Case{"the user's empty file, there before the check", withBytes({}), {}}}) {
        SCOPED_TRACE(c.what);
        const ChosenPdf pdf(QStringLiteral("票据.pdf"));
        const platform::PrinterSetup& toFile = pdf.setup;
        testsupport::Boxes boxes;
        QString refused;
        QByteArray standingBytes;
        std::optional<struct stat> standingFile;
        {
            testsupport::FileCalls calls;
            refusingDeletesAndRenames(calls);
            if (c.beforeTheDialog) c.beforeTheDialog(toFile.pdfPath);
            testsupport::PrinterDialogs dialog;
            dialog.answerChecked(toFile);
            ASSERT_TRUE(platform::choosePrinter());
            if (c.afterIt) c.afterIt(toFile.pdfPath);
            standingBytes = contentsOf(toFile.pdfPath);
            standingFile = standing(toFile.pdfPath);
            ASSERT_TRUE(standingFile);
            try {
                platform::settlePrintFile();
            } catch (const platform::PrintError& e) {
                refused = e.description();
            }
        }
        EXPECT_TRUE(refused.startsWith(QStringLiteral("没有打印：无法保存文件“%1”").arg(toFile.pdfPath)))
            << refused.toStdString();
        EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().join('|').toStdString();
        EXPECT_EQ(contentsOf(toFile.pdfPath), standingBytes);
        EXPECT_EQ(standing(toFile.pdfPath)->st_ino, standingFile->st_ino);
    }
}

// The dialog opens on the file chosen last, so OK again is the natural
// answer: the file its earlier check left there, untouched since, is still
// the dialog's own, not a file of the user's to replace by a rename.
TEST(Printer, TheDialogsFileStaysItsOwnWhenTheSameNameIsChosenAgain) {
    using testsupport::FileCalls;
    const ChosenPdf pdf(QStringLiteral("p2.pdf"));
    const platform::PrinterSetup& toFile = pdf.setup;
    testsupport::Boxes boxes;
    QString failure;
    std::optional<struct stat> dialogs;
    {
        FileCalls calls;
        calls.asNetworkShare(FileCalls::LinksRefused);
        calls.refuseDeletes();
        calls.refuseRenames(EACCES);
        testsupport::PrinterDialogs dialog;
        dialog.answerChecked(toFile).answerChecked(toFile);
        ASSERT_TRUE(platform::choosePrinter());
        dialogs = standing(toFile.pdfPath);
        ASSERT_TRUE(dialogs);
        ASSERT_TRUE(platform::choosePrinter());
        try {
            platform::settlePrintFile();
        } catch (const platform::PrintError& e) {
            failure = e.description();
        }
        if (failure.isEmpty()) failure = printedOrWhyNot(QStringLiteral("收款收据 00000005"));
    }
    EXPECT_EQ(failure.toStdString(), "");
    EXPECT_TRUE(boxes.shown().empty()) << boxes.texts().join('|').toStdString();
    EXPECT_TRUE(contentsOf(toFile.pdfPath).startsWith("%PDF"));
    EXPECT_EQ(standing(toFile.pdfPath)->st_ino, dialogs->st_ino);
}

// A file another program puts under the name while the dialog checks it is
// not the dialog's: one holding anything, or another user's, is asked about
// before it is replaced.
TEST(Printer, AFileMadeUnderTheNameDuringTheDialogsCheckIsNotTakenForTheDialogs) {
    struct Theirs {
        const char* what;
        QByteArray bytes;
        uid_t owner;  // the test's own user, or another the administrator gives it
    };
    for (const Theirs& t : {Theirs{"holding a document", "ANOTHER PROGRAM'S DOC", ::geteuid()},
                            Theirs{"another user's, empty", QByteArray(), 4002}}) {
        SCOPED_TRACE(t.what);
        if (t.owner != ::geteuid() && ::geteuid() != 0) continue;
        const ChosenPdf pdf(QStringLiteral("p2.pdf"));
        const platform::PrinterSetup& toFile = pdf.setup;
        const QByteArray path = QFile::encodeName(toFile.pdfPath);
        testsupport::PrinterDialogs restoreGuard;
        platform::setPrinterDialogHook([&](const platform::PrinterSetup&, const platform::WatchedPrintFileCheck& watched) {
            const bool passed = watched(toFile.pdfPath, [&](const QString&) {
                QFile theirs(toFile.pdfPath);
                if (!theirs.open(QIODevice::WriteOnly) || theirs.write(t.bytes) < 0) return false;
                theirs.close();
                if (t.owner != ::geteuid() && ::chown(path.constData(), t.owner, t.owner) != 0) return false;
                return testsupport::qtPrintDialogCheck(toFile.pdfPath);
            });
            return passed ? std::optional<platform::PrinterSetup>(toFile) : std::nullopt;
        });
        ASSERT_TRUE(platform::choosePrinter());
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("已存在"), platform::Answer::No);
        EXPECT_THROW(platform::settlePrintFile(), platform::PrintError);
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(contentsOf(toFile.pdfPath), t.bytes);
        EXPECT_EQ(standing(toFile.pdfPath)->st_uid, t.owner);
    }
}
