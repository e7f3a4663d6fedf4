// Pictures reduced by block sampling with their thumbnails, the papers
// listed in the attachment panel and stored with the form.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/stored_file.h"
#include "common/session.h"
#include "payment_seed.h"
#include "payments/attachments.h"
#include "payments/frm合同付款处理.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/settings.h"
#include "support/qt_print.h"
#include "support/db_fixture.h"
#include "support/harness.h"
#include "support/platform_fakes.h"

using namespace payments;
using namespace payseed;
using platform::Answer;

// Checks a form's attachments from the pixels of a reduced picture to the rows stored in the
// database. The reduction tests work on images in memory; the panel tests mostly open the payment
// window and click its buttons, with file dialogs, message boxes and program launches answered by
// fakes. A chosen picture is copied with a thumbnail below the program folder, a paper is listed
// by its own path, and saving the form writes both to 报销附件图片. A fake has to exist before the click
// that needs it, and the database is read after the window has closed.
TEST(PictureReduction, EachTargetPixelIsTheRoundedMeanOfItsBlockDiagonal) {
    QImage src(3, 3, QImage::Format_RGB32);
    // Everything off the diagonal stays black, so a mean over the whole block would show: the red
    // of the first target pixel would be 21/4, about 5, instead of 10.
    src.fill(qRgb(0, 0, 0));
    src.setPixel(0, 0, qRgb(10, 20, 31));
    src.setPixel(1, 1, qRgb(11, 20, 0));
    src.setPixel(2, 2, qRgb(7, 7, 7));
    const QImage out = reduceByBlocks(src, 2, QSize(2, 2));
    // (10+11)/2 = 10.5 -> 10, 40/2 = 20, 31/2 = 15.5 -> 16 (halves to even)
    EXPECT_EQ(out.pixel(0, 0), qRgb(10, 20, 16));
    // The diagonal of the last block leaves the picture after one pixel and
    // is still divided by the step: 7/2 = 3.5 -> 4.
    EXPECT_EQ(out.pixel(1, 1), qRgb(4, 4, 4));
}

TEST(PictureReduction, CanvasAndThumbnailSizes) {
    // Fractions are cut off, not rounded: 1000 * 1024 / 1536 = 666.67 gives 666, and 512 * 75 /
    // 1024 = 37.5 gives 37. Of the larger pictures, those wider than high are fitted by width
    // alone, so 1000 x 900 gets a thumbnail 67 high, while square and tall ones are held to
    // heights of 768 and 56.
    struct Case { QSize picture, canvas, thumbnail; } cases[] = {
        {{2048, 1024}, {1024, 512}, {75, 37}},
        {{1536, 1000}, {1024, 666}, {75, 48}},    // ratio 1.5: step 1, the box keeps the top left
        {{1000, 1000}, {768, 768}, {56, 56}},     // square: fitted by its height
        {{800, 1600}, {384, 768}, {28, 56}},
        {{1000, 900}, {1000, 900}, {75, 67}},     // wide and at most 1024: whole
        {{50, 40}, {50, 40}, {75, 56}},           // small: copied into the box
    };
    for (const auto& c : cases) {
        QImage p(c.picture, QImage::Format_RGB32);
        p.fill(Qt::gray);
        // The thumbnail is made from this canvas, not from the original, so an error here carries
        // over into both sizes.
        const QImage canvas = fitToCanvas(p);
        EXPECT_EQ(canvas.size(), c.canvas) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(thumbnailOf(canvas).size(), c.thumbnail) << c.picture.width() << "x" << c.picture.height();
    }
}

TEST(PictureReduction, StemsAreSafeAndEndAtTheFirstDot) {
    EXPECT_EQ(pictureStem(QStringLiteral("/scans/发票.2024.jpg")), "发票");
    EXPECT_EQ(pictureStem(QStringLiteral("C:\\x\\..\\收据.bmp")), "收据");
}

// Opens the payment window on a seeded contract, with its files in a temporary folder. The seeds
// fit together: the window is opened for department 0200, whose category C1 has a rule for 办公费 up
// to 1000, so a payment of 100 finds an approval path.
class AttachmentPanel : public SchemaDbTest {
protected:
    QTemporaryDir folder;
    using Window = frm合同付款处理;

