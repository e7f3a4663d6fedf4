#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "platform/fonts.h"
#include "platform/printer.h"
#include "support/harness.h"
#include "support/platform_fakes.h"

using platform::PageDrawer;
using platform::RecordingPageDrawer;
using platform::ScaleMode;

namespace {
constexpr double kTwipsPerMm = 1440.0 / 25.4;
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

// The print set-up dialog opens on the file chosen last, where the next
// print will go, not on the dialog's own default.
TEST(Printer, ThePrintDialogShowsTheFileChosenLast) {
    const platform::PrinterSetup before = platform::currentPrinterSetup();
    QTemporaryDir dir;
    platform::PrinterSetup toFile;
    toFile.pdfPath = dir.filePath(QStringLiteral("收据.pdf"));
    platform::setCurrentPrinterSetup(toFile);
    testsupport::PrinterDialogs restoreGuard;
    platform::setPrinterDialogHook({});  // the real dialog
    QString shown;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QPrintDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            seen = true;
            for (auto* box : dialog->findChildren<QLineEdit*>())
                if (box->objectName() == QStringLiteral("filename")) shown = box->text();
            dialog->reject();
        }
    });
    EXPECT_FALSE(platform::choosePrinter());
    EXPECT_TRUE(seen);
    EXPECT_EQ(QDir::fromNativeSeparators(shown), toFile.pdfPath);
    EXPECT_EQ(platform::currentPrinterSetup(), toFile) << "cancelled, the choice stays";
    platform::setCurrentPrinterSetup(before);
}
