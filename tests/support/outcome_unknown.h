#pragma once
// An action whose COMMIT is carried out and loses its answer, and the server
// cannot be asked about it either: saved or not, nobody can tell. Only a
// server's answer can be lost; a file of this computer always answers.
// What the action must then do is say so once, and leave nothing on screen
// that would save the same work again.
#include <QStringList>
#include <functional>

namespace testsupport {

// The number of the last COMMIT the action sends, found by running it once
// on a copy of the shared connection's database; `after` runs after that
// run (the window it may leave behind). The shared connection is back on
// its own database on return.
int lastCommitOf(const std::function<void()>& act, const std::function<void()>& after = {});

// While it lives: the COMMIT sent as statement `commit` is carried out and
// its answer lost, and every question about it meets a lost session. What
// follows reconnects as usual.
class UnknownOutcomeAt {
public:
    explicit UnknownOutcomeAt(int commit);
    ~UnknownOutcomeAt();
    UnknownOutcomeAt(const UnknownOutcomeAt&) = delete;
    UnknownOutcomeAt& operator=(const UnknownOutcomeAt&) = delete;
};

// Runs the action once with the answer to its last COMMIT lost and the
// question about it failing (see lastCommitOf and UnknownOutcomeAt), each box
// answered OK; the boxes it showed.
QStringList boxesWhenTheOutcomeIsUnknown(const std::function<void()>& act, const std::function<void()>& after = {});

}  // namespace testsupport
