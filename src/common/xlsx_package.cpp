// The part table of a workbook's zip: parts read on demand, replaced, added
// and removed, and the package written out with every untouched part copied
// as stored.
#include "common/xlsx_package_internal.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <future>
#include <minizip/unzip.h>
#include <minizip/zip.h>

namespace xlsx {

namespace internal {

// Keeps the trailing slash, so a name can be appended directly: "xl/workbook.xml" gives "xl/", and
// a part at the root gives an empty string.
QString folderOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// Here base is a folder as folderOf returns it: "xl/worksheets/" with "../media/a.png" gives
// "xl/media/a.png". A target with a leading slash counts from the package root and ignores base; a
// ".." above the root is dropped.
QString resolvePart(const QString& base, const QString& target) {
    if (target.startsWith(u'/')) return target.mid(1);
    QStringList out;
    for (const QString& p : (base + target).split(u'/')) {
        if (p == u"..") {
            if (!out.isEmpty()) out.removeLast();
        } else if (p != u"." && !p.isEmpty()) {
            out << p;
        }
    }
    return out.join(u'/');
}

// For "xl/workbook.xml" this gives "xl/_rels/workbook.xml.rels".
QString relsOf(const QString& part) {
    return folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size()) + QStringLiteral(".rels");
}

}  // namespace internal

using namespace internal;

// Part names are compared without regard to ASCII case. The keys of replaced_ and the entries of
// removed_ have this form, while added_ keeps names as given, so each comparison there has to fold
// them first.
QString partKey(const QString& name) {
    QString key = name;
    for (QChar& ch : key)
        if (ch >= u'A' && ch <= u'Z') ch = QChar(ch.unicode() + (u'a' - u'A'));
    return key;
}

Package::Package(const QString& path) : path_(path) {
    const QFileInfo info(path);
    if (!info.exists()) throw Error(QStringLiteral("找不到文件“%1”").arg(path));
    if (!info.isFile()) throw Error(QStringLiteral("“%1”不是文件").arg(path));
    // Comes before the zip is opened, so that an old-format workbook is refused by this check and
    // not as an unreadable zip.
    refuseLegacyWorkbook(path);
    zip_ = std::make_unique<ZipReader>(path);
}

Package::~Package() = default;

bool Package::isRemoved(const QString& key) const {
    return std::find(removed_.begin(), removed_.end(), key) != removed_.end();
}

// A removal hides the part even though the zip still contains it; otherwise either a replacement
// or a zip entry is enough.
bool Package::has(const QString& name) const {
    const QString key = partKey(name);
    if (isRemoved(key)) return false;
    return replaced_.count(key) || zip_->has(name);
}

QStringList Package::names() const {
    QStringList out;
    for (const QString& n : zip_->names())
        if (has(n)) out << n;
    for (const QString& n : added_)
        if (has(n)) out << n;
    return out;
}

// The replacement is looked up first, and a removed part cannot be found there because remove()
// erases its bytes.
QByteArray Package::read(const QString& name) const {
    if (auto it = replaced_.find(partKey(name)); it != replaced_.end()) return it->second;
    if (!has(name)) damaged(path_, QStringLiteral("缺少 %1").arg(name));
    return zip_->read(name);
}

// Writing also undoes an earlier removal. Only a name found neither in the zip nor in added_ is
// appended there; a part of the zip keeps its place and its spelling when the package is saved.
void Package::write(const QString& name, const QByteArray& data) {
    const QString key = partKey(name);
    std::erase(removed_, key);
    if (!replaced_.count(key) && !zip_->has(name) &&
        std::none_of(added_.begin(), added_.end(), [&](const QString& a) { return partKey(a) == key; }))
        added_.push_back(name);
    replaced_[key] = data;
}

// The opened zip is never altered: its part is only masked by the key in removed_, while an added
// part loses its bytes and its place in added_.
void Package::remove(const QString& name) {
    const QString key = partKey(name);
    replaced_.erase(key);
    std::erase_if(added_, [&](const QString& a) { return partKey(a) == key; });
    if (!isRemoved(key)) removed_.push_back(key);
}

void Package::save(const QString& path) const {
    saveThroughTemp(path, [&](const QString& temp) { writeTo(temp, path); });
}

