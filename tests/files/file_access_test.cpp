// Who may read and write what the program writes: a new file, saved or
// written for another program by either way, gives everyone what any
// program's new file made in the same folder gives (a setgid folder's
// group, a folder's default ACL, else the umask), and a replaced file keeps
// its owner, group, mode and ACL entries.
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "common/act_as.h"
#include "files/file_access.h"
#include "files/held_folder.h"
#include "files/replace_file.h"
#include "support/file_calls.h"

using testsupport::ActAs;
using testsupport::FileCalls;

namespace {

// The user who saves, a member of the office's group; a group he is not in;
// a group a folder or file gives access to by an ACL entry.
constexpr uid_t kUser = 4001, kOther = 4002;
constexpr gid_t kOwnGroup = 4001, kOffice = 4100, kNotHis = 4200, kShared = 4300;

// An ACL as the system stores it, built here from its entries.
enum Tag : quint16 { U = 0x01, NamedU = 0x02, G = 0x04, NamedG = 0x08, M = 0x10, O = 0x20 };
struct Entry {
    Tag tag;
    quint16 perm;
    quint32 id = 0xFFFFFFFFu;
};
QByteArray acl(std::initializer_list<Entry> entries) {
    QByteArray bytes(4 + 8 * qsizetype(entries.size()), '\0');
    qToLittleEndian<quint32>(2, bytes.data());
    char* at = bytes.data() + 4;
    for (const Entry& e : entries) {
        qToLittleEndian<quint16>(e.tag, at);
        qToLittleEndian<quint16>(e.perm, at + 2);
        qToLittleEndian<quint32>(e.id, at + 4);
        at += 8;
    }
    return bytes;
}

// An ACL as getfacl shows it, for the messages.
std::string aclText(const QByteArray& bytes) {
    std::string text;
    for (qsizetype at = 4; at + 8 <= bytes.size(); at += 8) {
        const quint16 tag = qFromLittleEndian<quint16>(bytes.constData() + at);
        const quint16 perm = qFromLittleEndian<quint16>(bytes.constData() + at + 2);
        const quint32 id = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const char* kind = tag == U || tag == NamedU ? "u:" : tag == G || tag == NamedG ? "g:" : tag == M ? "m:" : "o:";
        text += kind + (tag == NamedU || tag == NamedG ? std::to_string(id) : std::string()) + ':' +
                (perm & 4 ? 'r' : '-') + (perm & 2 ? 'w' : '-') + (perm & 1 ? 'x' : '-') + ' ';
    }
    return text.empty() ? "(none)" : text;
}

QByteArray attribute(const QString& path, const char* name) {
    QByteArray value(4096, '\0');
    const ssize_t n = ::lgetxattr(QFile::encodeName(path).constData(), name, value.data(), size_t(value.size()));
    return n < 0 ? QByteArray() : value.left(n);
}

// What a file gives everyone.
struct Access {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    QByteArray acl;
    bool operator==(const Access&) const = default;
};
Access accessOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return {st.st_uid, st.st_gid, mode_t(st.st_mode & 07777), attribute(path, "system.posix_acl_access")};
}
std::string shown(const Access& a) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(a.mode));
    return std::to_string(a.owner) + ':' + std::to_string(a.group) + ' ' + mode + ' ' + aclText(a.acl);
}
void PrintTo(const Access& a, std::ostream* os) { *os << shown(a); }

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// The umask for as long as it lives.
class Umask {
public:
    explicit Umask(mode_t mask) : before_(::umask(mask)) {}
    ~Umask() { ::umask(before_); }

private:
    mode_t before_;
};

class FileAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs to run as the administrator to act as a user and give groups";
        ASSERT_TRUE(dir_.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(dir_.path()).constData(), 0755), 0);
        root_ = dir_.path();
        if (keepsAcls(root_)) return;
        // A file system without ACLs: a tmpfs keeps them.
        const QString mounted = QDir(root_).filePath(QStringLiteral("tmpfs"));
        ASSERT_TRUE(QDir(root_).mkdir(QStringLiteral("tmpfs")));
        if (::mount("tmpfs", QFile::encodeName(mounted).constData(), "tmpfs", 0, "mode=0755") == 0) {
            mounted_ = mounted;
            root_ = mounted;
        }
        acls_ = keepsAcls(root_);
    }
    void TearDown() override {
        if (!mounted_.isEmpty()) ::umount2(QFile::encodeName(mounted_).constData(), MNT_DETACH);
    }

    static bool keepsAcls(const QString& folder) {
        const QString probe = QDir(folder).filePath(QStringLiteral("probe"));
        const QByteArray defaults = acl({{U, 7}, {G, 5}, {O, 0}});
        const bool kept = QDir(folder).mkdir(QStringLiteral("probe")) &&
                          ::setxattr(QFile::encodeName(probe).constData(), "system.posix_acl_default", defaults.constData(),
                                     size_t(defaults.size()), 0) == 0;
        QDir(folder).rmdir(QStringLiteral("probe"));
        return kept;
    }

    // Makes the folder `name`, gives it its owner, group, mode and default
    // ACL (none where empty).
    QString folder(const QString& name, uid_t owner, gid_t group, mode_t mode, const QByteArray& defaults) {
        const QString path = QDir(root_).filePath(name);
        EXPECT_TRUE(QDir(root_).mkdir(name));
        const QByteArray bytes = QFile::encodeName(path);
        EXPECT_EQ(::chown(bytes.constData(), owner, group), 0);
        EXPECT_EQ(::chmod(bytes.constData(), mode), 0);
        if (!defaults.isEmpty())
            EXPECT_EQ(::setxattr(bytes.constData(), "system.posix_acl_default", defaults.constData(), size_t(defaults.size()), 0), 0)
                << std::strerror(errno);
        return path;
    }

    QTemporaryDir dir_;
    QString root_;
    QString mounted_;
    bool acls_ = true;
};

