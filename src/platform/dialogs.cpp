#include "platform/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace platform {
namespace {
FileDialogHook g_hook;

QString run(QWidget* parent, const FileDialogRequest& r) {
    if (g_hook) return g_hook(r);
    QFileDialog dlg(parent, r.title, r.directory);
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
            if (r.filterIndex >= 1 && r.filterIndex <= filters.size()) dlg.selectNameFilter(filters[r.filterIndex - 1]);
        }
        if (!r.fileName.isEmpty()) dlg.selectFile(r.fileName);
    }
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return QDir::toNativeSeparators(dlg.selectedFiles().first());
}
}  // namespace

void setFileDialogHook(FileDialogHook hook) { g_hook = std::move(hook); }

QString qtFilter(const QString& classicFilter) {
    const QStringList parts = classicFilter.split(QLatin1Char('|'));
    QStringList out;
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
