#pragma once
// The electronic-invoice service as the receipt window reaches it: its
// addresses in 系统设置表, how a reply is judged and read, and where failed
// replies are recorded.
#include <QDateTime>
#include <QString>
#include <optional>

#include "common/http_post.h"

namespace receipts::einvoice {

inline const QString kTicketBook = QStringLiteral("PC小票");
inline const QString kTicketSetting = QStringLiteral("获取PC小票接口");
inline const QString kInvoiceSetting = QStringLiteral("电子发票PC开票接口");

// The 值 of the first row with this 名称; throws when there is none.
QString setting(const QString& name);

// Whether a reply of the service reports success; the bill query's reissue
// and the receipt window judge by it alike. Only a 2xx answer can: an error
// page, a redirect not followed or a failed request is a failure whatever
// its text says. Of a 2xx answer:
//  - an HTML page (declared as one, or markup of a page in its text) is a
//    proxy's or a portal's, never the service's: a failure, even where its
//    style sheet says "width:100%";
//  - a JSON object reports success exactly when its `code` member is 100 (a
//    number or a text), whatever else it says; without a code it is a
//    failure, even with "100" in its message;
//  - any other text succeeds when "100" occurs anywhere in it.
// An empty reply is a failure.
bool isSuccess(const Module1::TextReply& reply);
// Whether the text holds the markup of an HTML page.
bool isHtmlPage(const QString& text);

// The ticket of a successful ticket reply: the third piece of the reply cut
// at every colon, without double quotes and closing braces. Throws when the
// reply has fewer than three pieces.
QString ticketOf(const QString& reply);

// Whether a text taken from a reply can be a ticket, an invoice number or an
// invoice code, under which a bill is registered: not empty, at most
// kMaxNumberChars characters, no blanks, control characters or markup.
inline constexpr qsizetype kMaxNumberChars = 64;
bool isPlausibleNumber(const QString& text);
// The ticket of a ticket reply when the reply has one that is plausible;
// nothing otherwise (the reply is then a failure like a refusal).
std::optional<QString> ticketIn(const QString& reply);

// The invoice an issue reply reports: the Base64 text between "<content>"
// and "</content>", decoded (UTF-8, or GBK when it is not UTF-8), with every
// "<![CDATA" removed, read as elements: FP_DM (the invoice code), FP_HM (the
// invoice number), PDF_URL and SP_URL (square brackets removed). nullopt
// when the reply has no content or its invoice code or number is not
// plausible (isPlausibleNumber).
struct IssuedInvoice {
    QString code;
    QString number;
    QString pdfUrl;
    QString secondUrl;
};
std::optional<IssuedInvoice> issuedInvoiceOf(const QString& reply);

// What the shell is given to open for this: the web address as checked
// (platform::webAddress), or an existing local file named by its absolute
// path or a file: address without a host. Nothing for anything else an
// address from the service could name (another scheme, a share on another
// machine, a program to start, a text with blanks or a second line).
std::optional<QString> shellTarget(const QString& fileOrAddress);

// The scan-to-pay address: 值 of the first "扫码支付接口URL" row; empty when
// there is none.
QString scanPayAddress();

// Writes the reply, as one GBK line, to `prefix` + yyyyMMddHHmmss + ".Log" in
// the program folder (replacing a file of the same second). Returns the
// file's path.
QString writeFailureLog(const QString& prefix, const QString& reply, const QDateTime& at);

// An address as it may be recorded: without the user information, query and
// fragment, where a service's key or password would travel.
QString loggableAddress(const QString& address);

// The API日志记录 row of a ticket request whose reply reports no success.
void logTicketFailure(const QString& address, const QString& contract, const QString& userCode,
                      const QString& reply, const QDateTime& at);

}  // namespace receipts::einvoice
