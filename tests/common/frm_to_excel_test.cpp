/*
 * Drives the two export windows the way a user does, through their text boxes, column grid and
 * buttons, and reads the written workbook back from disk. A small source grid goes in through
 * Config or by setting Grid directly. Command1 then picks the file and Command2 writes it.
 * Dialogs, message boxes and shell calls are caught by fakes that have to exist, with their
 * answers queued, before the click that triggers them. A successful export unloads the window,
 * while a failed one shows a message and leaves both the window and the existing file as they
 * were.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "common/frm_to_excel.h"
#include "common/frm_to_excel_file.h"
#include "common/xlsx_workbook.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "support/harness.h"
#include "support/platform_fakes.h"
#include "xlsx_fixture.h"

using xlsx::Workbook;

namespace {

// Yields an empty string for a missing cell and for a cell of another type, so a number never
// passes for its text here.
QString textAt(const xlsx::Sheet& s, int r, int c) {
    const xlsx::Cell* cell = s.cell(r, c);
    return cell && cell->type == xlsx::Cell::Type::Text ? cell->text : QString();
}

// The first row of each column of the sheet's block, left to right.
QStringList headerRow(const xlsx::Sheet& s, int row) {
    // Cells without text still add an empty entry, so an entry's index in the list equals its
    // sheet column.
    QStringList out;
    for (int c = 0; c < s.usedColumns(); ++c) out << textAt(s, row, c);
    return out;
}

// Holds a source grid of two header rows and two data rows, plus a temporary directory that is
// deleted with the fixture. Tests put their output below that directory.
class ExportWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Contract list columns: two header rows, one column without a label.
        source_.setCols(4);
        source_.setRows(4);
        source_.setFixedRows(2);
        // The columns cover the header cases: equal texts, different texts, both empty, and texts
        // that differ only by surrounding spaces.
        const QStringList top = {QStringLiteral("合同编号"), QStringLiteral("金额"), QString(), QStringLiteral("状态")};
        const QStringList second = {QStringLiteral("合同编号"), QStringLiteral("本期"), QString(), QStringLiteral(" 状态 ")};
        for (int c = 0; c < 4; ++c) {
            source_.setTextMatrix(0, c, top[c]);
            source_.setTextMatrix(1, c, second[c]);
            // Each data text names its own grid position, so "r2c1" read from the sheet shows
            // which source cell arrived there.
            source_.setTextMatrix(2, c, QStringLiteral("r2c%1").arg(c));
            source_.setTextMatrix(3, c, QStringLiteral("r3c%1").arg(c));
        }
        // Column 1 is the only one given an alignment, which lets a test see that it is carried
        // over for the right column.
        source_.setFixedAlignment(1, platform::AlignRightCenter);
    }
    // Runs before source_ is destroyed, so no window outlives the grid it points to. It also runs
    // when an ASSERT ends a test early, which keeps a window's state out of the next test. A
    // window may already be unloaded here, as after a successful export.
    void TearDown() override {
        platform::unloadForm<frmToExcel>();
        platform::unloadForm<frm输出到Excel文件>();
    }
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    QTemporaryDir dir_;
    platform::FlexGrid source_;
};

TEST_F(ExportWindow, ConfigOffersTheLabelledColumnsTicked) {
    auto& f = platform::form<frmToExcel>();
    // The file name and the tag are set before Config so that the checks below can show that
    // Config leaves both alone.
    f.Text1[0]->setText(QStringLiteral("keep.xlsx"));
    f.tag = QStringLiteral("副标题");
    f.Config(source_, QStringLiteral("合同列表"), QStringLiteral("财务部合同信息"));

    EXPECT_EQ(f.Grid, &source_);
    ASSERT_EQ(f.Grid1->cols(), 4);
    EXPECT_EQ(f.Grid1->textMatrix(0, 0), QStringLiteral("合同编号"));  // equal header texts keep the label
    // Different header texts are joined as upper(lower), here 金额 and 本期.
    EXPECT_EQ(f.Grid1->textMatrix(0, 1), QStringLiteral("金额(本期)"));
    EXPECT_EQ(f.Grid1->textMatrix(0, 3), QStringLiteral("状态"));       // equal once trimmed
    EXPECT_EQ(f.Grid1->fixedAlignment(1), platform::AlignRightCenter);
    // In Grid1, row 0 holds the labels and row 1 the ticks. A tick is the text "√", and an empty
    // text means not exported.
    EXPECT_EQ(f.Grid1->textMatrix(1, 0), QStringLiteral("√"));
    EXPECT_EQ(f.Grid1->textMatrix(1, 2), QString());                    // no label: hidden, not exported
    EXPECT_EQ(f.Grid1->colWidth(2), 0);
    EXPECT_GT(f.Grid1->colWidth(0), 120);
    EXPECT_EQ(f.Text1[1]->text(), QStringLiteral("财务部合同信息"));
    EXPECT_EQ(f.Text1[2]->text(), QStringLiteral("合同列表"));
    EXPECT_EQ(f.Text1[0]->text(), QStringLiteral("keep.xlsx"));
    EXPECT_EQ(f.tag, QStringLiteral("副标题"));
    EXPECT_TRUE(f.Check1->isChecked());

    // A double click unticks a column; a click ticks it again and centres it.
    f.Grid1->dblClickCell(1, 3);
    EXPECT_EQ(f.Grid1->textMatrix(1, 3), QString());
    f.Grid1->clickCell(1, 3);
    EXPECT_EQ(f.Grid1->textMatrix(1, 3), QStringLiteral("√"));
    EXPECT_EQ(f.Grid1->colAlignment(3), platform::AlignCenterCenter);
}

TEST_F(ExportWindow, ExportsTheTickedColumnsAndOpensTheWorkbook) {
    auto& f = platform::form<frmToExcel>();
    f.Config(source_, QStringLiteral("合同列表"), QStringLiteral("财务部合同信息"));
    f.tag = QStringLiteral("2024年1月");
    // With 状态 unticked here and the unlabelled column 2 never ticked, columns 0 and 1 remain. That
    // is why the lists at the end have two entries.
    f.Grid1->dblClickCell(1, 3);  // leave 状态 out
    const QString file = path(QStringLiteral("合同.xlsx"));
    {
        testsupport::FileDialogs dialogs;
        dialogs.answer(file);
        f.Command1->click();
        // An ASSERT rather than an EXPECT, because the next lines index shown()[0].
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(dialogs.shown()[0].directory, platform::programFolder());
        EXPECT_EQ(dialogs.shown()[0].fileName, QString());
    }
    EXPECT_EQ(f.Text1[0]->text(), file);

    // Check1 is ticked by default, so Command2 goes on to open the workbook. The fake takes that
    // call in place of the real shell.
    testsupport::ShellCalls shell;
    f.Command2->click();
    ASSERT_EQ(shell.calls().size(), 1u);
    EXPECT_EQ(shell.calls()[0].target, file);
    // The window is gone from here on, so the rest of the test works on the file and no longer
    // uses f.
    EXPECT_EQ(platform::loadedForm<frmToExcel>(), nullptr);  // unloaded after success

    Workbook book = Workbook::load(file);
    const xlsx::Sheet* s = book.findSheet(QStringLiteral("合同列表"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(textAt(*s, 0, 0), QStringLiteral("财务部合同信息"));
    EXPECT_EQ(textAt(*s, 1, 0), QStringLiteral("2024年1月"));
    EXPECT_EQ(textAt(*s, 2, 0), QStringLiteral("打印日期：") + QDate::currentDate().toString(QStringLiteral("yyyy年MM月dd日")));
    EXPECT_EQ(headerRow(*s, 3), (QStringList{QStringLiteral("合同编号"), QStringLiteral("金额")}));
    // Title, subtitle and print date take sheet rows 0 to 2, so source row 2, the first data row,
    // lands on 3 + 2 = 5.
    EXPECT_EQ(headerRow(*s, 5), (QStringList{QStringLiteral("r2c0"), QStringLiteral("r2c1")}));
}

TEST_F(ExportWindow, ACallerThatFillsTheChoiceItselfExportsEveryColumn) {
    auto& f = platform::form<frmToExcel>();
    f.Grid1->setCols(2);
    f.Grid1->setCols(source_.cols());
    for (int c = 0; c < source_.cols(); ++c) {
        f.Grid1->setTextMatrix(0, c, source_.textMatrix(0, c));
        f.Grid1->setTextMatrix(1, c, QStringLiteral("√"));
    }
    // Without Config, the grid pointer, labels, ticks and texts must all be supplied by the caller
    // before Command2.
    f.Grid = &source_;
    f.Text1[0]->setText(path(QStringLiteral("s.xlsx")));
    f.Text1[1]->setText(QStringLiteral("收付款统计"));
    f.Text1[2]->setText(QStringLiteral("统计"));
    f.Check1->setChecked(false);
    f.Command2->click();
    Workbook book = Workbook::load(path(QStringLiteral("s.xlsx")));
    // Column 2 has an empty label but is ticked, and it is exported: the tick decides, not the
    // label.
    EXPECT_EQ(headerRow(*book.findSheet(QStringLiteral("统计")), 5),
              (QStringList{QStringLiteral("r2c0"), QStringLiteral("r2c1"), QStringLiteral("r2c2"), QStringLiteral("r2c3")}));
}

// Goes through the failures one after another on the same window, so each step builds on the texts
// and ticks the previous one left.
TEST_F(ExportWindow, MissingTextsAndFailuresKeepTheWindowOpen) {
    auto& f = platform::form<frmToExcel>();
    f.Config(source_, QStringLiteral("合同列表"), QString());
    {
        testsupport::Boxes boxes;
        // The file name is empty as well, yet only the title is asked for: the title is checked
        // first and stops the export.
        boxes.expect(QStringLiteral("请输入标题内容"));
        f.Command2->click();
    }
    f.Text1[1]->setText(QStringLiteral("标题"));
    {
        testsupport::Boxes boxes;
        // A missing file name gives two boxes, the request and then the general failure. expect
        // takes a part of the text, since the full second text checked below also has a colon and
        // a space.
        boxes.expect(QStringLiteral("请确定输出的文件名")).expect(QStringLiteral("输出到Execl失败"));
        f.Command2->click();
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_EQ(boxes.shown()[0].title, platform::programFileTitle());
        EXPECT_EQ(boxes.shown()[1].text, QStringLiteral("输出到Execl失败: "));
    }

    // No column ticked: the export fails and an existing file stays as it was.
    const QString file = path(QStringLiteral("old.xlsx"));
    Workbook old;
    // The old sheet bears the name the export would write to, so a replacement made before the
    // column check would change the bytes compared below.
    old.addSheet(QStringLiteral("合同列表")).setText(0, 0, QStringLiteral("旧"));
    old.save(file);
    const QByteArray before = xlsxfixture::readAll(file);
    f.Text1[0]->setText(file);
    for (int c = 0; c < f.Grid1->cols(); ++c) f.Grid1->setTextMatrix(1, c, QString());
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("输出到Execl失败: 没有选择要输出的列"));
        f.Command2->click();
    }
    EXPECT_EQ(xlsxfixture::readAll(file), before);
    EXPECT_EQ(platform::loadedForm<frmToExcel>(), &f);

    // A binary (.xls) workbook is refused with a message and left alone.
    f.Grid1->setTextMatrix(1, 0, QStringLiteral("√"));
    const QString xls = path(QStringLiteral("old.xls"));
    {
        // The inner block closes the file, so its bytes are on disk before they are read back for
        // comparison.
        QFile bin(xls);
        ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
        bin.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
    }
    const QByteArray xlsBefore = xlsxfixture::readAll(xls);
    f.Text1[0]->setText(xls);
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("是Excel 97-2003工作簿（.xls），本程序只能写入.xlsx工作簿"));
        f.Command2->click();
        ASSERT_EQ(boxes.shown().size(), 1u);
        // The expected text above matches from the middle of the message, so its beginning is
        // checked separately.
        EXPECT_TRUE(boxes.shown()[0].text.startsWith(QStringLiteral("输出到Execl失败: ")));
    }
    EXPECT_EQ(xlsxfixture::readAll(xls), xlsBefore);
    EXPECT_EQ(platform::loadedForm<frmToExcel>(), &f);

    // The source grid's window closed meanwhile.
    auto* gone = new platform::FlexGrid;
    f.Config(*gone, QStringLiteral("合同列表"), QStringLiteral("标题"));
    delete gone;
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("输出到Execl失败: 没有要输出的表格"));
        f.Command2->click();
    }
    EXPECT_EQ(platform::loadedForm<frmToExcel>(), &f);
    f.Command3->click();
    EXPECT_EQ(platform::loadedForm<frmToExcel>(), nullptr);
}

TEST_F(ExportWindow, FormattedExportWritesEveryCellAndMovesTheSourceToItsLastCell) {
    auto& f = platform::form<frm输出到Excel文件>();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("输出到Excel文件"));
    EXPECT_EQ(f.Text1[1]->text(), QStringLiteral("Text1"));
    EXPECT_TRUE(f.Check1->isChecked());
    f.Grid = &source_;
    f.tag = QStringLiteral("维修养护项目设置");
    f.Text1[1]->setText(QStringLiteral("维修养护项目"));
    f.Text1[3]->setText(QStringLiteral("2024年"));
    f.Text1[2]->setText(QStringLiteral("项目"));
    f.Grid1->setTextMatrix(1, 0, QString());  // ticks are not read
    {
        testsupport::FileDialogs dialogs;
        dialogs.answer(QString());  // cancel: the path stays
        f.Command1->click();
        EXPECT_EQ(dialogs.shown()[0].filter, QStringLiteral("Excel Flie *.xls;*.xlsx|*.xls;*.xlsx|All flie *.*|*.*"));
    }
    {
        testsupport::Boxes boxes;
        // The cancelled dialog left the file name empty, which is what leads to these two
        // messages.
        boxes.expect(QStringLiteral("请确定输出的文件名")).expect(QStringLiteral("输出到Execl失败"));
        f.Command2->click();
        ASSERT_EQ(boxes.shown().size(), 2u);
        // The whole text is compared here: this window adds no colon or reason, unlike frmToExcel.
        EXPECT_EQ(boxes.shown()[1].text, QStringLiteral("输出到Execl失败"));
        EXPECT_EQ(boxes.shown()[1].title, platform::programFileTitle());
    }
    const QString file = path(QStringLiteral("维修.xlsx"));
    f.Text1[0]->setText(file);
    f.Check1->setChecked(false);
    f.Command2->click();
    EXPECT_EQ(platform::loadedForm<frm输出到Excel文件>(), nullptr);
    // The source has four rows and four columns, so (3, 3) is its last cell.
    EXPECT_EQ(source_.row(), 3);
    EXPECT_EQ(source_.col(), 3);

    Workbook book = Workbook::load(file);
    const xlsx::Sheet& s = *book.findSheet(QStringLiteral("项目"));
    EXPECT_EQ(textAt(s, 0, 0), QStringLiteral("维修养护项目"));
    EXPECT_EQ(textAt(s, 1, 0), QStringLiteral("2024年"));
    const QString marker(QChar(0xF8F5));
    // This layout has no print date, so the grid starts at sheet row 2 and source row 3 lands on 2
    // + 3 = 5. Column 1 carries the marker in header and data, while its neighbours do not.
    EXPECT_EQ(headerRow(s, 2), (QStringList{QStringLiteral("合同编号"), QStringLiteral("金额") + marker, QString(),
                                            QStringLiteral("状态")}));
    EXPECT_EQ(textAt(s, 5, 1), QStringLiteral("r3c1") + marker);
    EXPECT_EQ(textAt(s, 5, 2), QStringLiteral("r3c2"));
}

}  // namespace
