/*
 * Keeps the program's one session object, built on the first call of session(), and clears its
 * user, department and post fields together with the cached rights.
 */
#include "common/session.h"

#include "common/permissions.h"

Session& session() {
    static Session s;
    return s;
}

void Session::clearUser() {
    SessionUserCode.clear(); SessionUserName.clear();
    SessionDeptCode.clear(); SessionDeptName.clear();
    SessionPostCode.clear(); SessionPostName.clear();
    SessionDeptCategoryCode.clear(); SessionDeptCategoryName.clear();
    SessionPostCategoryCode.clear(); SessionPostCategoryName.clear();
    SessionSuperUser = false;
    permissions::forgetSessionRights();
}
