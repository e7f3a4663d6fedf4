/*
 * Exports a whole grid with its italics and back colours, on top of the helpers of the other
 * export window. Command2_Click makes sure that the source grid still exists and calls To_Execl,
 * which reads the titles and the sheet name from the boxes, has the workbook written and reports
 * whether it was saved. The opener must set Grid before 输出 is pressed, or the handler only reports
 * a failure.
 */
#include "common/frm_to_excel_file.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "common/frm_to_excel.h"
#include "common/export_dialog.h"
#include "common/grid_export.h"
#include "platform/control_build.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/settings.h"

frm输出到Excel文件::frm输出到Excel文件() {
    platform::fixedDialog(*this, QStringLiteral("输出到Excel文件"));

    // The path starts empty and is refused until one is entered; the other three boxes start with
    // the text Text1, which is exported as it stands unless replaced.
    for (size_t i = 0; i < Text1.size(); ++i) Text1[i] = new QLineEdit(i == 0 ? QString() : QStringLiteral("Text1"), this);
    Command1 = exportdialog::browseButton(*this);
    Check1 = new QCheckBox(QStringLiteral("启动Excel"), this);
    Check1->setChecked(true);
    Grid1 = new platform::FlexGrid(this);
    prepareChoiceGrid(*Grid1);
    Command2 = new QPushButton(QStringLiteral("输出"), this);
    Command3 = new QPushButton(QStringLiteral("取消"), this);

    auto* grid = new QGridLayout(this);
    // The boxes do not stand in index order: the subtitle, Text1[3], comes above the sheet name,
    // Text1[2].
    exportdialog::addPathRows(*grid, *this, QStringLiteral("Excel文件路径/文件名"), Text1[0], Command1,
                              {{QStringLiteral("主标题"), Text1[1]},
                               {QStringLiteral("标题2"), Text1[3]},
                               {QStringLiteral("Excel表名"), Text1[2]}});
    // Three captioned boxes follow the path here, so rows 0 to 3 are taken.
    grid->addWidget(Check1, 4, 0, 1, 3);
    grid->addWidget(Grid1, 5, 0, 1, 3);
    grid->addLayout(platform::buttonRow({Command2, Command3}), 6, 0, 1, 3);
    setFixedSize(480, 290);

    Grid1->onClick = [this] { Grid1_Click(); };
    Grid1->onDblClick = [this] { Grid1_DblClick(); };
    platform::onClick(Command1, this, &frm输出到Excel文件::Command1_Click);
    platform::onClick(Command2, this, &frm输出到Excel文件::Command2_Click);
    platform::onClick(Command3, this, &frm输出到Excel文件::Command3_Click);
}

bool frm输出到Excel文件::To_Execl(platform::FlexGrid& grid, const QString& Caption, const QString& ExName) {
    // The texts come from the boxes.
    Q_UNUSED(Caption);
    Q_UNUSED(ExName);
    const QString path = Text1[0]->text();
    gridexport::FormattedGridSheet layout;
    layout.grid = &grid;
    layout.title = Text1[1]->text();
    layout.subtitle = Text1[3]->text();
    // Under exactly this tag a marker is added to each text of column 1. Without it a code such as
    // 0101 would be entered as the number 101.
    layout.markSecondColumn = tag == QStringLiteral("维修养护项目设置");
    const bool saved = exportToWorkbook(
        path, Text1[2]->text(),
        [&](xlsx::Sheet& sheet, xlsx::StyleTable& styles) { gridexport::writeFormattedGridSheet(sheet, styles, layout); },
        lastError_);
    if (!saved) return false;
    // A grid without rows or columns has no last cell, and the index would be -1. With 10 rows and
    // 4 columns the current cell becomes row 9, column 3; a failed export returns earlier and
    // leaves it where it was.
    if (grid.rows() > 0 && grid.cols() > 0) {
        grid.setRow(grid.rows() - 1);
        grid.setCol(grid.cols() - 1);
    }
    if (Check1->isChecked()) openSavedWorkbook(path);
    return true;
}

void frm输出到Excel文件::Grid1_Click() { gridexport::tickChoiceColumn(*Grid1, Grid1->col()); }

void frm输出到Excel文件::Grid1_DblClick() { gridexport::untickChoiceColumn(*Grid1, Grid1->col()); }

void frm输出到Excel文件::Command1_Click() {
    const QString chosen =
        platform::getOpenFileName(this, QString(), platform::programFolder(),
                                  QStringLiteral("Excel Flie *.xls;*.xlsx|*.xls;*.xlsx|All flie *.*|*.*"));
    // An empty answer keeps the path already in the box.
    if (!chosen.isEmpty()) Text1[0]->setText(chosen);
}

void frm输出到Excel文件::Command2_Click() {
    bool ok = false;
    // Grid is null once the source window has destroyed its grid. The box below gives no reason;
    // lastError() keeps it.
    if (Grid) ok = To_Execl(*Grid, Text1[1]->text(), Text1[2]->text());
    else lastError_ = QStringLiteral("没有要输出的表格（它所在的窗口已经关闭）");
    if (ok) {
        unload();
        return;
    }
    platform::msgBox(QStringLiteral("输出到Execl失败"), platform::Buttons::Ok, platform::Icon::None,
                     platform::programFileTitle());
}

void frm输出到Excel文件::Command3_Click() { unload(); }
