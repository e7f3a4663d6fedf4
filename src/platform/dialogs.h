#pragma once
// File dialogs: open, save and folder. Every dialog goes through one hook so
// a test can script the answers. Filters are written the classic way,
// description and pattern pairs separated by "|" ("Excel 文件|*.xls;*.xlsx|所有文件|*.*|").
#include <QString>
#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

namespace platform {

struct FileDialogRequest {
    enum class Kind { Open, Save, Folder };
    Kind kind = Kind::Open;
    QString title;
    QString directory;  // the folder the dialog starts in
    QString fileName;   // the name it starts with
    QString filter;     // classic form
    int filterIndex = 1;  // the filter entry chosen at the start, from 1
};

// Each returns the chosen path, or the empty text when the user cancels.
QString getOpenFileName(QWidget* parent, const QString& title, const QString& directory, const QString& filter,
                        const QString& fileName = QString(), int filterIndex = 1);
QString getSaveFileName(QWidget* parent, const QString& title, const QString& directory, const QString& filter,
                        const QString& fileName = QString(), int filterIndex = 1);
QString getExistingDirectory(QWidget* parent, const QString& title, const QString& directory);

// The dialog the functions above show for a request, ready to run. Its
// dates read in the program's own short date format, whatever the
// machine's language.
std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const FileDialogRequest& request);

// Replaces the dialogs (tests): returns the path chosen, empty for Cancel.
// An empty function restores the real dialogs.
using FileDialogHook = std::function<QString(const FileDialogRequest&)>;
void setFileDialogHook(FileDialogHook hook);

// "Excel 文件|*.xls;*.xlsx|所有文件|*.*|" -> "Excel 文件 (*.xls *.xlsx);;所有文件 (*.*)".
QString qtFilter(const QString& classicFilter);

}  // namespace platform
