#pragma once
// An action whose COMMIT is carried out and loses its answer, and the server
// cannot be asked about it either: saved or not, nobody can tell. Only a
// server's answer can be lost; a file of this computer always answers.
// What the action must then do is say so once, and leave nothing on screen
// that would save the same work again.
#include <QStringList>
#include <functional>

#include "platform/msgbox.h"

namespace db {
class Connection;
}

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

// Two stations are offered the same free number as a matter of course.
// Runs the action once on a copy (as lastCommitOf does; `after` runs after
// that run), then for real with the first COMMIT it sends after statement
// `pressed` going out into a session that ends before the server takes it:
// the server rolls the work back and the program cannot tell. The action
// sets `pressed` to db::faults::statementsSent() just before its press that
// saves. Just before the program's first question to the server after the
// cut, another station (a connection of its own on the same database) runs
// `anotherStation` in a transaction of its own and commits. Each box is
// answered by `answer` (OK by default); returns the boxes of the real run.
// Fails the test when there was no such COMMIT or the other station never
// came.
QStringList boxesWhenACommitIsNotTaken(
    const std::function<void()>& act, const int& pressed,
    const std::function<void(db::Connection& other)>& anotherStation, const std::function<void()>& after = {},
    const std::function<platform::Answer(const platform::MsgBoxRequest&)>& answer = {});

}  // namespace testsupport
