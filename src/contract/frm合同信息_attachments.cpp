// The contract record's attachments: the list in the frame 合同资料或附件,
// adding a file, opening one with its associated program, deleting one.
#include <QApplication>
#include "platform/control_build.h"
#include "platform/wait_cursor.h"
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "common/db_utility.h"
#include "contract/attachments.h"
#include "contract/frm合同信息.h"
#include "contract/record_boxes.h"
#include "platform/dialogs.h"
#include "platform/grid.h"
#include "platform/grid_rows.h"
#include "platform/shell.h"

using namespace contract;

namespace {

// Lists a contract's attachments in a grid and adds, opens and deletes them. A grid row carries
// its attachment's id as row data, so opening and deleting go by id and not by file name. The
// contract is known by the id in the tag of Text1[1]. The delete button follows the clicks:
// choosing a row or adding a file enables it, a deletion turns it off until the next choice, and
// view mode keeps it off.
const QString kAttachmentFilter = QStringLiteral(
    "所有文件|*.pdf;*.doc;*.docx;*.xls;*.Xlsx;*.Jpg;*.Jpeg;*.Bmp|PDF文件|*.pdf|Word文件|*.doc;*.docx|"
    "Excel文件|*.Xls;*.xlsx|图片文件|*.Jpg;*.Jpeg;*.Bmp|");

constexpr int kOpenColumn = 2;  // "浏览"

using platform::WaitCursor;

}  // namespace

void Frm合同信息::buildAttachmentFrame() {
    MSFlexGrid2 = new platform::FlexGrid(Frame3);
    // Row 0 is the header, so a row count of 1 means no attachments; the click handlers test for
    // that.
    MSFlexGrid2->setRows(1);
    MSFlexGrid2->setCols(3);
    MSFlexGrid2->setFixedRows(1);
    MSFlexGrid2->setFixedCols(0);
    const QString headers[] = {QStringLiteral("序"), QStringLiteral("附件文件名称"), QStringLiteral("浏览")};
    for (int c = 0; c < 3; ++c) {
        MSFlexGrid2->setTextMatrix(0, c, headers[c]);
        MSFlexGrid2->setFixedAlignment(c, platform::AlignCenterCenter);
    }
    MSFlexGrid2->setColAlignment(kOpenColumn, platform::AlignCenterCenter);
    MSFlexGrid2->setColWidth(0, 600);
    MSFlexGrid2->setColWidth(1, 6000);
    MSFlexGrid2->setColWidth(2, 900);
    MSFlexGrid2->setMinimumHeight(90);

    auto* frame = new QVBoxLayout(Frame3);
    frame->addWidget(MSFlexGrid2, 1);
    auto* bar = new QHBoxLayout;
    auto* note = new QLabel(QStringLiteral("附件支持WORD、PDF、Excel、图片（Jpg、Bmp）格式，建议单个文件大小控制在10M内"), Frame3);
    bar->addWidget(note, 1);
    bar->addWidget(Command11);
    bar->addWidget(Command8);
    frame->addLayout(bar);
}

void Frm合同信息::connectAttachmentHandlers() {
    platform::onClick(Command11, this, &Frm合同信息::Command11_Click);
    platform::onClick(Command8, this, &Frm合同信息::Command8_Click);
    MSFlexGrid2->onClick = [this] { MSFlexGrid2_Click(); };
}

void Frm合同信息::appendAttachmentRow(const AttachmentItem& item) {
    const int r = platform::appendNumberedRow(*MSFlexGrid2, {item.name});
    MSFlexGrid2->setTextMatrix(r, kOpenColumn, QStringLiteral("浏览"));
    // The colour goes to the current cell, so the row and column are moved there first; the new
    // row stays current afterwards.
    MSFlexGrid2->setRow(r);
    MSFlexGrid2->setCol(kOpenColumn);
    MSFlexGrid2->setCellForeColor(Qt::blue);
    MSFlexGrid2->setRowData(r, item.id);
}

void Frm合同信息::附件列表(int contractId, const std::vector<AttachmentItem>* read) {
    const WaitCursor wait;
    // Read before the grid is touched, so a query that throws leaves the old list standing.
    const auto items = read ? *read : attachmentsOf(contractId);
    MSFlexGrid2->setRedraw(false);
    MSFlexGrid2->setRows(1);
    for (const AttachmentItem& item : items) appendAttachmentRow(item);
    if (MSFlexGrid2->rows() > 1) MSFlexGrid2->setRow(1);
    MSFlexGrid2->setCol(0);
    MSFlexGrid2->setRedraw(true);
}