    void SetUp() override {
        SchemaDbTest::SetUp();
        // The program folder lies inside the temporary one, so the copies made in MyPictureFile
        // disappear with it and a test can list exactly what was kept.
        platform::setProgramFolder(folder.path() + QStringLiteral("/program"));
        QDir().mkpath(folder.path() + QStringLiteral("/program"));
        session().SessionUserCode = QStringLiteral("002");
        addContract(QStringLiteral("HT-1"));
        addPlanRow(QStringLiteral("HT-1"), QDate::currentDate(), QStringLiteral("100"));
        addStaff(QStringLiteral("002"), QStringLiteral("张三"));
        addPost(QStringLiteral("P2"), QStringLiteral("0105"), QStringLiteral("002"));
        addDepartment(QStringLiteral("0200"), QStringLiteral("C1"));
        addCategory(QStringLiteral("办公费"));
        addRule(1, QStringLiteral("C1"), QStringLiteral("办公费"), QStringLiteral("0"), QStringLiteral("1000"));
        addRuleStep(1, 1, QStringLiteral("0300"), QStringLiteral("FIN"));
    }
    void TearDown() override {
        // The window goes before the database does. Its deferred deletions are sent by hand
        // because no event loop runs here to deliver them.
        platform::unloadForm<Window>();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The session outlives a test, so the user code set in SetUp must not reach the next one.
        session() = Session{};
        SchemaDbTest::TearDown();
    }
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    // Written as BMP whatever the name says, so a JPEG found later must have come from the
    // program's own conversion.
    QString picture(const QString& name) {
        QImage p(300, 200, QImage::Format_RGB32);
        p.fill(Qt::red);
        const QString path = folder.filePath(name);
        p.save(path, "BMP");
        return path;
    }
    // The form's boxes filled as a save needs them, for 100.00 on a contract
    // invoice.
    static void fillForm(Window& w) {
        w.Combo1->setCurrentIndex(0);
        w.Combo2->setCurrentIndex(2);
        w.Combo3->setCurrentIndex(0);
        w.Text10->setText(QStringLiteral("6601"));
        w.Text4->setText(QStringLiteral("FP1"));
        w.Text12->setText(QStringLiteral("100"));
    }
    static void open(const std::function<void(Window&)>& drive) {
        testsupport::Modals modals;
        // The driver is registered before the window opens, because the opening call returns only
        // after the driver has run.
        modals.then([&](platform::Form& f) {
            auto& w = static_cast<Window&>(f);
            drive(w);
            // The window is closed here unless the driver already did so; w may be used only while
            // the form is still loaded.
            if (platform::loadedForm<Window>()) w.Command2->click();
        });
        payments::openPaymentWindow({QStringLiteral("HT-1"), QStringLiteral("1"), QStringLiteral("保洁"), QStringLiteral("100"),
                                     QStringLiteral("0200 物业部"), QString(), QStringLiteral("0105 财务部"),
                                     QStringLiteral("0105"), QStringLiteral("甲公司"), QStringLiteral("工行"),
                                     QStringLiteral("6222")});
    }
};

