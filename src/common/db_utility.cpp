#include "common/db_utility.h"

#include <QFile>
#include <stdexcept>

#include "common/error_box.h"
#include "common/xlsx_package.h"
#include "db/query.h"
#include "platform/msgbox.h"
#include "platform/regular_file.h"

namespace {

constexpr qsizetype kChunk = 2048;

// Sizes of the chunks a transfer of n bytes moves, in order: the remainder
// (when there is one), then the whole chunks.
template <class F>
void forEachChunk(qsizetype n, F&& f) {
    if (n % kChunk != 0) f(n % kChunk);
    for (qsizetype i = 0; i < n / kChunk; ++i) f(kChunk);
}

std::runtime_error fileError(const QString& text) { return std::runtime_error(text.toStdString()); }

}  // namespace

namespace basDBUtility {

bool FileToField(QByteArray& field, const QString& fileName) {
    // A device, a FIFO or a file still being written is refused by name, not
    // stored as an attachment that holds nothing or only its beginning.
    field.append(platform::readRegularFile(fileName));
    return true;
}

QDate GetServerDate() {
    try {
        db::Query q(QStringLiteral("SELECT %1 AS 系统时间").arg(db::Connection::shared().dialect().currentDateTime()));
        q.exec();
        if (!q.next()) return {};
        return q.date(0);
    } catch (const std::exception& e) {
        errbox::show(e, errbox::Form::Numbered, QStringLiteral("提示"), platform::Icon::Information);
        return {};
    }
}

}  // namespace basDBUtility

namespace Module1 {

bool SaveFieldToFile(const QVariant& field, const QString& fileName) {
    if (field.isNull()) return false;
    const QByteArray bytes = field.toByteArray();
    if (bytes.size() <= kEmptyFieldMaxBytes) return false;
    try {
        // Written beside the target and renamed over it once complete, so a
        // failure never leaves a truncated file under the attachment's name;
        // an earlier file's place is taken as a workbook's is.
        xlsx::saveThroughTemp(fileName, [&](const QString& temp) {
            QFile file(temp);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw fileError(QStringLiteral("无法创建文件“%1”：%2").arg(fileName, file.errorString()));
            qsizetype pos = 0;
            forEachChunk(bytes.size(), [&](qsizetype len) {
                if (file.write(bytes.constData() + pos, len) != len)
                    throw fileError(QStringLiteral("写入文件“%1”出错：%2").arg(fileName, file.errorString()));
                pos += len;
            });
            if (!file.flush() || (file.close(), file.error() != QFileDevice::NoError))
                throw fileError(QStringLiteral("写入文件“%1”出错：%2").arg(fileName, file.errorString()));
        });
        return true;
    } catch (const std::exception& e) {
        errbox::show(e, errbox::Form::DescriptionOnly, QStringLiteral("下载文件出错!"), platform::Icon::Critical);
        return false;
    }
}

}  // namespace Module1
