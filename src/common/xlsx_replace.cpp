// A workbook file replaced only by one that has been written whole and read
// back.
#include "common/xlsx_package_internal.h"
#include "files/replace_file.h"
#include "files/system_text.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <expat.h>
#include <minizip/unzip.h>

namespace xlsx {

std::unique_ptr<QTemporaryFile> tempBeside(const QString& temp, const QString& chosen) {
    auto file = std::make_unique<QTemporaryFile>(QFileInfo(temp).path() + QStringLiteral("/XXXXXX"));
    if (!file->open()) throw Error(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, file->errorString()));
    return file;
}

void saveThroughTemp(const QString& chosen, const std::function<void(const QString&)>& write) {
    try {
        platform::replaceFile(chosen, write);
    } catch (const platform::ReplaceError& e) {
        throw Error(e.description());
    }
}

namespace internal {

QString systemReason() {
    const int error = errno;
    return error == 0 ? QString() : QStringLiteral("：") + platform::systemReason(error);
}

bool isXmlPart(const QString& name) {
    return name.endsWith(QLatin1StringView(".xml"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1StringView(".rels"), Qt::CaseInsensitive);
}

// Why an XML part does not parse (as XML with namespaces); empty when it
// does. Read with expat, which reads a sheet of 100,000 rows in a fraction of
// the time the export takes to write it.
QString xmlProblem(const QByteArray& xml) {
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    if (!parser) throw std::bad_alloc();
    constexpr qsizetype chunk = 1 << 26;
    bool ok = true;
    qsizetype at = 0;
    do {
        const qsizetype n = std::min(chunk, xml.size() - at);
        ok = XML_Parse(parser, xml.constData() + at, int(n), at + n >= xml.size()) == XML_STATUS_OK;
        at += n;
    } while (ok && at < xml.size());
    const QString problem = ok ? QString()
                               : QStringLiteral("第%1行：%2")
                                     .arg(XML_GetCurrentLineNumber(parser))
                                     .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser))));
    XML_ParserFree(parser);
    return problem;
}

// Inflates every entry of a written zip against its checksum; the first
// entry that fails and why, or nothing.
std::optional<std::pair<QString, QString>> unreadableEntry(const QString& file) {
    unzFile zf = unzOpen64(QFile::encodeName(file).constData());
    if (!zf) return std::make_pair(QString(), QStringLiteral("目录无法读取"));
    std::optional<std::pair<QString, QString>> bad;
    std::vector<char> buf(1 << 18);
    for (int rc = unzGoToFirstFile(zf); rc == UNZ_OK && !bad; rc = unzGoToNextFile(zf)) {
        unz_file_info64 fi;
        QByteArray raw(4096, '\0');
        if (unzGetCurrentFileInfo64(zf, &fi, raw.data(), uLong(raw.size()), nullptr, 0, nullptr, 0) != UNZ_OK) {
            bad = std::make_pair(QString(), QStringLiteral("目录无法读取"));
            break;
        }
        raw.truncate(qsizetype(std::min<quint64>(fi.size_filename, quint64(raw.size()))));
        const QString name = QString::fromUtf8(raw);
        if (unzOpenCurrentFile(zf) != UNZ_OK) {
            bad = std::make_pair(name, QStringLiteral("无法打开"));
            break;
        }
        int n;
        while ((n = unzReadCurrentFile(zf, buf.data(), unsigned(buf.size()))) > 0) {}
        const int closed = unzCloseCurrentFile(zf);
        if (n < 0) bad = std::make_pair(name, QStringLiteral("数据无法解压"));
        else if (closed == UNZ_CRCERROR) bad = std::make_pair(name, QStringLiteral("校验和不符"));
        else if (closed != UNZ_OK) bad = std::make_pair(name, QStringLiteral("无法读取"));
    }
    unzClose(zf);
    return bad;
}

}  // namespace internal

}  // namespace xlsx
