#pragma once
// A folder of this process's own in the local temporary folder, where a
// library writes its passing files (libxlsxwriter the parts of a workbook
// before it packs them). A process killed while it writes leaves its
// folder: the next one made sweeps this user's that no live process holds.
// The temporary folder is everyone's, and a user's folder may bear a name
// of the same form: only a folder marked as the program's when it was made
// is ever swept.
#include <QString>

#include "files/file_claim.h"
#include "files/unique_fd.h"

namespace platform {

class ScratchFolder {
public:
    // Makes "<parent>/<prefix>XXXXXX" (closed to others), claims it by its
    // claim file (kClaimFileName) while it lives and marks it there as the
    // program's, after sweeping what killed processes left there under that
    // prefix. Invalid when none can be made or marked.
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

// Removes the folders "<prefix>XXXXXX" in `parent` that the program made
// (their claim file holds the mark it wrote there: the folder's own
// identity, which no other folder, a copy of one included, holds), that
// are this user's, have stood a while, and whose claim file no live process
// holds. Any other folder stays whatever it holds: a user's named so, one
// whose maker was killed before it marked it, one an earlier version made.
void removeKilledScratchFolders(const QString& parent, const QString& prefix);

}  // namespace platform
