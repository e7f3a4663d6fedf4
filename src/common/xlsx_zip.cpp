// The zip of a workbook read entry by entry, each bounded as it is read.
#include "common/xlsx_package_internal.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
#include <cstdio>
#include <minizip/unzip.h>
#include <unistd.h>

#include "files/regular_file.h"

namespace xlsx {

using namespace internal;

namespace {

// minizip opens the workbook through this: only a regular file, without
// waiting on a FIFO put under its name after it was checked.
voidpf ZCALLBACK openRegular(voidpf, const void* name, int mode) {
    // The filter keeps only the read and write bits, so a mode asking for both is turned down as
    // well as one asking only to write.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    const int fd = platform::openRegularDescriptor(QFile::decodeName(static_cast<const char*>(name)));
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    // fdopen takes over the descriptor only when it succeeds; after that, closing the stream
    // closes it. On failure it still belongs to this function.
    if (!f) ::close(fd);
    return f;
}

}  // namespace

void refuseLegacyWorkbook(const QString& path) {
    QFile f(path);
    if (!platform::openRegularFile(f)) return;  // the reader says why
    const QByteArray head = f.read(8);
    // The content decides, not the name, so an old workbook renamed to .xlsx is refused too. A
    // file of fewer than eight bytes compares unequal and passes.
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        throw Error(QStringLiteral("“%1”是Excel 97-2003工作簿（.xls），本程序只能写入.xlsx工作簿，"
                                   "请先在Excel中把它另存为.xlsx工作簿")
                        .arg(QDir::toNativeSeparators(path)));
}

void refuseDocumentType(const QByteArray& xml, const QString& path, const QString& part) {
    // Only the prolog is read: a document type stands before the root.
    QXmlStreamReader x(xml);
    // Stops at the first element, so the cost is that of the prolog however large the part is.
    // Malformed XML also ends the loop without an error: this check judges nothing but the
    // document type.
    while (!x.atEnd()) {
        switch (x.readNext()) {
        case QXmlStreamReader::DTD:
            throw Error(QStringLiteral("工作簿“%1”中的 %2 含有文档类型定义（DTD），本程序不能处理").arg(path, part));
        case QXmlStreamReader::StartElement:
        case QXmlStreamReader::Invalid:
            return;
        default:
            break;
        }
    }
}

void ElementBudget::refuse() const {
    throw Error(QStringLiteral("工作簿“%1”中的 %2 超过%3个元素，太大，本程序不能处理")
                    .arg(path_, part_)
                    .arg(kMaxPartElements));
}

ZipReader::ZipReader(const QString& path) : path_(path) {
    zlib_filefunc64_def files;
    fill_fopen64_filefunc(&files);
    // Only the opening is replaced. The default read, seek and close functions stay and work on a
    // FILE*, so openRegular has to return one.
    files.zopen64_file = openRegular;
    zip_ = unzOpen2_64(QFile::encodeName(path).constData(), &files);
    if (!zip_) throw Error(QStringLiteral("“%1”不是Excel工作簿（.xlsx）文件").arg(path));
    // A refused directory leaves no destructor to run: the file is closed here.
    try {
        index();
    } catch (...) {
        unzClose(zip_);
        zip_ = nullptr;
        throw;
    }
}

void ZipReader::index() {
    const QString& path = path_;
    for (int rc = unzGoToFirstFile(zip_); rc == UNZ_OK; rc = unzGoToNextFile(zip_)) {
        // Tested before the entry is added: exactly kMaxPackageEntries entries pass and the next
        // one is refused.
        if (int(order_.size()) >= kMaxPackageEntries)
            throw Error(QStringLiteral("工作簿“%1”的部件超过%2个，本程序不能处理").arg(path).arg(kMaxPackageEntries));
        // The name at its full length: minizip ends it only when the buffer
        // has room to spare.
        unz_file_info64 fi;
        // This first call has no buffers and only fetches the name's length.
        if (unzGetCurrentFileInfo64(zip_, &fi, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            damaged(path, QStringLiteral("目录"));
        // One byte more than the name leaves room for the terminator: a name of 20 bytes gets a
        // buffer of 21 and is cut back to 20 below.
        QByteArray raw(qsizetype(fi.size_filename) + 1, '\0');
        if (unzGetCurrentFileInfo64(zip_, &fi, raw.data(), uLong(raw.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
            damaged(path, QStringLiteral("目录"));
        raw.truncate(qsizetype(fi.size_filename));
        const QString n = QString::fromUtf8(raw);
        unz64_file_pos pos;
        if (unzGetFilePos64(zip_, &pos) != UNZ_OK) damaged(path, QStringLiteral("目录"));
        const QString key = partKey(n);
        // Two entries with one key would leave it open which of them seek() finds.
        if (index_.contains(key)) damaged(path, QStringLiteral("重复的部件 %1").arg(n));
        // The saved directory position lets seek() jump straight to the entry without walking the
        // directory again.
        index_.insert(key, {pos.pos_in_zip_directory, pos.num_of_file});
        order_.push_back(n);
    }
}

ZipReader::~ZipReader() {
    if (zip_) unzClose(zip_);
}

// Moves the one handle that all reads share, so a position holds only until the next seek,
// although the method is const.
void* ZipReader::seek(const QString& name) const {
    auto it = index_.constFind(partKey(name));
    if (it == index_.constEnd()) damaged(path_, QStringLiteral("缺少 %1").arg(name));
    unz64_file_pos pos{it->first, it->second};
    if (unzGoToFilePos64(zip_, &pos) != UNZ_OK) damaged(path_, QStringLiteral("无法读取 %1").arg(name));
    return zip_;
}

QByteArray ZipReader::read(const QString& name, qint64 limit) const {
    seek(name);
    if (unzOpenCurrentFile(zip_) != UNZ_OK) damaged(path_, QStringLiteral("无法读取 %1").arg(name));
    QByteArray out;
    char buf[65536];
    int n;
    while ((n = unzReadCurrentFile(zip_, buf, sizeof buf)) > 0) {
        // Counts the bytes actually unpacked, not the size the directory states, and does so
        // before appending, so `out` never exceeds the limit. With a limit of 1 MB, 16 full
        // buffers of 65536 bytes just fit and one byte more is refused.
        if (out.size() + n > limit) {
            unzCloseCurrentFile(zip_);
            throw Error(QStringLiteral("工作簿“%1”中的 %2 超过%3MB，太大，本程序不能处理")
                            .arg(path_, name)
                            .arg(limit / (1024 * 1024)));
        }
        out.append(buf, n);
    }
    // Closing reports a checksum mismatch once the entry has been read to its end, so its result
    // counts as much as a negative `n`.
    const int closed = unzCloseCurrentFile(zip_);
    if (n < 0 || closed != UNZ_OK) damaged(path_, QStringLiteral("无法读取 %1").arg(name));
    if (name.endsWith(QLatin1StringView(".xml")) || name.endsWith(QLatin1StringView(".rels"))) refuseDocumentType(out, path_, name);
    return out;
}

}  // namespace xlsx
