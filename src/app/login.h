#pragma once
// The checks behind the login button: the employee and the current posts.
#include <QList>
#include <QString>
#include <QStringList>

namespace app {

// One current post of the user, as the post list keeps it.
struct PostEntry {
    // The staff number as typed, 姓名, 职能部门编号, 职能部门名称, 岗位代号,
    // 岗位名称, 部门类别代号, 部门类别名称, 岗位类别编号, 岗位类别名称.
    QStringList values;
    bool mainPost = false;
    // 职能部门名称 + " " + 岗位名称 + "(主要)" or "(兼职)".
    QString text() const;
};

// A row of 员工档案 with the staff number and the password (both as the
// suite stores them; the password without blanks at its ends). The staff
// number is compared without its trailing blanks, as the suite's database
// compares texts.
bool employeeMatches(const QString& typedStaffNumber, const QString& typedPassword);

// What the login says on a database without staff.
QString noStaffMessage();

// The current posts: assignments without 离岗日期 of an employee without
// 离职日期, in the database's order. The posts' and departments' own end
// dates do not count.
QList<PostEntry> currentPosts(const QString& typedStaffNumber);

// What the login button reads, sent together: whether 员工档案 has any row
// (a database just set up has none, one never set up lacks the table, and
// the login then says so instead of calling the password wrong or showing a
// database error), employeeMatches and currentPosts as above.
struct LoginReads {
    bool anyStaff = false;
    bool matches = false;
    QList<PostEntry> posts;
};
LoginReads readLogin(const QString& typedStaffNumber, const QString& typedPassword);

}  // namespace app