TEST_F(AttachmentPanel, PapersAreListedDeletedAndStoredWithTheForm) {
    const QString scan = picture(QStringLiteral("发票.一.bmp"));
    const QString doc = file(QStringLiteral("合同.pdf"), QByteArray("%PDF-1.4 contract"));
    const QString notPicture = file(QStringLiteral("坏.jpg"), QByteArray("not a picture"));
    open([&](Window& w) {
        w.Command8->click();
        EXPECT_TRUE(w.Picture6->isVisible());
        testsupport::FileDialogs dialogs;
        // The answers are used up in click order: two by Command9 for pictures, three by Command10
        // for papers. An empty path stands for a cancelled dialog.
        dialogs.answer(scan).answer(notPicture).answer(QString()).answer(doc).answer(doc);
        w.Command9->click();
        w.Command9->click();   // not a picture: nothing added
        w.Command10->click();  // cancelled
        w.Command10->click();
        w.Command10->click();
        // One heading row and three papers: the false picture and the cancelled dialog add
        // nothing, while the same document chosen twice is listed twice.
        ASSERT_EQ(w.MSFlexGrid4->rows(), 4);
        EXPECT_EQ(w.MSFlexGrid4->textMatrix(1, 1), "图片");
        // The copy is named by the stem up to the first dot, so 发票.一.bmp becomes 发票.Jpg.
        EXPECT_EQ(QFileInfo(w.MSFlexGrid4->textMatrix(1, 2)).fileName(), "发票.Jpg");
        EXPECT_EQ(QFileInfo(w.MSFlexGrid4->textMatrix(1, 3)).fileName(), "发票图标.Jpg");
        EXPECT_TRUE(QFile::exists(w.MSFlexGrid4->textMatrix(1, 3)));
        EXPECT_EQ(w.Label1[21]->text(), "资料 3 份");

        // Deleting needs a selected row, so the button stays disabled until a paper is clicked.
        EXPECT_FALSE(w.Command11->isEnabled());
        w.MSFlexGrid4->clickCell(2, 2);
        EXPECT_TRUE(w.Command11->isEnabled());
        {
            testsupport::Boxes boxes;
            boxes.expect(QStringLiteral("确认要删除 ") + doc + QStringLiteral(" 这份资料"), Answer::Yes);
            w.Command11->click();
            EXPECT_TRUE(boxes.allShown());
        }
        EXPECT_EQ(w.MSFlexGrid4->rows(), 3);
        // The second copy of the document moves up into row 2 and is renumbered, so the numbers
        // keep no gap.
        EXPECT_EQ(w.MSFlexGrid4->textMatrix(2, 0), "2");
        EXPECT_EQ(w.Label1[21]->text(), "资料 2 份");
        {
            testsupport::ShellCalls shell;
            w.MSFlexGrid4->dblClickCell(2, 2);
            ASSERT_EQ(shell.calls().size(), 1u);
            // The double click hands over the paper's own path, which also shows that the row that
            // moved up kept its file.
            EXPECT_EQ(shell.calls()[0].target, doc);
        }
        {
            // No program for the paper: the user is told, not left guessing.
            testsupport::ShellCalls failing(false);
            testsupport::Boxes boxes;
            boxes.expect(QStringLiteral("没有能打开“") + doc + QStringLiteral("”的程序"));
            w.MSFlexGrid4->dblClickCell(2, 2);
            EXPECT_TRUE(boxes.allShown()) << boxes.texts().join('|').toStdString();
        }
        // Closing the panel only hides it: the two papers left are still saved with the form
        // below.
        w.Command12->click();
        EXPECT_FALSE(w.Picture6->isVisible());

        fillForm(w);
        w.Text13->setText(QStringLiteral("0"));
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("本次合同付款已完成！")).expect(QStringLiteral("合同付款提交审批成功！"));
        w.Command1->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(w.MSFlexGrid4->rows(), 1);  // the papers went with the saved form
    });
    db::Query q(QStringLiteral("SELECT 后缀, J图片, J图标 FROM 报销附件图片 ORDER BY ID"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), "Jpg");
    // FF D8 is the start of a JPEG: the BMP scan was stored converted, and so was its thumbnail.
    EXPECT_TRUE(q.bytes(1).startsWith("\xFF\xD8"));
    EXPECT_TRUE(q.bytes(2).startsWith("\xFF\xD8"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), "pdf");
    // A paper is stored byte for byte and, unlike a picture, has no thumbnail.
    EXPECT_EQ(q.bytes(1), QByteArray("%PDF-1.4 contract"));
    EXPECT_TRUE(q.isNull(2));
}

TEST_F(AttachmentPanel, TheClosePictureLooksPressedWhileHeldAndHidesThePanel) {
    open([&](Window& w) {
        w.Command8->click();
        ASSERT_TRUE(w.Image2->isVisible());
        const QPointF inside(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, inside, inside, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.Image2, &press);
        EXPECT_EQ(w.Image2->frameShape(), QFrame::Box);
        // A press alone must leave the panel open; it is the release that hides it.
        EXPECT_TRUE(w.Picture6->isVisible());
        // On release Qt names the left button as the cause but no longer lists it among the
        // buttons held, hence NoButton.
        QMouseEvent release(QEvent::MouseButtonRelease, inside, inside, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.Image2, &release);
        EXPECT_EQ(w.Image2->frameShape(), QFrame::NoFrame);
        EXPECT_FALSE(w.Picture6->isVisible());
    });
}

