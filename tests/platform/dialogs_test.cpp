#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "platform/dialogs.h"
#include "support/platform_fakes.h"
#include "support/wait_margin.h"

using platform::FileDialogRequest;

TEST(Dialogs, ClassicFiltersBecomeQtFilters) {
    // Names and patterns alternate between bars. Semicolons in a pattern become spaces, pairs are
    // joined with two semicolons, a closing bar adds no empty entry, and names are kept letter for
    // letter.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Excel Flie *.xls|*.xls|All flie *.*|*.*"),
         QStringLiteral("Excel Flie *.xls (*.xls);;All flie *.* (*.*)")},
        {QStringLiteral("Excel 文件|*.xls;*.xlsx|所有文件|*.*|"),
         QStringLiteral("Excel 文件 (*.xls *.xlsx);;所有文件 (*.*)")},
        {QStringLiteral("图片文件|*.Bmp;*.Jpg"), QStringLiteral("图片文件 (*.Bmp *.Jpg)")},
        {QString(), QString()},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(platform::qtFilter(in), out) << in.toStdString();
}

TEST(Dialogs, ScriptedDialogsSeeTheRequestAndAnswerInOrder) {
    testsupport::FileDialogs dialogs;
    // Answers are used up in call order; the empty one stands for a cancelled dialog, which the
    // save call returns as an empty name.
    dialogs.answer(QStringLiteral("/data/a.xls")).answer(QString()).answer(QStringLiteral("/导出"));
    EXPECT_EQ(platform::getOpenFileName(nullptr, QString(), QStringLiteral("/prog"),
                                        QStringLiteral("Excel 文件|*.xls;*.xlsx|所有文件|*.*|"), QString(), 1),
              QStringLiteral("/data/a.xls"));
    EXPECT_EQ(platform::getSaveFileName(nullptr, QStringLiteral("保存"), QString(), QStringLiteral("PDF文件|*.pdf"),
                                        QStringLiteral("清单.pdf")),
              QString());
    EXPECT_EQ(platform::getExistingDirectory(nullptr, QStringLiteral("选择文件夹"), QStringLiteral("/")),
              QStringLiteral("/导出"));
    // Fatal, since the lines below index the list.
    ASSERT_EQ(dialogs.shown().size(), 3u);
    EXPECT_EQ(dialogs.shown()[0].kind, FileDialogRequest::Kind::Open);
    EXPECT_EQ(dialogs.shown()[0].directory, QStringLiteral("/prog"));
    // The request keeps the bar-separated form, not the Qt one.
    EXPECT_EQ(dialogs.shown()[0].filter, QStringLiteral("Excel 文件|*.xls;*.xlsx|所有文件|*.*|"));
    EXPECT_EQ(dialogs.shown()[1].kind, FileDialogRequest::Kind::Save);
    EXPECT_EQ(dialogs.shown()[1].fileName, QStringLiteral("清单.pdf"));
    EXPECT_EQ(dialogs.shown()[2].kind, FileDialogRequest::Kind::Folder);
}

TEST(Dialogs, AnUnscriptedDialogFailsTheTestAndCancels) {
    // Starts non-empty, so the empty result below can only come from the call.
    QString chosen = QStringLiteral("unchanged");
    EXPECT_NONFATAL_FAILURE(chosen = platform::getOpenFileName(nullptr, QStringLiteral("打开"), QString(), QString()),
                            "unscripted file dialog");
    EXPECT_EQ(chosen, QString());
}

TEST(Dialogs, TheFileListsDatesReadInTheProgramsFormat) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("合同.xlsx")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Day 5 of month 12 at 14:30 tells day from month, shows the zero padding and needs a 24-hour
    // clock.
    const QDateTime december(QDate(2023, 12, 5), QTime(14, 30));
    // Qt can set the time only while the file is open, so this comes before close().
    ASSERT_TRUE(file.setFileTime(december, QFileDevice::FileModificationTime));
    file.close();

    platform::FileDialogRequest r;
    r.directory = dir.path();
    r.filter = QStringLiteral("Excel 文件|*.xlsx|");
    auto dialog = platform::makeFileDialog(nullptr, r);
    auto* view = dialog->findChild<QTreeView*>();
    ASSERT_NE(view, nullptr);
    QAbstractItemModel* model = view->model();
    // The folder is read in the background: wait for it, not just for the
    // events already queued, as long as a busy machine takes.
    QModelIndex row;
    (void)QTest::qWaitFor(
        [&] {
            // Asked afresh on each try, as the model may still be filling.
            const QModelIndex root = view->rootIndex();
            for (int n = 0; n < model->rowCount(root); ++n)
                if (model->index(n, 0, root).data().toString() == QStringLiteral("合同.xlsx")) row = model->index(n, 0, root);
            return row.isValid();
        },
        int(testsupport::kFarBound.count()));
    // The wait's own result is dropped; a row never found fails here.
    ASSERT_TRUE(row.isValid());
    // Column 3 of Qt's file system model holds the modification date.
    EXPECT_EQ(model->index(row.row(), 3, row.parent()).data().toString(), QStringLiteral("2023-12-05 14:30"));
}
