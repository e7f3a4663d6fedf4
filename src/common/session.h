#pragma once
// The session: who is working, in which post of which department. Filled from
// the command line or by the login and post choice; read by every window.
#include <QString>

struct Session {
    QString SessionUserCode;  // 工号, or "超级用户" for the super user
    QString SessionUserName;
    QString SessionDeptCode;
    QString SessionDeptName;
    QString SessionPostCode;
    QString SessionPostName;
    QString SessionDeptCategoryCode;
    QString SessionDeptCategoryName;
    QString SessionPostCategoryCode;
    QString SessionPostCategoryName;
    QString SessionOrgName;
    // 封帐日期; nothing in the program sets it, so it stays empty.
    QString SessionClosingDate;
    // Set only by a login with the installation's super user id and
    // password. A staff number that reads "超级用户" is an employee like any
    // other and gets no more than the post gives.
    bool SessionSuperUser = false;

    // Also forgets what was read once for the user's log-in (the rights of
    // the post), so that the next log-in reads it afresh.
    void clearUser();
};

// The program's one session.
Session& session();
