/*
 * Judges and reads the replies of the electronic-invoice service, and decides what an address may
 * open. A caller asks for success first and then takes out the ticket or the invoice, because the
 * two readers do not test for success themselves. Text that could not serve as a bill number gives
 * no result instead of an error. Service addresses are read from 系统设置表 at each call, and failures
 * go to a log file or a table row.
 */
#include "receipts/einvoice.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>
#include <stdexcept>

#include "common/http_post.h"
#include "common/log_file.h"
#include "db/query.h"
#include "platform/settings.h"
#include "platform/shell.h"

namespace receipts::einvoice {

// A missing row is an error here, while a row with an empty value is returned as it is.
QString setting(const QString& name) {
    db::Query q(QStringLiteral("SELECT 值 FROM 系统设置表 WHERE 名称 = ?"));
    q.bind(name).exec();
    if (!q.next())
        throw std::runtime_error(QStringLiteral("系统设置表中没有“%1”").arg(name).toStdString());
    return q.text(0);
}

namespace {
// Parameters are cut off before the comparison, so "Text/HTML; charset=utf-8" counts as
// "text/html". A missing content type counts as not declared.
bool declaredHtml(const QByteArray& contentType) {
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    return type == "text/html" || type == "application/xhtml+xml";
}
}  // namespace

// The character required after the name keeps longer names out: "<head>" matches, "<header>" does
// not.
bool isHtmlPage(const QString& text) {
    // The elements a page is made of; an XML reply of the service uses none
    // of them, and a lone "<" in a message is no tag.
    static const QRegularExpression page(
        QStringLiteral("<\\s*/?\\s*(!doctype|html|head|body|style|script|meta|link|title|div|span|table|iframe|form)[\\s>/]"),
        QRegularExpression::CaseInsensitiveOption);
    return page.match(text).hasMatch();
}

bool isSuccess(const Module1::TextReply& answer) {
    if (!answer.ok()) return false;
    const QString& reply = answer.text;
    if (reply.isEmpty()) return false;
    if (declaredHtml(answer.contentType) || isHtmlPage(reply)) return false;
    // A message such as "超过100次" or "余额不足100元" beside a failure code,
    // or with no code at all, must not pass for success.
    const QJsonDocument json = QJsonDocument::fromJson(reply.toUtf8());
    if (json.isObject()) {
        // A missing member comes back undefined, neither text nor number, and falls through to
        // failure. The text " 100 " passes because it is trimmed.
        const QJsonValue code = json.object().value(QStringLiteral("code"));
        if (code.isString()) return code.toString().trimmed() == QStringLiteral("100");
        if (code.isDouble()) return code.toDouble() == 100.0;
        return false;
    }
    // Reached by XML and plain text, and by a JSON array too, since the code test covers objects
    // alone.
    return reply.contains(QStringLiteral("100"));
}

// Cutting {"code":100,"data":"A1"} at the colons gives {"code" then 100,"data" then "A1"}, and the
// third piece is left as A1.
QString ticketOf(const QString& reply) {
    const QStringList pieces = reply.split(u':');
    if (pieces.size() < 3)
        throw std::runtime_error(QStringLiteral("无法从应答中读出PC小票：%1").arg(reply).toStdString());
    QString ticket = pieces[2];
    ticket.remove(u'"');
    ticket.remove(u'}');
    return ticket;
}

bool isPlausibleNumber(const QString& text) {
    if (text.isEmpty() || text.size() > kMaxNumberChars) return false;
    for (const QChar c : text) {
        // Format characters, such as a zero-width space, cannot be seen; two numbers that look the
        // same would differ in the database.
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) return false;
        if (c == u'<' || c == u'>' || c == u'&' || c == u'\'' || c == u'"' || c == u'\\') return false;
    }
    return true;
}

std::optional<QString> ticketIn(const QString& reply) {
    // Two colons make the three pieces ticketOf() needs, so it does not throw here.
    if (reply.count(u':') < 2) return std::nullopt;
    const QString ticket = ticketOf(reply);
    if (!isPlausibleNumber(ticket)) return std::nullopt;
    return ticket;
}

