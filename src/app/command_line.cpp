#include "app/command_line.h"

#include "app/super_user.h"
#include "common/session.h"
#include "db/query.h"

namespace app {

std::optional<CommandLine> parseCommandLine(const QString& text) {
    const QStringList parts = text.split(QStringLiteral("【】"));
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
    if (s.SessionUserCode.isEmpty() || s.SessionUserCode == kSuperUserCode) return false;
    db::Query q(QStringLiteral(
        "SELECT COUNT(*) FROM 员工档案 e "
        "INNER JOIN 岗位员工new a ON a.员工代号 = e.工号 "
        "INNER JOIN 岗位信息new p ON p.岗位代号 = a.岗位代号 "
        "WHERE e.工号 = ? AND e.离职日期 IS NULL AND a.岗位代号 = ? AND a.离岗日期 IS NULL "
        "AND p.职能部门代号 = ?"));
    q.bind(s.SessionUserCode).bind(s.SessionPostCode).bind(s.SessionDeptCode).exec();
    return db::scalar(q).toInt() > 0;
}

}  // namespace app
