#include "PortLink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>
#include <QString>
#include <cerrno>
#include <cstring>

#include "device/PortPaths.h"

namespace {

std::string RuntimeFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
}

bool MakeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string ReadLink(const std::string& path) {
    char buf[4096];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

std::string PortFolder() {
    std::string folder = VirtualPortFolder();
    MakeFolder(folder);
    return folder;
}

PortLink::~PortLink() {
    Remove();
}

bool PortLink::Create(const std::string& target, const std::string& fixedName, std::string& error) {
    folder_ = PortFolder();
    target_ = target;
    if (!fixedName.empty()) return TryName(fixedName, true, error);
    for (int n = 0; n < 1000; ++n) {
        if (TryName("ttyULV" + std::to_string(n), false, error)) return true;
        if (!error.empty()) return false;
    }
    error = "no free port name in " + folder_;
    return false;
}

// Every name is guarded by a lock file that its simulator holds while it runs, so a link
// left behind by a simulator that was killed is told apart from one that is in use, even
// when the killed simulator's pty number has been handed out again.
bool PortLink::TryName(const std::string& name, bool fixed, std::string& error) {
    error.clear();
    std::string lockFolder = RuntimeFolder() + "/ulvarn-sim";
    if (!MakeFolder(lockFolder)) {
        error = "cannot create " + lockFolder + ": " + std::strerror(errno);
        return false;
    }
    std::string lockPath = lockFolder + "/" + name + ".lock";
    std::string linkPath = folder_ + "/" + name;
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open " + lockPath + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        if (fixed) error = name + " is taken by another simulator";
        return false;
    }
    // The lock file names the target its last simulator linked to.
    char previous[4096];
    ssize_t got = ::pread(fd, previous, sizeof previous, 0);
    std::string leftTarget = got > 0 ? std::string(previous, static_cast<std::size_t>(got)) : "";
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (::symlink(target_.c_str(), linkPath.c_str()) == 0) {
            name_ = name;
            lockFd_ = fd;
            // Failing to note it costs only the next simulator's clean-up of this name.
            [[maybe_unused]] int cut = ::ftruncate(fd, 0);
            [[maybe_unused]] ssize_t put = ::pwrite(fd, target_.data(), target_.size(), 0);
            return true;
        }
        if (errno != EEXIST) break;
        // Replace only what a simulator left behind or what points nowhere; a link
        // someone else made on purpose stays.
        struct stat st {};
        bool dangling = ::stat(linkPath.c_str(), &st) != 0;
        bool leftover = !leftTarget.empty() && ReadLink(linkPath) == leftTarget;
        if (!leftover && !dangling) {
            ::close(fd);
            if (fixed) error = linkPath + " exists and is not a simulator's";
            return false;
        }
        ::unlink(linkPath.c_str());
    }
    if (fixed || errno != EEXIST) error = "cannot create " + linkPath + ": " + std::strerror(errno);
    ::close(fd);
    return false;
}

void PortLink::Remove() {
    if (lockFd_ < 0) return;
    std::string linkPath = folder_ + "/" + name_;
    if (ReadLink(linkPath) == target_) ::unlink(linkPath.c_str());
    ::close(lockFd_);
    lockFd_ = -1;
}
