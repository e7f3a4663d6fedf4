#include "bills/interface_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>

#include "bills/vat_files.h"
#include "files/folder_place.h"
#include "files/held_folder.h"
#include "platform/setting_line.h"
#include "platform/settings.h"
#include "files/typed_folder.h"

namespace bills {

namespace {
[[noreturn]] void fail(const QString& text) { throw std::runtime_error(text.toStdString()); }
}  // namespace

QString interfaceFolderName(int index) { return interfaceFolderNames().value(index); }

std::array<QString, 4> absoluteInterfaceFolders(const std::array<QString, 4>& typed) {
    std::array<QString, 4> out;
    for (int i = 0; i < 4; ++i) {
        // One folder a line in the office's file: a line break would move
        // the folders after it.
        platform::refuseControlCharacters(interfaceFolderName(i), typed[i]);
        // The file is read in free-field form: a comma would end the folder
        // there, a double quote would be dropped, and a blank at its end
        // too, so another folder would be read back.
        platform::refuseFreeFieldSeparators(interfaceFolderName(i), typed[i]);
        const auto folder = platform::typedFolder(typed[i]);
        if (!folder)
            fail(QStringLiteral("%1必须是完整路径（以 / 开头，或以 ~/ 表示主目录）：%2")
                     .arg(interfaceFolderName(i), typed[i]));
        if (*folder != folder->trimmed())
            fail(interfaceFolderName(i) + QStringLiteral("末尾有空格，不能保存；请删去后再试"));
        out[i] = *folder;
    }
    return out;
}

std::array<QString, 4> saveInterfaceFolders(const QString& cfgPath, const std::array<QString, 4>& typed) {
    const std::array<QString, 4> folders = absoluteInterfaceFolders(typed);
    if (const QString why = interfaceFoldersRefusal(folders); !why.isEmpty()) fail(why);
    // Read again, the file must give these folders whatever folders exist
    // by then (a manual folder removed, one of the other reading made).
    platform::refuseTwoWayLines(interfaceFolderNames(), QStringList(folders.begin(), folders.end()));
    const QByteArray bytes = settingFileBytes(QStringList(folders.begin(), folders.end()), interfaceFolderNames());
    // Each where it was compared: a link to a folder not made yet has its
    // target made. Made before the file is written, so that a folder that
    // cannot be made leaves the file naming the folders it named; those made
    // before it stay, empty, and harm nothing.
    for (const QString& folder : folders)
        if (platform::Unplaced why; !folder.isEmpty() && !platform::makeFolder(folder, &why))
            fail(platform::folderNotMade(folder, why.error));
    writeSettingFile(cfgPath, bytes);
    return folders;
}

InterfaceFolderLines loadInterfaceFolders(const QString& cfgPath) {
    if (!QFileInfo::exists(cfgPath)) return {};
    try {
        return readInterfaceFolderLines(cfgPath);
    } catch (const std::exception& e) {
        return {{}, QString::fromStdString(e.what())};
    }
}

bool clashesWithOtherFolders(int index, const QString& path, const std::array<QString, 4>& folders) {
    if (index < 0 || index > 2) return false;
    for (int i = 0; i < 3; ++i)
        if (i != index && folders[i] == path) return true;
    return false;
}

QString newFolderName(const QString& parent) {
    const QDir dir(parent);
    const QString base = QStringLiteral("新建文件夹");
    if (!QFileInfo::exists(dir.filePath(base))) return base;
    for (int n = 1;; ++n)
        if (!QFileInfo::exists(dir.filePath(base + QString::number(n)))) return base + QString::number(n);
}

QString makeNewFolder(const QString& parent) {
    if (!QFileInfo(parent).isDir()) fail(QStringLiteral("路径未找到：%1").arg(parent));
    const QString path = QDir(parent).filePath(newFolderName(parent));
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) fail(platform::folderNotMade(path, errno));
    return path;
}

QString renameFolder(const QString& path, const QString& newName) {
    const QString safe = platform::safeBaseName(newName);
    if (newName.isEmpty() || safe != newName) fail(QStringLiteral("文件夹名称无效：%1").arg(newName));
    const QString target = QFileInfo(path).dir().filePath(newName);
    if (QFileInfo::exists(target)) fail(QStringLiteral("文件已存在：%1").arg(target));
    if (!QDir().rename(path, target)) fail(QStringLiteral("无法重命名：%1").arg(path));
    return target;
}

}  // namespace bills
