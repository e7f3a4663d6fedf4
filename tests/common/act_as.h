#pragma once
// Acting as another user in a test that runs as the administrator.
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <grp.h>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

// Acts as another user for as long as it lives: effective user and group
// ids and the supplementary groups, restored at the end.
class ActAs {
public:
    ActAs(uid_t uid, gid_t gid, std::vector<gid_t> groups) {
        groups_.resize(size_t(std::max(0, ::getgroups(0, nullptr))));
        groups_.resize(size_t(std::max(0, ::getgroups(int(groups_.size()), groups_.data()))));
        ok_ = ::setgroups(groups.size(), groups.data()) == 0 && ::setegid(gid) == 0 && ::seteuid(uid) == 0;
    }
    ~ActAs() {
        EXPECT_EQ(::seteuid(0), 0);
        EXPECT_EQ(::setegid(0), 0);
        EXPECT_EQ(::setgroups(groups_.size(), groups_.data()), 0);
    }
    ActAs(const ActAs&) = delete;
    ActAs& operator=(const ActAs&) = delete;
    bool ok() const { return ok_; }

private:
    std::vector<gid_t> groups_;
    bool ok_ = false;
};

// A folder someone besides the saver may write, and who saves into it: the
// administrator into another user's folder or a sticky folder open to all,
// or a member of a group into the folder the group shares. The other user
// is kOther; the member kUser, of the group kOffice.
inline constexpr uid_t kUser = 4001, kOther = 4002;
inline constexpr gid_t kOffice = 4100;
struct SharedFolder {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    bool byMember;  // else the administrator saves

    uid_t saver() const { return byMember ? kUser : 0; }
    // Gives the folder at `path` its owner, group and mode.
    void apply(const QString& path) const {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    }
    // Acts as the saver while it lives; nothing for the administrator.
    std::unique_ptr<ActAs> actAsSaver() const {
        if (!byMember) return nullptr;
        auto as = std::make_unique<ActAs>(kUser, kUser, std::vector<gid_t>{kUser, kOffice});
        EXPECT_TRUE(as->ok());
        return as;
    }
};
inline const SharedFolder kInOthersFolder{"the administrator, in another user's folder", kOther, kOther, 0755, false};
inline const SharedFolder kInStickyFolder{"the administrator, in a sticky folder open to all", 0, 0, 01777, false};
inline const SharedFolder kInGroupFolder{"a member, in a folder the group shares", 0, kOffice, 02775, true};

}  // namespace testsupport
