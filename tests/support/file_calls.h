#pragma once
// The calls that name and remove files, taken over in this process while a
// FileCalls lives: a test may make them answer as a network share (NFS,
// SMB/CIFS, most FUSE mounts) does, with no unnamed files (O_TMPFILE), no
// rename that refuses to replace (RENAME_NOREPLACE) and on some no hard
// links either; make a file appear just before a name is given; or make a
// call fail. Otherwise the calls reach the system unchanged.
#include <QString>
#include <functional>

namespace testsupport {

class FileCalls {
public:
    FileCalls();
    ~FileCalls();
    FileCalls(const FileCalls&) = delete;
    FileCalls& operator=(const FileCalls&) = delete;

    enum Links { LinksWork, LinksRefused };
    // The calls a network share lacks fail as they fail there.
    void asNetworkShare(Links links = LinksWork);

    // Runs `act` once, at the first call about to give the name `path`
    // (a rename, a link or an exclusive create there), before the system
    // makes that call: another program's file made between a look at the
    // name and its naming.
    void beforeNaming(const QString& path, std::function<void()> act);
    // Every call giving the name `path` fails with `error`.
    void failNaming(const QString& path, int error);
    // Every unlink of an entry whose name begins with `nameStart` fails
    // with `error`.
    void failUnlink(const QByteArray& nameStart, int error);
};

}  // namespace testsupport