void Frm合同信息::setDeleteAttachmentEnabled(bool on) {
    // View mode overrides the caller, and the recorded state is set with the button so that the
    // two agree.
    on = on && !state_.viewOnly();
    state_.Command8.enabled = on;
    Command8->setEnabled(on);
}

void Frm合同信息::Command11_Click() {
    const QString path = platform::getOpenFileName(this, QString(), QString(), kAttachmentFilter, QString(), 1);
    if (path.isEmpty()) return;
    try {
        const AttachmentItem item = addAttachment(tagOf(Text1[1]).toInt(), path);
        appendAttachmentRow(item);
        // Only the column moves off 浏览. The new row stays current, so a delete straight afterwards
        // refers to the file just added.
        MSFlexGrid2->setCol(0);
        setDeleteAttachmentEnabled(true);
    } catch (const std::exception& e) {
        showSaveError(e);
    }
}

void Frm合同信息::MSFlexGrid2_Click() {
    setDeleteAttachmentEnabled(false);
    if (MSFlexGrid2->rows() <= 1) return;
    setDeleteAttachmentEnabled(true);
    // Remembered here because openAttachment may refill the list, which moves the current row.
    const int r = MSFlexGrid2->row();
    if (MSFlexGrid2->col() == kOpenColumn) {
        try {
            openAttachment(int(MSFlexGrid2->rowData(r)));
        } catch (const std::exception& e) {
            showSaveError(e);
        }
        // A refilled list can be shorter: with two attachments, r = 2 and one of them gone, rows()
        // is 2 and row 2 no longer exists.
        if (r >= MSFlexGrid2->rows()) return;
    }
    MSFlexGrid2->setRow(r);
    MSFlexGrid2->setCol(0);
    MSFlexGrid2->setRowSel(r);
    MSFlexGrid2->setColSel(2);
}

void Frm合同信息::openAttachment(int id) {
    // No value means the attachment's row is gone. The list is refilled before the throw, so the
    // user reads the message beside the current list.
    const auto content = attachmentContent(id);
    if (!content) {
        附件列表(tagOf(Text1[1]).toInt());
        throw std::runtime_error("该附件已不存在，可能已被其他用户删除！");
    }
    if (content->bytes.isNull() || content->bytes.toByteArray().size() <= Module1::kEmptyFieldMaxBytes) {
        // Silence here would look like the click did nothing.
        boxes::say(QStringLiteral("该附件没有文件内容，无法打开！"));
        return;
    }
    const QString path = attachmentCopyPath(content->name);
    // Only a copy just written is handed to the shell: an empty attachment
    // leaves none, and a failed write has been reported already.
    if (!writeAttachmentCopy(*content, path)) return;
    // Without a program for the file the click would seem to do nothing;
    // the copy is there to be opened another way.
    if (!platform::openWithAssociatedProgram(path))
        boxes::say(QStringLiteral("没有能打开“%1”的程序，附件已保存为“%2”。")
                       .arg(content->name, QDir::toNativeSeparators(path)));
}

void Frm合同信息::Command8_Click() {
    // Off while the question and the deletion run. Only a refusal turns it back on; otherwise the
    // next click on a row does.
    setDeleteAttachmentEnabled(false);
    if (MSFlexGrid2->rows() <= 1) return;
    const int r = MSFlexGrid2->row();
    if (!boxes::ask(QStringLiteral("确认要删除 ") + MSFlexGrid2->textMatrix(r, 1) + QStringLiteral(" 这个文件？"))) {
        setDeleteAttachmentEnabled(true);
        return;
    }
    try {
        deleteAttachment(int(MSFlexGrid2->rowData(r)));  // gone meanwhile: the list follows all the same
    } catch (const std::exception& e) {
        showSaveError(e);
        return;
    }
    // The header and the deleted row were all there was, so only the header is kept.
    if (MSFlexGrid2->rows() == 2) {
        MSFlexGrid2->setRows(1);
        return;
    }
    MSFlexGrid2->removeItem(r);
    // Closes the gap in the numbers: after row 2 of 4 goes, the former rows 3 and 4 are renumbered
    // 2 and 3.
    for (int i = r; i < MSFlexGrid2->rows(); ++i) MSFlexGrid2->setTextMatrix(i, 0, QString::number(i));
}
