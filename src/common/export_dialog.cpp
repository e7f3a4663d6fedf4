/*
 * Builds the widgets that the export dialogs share and places them in a layout the caller
 * supplies; connecting the button is left to the caller.
 */
#include "common/export_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace exportdialog {

QPushButton* browseButton(QWidget& dialog) {
    auto* b = new QPushButton(&dialog);
    b->setIcon(dialog.style()->standardIcon(QStyle::SP_DirOpenIcon));
    return b;
}

void addPathRows(QGridLayout& grid, QWidget& dialog, const QString& pathCaption, QLineEdit* path,
                 QPushButton* browse, const QList<QPair<QString, QLineEdit*>>& rows) {
    grid.addWidget(new QLabel(pathCaption, &dialog), 0, 0);
    grid.addWidget(path, 0, 1);
    grid.addWidget(browse, 0, 2);
    int r = 1;
    for (const auto& [caption, box] : rows) {
        // Two further rows end at grid row 2 and three at row 3; the caller's own rows start after
        // that.
        grid.addWidget(new QLabel(caption, &dialog), r, 0);
        grid.addWidget(box, r, 1, 1, 2);
        ++r;
    }
}

}  // namespace exportdialog
