/*
 * Builds and runs the open, save and folder dialogs. The three public getters each pack their
 * arguments into a request and pass it to run, which hands it to the hook when one is set and
 * otherwise builds a dialog with makeFileDialog and waits for the user. The hook is shared by the
 * whole process and stays in force until it is replaced. An empty result stands for no choice
 * made.
 */
#include "platform/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QStringList>

namespace platform {
namespace {
FileDialogHook g_hook;

// The file list's dates, which Qt writes in the machine's language ("Dec"),
// in the program's own format; sorting still goes by the time itself.
class DatesInProgramFormat : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        // Only the displayed text of the date column changes; other roles and columns, or a source
        // that is not a QFileSystemModel, fall through to the base class. The index belongs to the
        // proxy, so it is mapped before the file model sees it.
        if (role == Qt::DisplayRole && index.column() == kDateColumn)
            if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel()))
                return QLocale().toString(files->lastModified(mapToSource(index)), QStringLiteral("yyyy-MM-dd HH:mm"));
        return QIdentityProxyModel::data(index, role);
    }

private:
    static constexpr int kDateColumn = 3;
};

QString run(QWidget* parent, const FileDialogRequest& r) {
    // The hook's answer is returned as it is, without the change to native separators below.
    if (g_hook) return g_hook(r);
    const std::unique_ptr<QFileDialog> dialog = makeFileDialog(parent, r);
    QFileDialog& dlg = *dialog;
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return QDir::toNativeSeparators(dlg.selectedFiles().first());
}
}  // namespace

std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const FileDialogRequest& r) {
    auto dialog = std::make_unique<QFileDialog>(parent, r.title, r.directory);
    QFileDialog& dlg = *dialog;
    // The proxy needs Qt's own dialog, which is what this platform shows.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog is the proxy's parent, so the proxy is deleted with it.
    dlg.setProxyModel(new DatesInProgramFormat(&dlg));
    if (r.kind == FileDialogRequest::Kind::Folder) {
        dlg.setFileMode(QFileDialog::Directory);
        dlg.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dlg.setFileMode(r.kind == FileDialogRequest::Kind::Open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dlg.setAcceptMode(r.kind == FileDialogRequest::Kind::Open ? QFileDialog::AcceptOpen
                                                                   : QFileDialog::AcceptSave);
        const QStringList filters = qtFilter(r.filter).split(QStringLiteral(";;"), Qt::SkipEmptyParts);
        if (!filters.isEmpty()) {
            dlg.setNameFilters(filters);
            // The index counts from 1: with two filters, 2 selects filters[1], while 0 or 3
            // selects nothing here.
            if (r.filterIndex >= 1 && r.filterIndex <= filters.size()) dlg.selectNameFilter(filters[r.filterIndex - 1]);
        }
        if (!r.fileName.isEmpty()) dlg.selectFile(r.fileName);
    }
    return dialog;
}

void setFileDialogHook(FileDialogHook hook) { g_hook = std::move(hook); }

QString qtFilter(const QString& classicFilter) {
    const QStringList parts = classicFilter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are read in pairs, so a last part without a partner is dropped: "A|*.a|" splits into
    // three parts and gives one entry, and an empty filter gives none.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString desc = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (auto& p : patterns) p = p.trimmed();
        if (desc.isEmpty() && patterns.isEmpty()) continue;
        out << QStringLiteral("%1 (%2)").arg(desc, patterns.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(";;"));
}

QString getOpenFileName(QWidget* parent, const QString& title, const QString& directory, const QString& filter,
                        const QString& fileName, int filterIndex) {
    return run(parent, {FileDialogRequest::Kind::Open, title, directory, fileName, filter, filterIndex});
}

QString getSaveFileName(QWidget* parent, const QString& title, const QString& directory, const QString& filter,
                        const QString& fileName, int filterIndex) {
    return run(parent, {FileDialogRequest::Kind::Save, title, directory, fileName, filter, filterIndex});
}

QString getExistingDirectory(QWidget* parent, const QString& title, const QString& directory) {
    return run(parent, {FileDialogRequest::Kind::Folder, title, directory, QString(), QString(), 1});
}

}  // namespace platform
