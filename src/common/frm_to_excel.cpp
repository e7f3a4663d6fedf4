/*
 * Turns a grid on screen into a worksheet, with a second grid of ticks choosing the columns.
 * Config copies the source's labels and ticks them, clicks change the ticks, and Command2_Click
 * checks the boxes and hands the source to To_Execl, which gathers ticks and texts into a layout
 * and has exportToWorkbook write it. A failure comes back as a text in lastError_, which the
 * button's handler shows while the window stays open for another try. The free functions at the
 * top also serve the other export window.
 */
#include "common/frm_to_excel.h"

#include <QCheckBox>
#include <new>
#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/export_dialog.h"
#include "common/grid_export.h"
#include "common/window_helpers.h"
#include "platform/control_build.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/shell.h"

void openSavedWorkbook(const QString& path) {
    if (!platform::openWithAssociatedProgram(path))
        platform::msgBox(QStringLiteral("工作簿已保存到“%1”，但没有能打开它的程序。").arg(path), platform::Buttons::Ok,
                         platform::Icon::Information);
}

void prepareChoiceGrid(platform::FlexGrid& grid) {
    grid.setRows(2);
    grid.setFixedRows(1);
    // Without fixed columns, column c here can stand for column c of the source grid, the first
    // one included.
    grid.setFixedCols(0);
    grid.setCols(2);
    grid.setFixedHeight(70);
}

