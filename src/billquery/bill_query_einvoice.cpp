/*
 * Finds the electronic invoice that replaced an exchanged bill, and asks the invoice service again
 * for an electronic bill. The book's name decides which settings row gives the service address,
 * and the posted body carries nothing but the encoded bill number. A reply is accepted, refused or
 * missing; of these three, a refusal alone leaves a log row.
 */
#include "billquery/bill_query_einvoice.h"

#include <QUrl>
#include <stdexcept>

#include "common/http_post.h"
#include "db/query.h"
#include "receipts/einvoice.h"

namespace billquery {
namespace {
const QString kPlatformBook = QStringLiteral("Tolvenu");
const QString kPlatformSetting = QStringLiteral("Tolvenu电子发票PC接口");
}  // namespace

bool isElectronicBook(const QString& book) {
    return book.contains(receipts::einvoice::kTicketBook) || book.contains(kPlatformBook);
}

QString reissueSettingName(const QString& book) {
    return book.contains(receipts::einvoice::kTicketBook) ? receipts::einvoice::kInvoiceSetting : kPlatformSetting;
}

InvoiceAddresses replacingInvoice(const QString& book, const QString& number) {
    db::Query q(QStringLiteral("SELECT PDFURL, SPURL FROM 票据 WHERE 被换票入库单编号 = ? AND 被换票票据编号 = ?"
                               " ORDER BY ID"));
    q.bind(book).bind(number).exec();
    if (!q.next())
        throw std::runtime_error(
            QStringLiteral("没有找到票据 %1 %2 换开的电子发票").arg(book, number).toStdString());
    InvoiceAddresses a;
    // The null flags are read apart from the texts, so that none() can tell a missing address from
    // one stored as empty text.
    a.pdfSet = !q.isNull(0);
    a.spSet = !q.isNull(1);
    a.pdf = q.text(0);
    a.sp = q.text(1);
    return a;
}

QString reissueBody(const QString& number) {
    // The number is data: encoded, it cannot add fields of its own.
    return QStringLiteral("pjbh=") + QString::fromLatin1(QUrl::toPercentEncoding(number));
}

Reissue requestReissue(QObject* caller, const QString& book, const QString& number, const QString& userCode,
                       const QDateTime& at, QString* why) {
    namespace einvoice = receipts::einvoice;
    const QString address = einvoice::setting(reissueSettingName(book));
    const QString body = reissueBody(number);
    const Module1::TextReply answer = Module1::HttpPostText(caller, address, body);
    const QString& reply = answer.text;
    // An empty reply is settled before success is judged: there is no answer to log, so the caller
    // gets the failure text instead.
    if (reply.isEmpty()) {
        if (why) *why = answer.failure;
        return Reissue::NoReply;
    }
    if (einvoice::isSuccess(answer)) return Reissue::Accepted;
    db::Query log(QStringLiteral("INSERT INTO API日志记录 (operation, requestUrl, method, params, create_date, result)"
                                 " VALUES (?, ?, ?, ?, ?, ?)"));
    log.bind(QStringLiteral("PC合同补开票")).bind(einvoice::loggableAddress(address)).bind(QStringLiteral("POST"));
    // Drops the milliseconds: 10:15:30.750 is logged as 10:15:30.
    const QDateTime second = at.addMSecs(-at.time().msec());
    // The user code is added to the logged parameters; the body that was posted does not hold it.
    log.bind(body + QStringLiteral("  CzyDH=") + userCode).bind(second).bind(Module1::logExcerpt(reply)).execAlone();
    return Reissue::Refused;
}

}  // namespace billquery
