/*
 * Repeats an action with its database session lost at one statement after another, and compares
 * what the boxes said with what was stored. For each run LostForGood arms the cut and, when that
 * statement comes, makes the database refuse new sessions; its destructor undoes both before the
 * stored state is read. The boxes of the run in progress are shared through one pointer, so the
 * action itself can ask what the user has been shown.
 */
#include "support/lost_for_good.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

#include "db/connection.h"
#include "platform/msgbox.h"
#include "support/db_fixture.h"
#include "support/harness.h"

namespace testsupport {
namespace {

QString fileOf(const QString& connString) {
    return db::ConnectionString::parse(connString).value(QStringLiteral("Data Source"));
}
QString catalogOf(const QString& connString) {
    return db::ConnectionString::parse(connString).value(QStringLiteral("Initial Catalog"));
}

// PostgreSQL applies this to new sessions only; one already open lives on, which is why the
// statement is cut as well.
void allowSessions(const QString& catalog, bool allow) {
    adminExec(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS %2")
                  .arg(catalog, allow ? QStringLiteral("true") : QStringLiteral("false")));
}

bool anyContains(const QStringList& boxes, const QStringList& parts) {
    for (const QString& b : boxes)
        for (const QString& p : parts)
            if (b.contains(p)) return true;
    return false;
}

// A read of the action that failed before its save says that it read
// nothing: the action ended there.
const QStringList kFailureMarks{QStringLiteral("没有保存"), QStringLiteral("不能保存"),
                                QStringLiteral("可能已经保存"), db::readLostLead()};
// Set only while `act` runs; at other times it is null and both questions below answer false.
const QStringList* g_runBoxes = nullptr;

}  // namespace

// The box of a read that failed after the action was saved.
const QStringList kSavedMarks{QStringLiteral("操作已经保存")};

bool lostForGoodShownFailure() { return g_runBoxes && anyContains(*g_runBoxes, kFailureMarks); }
bool lostForGoodShownSavedUnread() { return g_runBoxes && anyContains(*g_runBoxes, kSavedMarks); }

LostForGood::LostForGood(int n) : connString_(db::Connection::shared().connectionString()) {
    db::faults::cutAtStatement(n);
    db::faults::onStatement([this, n](int sent) {
        // Exactly n, not n and later: on SQLite a second refuse() would remove the ".away" file,
        // by then the only copy of the database.
        if (sent == n) refuse();
    });
}

void LostForGood::refuse() {
    refused_ = true;
    if (usePostgres()) {
        allowSessions(catalogOf(connString_), false);
        return;
    }
    const QString file = fileOf(connString_);
    // QFile::rename does not overwrite, so a leftover of that name would keep the database where
    // it is.
    QFile::remove(file + QStringLiteral(".away"));
    QFile::rename(file, file + QStringLiteral(".away"));
}

LostForGood::~LostForGood() {
    // The hooks go first, so that putting the database back neither meets the cut nor calls
    // refuse() again.
    db::faults::onStatement({});
    db::faults::cutAtStatement(0);
    // When the run ended before statement n nothing was moved or refused, and the shared
    // connection is left as it is.
    if (!refused_) return;
    if (usePostgres()) {
        allowSessions(catalogOf(connString_), true);
        return;
    }
    const QString file = fileOf(connString_);
    // Whatever a reconnect may have made in its place is not the database.
    db::Connection::shared().close();
    // The name has to be free before the rename, and the connection closed before either.
    QFile::remove(file);
    QFile::rename(file + QStringLiteral(".away"), file);
    try {
        db::Connection::shared().open(connString_);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the database could not be opened again: " << e.what();
    }
}

void expectTruthWhenLostForGood(const LostForGoodAction& a) {
    const QStringList& savedMarks = kSavedMarks;
    const QStringList& failureMarks = kFailureMarks;
    // There is no upper bound: an action that sends five statements is judged for n = 1 to 5, and
    // the run with n = 6 meets no cut, counts 5 and ends the loop. Starting at 1 at least matters
    // because 0 means no cut.
    for (int n = std::max(1, a.first);; ++n) {
        QStringList boxes;
        platform::setMsgBoxHandler([&boxes](const platform::MsgBoxRequest& r) {
            boxes << r.text;
            switch (r.buttons) {
            case platform::Buttons::YesNo:
            case platform::Buttons::YesNoCancel: return platform::Answer::Yes;
            case platform::Buttons::RetryCancel: return platform::Answer::Retry;
            default: return platform::Answer::Ok;
            }
        });
        a.reset();
        // What reset() showed is not part of the action's report.
        boxes.clear();
        int sent = 0;
        {
            LostForGood lost(n);
            g_runBoxes = &boxes;
            try {
                a.act();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the action let an error out: " << e.what();
            }
            g_runBoxes = nullptr;
            // Read inside the block, before the destructor changes the fault hooks and reopens the
            // database.
            sent = db::faults::statementsSent();
        }
        { Boxes unscriptedFail; }
        if (sent < n) break;  // every statement has had its run
        // Needs the database back in place, so it comes after the LostForGood has gone.
        const bool saved = a.saved();
        const std::string trace = QStringLiteral("lost for good from statement %1; boxes: %2")
                                      .arg(n)
                                      .arg(boxes.join(QStringLiteral(" | ")))
                                      .toStdString();
        if (saved) {
            EXPECT_TRUE(anyContains(boxes, savedMarks)) << "saved, and not told so; " << trace;
            // The mark for "may already have been saved" is left out here: it does not contradict
            // a stored result, though it does count as a warning when nothing was stored.
            EXPECT_FALSE(anyContains(boxes, {QStringLiteral("没有保存"), QStringLiteral("不能保存"), db::readLostLead()}))
                << "saved, and told that it was not; " << trace;
        } else {
            EXPECT_TRUE(anyContains(boxes, failureMarks)) << "not saved, and not told so; " << trace;
            EXPECT_FALSE(anyContains(boxes, savedMarks)) << "not saved, and told that it was; " << trace;
        }
    }
}

}  // namespace testsupport
