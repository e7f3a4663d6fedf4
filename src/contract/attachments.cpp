#include "contract/attachments.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

#include "common/db_utility.h"
#include "common/stored_file.h"
#include "db/connection.h"
#include "db/query.h"
#include "platform/settings.h"

namespace contract {

QString 文件名(const QString& path) {
    // The dialogs give native paths: backslashes on Windows, slashes here.
    const qsizetype cut = qMax(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.mid(cut + 1);
}

void readAttachments(db::Reads& reads, int contractId, std::vector<AttachmentItem>& items) {
    reads.addRows(QStringLiteral("SELECT ID, 合同ID, 名称, 类别 FROM 合同信息附件 WHERE 合同ID = ? ORDER BY ID"), items,
                  [](const db::Query& row) { return AttachmentItem{row.toInt(0), row.text(2)}; })
        .bind(contractId);
}

std::vector<AttachmentItem> attachmentsOf(int contractId) {
    return db::readAlone<std::vector<AttachmentItem>>(
        [&](db::Reads& r, std::vector<AttachmentItem>& items) { readAttachments(r, contractId, items); });
}

AttachmentItem addAttachment(int contractId, const QString& path) {
    AttachmentItem item{0, 文件名(path)};
    QByteArray field;
    basDBUtility::FileToField(field, path);
    db::Transaction tx;
    {
        db::Query q(QStringLiteral("INSERT INTO 合同信息附件 (合同ID, 名称, 附件, 类别) VALUES (?, ?, ?, ?) RETURNING ID"));
        q.bind(contractId).bind(item.name);
        if (field.isEmpty()) q.bindNull();
        else q.bind(field);
        q.bind(QStringLiteral("文件")).exec();
        if (!q.next()) throw std::runtime_error("合同信息附件: no ID returned");
        item.id = q.toInt(0);
    }
    {
        // What the database keeps, not what was handed to the driver: a
        // value cut on its way is never told as added.
        db::Query kept(QStringLiteral("SELECT LENGTH(附件) FROM 合同信息附件 WHERE ID = ?"));
        kept.bind(item.id).exec();
        storedfile::refuseUnlessStoredWhole(path, field.size(), kept.next() ? kept.value(0) : QVariant(-1));
    }
    tx.commit();
    return item;
}

std::optional<AttachmentContent> attachmentContent(int id) {
    db::Query q(QStringLiteral("SELECT 名称, 附件 FROM 合同信息附件 WHERE ID = ?"));
    q.bind(id).exec();
    if (!q.next()) return std::nullopt;
    return AttachmentContent{q.text(0), q.value(1)};
}

bool deleteAttachment(int id) {
    db::Query q(QStringLiteral("DELETE FROM 合同信息附件 WHERE ID = ?"));
    return q.bind(id).execAlone();
}

QString attachmentCopyPath(const QString& name) {
    return QDir(platform::programFolder()).filePath(QStringLiteral("Temp/") + platform::safeBaseName(name));
}

bool writeAttachmentCopy(const AttachmentContent& content, const QString& path) {
    // A copy left from an earlier opening must not be mistaken for this one.
    if (QFile::exists(path) && !QFile::remove(path))
        throw std::runtime_error(QStringLiteral("无法删除文件“%1”，可能正被其他程序使用。").arg(path).toStdString());
    if (!Module1::SaveFieldToFile(content.bytes, path)) return false;
    // The copy lies in the program folder, which is its owner's alone.
    if (!platform::restrictToOwner(path))
        throw std::runtime_error(QStringLiteral("无法设置文件“%1”的权限。").arg(path).toStdString());
    return true;
}

}  // namespace contract
