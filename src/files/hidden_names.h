#pragma once
// The hidden names the program gives in folders others share: a write's
// passing file, a take-back's document being judged, a save's private
// folder. Each kind has one form, so that a sweep tells the program's own
// leftovers from anything else at a glance, and no other program looks for
// them.
#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

#include "files/unique_fd.h"

namespace platform {

// How every hidden name the program gives begins.
inline constexpr char kHiddenPrefix[] = ".~contractmgr.";

// The file inside a folder of the program's (a save's private folder, an
// export's scratch folder) that the process using it holds claimed
// (FileClaim) while it runs: what tells a sweep the folder is in use.
// Stations of earlier versions look for it by this name.
inline constexpr char kClaimFileName[] = "held";

// A new file's name while it is written: the process that gives it and a
// random part no other name of that process repeats,
// ".~contractmgr.<pid>.<random>".
QByteArray passingName();
// A document on its way out of the folder, taken from its name to be
// judged: a passing name and ".taken".
QByteArray takenName();
// A save's private folder: six letters or digits that say nothing of the
// file saved.
QByteArray privateFolderName();

enum class HiddenName { None, Passing, Taken, PrivateFolder };
// Which of the program's hidden names `entry` is, None for any other name.
HiddenName hiddenNameOf(QByteArrayView entry);

// The hidden entry `entry` of the folder `folder` is open on, opened with
// `flags` where it is an entry of the type `type` (S_IFREG, S_IFDIR), this
// user's, and `also` (when given) accepts it; invalid otherwise. Looked at
// by name before it is opened, and opened without following a link, so
// that another user's entry costs one look and is never opened, and
// nothing is read through a link (into a mount that does not answer, it
// could hold the program there for good). What was opened is what was
// looked at, still accepted; `st` receives what it is, to be found under
// its name again.
UniqueFd openOwnEntry(int folder, const QByteArray& entry, int flags, mode_t type, struct stat& st,
                      const std::function<bool(const struct stat&)>& also = {});

}  // namespace platform