// A file any program makes: read and write asked for all.
void makePlain(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0) << path.toStdString() << ": " << std::strerror(errno);
    ::close(fd);
}

void save(const QString& path, const QByteArray& bytes) {
    platform::replaceFile(path, [&](const QString& file) { platform::writeWholeFile(file, bytes, path); });
}

// The program's ways of writing a new file into a folder.
struct Writer {
    const char* name;
    std::function<void(const QString& folder, const QString& name)> write;
};
const Writer kWriters[] = {
    {"a save",
     [](const QString& folder, const QString& name) {
         // While it writes, what it passes through is closed to everyone
         // else, whatever the folder's default ACL or setgid bit give.
         const QString path = QDir(folder).filePath(name);
         platform::replaceFile(path, [&](const QString& file) {
             QStringList seen;
             const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
             for (const QString& hidden : QDir(folder).entryList({QStringLiteral(".*")}, all)) {
                 const QString at = QDir(folder).filePath(hidden);
                 seen << at;
                 for (const QString& inside : QDir(at).entryList(all)) seen << QDir(at).filePath(inside);
             }
             EXPECT_GE(seen.size(), 2) << "no private folder beside the file";
             for (const QString& entry : seen)
                 EXPECT_EQ(accessOf(entry).mode & 077, 0u) << entry.toStdString() << ": " << shown(accessOf(entry));
             EXPECT_EQ(accessOf(file).mode & 077, 0u) << shown(accessOf(file));
             platform::writeWholeFile(file, "saved", path);
         });
     }},
    {"a save where the share takes names by neither rename nor link",
     [](const QString& folder, const QString& name) {
         FileCalls share;
         share.asNetworkShare(FileCalls::LinksRefused);
         save(QDir(folder).filePath(name), "saved");
     }},
    {"an exchange document through an unnamed file",
     [](const QString& folder, const QString& name) {
         platform::HeldFolder(folder).writeNew(name, "document", QStringLiteral("旧接口文件"));
     }},
    {"an exchange document under a passing name",
     [](const QString& folder, const QString& name) {
         FileCalls share;
         share.refuseUnnamedFiles();
         platform::HeldFolder(folder).writeNew(name, "document", QStringLiteral("旧接口文件"));
     }},
    {"an exchange document where the share takes names by neither rename nor link",
     [](const QString& folder, const QString& name) {
         FileCalls share;
         share.asNetworkShare(FileCalls::LinksRefused);
         platform::HeldFolder(folder).writeNew(name, "document", QStringLiteral("旧接口文件"));
     }},
};

}  // namespace

