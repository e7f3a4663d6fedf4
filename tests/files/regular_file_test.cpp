// Files read because somebody named them: only regular files are read, at
// once and whole, or refused with a message that names them.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "files/regular_file.h"
#include "support/wait_margin.h"

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A listening socket bound to `path`, closed when the test ends.
struct BoundSocket {
    explicit BoundSocket(const QString& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(a.sun_path, name.constData(), std::min<size_t>(name.size(), sizeof a.sun_path - 1));
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~BoundSocket() { ::close(fd); }
    int fd = -1;
    bool bound = false;
};

}  // namespace

TEST(RegularFile, ARegularFileIsReadWholeAndAnEmptyOneAsEmpty) {
    QTemporaryDir dir;
    QByteArray big(300000, Qt::Uninitialized);
    for (int i = 0; i < big.size(); ++i) big[i] = char(i * 31);
    writeFile(dir.filePath("big.bin"), big);
    writeFile(dir.filePath("empty.bin"), {});
    EXPECT_EQ(platform::readRegularFile(dir.filePath("big.bin")), big);
    EXPECT_EQ(platform::readRegularFile(dir.filePath("empty.bin")), QByteArray());
    // Through a link, as a user may choose one.
    ASSERT_TRUE(QFile::link(dir.filePath("big.bin"), dir.filePath("link.bin")));
    EXPECT_EQ(platform::readRegularFile(dir.filePath("link.bin")), big);
}

TEST(RegularFile, WhatIsNotARegularFileIsRefusedAtOnceByName) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const BoundSocket socket(dir.filePath("sock"));
    ASSERT_TRUE(socket.bound);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const struct {
        QString path;
        QString kind;
    } cases[] = {
        {fifo, QStringLiteral("命名管道（FIFO），不是普通文件")},
        {QStringLiteral("/dev/zero"), QStringLiteral("设备，不是普通文件")},
        {QStringLiteral("/dev/null"), QStringLiteral("设备，不是普通文件")},
        {dir.filePath("folder"), QStringLiteral("文件夹，不是普通文件")},
        {dir.filePath("sock"), QStringLiteral("不是普通文件")},
        // A kernel file says it is empty and then reads as something.
        {QStringLiteral("/proc/self/stat"), QStringLiteral("读到的与它的大小不符")},
        {dir.filePath("missing"), QStringLiteral("No such file")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // At once: counted in bytes read, which a busy machine does not
        // change (a device never ends), and within a wall-clock net for a
        // wait that never ends (a FIFO opened for reading).
        const qint64 readBefore = testsupport::bytesReadSoFar();
        QElapsedTimer clock;
        clock.start();
        try {
            platform::readRegularFile(c.path);
            ADD_FAILURE() << "read";
        } catch (const platform::UnreadableFile& e) {
            EXPECT_TRUE(e.description().contains(c.path)) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(c.kind)) << e.description().toStdString();
        }
        EXPECT_LT(testsupport::bytesReadSoFar() - readBefore, 1 << 20);
        EXPECT_LT(clock.elapsed(), testsupport::kLoadMargin.count());
    }
}

TEST(RegularFile, AFileLargerThanTheLimitIsRefused) {
    QTemporaryDir dir;
    writeFile(dir.filePath("f"), QByteArray(101, 'x'));
    EXPECT_EQ(platform::readRegularFile(dir.filePath("f"), 101).size(), 101);
    EXPECT_THROW(platform::readRegularFile(dir.filePath("f"), 100), platform::UnreadableFile);

    // The refusal gives the file's size and the limit; one byte over never
    // reads as a file at the limit. (The files are sparse: nothing is read.)
    constexpr qint64 kLimit = 50 << 20;
    const struct {
        qint64 size;
        const char* told;
    } cases[] = {
        {kLimit + 1, "文件太大：它有 52428801 字节，上限是 52428800 字节（50 MB）"},
        {kLimit + 1000, "文件太大：它有 52429800 字节，上限是 52428800 字节（50 MB）"},
        {qint64(80) << 20, "文件太大：它有 83886080 字节（80 MB），上限是 52428800 字节（50 MB）"},
    };
    for (const auto& c : cases) {
        QFile f(dir.filePath("big"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(c.size));
        f.close();
        try {
            platform::readRegularFile(f.fileName(), kLimit);
            ADD_FAILURE() << c.size;
        } catch (const platform::UnreadableFile& e) {
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.told))) << e.description().toStdString();
        }
    }
}
