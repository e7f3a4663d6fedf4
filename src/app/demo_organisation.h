#pragma once
// The demonstration organisation an embedded database gets on its first run,
// so that a newcomer can log in, choose a post and reach every menu:
//
//   staff  password  posts
//   1001   123456    总经理 of 示范物业总公司 (main): every menu
//   1002   123456    财务经理 of 财务部 (main) and 合同管理员 of 合同管理部
//                    (part-time): the post list; every menu as 合同管理员
//   1003   123456    出纳 of 财务部 (main): some menus
//   1004   123456    项目经理 of 阳光花园管理处 (main): some menus
//
// It sets no super user: that is an installation setting, which outlives the
// demonstration database and would open a server database to anyone who
// knew the demonstration's password.
#include <QString>

namespace app {

QString demoOrganisationName();

// Writes the organisation's rows on the current connection; the caller holds
// the transaction.
void createDemoOrganisation();

}  // namespace app
