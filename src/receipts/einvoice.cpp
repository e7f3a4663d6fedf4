#include "receipts/einvoice.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QUrl>
#include <stdexcept>

#include "common/http_post.h"
#include "db/query.h"
#include "platform/settings.h"

namespace receipts::einvoice {

QString setting(const QString& name) {
    db::Query q(QStringLiteral("SELECT 值 FROM 系统设置表 WHERE 名称 = ?"));
    q.bind(name).exec();
    if (!q.next())
        throw std::runtime_error(QStringLiteral("系统设置表中没有“%1”").arg(name).toStdString());
    return q.text(0);
}

bool isSuccess(const QString& reply) { return reply.contains(QStringLiteral("100")); }

QString ticketOf(const QString& reply) {
    const QStringList pieces = reply.split(u':');
    if (pieces.size() < 3)
        throw std::runtime_error(QStringLiteral("无法从应答中读出PC小票：%1").arg(reply).toStdString());
    QString ticket = pieces[2];
    ticket.remove(u'"');
    ticket.remove(u'}');
    return ticket;
}

QString writeFailureLog(const QString& prefix, const QString& reply, const QDateTime& at) {
    const QString path = QDir(platform::programFolder())
                             .filePath(prefix + at.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".Log"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(QStringLiteral("无法写入日志文件 %1：%2").arg(path, f.errorString()).toStdString());
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk.encode(Module1::logExcerpt(reply) + QStringLiteral("\r\n"));
    if (f.write(bytes) != bytes.size())
        throw std::runtime_error(QStringLiteral("无法写入日志文件 %1：%2").arg(path, f.errorString()).toStdString());
    return path;
}

QString loggableAddress(const QString& address) {
    const QUrl url(address);
    if (!url.isValid()) return QString();
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

void logTicketFailure(const QString& address, const QString& contract, const QString& userCode,
                      const QString& reply, const QDateTime& at) {
    db::Query q(QStringLiteral("INSERT INTO API日志记录 (operation, requestUrl, method, params, create_date, result) "
                               "VALUES (?, ?, ?, ?, ?, ?)"));
    q.bind(QStringLiteral("PC合同开票")).bind(loggableAddress(address)).bind(QStringLiteral("POST"));
    q.bind(contract + QStringLiteral("  CzyDH=") + userCode).bind(at).bind(Module1::logExcerpt(reply)).exec();
}

}  // namespace receipts::einvoice
