#pragma once
// The electronic invoices of the bill query: the invoice that replaced an
// exchanged paper bill, and a new request to the invoice service for an
// electronic bill whose first request failed.
#include <QDateTime>
#include <QString>

class QObject;

namespace billquery {

// Electronic bills are kept in the receipt window's "PC小票" book or in the
// books of the invoice platform, whose numbers contain "Tolvenu".
bool isElectronicBook(const QString& book);
// The 系统设置表 row that names the service address for a bill of `book`.
QString reissueSettingName(const QString& book);

// The addresses of the electronic invoice that replaced a bill (the first
// such row). Throws when no invoice replaced it.
struct InvoiceAddresses {
    bool pdfSet = false;  // PDFURL has a value
    bool spSet = false;   // SPURL has a value
    QString pdf, sp;
    bool none() const { return !pdfSet && !spSet; }
    // PDFURL when it is not empty, else SPURL.
    QString address() const { return pdf.isEmpty() ? sp : pdf; }
};
InvoiceAddresses replacingInvoice(const QString& book, const QString& number);

// The request body: the bill number, form-encoded.
QString reissueBody(const QString& number);

enum class Reissue {
    Accepted,  // the service reported success
    Refused,   // the service answered without success; the answer is logged
    NoReply,   // no answer (a failure the HTTP helper has already shown)
};
// Posts the reissue request for the bill to the service address of its book
// on behalf of `caller` (the waiting window) and judges the reply. A refusal
// is logged in API日志记录 with the user's code. Without an answer, `why`
// gets the reason, for the caller's message. Throws when the address is not
// set or the log row cannot be written.
Reissue requestReissue(QObject* caller, const QString& book, const QString& number, const QString& userCode,
                       const QDateTime& at = QDateTime::currentDateTime(), QString* why = nullptr);

}  // namespace billquery