// Writes to temp but names path in messages, as that is the file the user knows. Entries of the
// old zip come first in their order, then the added parts; only after the zip is closed are the
// XML checks collected and the result read back.
void Package::writeTo(const QString& temp, const QString& path) const {
    // Every XML part written anew must parse: they are checked while the zip
    // is written, each on a thread of its own.
    std::vector<std::pair<QString, std::future<QString>>> parsed;
    auto written = [&](const QString& name, const QByteArray& data) {
        // The thread holds a reference to the bytes in replaced_, so these must stay in place
        // until waitForParts has returned.
        if (isXmlPart(name))
            parsed.emplace_back(name, std::async(std::launch::async, [&data] { return xmlProblem(data); }));
    };
    // Waits for every check even after a bad one, and returns the first problem in writing order.
    // Clearing the list allows the second call in the catch block, as a future gives its result
    // only once.
    auto waitForParts = [&] {
        std::optional<std::pair<QString, QString>> bad;
        for (auto& [name, problem] : parsed)
            if (QString p = problem.get(); !p.isEmpty() && !bad) bad = std::make_pair(name, p);
        parsed.clear();
        return bad;
    };
    const QString unchanged = QStringLiteral("，文件“%1”未作改动").arg(path);
    try {
        // Cleared before each step so that systemReason does not report an error left by an
        // earlier call.
        errno = 0;
        zipFile out = zipOpen64(QFile::encodeName(temp).constData(), APPEND_STATUS_CREATE);
        if (!out) throw Error(QStringLiteral("无法创建工作簿文件“%1”%2").arg(path, systemReason()));
        auto fail = [&](const QString& part) {
            // Taken before zipClose, which may itself change errno.
            const QString why = systemReason();
            zipClose(out, nullptr);
            throw Error(QStringLiteral("保存工作簿“%1”出错（%2）%3").arg(path, part, why));
        };
        auto writeNew = [&](const QString& name, const QByteArray& data) {
            written(name, data);
            errno = 0;
            zip_fileinfo zi{};
            const QDateTime now = QDateTime::currentDateTime();
            zi.tmz_date.tm_year = uInt(now.date().year());
            // Months count from 0 in minizip, from 1 in QDate.
            zi.tmz_date.tm_mon = uInt(now.date().month() - 1);
            zi.tmz_date.tm_mday = uInt(now.date().day());
            zi.tmz_date.tm_hour = uInt(now.time().hour());
            zi.tmz_date.tm_min = uInt(now.time().minute());
            zi.tmz_date.tm_sec = uInt(now.time().second());
            // The parts written anew (a sheet of 100,000 rows among them) are
            // compressed quickly rather than small.
            if (zipOpenNewFileInZip64(out, name.toUtf8().constData(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_BEST_SPEED, data.size() >= 0xffffffffLL) != ZIP_OK ||
                zipWriteInFileInZip(out, data.constData(), unsigned(data.size())) != ZIP_OK ||
                zipCloseFileInZip(out) != ZIP_OK)
                fail(name);
        };
        for (const QString& name : zip_->names()) {
            const QString key = partKey(name);
            if (isRemoved(key)) continue;
            if (auto it = replaced_.find(key); it != replaced_.end()) {
                writeNew(name, it->second);
                continue;
            }
            // Copied as stored: the compressed bytes, untouched.
            errno = 0;
            unzFile in = zip_->seek(name);
            unz_file_info64 fi;
            int method = 0, level = 0;
            // The final 1 opens the entry raw: reads return compressed bytes, and method and level
            // are filled in for the new entry, which is opened raw with the same values.
            if (unzGetCurrentFileInfo64(in, &fi, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
                unzOpenCurrentFile2(in, &method, &level, 1) != UNZ_OK)
                fail(name);
            zip_fileinfo zi{};
            zi.dosDate = fi.dosDate;
            zi.internal_fa = fi.internal_fa;
            zi.external_fa = fi.external_fa;
            if (zipOpenNewFileInZip2_64(out, name.toUtf8().constData(), &zi, nullptr, 0, nullptr, 0, nullptr, method,
                                        level, 1, fi.uncompressed_size >= 0xffffffffULL) != ZIP_OK) {
                unzCloseCurrentFile(in);
                fail(name);
            }
            char buf[65536];
            int n;
            // A read returns 0 at the end of the entry and a negative number on error, which is
            // why n is tested again after the loop.
            while ((n = unzReadCurrentFile(in, buf, sizeof buf)) > 0)
                if (zipWriteInFileInZip(out, buf, unsigned(n)) != ZIP_OK) {
                    unzCloseCurrentFile(in);
                    fail(name);
                }
            unzCloseCurrentFile(in);
            // A raw entry passes through without being inflated, so its uncompressed size and CRC
            // have to be handed over from the old zip.
            if (n < 0 || zipCloseFileInZipRaw64(out, fi.uncompressed_size, fi.crc) != ZIP_OK) fail(name);
        }
        for (const QString& name : added_)
            if (has(name)) writeNew(name, replaced_.at(partKey(name)));
        errno = 0;
        // Closing writes the zip's central directory, without which the file cannot be read, so a
        // failure here fails the save.
        if (zipClose(out, nullptr) != ZIP_OK) throw Error(QStringLiteral("保存工作簿“%1”出错%2").arg(path, systemReason()));

        if (const auto bad = waitForParts())
            throw Error(QStringLiteral("保存工作簿“%1”出错：写出的 %2 不是正确的XML（%3）").arg(path, bad->first, bad->second) +
                        unchanged);
        // Raw copying does not notice damage in the old file; reading the finished zip back does.
        // A bad entry without a replacement was copied, so the message blames the source workbook,
        // otherwise the writing.
        if (const auto bad = unreadableEntry(temp)) {
            const bool copied = !bad->first.isEmpty() && !replaced_.count(partKey(bad->first));
            throw Error(copied ? QStringLiteral("工作簿“%1”中的 %2 已损坏（%3），不能写入").arg(path, bad->first, bad->second) + unchanged
                               : QStringLiteral("保存工作簿“%1”出错：写出的 %2 读不回来（%3）").arg(path, bad->first, bad->second) + unchanged);
        }
    } catch (...) {
        waitForParts();  // the threads read this package's parts
        throw;
    }
}

}  // namespace xlsx
