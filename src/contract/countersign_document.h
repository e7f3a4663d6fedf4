#pragma once
// The administrative-office countersign document of a contract: the two
// templates of SystemSetup, filling them from the contract, the document
// number, and writing the document with its route, deliveries and
// attachment copies.
#include <QByteArray>
#include <QString>
#include <vector>

#include "contract/approval_route.h"

namespace contract {

struct CountersignTemplates {
    QString countersign;
    QString plan;
};
// True when the countersign template is set; the plan template is read then.
bool 在行政办公审批(CountersignTemplates& t);

struct CountersignFields {
    QString name, number, dept, type, start, end, amount, counterparty, terms;
    bool qualified = false;
};
// Contract data goes in HTML-escaped: it is text, not markup.
QString fillCountersign(QString tpl, const CountersignFields& f);
// The plan table for the contract's plan rows; empty without rows. Throws
// when the template lacks its row marks.
QString planTable(QString tpl, bool receipts, const QString& number);

QString documentNumber(int serial);
QByteArray utf16le(const QString& text);

struct CountersignDocument {
    QString html;  // filled template and plan table, number still a placeholder
    QString title, contractNumber, deptCode;
    int contractId = 0;
    std::vector<RouteStep> route;
    bool parallel = false;
};
// Writes the document, its attachments, route and deliveries and marks the
// contract submitted, in one transaction; returns the document number.
QString submitCountersign(const CountersignDocument& d);

}  // namespace contract