TEST(FileAccessRule, WhoMayWriteAFile) {
    struct Case {
        uid_t uid;
        std::vector<gid_t> groups;
        uid_t fileUid;
        gid_t fileGid;
        mode_t mode;
        QByteArray entries;
        bool may;
    };
    const QByteArray sharedWithGroup = acl({{U, 6}, {G, 4}, {NamedG, 6, 60}, {M, 6}, {O, 4}});
    const QByteArray sharedWithUser = acl({{U, 6}, {NamedU, 6, 1000}, {G, 4}, {M, 6}, {O, 4}});
    const QByteArray maskedOff = acl({{U, 6}, {NamedU, 6, 1000}, {G, 4}, {NamedG, 6, 60}, {M, 4}, {O, 4}});
    const Case cases[] = {
        {1000, {1000}, 1000, 1000, 0644, {}, true},         // the owner
        {1000, {1000}, 1000, 1000, 0444, {}, false},        // the owner, marked read-only
        {1000, {1000, 50}, 2000, 50, 0664, {}, true},       // a member of the file's group
        {1000, {1000, 50}, 2000, 50, 0646, {}, false},      // the group may not, though others may
        {1000, {1000}, 2000, 2000, 0644, {}, false},        // another user's file
        {1000, {1000}, 2000, 2000, 0646, {}, true},         // written by anyone
        {0, {0}, 2000, 2000, 0600, {}, true},               // the administrator
        {0, {0}, 2000, 2000, 0444, {}, false},              // ... but not a file marked read-only
        {1000, {1000, 60}, 2000, 50, 0664, sharedWithGroup, true},   // a member of a group with an entry
        {1000, {1000, 50}, 2000, 50, 0664, sharedWithGroup, false},  // the file's group, read only by its entry
        {1000, {1000, 50, 60}, 2000, 50, 0664, sharedWithGroup, true},  // either group's entry will do
        {1000, {1000}, 2000, 50, 0664, sharedWithGroup, false},     // anyone else
        {1000, {1000}, 2000, 50, 0664, sharedWithUser, true},       // a user with an entry
        {1000, {1000, 50}, 2000, 50, 0644, maskedOff, false},       // entries the mask limits
        {1001, {1001, 60}, 2000, 50, 0644, maskedOff, false},
        {0, {0}, 2000, 50, 0444, maskedOff, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::userMayWrite(c.uid, c.groups, {c.fileUid, c.fileGid, c.mode, c.entries}), c.may)
            << c.uid << " " << c.fileUid << ":" << c.fileGid << " " << std::oct << c.mode << " " << aclText(c.entries);
}

// Whichever way the program writes a new file, it gives the same as a
// plain file made in that folder by the same user under the same umask.
TEST_F(FileAccessTest, ANewFileGivesEveryoneWhatAnyProgramsNewFileGivesThere) {
    struct Case {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        QByteArray defaults;
        mode_t umask;
    };
    const Case cases[] = {
        {"a plain folder of the user's, umask 022", kUser, kOwnGroup, 0755, {}, 022},
        {"a plain folder of the user's, umask 002", kUser, kOwnGroup, 0755, {}, 002},
        {"a setgid folder of the user's office, umask 002", 0, kOffice, 02775, {}, 002},
        {"a setgid drop folder of a group the user is not in, umask 022", 0, kNotHis, 02777, {}, 022},
        {"a folder whose default ACL closes new files to others, umask 022", kUser, kOwnGroup, 0755,
         acl({{U, 7}, {G, 7}, {O, 0}}), 022},
        {"a folder whose default ACL opens new files to a group, umask 022", kUser, kOwnGroup, 0755,
         acl({{U, 7}, {G, 5}, {NamedG, 6, kShared}, {M, 7}, {O, 5}}), 022},
        {"a setgid folder of the office whose default ACL closes new files to others, umask 002", 0, kOffice, 02775,
         acl({{U, 7}, {G, 7}, {O, 0}}), 002},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.defaults.isEmpty() && !acls_) {
            ADD_FAILURE() << "not tried: the test folder's file system keeps no ACLs and no tmpfs could be mounted";
            continue;
        }
        const QString at = folder(QStringLiteral("folder%1").arg(++n), c.owner, c.group, c.mode, c.defaults);
        const Umask mask(c.umask);
        ActAs as(kUser, kOwnGroup, {kOwnGroup, kOffice});
        ASSERT_TRUE(as.ok());
        makePlain(QDir(at).filePath(QStringLiteral("plain")));
        const Access plain = accessOf(QDir(at).filePath(QStringLiteral("plain")));
        int w = 0;
        for (const Writer& writer : kWriters) {
            SCOPED_TRACE(writer.name);
            const QString name = QStringLiteral("written%1").arg(++w);
            try {
                writer.write(at, name);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "refused: " << e.what();
                continue;
            }
            const Access written = accessOf(QDir(at).filePath(name));
            EXPECT_EQ(written, plain);
        }
        // Nothing hidden is left that a later save would meet.
        EXPECT_EQ(QDir(at).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name).join(u' '),
                  QStringLiteral("plain written1 written2 written3 written4 written5"));
    }
}

