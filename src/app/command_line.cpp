/*
 * Turns the suite's command line into a session and checks that session against the posts on
 * record. Parsing works on the text alone, and applyToSession then copies the fields.
 * commandLineSessionIsValid reads the session, so it belongs after that copy and needs the
 * connection open.
 */
#include "app/command_line.h"

#include "app/login.h"
#include "app/super_user.h"
#include "common/session.h"
#include "db/query.h"

namespace app {

std::optional<CommandLine> parseCommandLine(const QString& text) {
    const QStringList parts = text.split(QStringLiteral("【】"));
    // Empty parts count, since split keeps them: a line that ends right after its second "【】" has
    // three parts and an empty organisation name.
    if (parts.size() < 3) return std::nullopt;
    const QStringList fields = parts[0].split(QStringLiteral("{}"));
    if (fields.size() < 10) return std::nullopt;
    return CommandLine{fields.mid(0, 10), parts[1], parts[2]};
}

void applyToSession(const CommandLine& line, Session& s) {
    QString* const targets[] = {&s.SessionUserCode,         &s.SessionUserName,         &s.SessionDeptCode,
                                &s.SessionDeptName,         &s.SessionPostCode,         &s.SessionPostName,
                                &s.SessionDeptCategoryCode, &s.SessionDeptCategoryName, &s.SessionPostCategoryCode,
                                &s.SessionPostCategoryName};
    for (int i = 0; i < 10; ++i) *targets[i] = line.fields[i];
}

bool commandLineSessionIsValid(const Session& s) {
    const QString& code = s.SessionUserCode;
    // The code must match without trimming, unlike the names below, so one with a blank at either
    // end is refused.
    if (code.isEmpty() || code != code.trimmed() || code == kSuperUserCode) return false;
    // The names travel onto bills and into rows (开票人, status bars): they
    // must be the staff tables' own, like the codes.
    const QString line[] = {s.SessionUserName,         s.SessionDeptCode,         s.SessionDeptName,
                            s.SessionPostCode,         s.SessionPostName,         s.SessionDeptCategoryCode,
                            s.SessionDeptCategoryName, s.SessionPostCategoryCode, s.SessionPostCategoryName};
    for (const PostEntry& post : currentPosts(code)) {
        bool same = true;
        // line[0] to line[8] pair with values[1] to values[9]. All nine must agree within a single
        // post; a mixture of two posts fails.
        for (int i = 0; i < 9 && same; ++i) same = post.values[i + 1].trimmed() == line[i].trimmed();
        if (same) return true;
    }
    return false;
}

}  // namespace app
