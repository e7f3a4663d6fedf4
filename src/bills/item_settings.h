#pragma once
// The invoicing item settings of a management office: how each charge item
// maps onto an item of the invoicing software (税控盘收费项目设置).
#include <QList>
#include <QString>
#include <QStringList>

#include "receipts/charge_items.h"

namespace bills {

// A management office, as the receipt window lists it too.
using OfficeEntry = receipts::Office;
// The offices of every department in which the user holds a post, by code.
QList<OfficeEntry> userOffices(const QString& userCode);

// One active charge item as the settings grid lists it.
struct ChargeItemRow {
    QString item;      // DH + " " + XM
    QString shown;     // 显示名称
    QString subject;   // default taxable subject: code + " " + name, or empty
};
// The charge items without 终止日期, by code.
QList<ChargeItemRow> activeChargeItems();

// One stored settings row of an office.
struct TaxItemRow {
    QString dh;
    QString skdh;
    QString skxm;
    QString rate;
    qint64 id = 0;
    QString subject;  // code + " " + name of the joined subject; empty when none
};
QList<TaxItemRow> officeTaxRows(const QString& officeCode);

struct Subject {
    QString code;
    QString name;
    QString parent;  // empty at the top
    QString text() const { return code + u' ' + name; }
};
// Every subject, shorter codes first, then by code.
QList<Subject> subjectsForTree();

// A grid row as the save and the apply take it.
struct SettingsRow {
    QString item;     // column 1
    QString subject;  // column 3
    QString skdh, skxm, rate;  // columns 4 to 6
    QString id;       // column 7
};
// The number (from 1) of the first row with some but not all of columns 4
// to 6 filled; 0 when every row is complete or empty.
int firstIncompleteRow(const QList<SettingsRow>& rows);
// Updates the rows with an ID and inserts those without, for every row whose
// column 4 is filled, in one transaction; false when there was nothing to
// write.
bool saveSettingsRows(const QString& officeCode, const QList<SettingsRow>& rows);
// Replaces every target office's rows with the saved rows (those with an ID),
// in one transaction; nothing is touched when there is no saved row.
void applySettingsRows(const QStringList& targetCodes, const QList<SettingsRow>& rows);

}  // namespace bills
