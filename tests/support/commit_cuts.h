#pragma once
// What the user is told when an action's write, or the COMMIT that ends it,
// meets a lost session: read from the runs of a cut matrix that lost each
// COMMIT's answer once (CutAction::loseCommitAnswers).
#include <gtest/gtest.h>

#include "support/cut_matrix.h"

namespace testsupport {

// For each COMMIT of the action, the runs cut at it and at the statement
// before it (the write, for an action of one statement) reported a failure
// in exactly one box saying that nothing was saved.
inline void expectCommitCutsToldNotSavedOnce(const std::vector<CutRunResult>& runs) {
    int commits = 0;
    for (const CutRunResult& lost : runs) {
        if (!lost.answerLost) continue;
        ++commits;
        for (const CutRunResult& r : runs) {
            if (r.answerLost || (r.cutAt != lost.cutAt && r.cutAt != lost.cutAt - 1)) continue;
            const std::string trace = QStringLiteral("statement %1 cut; boxes: %2")
                                          .arg(r.cutAt)
                                          .arg(r.boxes.join(QStringLiteral(" | ")))
                                          .toStdString();
            EXPECT_TRUE(r.failed && !r.succeeded) << trace;
            EXPECT_EQ(r.boxes.filter(QStringLiteral("没有保存")).size(), 1) << trace;
        }
    }
    EXPECT_GT(commits, 0) << "the action sent no COMMIT";
}

}  // namespace testsupport