bool exportToWorkbook(const QString& path, const QString& sheetName,
                      const std::function<void(xlsx::Sheet&, xlsx::StyleTable&)>& fill, QString& error) {
    // Cleared first, so that a refused path does not carry the reason of an earlier attempt.
    error.clear();
    if (path.isEmpty()) {
        platform::msgBox(QStringLiteral("请确定输出的文件名"), platform::Buttons::Ok, platform::Icon::None,
                         platform::programFileTitle());
        return false;
    }
    // This also catches what fill throws: with no column ticked, writeGridSheet throws xlsx::Error
    // and its text ends up in error. The general handler has to stand last, or it would take
    // bad_alloc before that gets its own message.
    try {
        gridexport::exportSheet(path, sheetName, fill);
    } catch (const xlsx::Error& e) {
        error = e.description();
        return false;
    } catch (const platform::RuntimeError& e) {
        error = e.description();
        return false;
    } catch (const std::bad_alloc&) {
        // Whatever the workbook holds, the program goes on.
        error = QStringLiteral("内存不足，工作簿太大");
        return false;
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

frmToExcel::frmToExcel() {
    // A small fixed dialog with its caption: the user moves it by its title
    // bar off the grid it exports, and its close box is 退出.
    platform::fixedDialog(*this, QStringLiteral("输出到Excel文件"));

    // Made without a parent, since the window's own layout is outer, which takes this one over
    // below.
    auto* grid = new QGridLayout;
    for (size_t i = 0; i < Text1.size(); ++i) Text1[i] = new QLineEdit(this);
    Command1 = exportdialog::browseButton(*this);
    exportdialog::addPathRows(*grid, *this, QStringLiteral("Excel文件路径和名称"), Text1[0], Command1,
                              {{QStringLiteral("文档标题"), Text1[1]}, {QStringLiteral("工作表名称"), Text1[2]}});
    Check1 = new QCheckBox(QStringLiteral("输出时启动Microsoft Excel程序"), this);
    Check1->setChecked(true);
    // The path and the two captioned boxes fill rows 0 to 2, so the window's own rows start at 3.
    grid->addWidget(Check1, 3, 0, 1, 3);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    auto* frameLayout = new QVBoxLayout(frame);
    Grid1 = new platform::FlexGrid(frame);
    prepareChoiceGrid(*Grid1);
    frameLayout->addWidget(Grid1);
    grid->addWidget(frame, 4, 0, 1, 3);

    Command2 = new QPushButton(QStringLiteral("确定"), this);
    Command3 = new QPushButton(QStringLiteral("退出"), this);
    grid->addLayout(platform::buttonRow({Command2, Command3}), 5, 0, 1, 3);

    StatusBar1 = new QLabel(QStringLiteral("提示: 打“√”表示要输出的列，双击可取消选择。"), this);
    StatusBar1->setFrameShape(QFrame::Panel);
    StatusBar1->setFrameShadow(QFrame::Sunken);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addWidget(StatusBar1);
    setFixedSize(480, 300);

    Grid1->onClick = [this] { Grid1_Click(); };
    Grid1->onDblClick = [this] { Grid1_DblClick(); };
    platform::onClick(Command1, this, &frmToExcel::Command1_Click);
    platform::onClick(Command2, this, &frmToExcel::Command2_Click);
    platform::onClick(Command3, this, &frmToExcel::Command3_Click);

    Module1::CenterForm(*this);
}

void frmToExcel::Config(platform::FlexGrid& MGrid, const QString& TableName, const QString& Title) {
    Grid = &MGrid;
    headingsPadded = false;
    // Both grids must number their columns alike, because tickedColumns returns the choice grid's
    // column numbers as those of the source.
    Grid1->setCols(MGrid.cols());
    for (int c = 0; c < MGrid.cols(); ++c) {
        Grid1->setTextMatrix(0, c, MGrid.textMatrix(0, c));
        Grid1->setFixedAlignment(c, MGrid.fixedAlignment(c));
        Grid1->setTextMatrix(1, c, QStringLiteral("√"));
    }
    // With two fixed rows a label shows both headings: 数量 over 计划 becomes 数量(计划). Headings that
    // are equal apart from blanks at their ends stay single, and so do two empty ones, which the
    // loop below then hides.
    if (MGrid.fixedRows() == 2) {
        for (int c = 0; c < MGrid.cols(); ++c) {
            const QString label = Grid1->textMatrix(0, c);
            const QString second = MGrid.textMatrix(1, c);
            if (second.trimmed() != label.trimmed())
                Grid1->setTextMatrix(0, c, label + QStringLiteral("(") + second + QStringLiteral(")"));
        }
    }
    // The fitting goes before the hiding, so that the zero widths set below are the last word.
    Module1::FitGridColWidth(*Grid1, *this);
    for (int c = 0; c < Grid1->cols(); ++c) {
        // The tick has to go along with the width: tickedColumns looks only at the tick's text and
        // would still export a column that is merely hidden.
        if (Grid1->textMatrix(0, c).isEmpty()) {
            Grid1->setColWidth(c, 0);
            Grid1->setTextMatrix(1, c, QString());
        }
    }
    Text1[1]->setText(Title);
    Text1[2]->setText(TableName);
}

// The column counts from 0 and the row is written as given: (27, 4) gives AB4. A column outside 0
// to 155 gives an empty text.
QString frmToExcel::RangeNom(int column, int row) { return gridexport::RangeNom(column, row); }

bool frmToExcel::To_Execl(const platform::GridModel& grid, const QString& Caption, const QString& ExName) {
    // The texts come from the boxes, as the button passes them.
    Q_UNUSED(Caption);
    Q_UNUSED(ExName);
    lastError_.clear();
    const QString path = Text1[0]->text();
    gridexport::GridSheet layout;
    layout.grid = &grid;
    // Ticks under columns 0 and 2 give {0, 2}, which are written side by side as sheet columns A
    // and B. Passing the source's current column count keeps the list within the grid even if it
    // has lost columns since Config.
    layout.columns = gridexport::tickedColumns(*Grid1, grid.cols());
    layout.title = Text1[1]->text();
    layout.subtitle = tag;
    layout.printDate = QDate::currentDate();
    layout.headingsPadded = headingsPadded;
    const bool saved = exportToWorkbook(
        path, Text1[2]->text(),
        [&](xlsx::Sheet& sheet, xlsx::StyleTable& styles) { gridexport::writeGridSheet(sheet, styles, layout); },
        lastError_);
    if (!saved) return false;
    // The result stays true even when no program opens the workbook, so the window still closes.
    if (Check1->isChecked()) openSavedWorkbook(path);
    return true;
}

void frmToExcel::showModeless() {
    // As a subwindow it is shown by showChild. On its own it is also raised and activated, since
    // it may already be open behind another window.
    if (subWindow()) {
        showChild();
        return;
    }
    show();
    raise();
    activateWindow();
}

// A click sets the tick and never toggles it, so clicking a ticked column changes nothing;
// clearing is left to the double click.
void frmToExcel::Grid1_Click() { gridexport::tickChoiceColumn(*Grid1, Grid1->col()); }

void frmToExcel::Grid1_DblClick() { gridexport::untickChoiceColumn(*Grid1, Grid1->col()); }

void frmToExcel::Command1_Click() {
    const QString chosen = platform::getOpenFileName(this, QString(), platform::programFolder(),
                                                     QStringLiteral("Excel Flie *.xlsx|*.xlsx|All flie *.*|*.*"));
    // An empty answer keeps the path already in the box.
    if (!chosen.isEmpty()) Text1[0]->setText(chosen);
}

void frmToExcel::Command2_Click() {
    // Only the title and the sheet name are checked here; an empty path is refused later by
    // exportToWorkbook.
    if (Text1[1]->text().isEmpty() || Text1[2]->text().isEmpty()) {
        platform::msgBox(QStringLiteral("请输入标题内容"));
        return;
    }
    bool ok = false;
    // The source window can close while this one is open, which leaves Grid null; To_Execl takes a
    // reference and must not be reached then.
    if (Grid) {
        ok = To_Execl(*Grid, Text1[1]->text(), Text1[2]->text());
    } else {
        lastError_ = QStringLiteral("没有要输出的表格（它所在的窗口已经关闭）");
    }
    if (ok) {
        unload();
        return;
    }
    platform::msgBox(QStringLiteral("输出到Execl失败: ") + lastError_, platform::Buttons::Ok, platform::Icon::Information);
}

void frmToExcel::Command3_Click() { unload(); }
