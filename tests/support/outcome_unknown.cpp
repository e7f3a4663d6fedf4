#include "support/outcome_unknown.h"

#include "db/connection.h"
#include "platform/msgbox.h"
#include "support/db_fixture.h"
#include <gtest/gtest.h>

namespace testsupport {

int lastCommitOf(const std::function<void()>& act, const std::function<void()>& after) {
    db::Connection& c = db::Connection::shared();
    const QString own = c.connectionString();
    const auto cs = db::ConnectionString::parse(own);
    // A copy is made from a database nobody has open.
    const QString templ = cs.value(usePostgres() ? QStringLiteral("Initial Catalog") : QStringLiteral("Data Source"));
    c.close();
    const QString copy = createDatabase(templ);
    c.open(copy);
    db::faults::cutAtStatement(0);
    act();
    const QList<int> commits = db::faults::commitsSent();
    if (after) after();
    c.close();
    dropDatabase(copy);
    c.open(own);
    return commits.isEmpty() ? 0 : commits.last();
}

UnknownOutcomeAt::UnknownOutcomeAt(int commit) {
    db::faults::cutAtStatement(commit, db::faults::Cut::AnswerLostUnasked);
}

UnknownOutcomeAt::~UnknownOutcomeAt() { db::faults::cutAtStatement(0); }

QStringList boxesWhenTheOutcomeIsUnknown(const std::function<void()>& act, const std::function<void()>& after) {
    QStringList boxes;
    platform::setMsgBoxHandler([&](const platform::MsgBoxRequest& r) {
        boxes << r.text;
        return platform::Answer::Ok;
    });
    const int commit = lastCommitOf(act, after);
    boxes.clear();
    if (commit > 0) {
        UnknownOutcomeAt cut(commit);
        act();
    } else {
        ADD_FAILURE() << "the action sent no COMMIT";
    }
    platform::setMsgBoxHandler({});
    return boxes;
}

}  // namespace testsupport
