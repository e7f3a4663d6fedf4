#pragma once
// Menu permissions by post: permission groups granted to a post
// (岗位权限设置) and the menus each group enables or disables
// (GroupPrivilege).
#include <QList>
#include <QString>

class QAction;
namespace db {
class Reads;
}

namespace app {

struct Grant {
    QString formName;  // a menu's name
    int popedom = 0;   // 1 enables the menu, 0 disables it
};

// The grants in force for the post, distinct, in ascending Popedom, so that
// a menu named by several grants ends enabled when any of them enables it.
// Throws db::Error.
QList<Grant> readGrants(const QString& postCode);
// The same read added to a group of reads: `grants` holds them once it ran.
void readGrants(db::Reads& reads, const QString& postCode, QList<Grant>& grants);

// 注销, 关于, 退出 and 其它模块 (and separators) stay enabled whatever the
// grants say.
bool alwaysEnabled(const QAction& menu);

// Disables every menu that is not always enabled.
void disableGrantedMenus(const QList<QAction*>& menus);

// Applies the grants in order to the first menu of each name; names of no
// menu here are skipped. Menus are named by their objectName.
void applyGrants(const QList<QAction*>& menus, const QList<Grant>& grants);

}  // namespace app
