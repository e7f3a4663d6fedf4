#pragma once
// The export window with cell formats (caption "输出到Excel文件"): writes every
// cell of a grid of another window into a worksheet, under two titles, with
// the cells' italics and back colours. No window of the program opens it; an
// opener sets Grid, the path, both titles and the sheet name, then shows it.
// Its tag "维修养护项目设置" keeps the second column's codes as text.
#include <QPointer>
#include <QString>
#include <array>

#include "platform/controls_fwd.h"
#include "platform/form.h"
#include "platform/grid.h"

class frm输出到Excel文件 : public platform::Form {
public:
    frm输出到Excel文件();

    // Text1[0] the workbook's path and name, Text1[1] the main title,
    // Text1[2] the sheet name, Text1[3] the subtitle.
    std::array<QLineEdit*, 4> Text1{};
    QPushButton* Command1 = nullptr;  // browse
    QCheckBox* Check1 = nullptr;      // open the workbook when it is written
    // Ticks as in the other export window; this export writes every column.
    platform::FlexGrid* Grid1 = nullptr;
    QPushButton* Command2 = nullptr;  // 输出
    QPushButton* Command3 = nullptr;  // 取消

    // The source grid, another window's. The export moves its current cell
    // to its last cell, as reading each cell's look did.
    QPointer<platform::FlexGrid> Grid;

    // Exports `grid` as the boxes say; true once the workbook is saved.
    bool To_Execl(platform::FlexGrid& grid, const QString& Caption, const QString& ExName);
    const QString& lastError() const { return lastError_; }

    void Grid1_Click();
    void Grid1_DblClick();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

private:
    QString lastError_;
};