std::optional<IssuedInvoice> issuedInvoiceOf(const QString& reply) {
    const QString open = QStringLiteral("<content>"), close = QStringLiteral("</content>");
    const qsizetype from = reply.indexOf(open);
    if (from < 0) return std::nullopt;
    const qsizetype start = from + open.size();
    const qsizetype end = reply.indexOf(close, start);
    if (end < 0) return std::nullopt;
    const QByteArray bytes = QByteArray::fromBase64(reply.mid(start, end - start).trimmed().toLatin1());
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // The error flag is set by the decoding above, so it can be asked only afterwards.
    if (utf8.hasError()) text = QStringDecoder("GBK").decode(bytes);
    text.remove(QStringLiteral("<![CDATA"));
    IssuedInvoice out;
    // With "<![CDATA" gone, <PDF_URL><![CDATA[x]]></PDF_URL> yields the piece PDF_URL>[x]]>, whose
    // second part [x]] becomes x below. Closing tags start with a slash and match no name. Of a
    // repeated element the last one counts.
    for (const QString& piece : text.split(u'<')) {
        const QStringList parts = piece.split(u'>');
        const QString name = parts.value(0).trimmed();
        QString value = parts.value(1);
        if (name == u"FP_DM") out.code = value.trimmed();
        else if (name == u"FP_HM") out.number = value.trimmed();
        else if (name == u"PDF_URL" || name == u"SP_URL") {
            value.remove(u'[');
            value.remove(u']');
            (name == u"PDF_URL" ? out.pdfUrl : out.secondUrl) = value.trimmed();
        }
    }
    // The code becomes the bill's book and the number its number.
    if (!isPlausibleNumber(out.code) || !isPlausibleNumber(out.number)) return std::nullopt;
    return out;
}

std::optional<QString> shellTarget(const QString& target) {
    if (const std::optional<QUrl> web = platform::webAddress(target)) return web->toString(QUrl::FullyEncoded);
    // Not trimmed: what is checked is what is opened.
    QString path = target;
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"file") {
        // A host in a file address names another machine.
        if (!url.isValid() || !url.host().isEmpty()) return std::nullopt;
        path = url.toLocalFile();
    } else if (scheme.size() > 1) {
        // A one-letter scheme is a drive letter, as in C:\bills\1.pdf, and goes on as a path.
        return std::nullopt;  // http with blanks, mailto:, javascript:, a program's own scheme, ...
    }
    // A share on another machine is not a local file.
    if (path.startsWith(QStringLiteral("\\\\")) || path.startsWith(QStringLiteral("//"))) return std::nullopt;
    for (const QChar c : path)
        if (c.category() == QChar::Other_Control) return std::nullopt;
    const QFileInfo f(path);
    // A relative path would depend on the current folder; isFile() turns away folders and names
    // that do not exist.
    if (path != path.trimmed() || !f.isAbsolute() || !f.isFile()) return std::nullopt;
    return path;
}

// A missing row is no error here, unlike in setting(): the receipt window takes an empty address
// as scan-to-pay being switched off.
QString scanPayAddress() {
    db::Query q(QStringLiteral("SELECT 值 FROM 系统设置表 WHERE 名称 = ?"));
    return q.bind(QStringLiteral("扫码支付接口URL")).firstText().value_or(QString());
}

QString writeFailureLog(const QString& prefix, const QString& reply, const QDateTime& at) {
    return logfile::writeGbk(prefix, at, Module1::logExcerpt(reply) + QStringLiteral("\r\n"), logfile::Mode::Replace);
}

QString loggableAddress(const QString& address) {
    const QUrl url(address);
    // An address that does not parse is dropped whole, since its parts cannot be told apart for
    // removal.
    if (!url.isValid()) return QString();
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

void logTicketFailure(const QString& address, const QString& contract, const QString& userCode,
                      const QString& reply, const QDateTime& at) {
    db::Query q(QStringLiteral("INSERT INTO API日志记录 (operation, requestUrl, method, params, create_date, result) "
                               "VALUES (?, ?, ?, ?, ?, ?)"));
    // The values are bound in the order of the column list above; a change to one needs the same
    // change in the other.
    q.bind(QStringLiteral("PC合同开票")).bind(loggableAddress(address)).bind(QStringLiteral("POST"));
    q.bind(contract + QStringLiteral("  CzyDH=") + userCode).bind(at).bind(Module1::logExcerpt(reply)).execAlone();
}

}  // namespace receipts::einvoice
