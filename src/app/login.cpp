/*
 * Reads from the database what a login needs to know. Each helper adds one statement to a
 * db::Reads, together with a callback that writes the answer into a variable of the caller, which
 * must therefore live until the reads have run. readLogin runs three of them together, while
 * employeeMatches and currentPosts run one alone.
 */
#include "app/login.h"

#include <algorithm>

#include "db/connection.h"
#include "db/program_command.h"
#include "db/query.h"

namespace app {
namespace {
// Only blanks at the end go: "1001  " becomes "1001", while " 1001" keeps its leading blank and
// will not match "1001".
QString withoutTrailingBlanks(QString s) {
    while (!s.isEmpty() && s.back() == u' ') s.chop(1);
    return s;
}
}  // namespace

QString PostEntry::text() const {
    return values[3] + u' ' + values[5] + (mainPost ? QStringLiteral("(主要)") : QStringLiteral("(兼职)"));
}

namespace {
// The password loses blanks at both ends, the staff number only those at its end.
void readMatch(db::Reads& reads, const QString& typedStaffNumber, const QString& typedPassword, bool& matches) {
    reads.add(QStringLiteral("SELECT COUNT(*) FROM 员工档案 WHERE 工号 = ? AND 帐号密码 = ?"),
              [&matches](db::Query& q) { matches = db::scalar(q).toInt() > 0; })
        .bind(withoutTrailingBlanks(typedStaffNumber))
        .bind(typedPassword.trimmed());
}

bool staffTablePresent() {
    // A server database that was never set up lacks the table itself.
    const QStringList tables = db::Connection::shared().database().tables();
    return std::any_of(tables.begin(), tables.end(), [](const QString& t) {
        return t.compare(QStringLiteral("员工档案"), Qt::CaseInsensitive) == 0;
    });
}

// One row is enough for the answer, so the table is not counted.
void readAnyStaff(db::Reads& reads, bool& any) {
    reads.add(QStringLiteral("SELECT 1 FROM 员工档案 LIMIT 1"), [&any](db::Query& q) { any = q.next(); });
}

void readPosts(db::Reads& reads, const QString& typedStaffNumber, QList<PostEntry>& posts);
}  // namespace

bool employeeMatches(const QString& typedStaffNumber, const QString& typedPassword) {
    return db::readAlone<bool>([&](db::Reads& r, bool& out) { readMatch(r, typedStaffNumber, typedPassword, out); });
}

QString noStaffMessage() {
    return QStringLiteral("数据库中还没有员工档案，无法登录！\n\n"
                          "请在员工档案、职能部门、岗位中建立组织机构和员工，"
                          "或者运行 %1 建立示范组织（工号 1001，密码 123456）。")
        .arg(db::programCommand(QStringLiteral("--setup-database --demo")));
}

namespace {
// The inner joins drop an assignment whose post, department, category or employee row is missing,
// so such a user can end up with no post at all.
void readPosts(db::Reads& reads, const QString& typedStaffNumber, QList<PostEntry>& posts) {
    db::Query& q = reads.add(QStringLiteral(
        "SELECT e.姓名, d.职能部门编号, d.职能部门名称, p.岗位代号, p.岗位名称, "
        "c.部门类别代号, c.部门类别名称, t.岗位类别编号, t.岗位类别名称, a.主要岗位 "
        "FROM 岗位员工new a "
        "INNER JOIN 岗位信息new p ON a.岗位代号 = p.岗位代号 "
        "INNER JOIN 职能部门new d ON p.职能部门代号 = d.职能部门编号 "
        "INNER JOIN 岗位类别 t ON p.岗位类别代号 = t.岗位类别编号 "
        "INNER JOIN 职能部门类别 c ON d.职能部门类别代号 = c.部门类别代号 "
        "INNER JOIN 员工档案 e ON a.员工代号 = e.工号 "
        "WHERE a.员工代号 = ? AND e.离职日期 IS NULL AND a.离岗日期 IS NULL"),
        [&posts, typedStaffNumber](db::Query& row) {
            posts.clear();
            while (row.next()) {
                PostEntry p;
                p.values << typedStaffNumber;
                // The staff number already holds place 0, so column i lands in values[i + 1]:
                // 职能部门名称 is column 2 and values[3], which text() shows. Changing the column order
                // here also affects List1_DblClick. Column 9, the main-post mark, stays out of the
                // list.
                for (int i = 0; i < 9; ++i) p.values << row.text(i);
                p.mainPost = row.toInt(9) != 0;
                posts.push_back(p);
            }
        });
    q.bind(withoutTrailingBlanks(typedStaffNumber));
}
}  // namespace

QList<PostEntry> currentPosts(const QString& typedStaffNumber) {
    return db::readAlone<QList<PostEntry>>([&](db::Reads& r, QList<PostEntry>& out) { readPosts(r, typedStaffNumber, out); });
}

LoginReads readLogin(const QString& typedStaffNumber, const QString& typedPassword) {
    LoginReads out;
    // The posts are read with the password's check, and used only when it
    // matched.
    db::Reads reads;
    readAnyStaff(reads, out.anyStaff);
    readMatch(reads, typedStaffNumber, typedPassword, out.matches);
    readPosts(reads, typedStaffNumber, out.posts);
    try {
        reads.run();
    } catch (const std::exception& e) {
        // The catalogue is asked only when the reads failed: most log-ins
        // find the table there. A lost session says nothing about it.
        if (db::sessionLost(e) || staffTablePresent()) throw;
        // With anyStaff still false, loginClicked answers with noStaffMessage, as for an empty
        // table.
        return LoginReads();
    }
    // A caller that forgets to look at matches still gets no posts for a wrong password.
    if (!out.matches) out.posts.clear();
    return out;
}

}  // namespace app