// A save over a file keeps what the file gave everyone: its owner (where
// the administrator saves), group, mode and ACL entries, as it was before;
// a user an entry lets write the file may save it.
TEST_F(FileAccessTest, AReplacedFileKeepsItsOwnerGroupModeAndEntries) {
    struct Case {
        const char* what;
        bool asUser;  // else the administrator saves
        uid_t folderOwner;
        gid_t folderGroup;
        mode_t folderMode;
        QByteArray defaults;  // set on the folder once the file is there
        uid_t owner;
        gid_t group;
        mode_t mode;
        QByteArray entries;
    };
    const Case cases[] = {
        {"the user's file in a setgid drop folder of a group he is not in", true, 0, kNotHis, 02777, {}, kUser, kNotHis,
         0644, {}},
        {"the user's file of the office in its setgid folder", true, 0, kOffice, 02775, {}, kUser, kOffice, 0664, {}},
        {"the user's file of his own group in a setgid folder of the office", true, 0, kOffice, 02775, {}, kUser,
         kOwnGroup, 0640, {}},
        {"a file shared through a named group's entry", true, kUser, kOwnGroup, 0755, {}, kUser, kOwnGroup, 0664,
         acl({{U, 6}, {G, 4}, {NamedG, 6, kShared}, {M, 6}, {O, 4}})},
        {"a file without entries in a folder whose default ACL opens new files to a group", true, kUser, kOwnGroup, 0755,
         acl({{U, 7}, {G, 5}, {NamedG, 6, kShared}, {M, 7}, {O, 5}}), kUser, kOwnGroup, 0644, {}},
        {"a file whose entries close it to others in a setgid folder of the office", true, 0, kOffice, 02775, {}, kUser,
         kOffice, 0660, acl({{U, 6}, {NamedU, 4, kOther}, {G, 6}, {M, 6}, {O, 0}})},
        {"another user's file an entry lets the user write, in a setgid drop folder of its group", true, 0, kNotHis,
         02777, {}, kOther, kNotHis, 0664, acl({{U, 6}, {NamedU, 6, kUser}, {G, 4}, {M, 6}, {O, 4}})},
        {"another user's file with entries, saved by the administrator", false, kUser, kOwnGroup, 0755, {}, kOther,
         kShared, 0660, acl({{U, 6}, {G, 4}, {NamedG, 6, kOffice}, {M, 6}, {O, 0}})},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if ((!c.defaults.isEmpty() || !c.entries.isEmpty()) && !acls_) {
            ADD_FAILURE() << "not tried: the test folder's file system keeps no ACLs and no tmpfs could be mounted";
            continue;
        }
        const QString at = folder(QStringLiteral("folder%1").arg(++n), c.folderOwner, c.folderGroup, c.folderMode, {});
        const QString file = QDir(at).filePath(QStringLiteral("报表.pdf"));
        makePlain(file);
        const QByteArray bytes = QFile::encodeName(file);
        ASSERT_EQ(::chown(bytes.constData(), c.owner, c.group), 0);
        if (!c.entries.isEmpty())
            ASSERT_EQ(::setxattr(bytes.constData(), "system.posix_acl_access", c.entries.constData(), size_t(c.entries.size()), 0), 0)
                << std::strerror(errno);
        else
            ASSERT_EQ(::chmod(bytes.constData(), c.mode), 0);
        if (!c.defaults.isEmpty())
            ASSERT_EQ(::setxattr(QFile::encodeName(at).constData(), "system.posix_acl_default", c.defaults.constData(),
                                 size_t(c.defaults.size()), 0), 0);
        const Access before = accessOf(file);
        ASSERT_EQ(before.mode, c.mode) << shown(before);
        {
            const Umask mask(022);
            std::unique_ptr<ActAs> as;
            if (c.asUser) {
                as = std::make_unique<ActAs>(kUser, kOwnGroup, std::vector<gid_t>{kOwnGroup, kOffice});
                ASSERT_TRUE(as->ok());
            }
            try {
                save(file, "saved again");
            } catch (const std::exception& e) {
                ADD_FAILURE() << "refused: " << e.what();
                continue;
            }
        }
        EXPECT_EQ(bytesOf(file), QByteArray("saved again"));
        // A user's save leaves the file his; the administrator's keeps whose
        // it was.
        Access expected = before;
        if (c.asUser) expected.owner = kUser;
        EXPECT_EQ(accessOf(file), expected);
    }
}

// Where a file cannot be given the group asked (a share that maps every
// file to one group, a group the user is not in), its mode is given all
// the same: an exchange document goes on to be named, and its reader must
// be able to read it. The group's refusal is what is told.
TEST_F(FileAccessTest, AGroupRefusedStillLeavesTheModeGiven) {
    const QString at = folder(QStringLiteral("plain"), kUser, kOwnGroup, 0755, {});
    const QString file = QDir(at).filePath(QStringLiteral("document.xml"));
    ActAs as(kUser, kOwnGroup, {kOwnGroup});
    ASSERT_TRUE(as.ok());
    const int fd = ::open(QFile::encodeName(file).constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    platform::FileAccess wanted;
    wanted.group = kNotHis;
    wanted.mode = 0644;
    errno = 0;
    EXPECT_EQ(platform::giveAccess(fd, wanted), platform::AccessNotGiven::OwnerOrGroup);
    EXPECT_EQ(errno, EPERM);
    struct stat st;
    ASSERT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    EXPECT_EQ(st.st_gid, kOwnGroup);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}
