#pragma once
// The hidden names the program gives in folders others share: a write's
// passing file, a take-back's document being judged, a save's private
// folder. Each kind has one form, so that a sweep tells the program's own
// leftovers from anything else at a glance, and no other program looks for
// them.
#include <QByteArray>
#include <QByteArrayView>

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

}  // namespace platform
