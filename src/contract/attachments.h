#pragma once
// A contract's attachments: files stored whole in 合同信息附件, listed in
// the record window, copied out to the Temp folder to be opened.
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace db {
class Reads;
}

namespace contract {

// The part of a path after its last folder separator ("\\" or "/"), or the
// whole text when it has none.
QString 文件名(const QString& path);

struct AttachmentItem {
    int id = 0;
    QString name;
};

// The attachments of one contract, in the order they were added.
std::vector<AttachmentItem> attachmentsOf(int contractId);
// The same read added to a group of reads: `items` holds them once it ran.
void readAttachments(db::Reads& reads, int contractId, std::vector<AttachmentItem>& items);

// Stores the file at `path` as a new attachment of the contract, under the
// file's name without its folder and with 类别 "文件"; an empty file is stored
// with 附件 Null. Returns the new row's ID. A file that cannot be read throws
// before anything is written.
AttachmentItem addAttachment(int contractId, const QString& path);

struct AttachmentContent {
    QString name;
    QVariant bytes;  // the column's value: null for an empty file
};
// No value when the row has gone meanwhile.
std::optional<AttachmentContent> attachmentContent(int id);

// False when the row had gone already.
bool deleteAttachment(int id);

// Where an attachment of this name is copied to be opened: the Temp folder of
// the program folder, under the name reduced to a safe base name, since the
// name comes from data.
QString attachmentCopyPath(const QString& name);

// Writes the attachment's copy to `path`, replacing an older copy there. True
// when a copy was written; false when the field holds no file (nothing is
// written then) or the write failed (shown by the write itself). An older
// copy that cannot be removed throws.
bool writeAttachmentCopy(const AttachmentContent& content, const QString& path);

}  // namespace contract
