#pragma once
// Acting as another user in a test that runs as the administrator.
#include <gtest/gtest.h>
#include <grp.h>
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

}  // namespace testsupport