TEST_F(AttachmentPanel, EachStoredPictureKeepsAFileOfItsOwn) {
    // Two scans called 发票 from two folders, and a name that is all suffix.
    QDir(folder.path()).mkpath(QStringLiteral("a"));
    QDir(folder.path()).mkpath(QStringLiteral("b"));
    const auto scan = [&](const QString& name, Qt::GlobalColor colour) {
        QImage p(120, 80, QImage::Format_RGB32);
        p.fill(colour);
        // With no format given, Qt picks it from the suffix, so both JPEG and BMP scans are
        // covered.
        const QString path = folder.filePath(name);
        p.save(path);
        return path;
    };
    const QString red = scan(QStringLiteral("a/发票.jpg"), Qt::red);
    const QString blue = scan(QStringLiteral("b/发票.bmp"), Qt::blue);
    const QString bare = scan(QStringLiteral(".jpg"), Qt::green);
    // The second 发票 is stored while the files of the first are still there, so it has to be given
    // other names instead of writing over them.
    const auto first = storePicture(red), second = storePicture(blue), third = storePicture(bare);
    ASSERT_TRUE(first && second && third);
    const QStringList files{first->picture, first->thumbnail, second->picture, second->thumbnail,
                            third->picture, third->thumbnail};
    // Three pictures and three thumbnails; a set smaller than six means that two of them share a
    // file.
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()).size(), 6) << files.join(u',').toStdString();
    EXPECT_EQ(QFileInfo(first->picture).fileName(), "发票.Jpg");
    // The stem of ".jpg" is empty, and used as it is would give a hidden file named only by its
    // suffix.
    EXPECT_FALSE(QFileInfo(third->picture).fileName().startsWith(u'.'));
    for (const auto& f : files) EXPECT_EQ(QFileInfo(f).absolutePath(), QFileInfo(first->picture).absolutePath());
    // The copies and their folder are the owner's alone.
    const auto mode = [](const QString& path) {
        struct stat st {};
        // The mask drops the file type and keeps the permission bits. A failed stat gives -1,
        // which equals no mode and so fails the comparison.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    EXPECT_EQ(mode(QFileInfo(first->picture).absolutePath()), 0700);
    for (const auto& f : files) EXPECT_EQ(mode(f), 0600) << f.toStdString();
    // The first scan is still the red one.
    const QRgb kept = QImage(first->picture).pixel(10, 10);
    // JPEG loses some precision, so the colours are checked against bounds, not for equality.
    EXPECT_GT(qRed(kept), 200);
    EXPECT_LT(qBlue(kept), 60);
    EXPECT_GT(qBlue(QImage(second->picture).pixel(10, 10)), 200);
}

