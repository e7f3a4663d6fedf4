#include "common/db_utility.h"

#include <stdexcept>

#include "common/error_box.h"
#include "common/stored_file.h"
#include "db/query.h"
#include "platform/msgbox.h"
#include "files/regular_file.h"
#include "files/replace_file.h"

namespace basDBUtility {

bool FileToField(QByteArray& field, const QString& fileName) {
    // A device, a FIFO or a file still being written is refused by name, not
    // stored as an attachment that holds nothing or only its beginning; one
    // over the limit is refused by its size before any of it is read.
    field.append(platform::readRegularFile(fileName, storedfile::kMaxBytes));
    return true;
}

void readServerDate(db::Reads& reads, QDate& out) {
    reads.add(QStringLiteral("SELECT %1 AS 系统时间").arg(db::Connection::shared().dialect().currentDateTime()),
              [&out](db::Query& q) { out = q.next() ? q.date(0) : QDate(); });
}

QDate GetServerDate() {
    try {
        return db::readAlone<QDate>([](db::Reads& reads, QDate& out) { readServerDate(reads, out); });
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
        platform::replaceFile(fileName, [&](const QString& temp) { platform::writeWholeFile(temp, bytes, fileName); });
        return true;
    } catch (const std::exception& e) {
        errbox::show(e, errbox::Form::DescriptionOnly, QStringLiteral("下载文件出错!"), platform::Icon::Critical);
        return false;
    }
}

}  // namespace Module1
