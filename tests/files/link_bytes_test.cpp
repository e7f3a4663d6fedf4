// A link of the user's own is followed by the bytes it holds: a target whose
// name is not UTF-8 (a name in GBK on a share mounted without its character
// set) is the file written and the folder made, never a decoded look-alike.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "files/held_folder.h"
#include "files/replace_file.h"

namespace {

// The names in the folder, as the system's bytes, sorted.
QByteArrayList bytesIn(const QByteArray& folder) {
    QByteArrayList names;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d))
            if (QByteArray(e->d_name) != "." && QByteArray(e->d_name) != "..") names << e->d_name;
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray bytesOf(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "(missing)";
    QByteArray all;
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) all.append(buf, n);
    ::close(fd);
    return all;
}

const QByteArray kTarget("doc\xff\xfe.txt");

// A temporary folder emptied by its bytes when the test ends, however it
// ends: Qt's own removal decodes the names and misses these.
struct ByteNamedDir {
    QTemporaryDir dir;
    QByteArray path() const { return QFile::encodeName(dir.path()); }
    ~ByteNamedDir() { removeBelow(path()); }
    static void removeBelow(const QByteArray& folder) {
        for (const QByteArray& name : bytesIn(folder)) {
            const QByteArray at = folder + '/' + name;
            if (::unlink(at.constData()) != 0) {
                removeBelow(at);
                ::rmdir(at.constData());
            }
        }
    }
};

}  // namespace

// A save through the link writes its target, whether the target stands yet
// or not, and makes no other file.
TEST(LinkBytes, ASaveThroughALinkWritesTheTargetItsBytesName) {
    for (const bool stands : {true, false}) {
        SCOPED_TRACE(stands ? "the target stands" : "a new target");
        ByteNamedDir dir;
        const QByteArray folder = dir.path();
        if (stands) {
            const int fd = ::open((folder + '/' + kTarget).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "old", 3), 3);
            ::close(fd);
        }
        ASSERT_EQ(::symlink(kTarget.constData(), (folder + "/link.txt").constData()), 0);
        platform::replaceFile(dir.dir.filePath("link.txt"),
                              [](const QString& file) { platform::writeWholeFile(file, "new", "link.txt"); });
        EXPECT_EQ(bytesOf(folder + '/' + kTarget), "new");
        EXPECT_EQ(bytesIn(folder), (QByteArrayList{kTarget, "link.txt"}));
    }
}

// Making a folder through a link to a folder not made yet makes its target,
// and the folder below it, where the link leads; placing it puts it there.
TEST(LinkBytes, AFolderMadeThroughALinkIsMadeAtTheTargetItsBytesName) {
    ByteNamedDir dir;
    const QByteArray folder = dir.path();
    const QByteArray target = "t\xff\xfe";
    ASSERT_EQ(::symlink(target.constData(), (folder + "/link").constData()), 0);
    platform::Unplaced why;
    const auto place = platform::folderPlace(dir.dir.filePath("link/sub"), &why);
    ASSERT_TRUE(place) << int(why.kind) << ' ' << why.at.toStdString();
    EXPECT_EQ(place->basePath, folder);
    EXPECT_EQ(place->missing, (QByteArrayList{target, "sub"}));
    EXPECT_TRUE(platform::makeFolder(dir.dir.filePath("link/sub")));
    EXPECT_EQ(bytesIn(folder), (QByteArrayList{"link", target}));
    EXPECT_EQ(bytesIn(folder + '/' + target), QByteArrayList{"sub"});
}
