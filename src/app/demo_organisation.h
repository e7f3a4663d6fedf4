#pragma once
// The demonstration organisation that the set-up command adds on request
// (--setup-database --demo), so that a newcomer can log in, choose a post and
// walk every window with figures in it:
//
//   staff  password  posts
//   1001   123456    总经理 of 示范物业总公司 (main): every menu
//   1002   123456    财务经理 of 财务部 (main) and 合同管理员 of 合同管理部
//                    (part-time): the post list; every menu as 合同管理员
//   1003   123456    出纳 of 财务部 (main): some menus
//   1004   123456    项目经理 of 阳光花园管理处 (main): some menus
//
// The management office 阳光花园管理处 (0201) holds the contracts: receipt
// contracts in force with receipts on program-numbered bills and on a bill
// book, one ending within the reminder's sixty days, a draft, payment
// contracts in force (one payment form made), in approval, approved and
// terminated. Beside them the money settings every window reads: charge and
// tax items, bill types and templates, payment methods, subjects and their
// categories, approval rules, this year's budgets, bank cards and
// electronic-invoice addresses that lead nowhere.
//
// It sets no super user: that is an installation setting, which outlives the
// demonstration database and would open a server database to anyone who
// knew the demonstration's password.
#include <QDate>
#include <QString>

namespace app {

QString demoOrganisationName();

// Writes the organisation's rows on the current connection; the caller holds
// the transaction. Every date of its contracts, plans, receipts, bills,
// payments and budgets is counted from `today`, so that the reminders and
// statistics show them whenever the demonstration is made.
void createDemoOrganisation(const QDate& today = QDate::currentDate());

}  // namespace app
