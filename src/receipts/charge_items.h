#pragma once
// The management offices of a department and the charge-item catalogue of an
// office: every active charge item with the office's tax settings for it.
#include <QList>
#include <QString>

#include "values/decimal.h"

namespace db {
class Reads;
}

namespace receipts {

struct Office {
    QString code;  // GYD_DH
    QString name;
    QString text() const { return code + u' ' + name; }
};
// The offices of the department (设置管理处 joined with 职能部门new), in the
// order the database gives them.
QList<Office> loadOffices(const QString& deptCode);
// The same read added to a group of reads: `offices` holds them once it ran.
void readOffices(db::Reads& reads, const QString& deptCode, QList<Office>& offices);

struct ChargeItem {
    QString dh;
    QString xm;
    QString subject;   // 对应科目
    QString category;  // 收费类别
    Decimal ratePercent;  // 0 where the office has no settings row
    QString taxSubject;   // 应税科目
    QString skdh;
    QString skxm;
};
using ChargeItemCatalogue = QList<ChargeItem>;

// The active items (no 终止日期) with the office's settings, by category
// and then item code. Null texts come back empty.
ChargeItemCatalogue loadCatalogue(const QString& officeCode);
void readCatalogue(db::Reads& reads, const QString& officeCode, ChargeItemCatalogue& catalogue);
// The offices, and in the group's next round the catalogue of the first of
// them (the office a window starts on); an empty catalogue without offices.
void readOfficesWithCatalogue(db::Reads& reads, const QString& deptCode, QList<Office>& offices,
                              ChargeItemCatalogue& catalogue);

// What a line takes from its charge item (the current charge item of a
// lookup): the rate as a fraction held to four places (6 % gives 0.06, 16.667 % gives 0.1667) and the codes.
struct ItemRate {
    Decimal rate;
    QString taxSubject;
    QString skdh;
    QString skxm;
    QString subject;
};
// The first entry with exactly this code. An item that is not in the
// catalogue (ended since its line was filled, or another office's) gives
// rate 0 and empty codes, like an item without settings at the office.
ItemRate 查找当前税率(const ChargeItemCatalogue& catalogue, const QString& code);

}  // namespace receipts
