#pragma once
// A folder of this process's own in the local temporary folder, where a
// library writes its passing files (libxlsxwriter the parts of a workbook
// before it packs them). A process killed while it writes leaves its
// folder: the next one made sweeps this user's that no live process holds.
#include <QString>

#include "files/file_claim.h"
#include "files/unique_fd.h"

namespace platform {

class ScratchFolder {
public:
    // Makes "<parent>/<prefix>XXXXXX" (closed to others) and claims it by a
    // file in it while it lives, after sweeping what killed processes left
    // there under that prefix. Invalid when none can be made.
    ScratchFolder(const QString& parent, const QString& prefix);
    // Removes what it holds, and itself.
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool isValid() const { return bool(folder_); }
    const QString& path() const { return path_; }

private:
    QString path_;
    UniqueFd folder_;
    UniqueFd held_;
    FileClaim claim_;
};

// Removes the folders "<prefix>XXXXXX" in `parent` that are this user's,
// have stood a while, and that no live process holds: their claim file is
// claimed by none, or, where a folder has none (made by a version that made
// none, or killed before it made it), the folder is empty.
void removeKilledScratchFolders(const QString& parent, const QString& prefix);

}  // namespace platform
