#pragma once
// The spreadsheet export window: writes a grid of another window into a
// worksheet of a workbook file, under a title, a subtitle (the window's tag)
// and the print date, in the columns ticked in its choice grid.
//
// The contract list prepares it with Config() and shows it modeless; the
// statistics windows fill Grid1, Grid and the boxes themselves and show it
// modally. It closes itself after a successful export, or on 退出.
#include <QPointer>
#include <QString>
#include <array>
#include <functional>

#include "platform/controls_fwd.h"
#include "platform/form.h"
#include "platform/grid.h"

namespace xlsx {
class Sheet;
class StyleTable;
}  // namespace xlsx

// Opens a workbook the export has saved with the program associated with it;
// says so when nothing can open it (the workbook stays saved).
void openSavedWorkbook(const QString& path);

// The choice grid of the export windows: a row of column labels over a row
// of ticks.
void prepareChoiceGrid(platform::FlexGrid& grid);

// The export both export windows run: an empty path is refused with the box
// "请确定输出的文件名"; otherwise `fill` writes the sheet `sheetName` of the
// workbook at `path`. True once the workbook is saved; on false `error` holds
// the reason (empty for the refused path).
bool exportToWorkbook(const QString& path, const QString& sheetName,
                      const std::function<void(xlsx::Sheet&, xlsx::StyleTable&)>& fill, QString& error);

class frmToExcel : public platform::Form {
public:
    frmToExcel();

    // Text1[0] the workbook's path and name, Text1[1] the title, Text1[2] the
    // sheet name.
    std::array<QLineEdit*, 3> Text1{};
    QPushButton* Command1 = nullptr;  // browse
    QCheckBox* Check1 = nullptr;      // open the workbook when it is written
    // One column per source column: labels in row 0, "√" in row 1 under the
    // columns to export.
    platform::FlexGrid* Grid1 = nullptr;
    QPushButton* Command2 = nullptr;  // 确定
    QPushButton* Command3 = nullptr;  // 退出
    QLabel* StatusBar1 = nullptr;

    // The source grid; it belongs to another window, this one only reads it.
    // It empties itself when that window closes.
    QPointer<platform::FlexGrid> Grid;
    // Grid's headings end in blanks that pad them for width on screen: the
    // export writes them without (see gridexport::GridSheet). Config clears it.
    bool headingsPadded = false;

    // Prepares the window for `MGrid`: its columns offered and ticked (those
    // without a label hidden and left out), the title and the sheet name set.
    // Neither shows the window nor touches the path or the tag.
    void Config(platform::FlexGrid& MGrid, const QString& TableName, const QString& Title);

    // Exports `grid` into the workbook named in Text1[0], titled with Text1[1],
    // into the sheet named Text1[2]; true once the workbook is saved. On false,
    // lastError() holds the reason.
    bool To_Execl(const platform::GridModel& grid, const QString& Caption, const QString& ExName);
    const QString& lastError() const { return lastError_; }

    static QString RangeNom(int column, int row);

    // Shows the window on its own, beside its caller (the contract list).
    void showModeless();

    void Grid1_Click();
    void Grid1_DblClick();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();

private:
    QString lastError_;
};
