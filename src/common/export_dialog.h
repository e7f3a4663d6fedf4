#pragma once
// What the two export dialogs build alike: the folder button beside the
// workbook's path and the rows of captioned boxes under it.
#include <QList>
#include <QPair>
#include <QString>

class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace exportdialog {

// The button that picks the workbook's folder, showing the open-folder icon.
QPushButton* browseButton(QWidget& dialog);

// The dialog's first rows from the top of `grid`: `pathCaption` before the
// workbook's path and its browse button, then each further caption before its
// box, the box reaching under the browse button.
void addPathRows(QGridLayout& grid, QWidget& dialog, const QString& pathCaption, QLineEdit* path,
                 QPushButton* browse, const QList<QPair<QString, QLineEdit*>>& rows);

}  // namespace exportdialog
