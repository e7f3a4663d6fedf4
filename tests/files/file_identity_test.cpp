// Whether a file is still the very one the program made, or saw made: a
// file another user or another name could reach, or one touched since, is
// not.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "files/file_identity.h"

namespace {

// A descriptor closed when the test ends.
struct Fd {
    explicit Fd(int fd) : fd(fd) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int fd;
};

// Another user of the system's, who owns nothing of the test's.
constexpr uid_t kNobody = 65534;

// What was done to a new file at `path`, open as `fd`, since it was made,
// and whether it is still the program's after that.
struct Case {
    const char* since;
    bool needsAdministrator;
    std::function<void(const QByteArray& path, int fd)> act;
    bool stillOurs;
};

}  // namespace

// A file the program made under a name is its own to write into only while
// it is the user's and that name is its only one: a file given to another
// user (by its owner, or the administrator) or given a second name since is
// another's, or would be written under that name too.
TEST(FileIdentity, AMadeFileIsTheProgramsOnlyWhileItIsTheUsersWithOneName) {
    const Case cases[] = {
        {"nothing", false, [](const QByteArray&, int) {}, true},
        {"given to another user", true, [](const QByteArray&, int fd) { ASSERT_EQ(::fchown(fd, kNobody, kNobody), 0); },
         false},
        {"given a second name", false,
         [](const QByteArray& path, int) { ASSERT_EQ(::link(path.constData(), (path + ".copy").constData()), 0); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("since made: ") + c.since);
        if (c.needsAdministrator && ::geteuid() != 0) continue;
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath("new.pdf"));
        const Fd folder(::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const Fd made(::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_GE(made.fd, 0);
        const auto identity = platform::madeFileOf(made.fd);
        ASSERT_TRUE(identity) << "the test's folder gives nothing to tell its files by";
        c.act(path, made.fd);
        struct stat st;
        EXPECT_EQ(platform::isMadeFile(made.fd, folder.fd, *identity, st), c.stillOurs);
    }
}

// A file seen made by another part of the program (with no identity kept)
// is still as made only while nothing has touched it: a change of its mode
// or owner, a name given and taken back, or bytes written and cut off again
// each leave it empty, the user's and with one name, and only its change
// time tells.
TEST(FileIdentity, AFileSeenMadeIsStillAsMadeOnlyWhileNothingTouchedIt) {
    const Case cases[] = {
        {"nothing", false, [](const QByteArray&, int) {}, true},
        {"its mode changed", false, [](const QByteArray&, int fd) { ASSERT_EQ(::fchmod(fd, 0644), 0); }, false},
        {"given to another user and back", true,
         [](const QByteArray&, int fd) {
             ASSERT_EQ(::fchown(fd, kNobody, kNobody), 0);
             ASSERT_EQ(::fchown(fd, ::geteuid(), ::getegid()), 0);
         },
         false},
        {"a second name given and removed", false,
         [](const QByteArray& path, int) {
             ASSERT_EQ(::link(path.constData(), (path + ".copy").constData()), 0);
             ASSERT_EQ(::unlink((path + ".copy").constData()), 0);
         },
         false},
        {"written and cut off again", false,
         [](const QByteArray&, int fd) {
             ASSERT_EQ(::write(fd, "%PDF", 4), 4);
             ASSERT_EQ(::ftruncate(fd, 0), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("since seen: ") + c.since);
        if (c.needsAdministrator && ::geteuid() != 0) continue;
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath("new.pdf"));
        const Fd made(::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_GE(made.fd, 0);
        struct stat seen, now;
        ASSERT_EQ(::fstat(made.fd, &seen), 0);
        // In a later tick of the file system's clock, as another program's
        // work after the look comes; within one, only a kernel that gives
        // fine change times to files looked at tells.
        ::usleep(20000);
        c.act(path, made.fd);
        ASSERT_EQ(::fstat(made.fd, &now), 0);
        EXPECT_EQ(platform::stillAsMade(now, seen), c.stillOurs);
    }
}
