/*
 * Reads which menus a post's permission groups switch on or off and carries that over to the menu
 * actions. applyGrants touches just the menus a grant names, so disableGrantedMenus has to run
 * before it if a menu without a grant is to end up disabled.
 */
#include "app/menu_permissions.h"

#include <QAction>

#include "app/text_param.h"
#include "db/query.h"

namespace app {

// `grants` is captured by reference and filled when the reads run, so it must outlive them.
void readGrants(db::Reads& reads, const QString& postCode, QList<Grant>& grants) {
    // An unset Popedom comes first, so that a grant of 1 has the last word.
    db::Query& q = reads.add(QStringLiteral(
        "SELECT DISTINCT g.FormName, g.Popedom FROM 岗位权限设置 p "
        "INNER JOIN GroupPrivilege g ON p.组代号 = g.GroupID "
        "WHERE p.授权 = 1 AND p.岗位代号 = ? ORDER BY ") +
        db::Connection::shared().dialect().nullsFirst(QStringLiteral("g.Popedom")), [&grants](db::Query& row) {
            // Running the read again replaces the old grants instead of adding to them.
            grants.clear();
            while (row.next()) grants.push_back(Grant{row.text(0), row.toInt(1)});
        });
    q.bind(textParam(postCode));
}

QList<Grant> readGrants(const QString& postCode) {
    return db::readAlone<QList<Grant>>([&](db::Reads& r, QList<Grant>& out) { readGrants(r, postCode, out); });
}

bool alwaysEnabled(const QAction& menu) {
    static const QStringList names = {QStringLiteral("注销"), QStringLiteral("关于"), QStringLiteral("退出"),
                                      QStringLiteral("其它模块")};
    // The names are matched against objectName, not the visible text.
    return menu.isSeparator() || menu.text() == QLatin1String("-") || names.contains(menu.objectName());
}

void disableGrantedMenus(const QList<QAction*>& menus) {
    for (QAction* m : menus)
        if (!alwaysEnabled(*m)) m->setEnabled(false);
}

void applyGrants(const QList<QAction*>& menus, const QList<Grant>& grants) {
    for (const Grant& g : grants) {
        for (QAction* m : menus) {
            if (m->objectName() != g.formName) continue;
            m->setEnabled(false);
            m->setEnabled(g.popedom != 0);
            break;
        }
    }
}

}  // namespace app