// A picture or a paper that is not a file is refused by name when it is
// chosen: a FIFO froze the window, a device was read as nothing.
TEST_F(AttachmentPanel, WhatIsNotARegularFileIsRefusedWhenChosen) {
    const QString fifo = folder.filePath(QStringLiteral("扫描.bmp"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    open([&](Window& w) {
        w.Command8->click();
        // Both ways of choosing are tried with a pipe, a device and a folder, and each refusal
        // must name the path.
        for (QPushButton* button : {w.Command9, w.Command10}) {
            for (const QString& path : {fifo, QStringLiteral("/dev/zero"), folder.path()}) {
                SCOPED_TRACE(path.toStdString());
                testsupport::FileDialogs dialogs;
                dialogs.answer(path);
                testsupport::Boxes boxes;
                boxes.expect(path);
                button->click();
                EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
            }
        }
        EXPECT_EQ(w.MSFlexGrid4->rows(), 1);
        EXPECT_EQ(w.Label1[21]->text(), "资料 0 份");
    });
    // Hidden files are listed as well, so a leftover whose name starts with a dot would be
    // noticed.
    const QDir pictures(folder.path() + QStringLiteral("/program/MyPictureFile"));
    EXPECT_TRUE(pictures.entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A paper larger than an attachment may be is refused when it is chosen,
// and a picture larger than the picture reader takes: neither is read whole
// first. The refusal names the file, its size and the limit.
TEST_F(AttachmentPanel, AFileOverTheLimitIsRefusedWhenChosen) {
    // Resizing gives the file its length without writing data, so even one just over a large limit
    // is made quickly.
    const auto sparse = [&](const QString& name, qint64 size) {
        const QString path = folder.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(size));
        return path;
    };
    const qint64 paperLimit = storedfile::kMaxBytes;
    // Qt gives this limit in megabytes. It is widened before the shift, since 2048 << 20 would no
    // longer fit a 32-bit int; 256 would become 268435456 bytes.
    const qint64 pictureLimit = qint64(QImageReader::allocationLimit()) << 20;
    const QString paper = sparse(QStringLiteral("大.pdf"), paperLimit + 1);
    const QString picture = sparse(QStringLiteral("大.bmp"), pictureLimit + 1);
    open([&](Window& w) {
        w.Command8->click();
        // Each file is one byte over the limit of its own button, the smallest size that must be
        // refused.
        for (const auto& [button, file, size, limit] :
             {std::tuple{w.Command10, paper, paperLimit + 1, paperLimit}, std::tuple{w.Command9, picture, pictureLimit + 1, pictureLimit}}) {
            SCOPED_TRACE(file.toStdString());
            testsupport::FileDialogs dialogs;
            dialogs.answer(file);
            testsupport::Boxes boxes;
            boxes.expect(file);
            button->click();
            // Stops here if no box came up, because the next line reads the first one shown.
            ASSERT_TRUE(boxes.allShown());
            const QString text = boxes.shown()[0].text;
            EXPECT_TRUE(text.contains(QString::number(size)) && text.contains(QString::number(limit))) << text.toStdString();
        }
        EXPECT_EQ(w.MSFlexGrid4->rows(), 1);
    });
    const QDir pictures(folder.path() + QStringLiteral("/program/MyPictureFile"));
    EXPECT_TRUE(pictures.entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(AttachmentPanel, APictureThatCannotBeWrittenIsToldAndNotListed) {
    // A name the file system takes for the scan, but that is too long once
    // "图标.Jpg" makes the thumbnail's name of it.
    const QString scan = picture(QString(248, u'a') + QStringLiteral(".bmp"));
    // The scan's name takes 252 bytes and so does its .Jpg copy, within the usual limit of 255.
    // The thumbnail's name needs 248 + 10 = 258, so the failure comes at the thumbnail, and a
    // picture already written has to be removed again.
    ASSERT_TRUE(QFile::exists(scan));
    open([&](Window& w) {
        w.Command8->click();
        testsupport::FileDialogs dialogs;
        dialogs.answer(scan);
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("保存失败"));
        w.Command9->click();
        EXPECT_TRUE(boxes.allShown());
        EXPECT_EQ(w.MSFlexGrid4->rows(), 1);
        EXPECT_EQ(w.Label1[21]->text(), "资料 0 份");
    });
    // Nothing half-kept: neither the picture nor its thumbnail.
    const QDir pictures(folder.path() + QStringLiteral("/program/MyPictureFile"));
    EXPECT_TRUE(pictures.entryList(QDir::Files | QDir::Hidden).isEmpty()) << pictures.entryList().join(u',').toStdString();
}

// A paper that cannot be stored whole fails the save, and nothing of the
// form is written: an empty one, and one the database keeps otherwise than
// it was read (what it keeps is compared with what was read).
TEST_F(AttachmentPanel, APaperNotStoredWholeFailsTheSaveAndNothingIsWritten) {
    struct Case {
        const char* what;
        QByteArray bytes;
        bool cut;  // the database keeps its first 3 bytes only
        QString told;
    };
    // The first case has nothing to store; in the second only 3 of 17 bytes are kept, which shows
    // only when the stored bytes are compared with those read.
    const Case cases[] = {
        {"an empty paper", QByteArray(), false, QStringLiteral("错误代码：")},
        {"a paper the database cuts", QByteArray("%PDF-1.4 contract"), true, QStringLiteral("文件.pdf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The loop never lifts the cutting again, so the case that uses it comes last.
        if (c.cut) testsupport::cutStoredBytes(QStringLiteral("报销附件图片"), QStringLiteral("J图片"), 3);
        const QString paper = file(QStringLiteral("文件.pdf"), c.bytes);
        open([&](Window& w) {
            testsupport::FileDialogs dialogs;
            dialogs.answer(paper);
            // The panel was not opened first: click() acts on an enabled button whether or not it
            // is visible.
            w.Command10->click();
            fillForm(w);
            testsupport::Boxes boxes;
            // Three messages in this order: the cause, the failed save of the form, then the
            // failed submission.
            boxes.expect(c.told).expect(QStringLiteral("报销单保存失败，请重新操作！"))
                .expect(QStringLiteral("合同付款提交审批失败，请检查！"));
            w.Command1->click();
            EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
            // The button must be usable again, so the user can retry in the same window.
            EXPECT_TRUE(w.Command1->isEnabled());
            EXPECT_EQ(w.Label2->text(), "状态：报销单保存失败！");
        });
        // The form, its papers and the payment record are written together or not at all. Both
        // cases share one database, so a row left by the first would also fail the second.
        EXPECT_EQ(count(QStringLiteral("报销单表")), 0);
        EXPECT_EQ(count(QStringLiteral("报销附件图片")), 0);
        EXPECT_EQ(count(QStringLiteral("合同付款记录")), 0);
    }
}
