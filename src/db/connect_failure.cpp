#include "db/connect_failure.h"

#include <QSqlError>

#include "db/host_lookup.h"
#include "db/pq_driver.h"
#include "db/sqlite_driver.h"

namespace db {
namespace {
bool mentions(const QString& text, std::initializer_list<const char*> parts) {
    for (const char* p : parts)
        if (text.contains(QLatin1String(p), Qt::CaseInsensitive)) return true;
    return false;
}

// The server's texts in the words of libpq and of the server itself. A
// server that answers in another language falls through to the general
// sentence, which still names the server and keeps its text as the detail.
QString postgresReason(const QString& text, const QSqlDatabase& d) {
    QString server = d.hostName().isEmpty() ? QStringLiteral("localhost") : d.hostName();
    if (d.port() > 0) server += u':' + QString::number(d.port());
    const QString user = d.userName(), database = d.databaseName();
    if (d.lastError().nativeErrorCode() == silentServerCode())
        return QStringLiteral("数据库服务器没有回答：“%1”接受了连接，但在限定的时间内没有应答，服务器可能负载过重或已停止响应，或者网络中断。请稍后再试。")
            .arg(server);
    // A name no one could turn into an address is no server that is down:
    // the name, or this computer's name service, is what to check.
    if (d.lastError().nativeErrorCode() == hostNotFoundCode() || mentions(text, {"could not translate host name"}))
        return QStringLiteral("找不到数据库服务器“%1”：查不到这个服务器名称的网络地址，可能是名称写错了，或者本机的域名解析（DNS）"
                              "没有及时回答。请核对服务器名称，或者改用服务器的 IP 地址。")
            .arg(d.hostName());
    const bool roleMissing = mentions(text, {"role \""}) && mentions(text, {"does not exist"});
    if (roleMissing || mentions(text, {"authentication failed for user", "no password supplied", "password is required"}))
        return QStringLiteral("数据库服务器“%1”拒绝了用户“%2”的登录：用户名或密码不正确。").arg(server, user);
    if (mentions(text, {"database \""}) && mentions(text, {"does not exist"}))
        return QStringLiteral("数据库服务器“%1”上没有数据库“%2”。").arg(server, database);
    if (mentions(text, {"no pg_hba.conf entry", "pg_hba.conf rejects"}))
        return QStringLiteral("数据库服务器“%1”不允许本机以用户“%2”连接数据库“%3”（服务器的 pg_hba.conf 中没有本机的登录规则）。")
            .arg(server, user, database);
    if (mentions(text, {"too many clients", "remaining connection slots"}))
        return QStringLiteral("数据库服务器“%1”的连接数已满，请稍后再试。").arg(server);
    if (mentions(text, {"starting up", "shutting down", "in recovery mode"}))
        return QStringLiteral("数据库服务器“%1”正在启动或关闭，暂时不能连接，请稍后再试。").arg(server);
    if (mentions(text, {"support ssl", "certificate"}))
        return QStringLiteral("无法与数据库服务器“%1”建立加密连接（连接字符串的 SSL Mode 要求加密或验证证书）。").arg(server);
    if (mentions(text, {"connection refused", "timeout expired", "timed out", "no route to host",
                        "network is unreachable", "could not connect to server", "closed the connection unexpectedly"}))
        return QStringLiteral("无法连接数据库服务器“%1”：服务器没有运行、地址或端口不对，或者网络不通。").arg(server);
    return QStringLiteral("无法连接数据库服务器“%1”上的数据库“%2”。").arg(server, database);
}
}  // namespace

Error connectFailure(const QSqlDatabase& d) {
    const QSqlError e = d.lastError();
    QString text = (e.databaseText().isEmpty() ? e.driverText() : e.databaseText()).trimmed();
    bool numbered = false;
    const int number = e.nativeErrorCode().toInt(&numbered);
    const QString reason = dynamic_cast<const SqliteDriver*>(d.driver())
                               ? QStringLiteral("无法打开数据库文件“%1”。").arg(d.databaseName())
                               : postgresReason(text, d);
    if (text.isEmpty()) text = e.driverText();
    return Error(numbered ? number : 0, text.isEmpty() ? reason : reason + QStringLiteral("\n详细信息：") + text);
}

}  // namespace db
