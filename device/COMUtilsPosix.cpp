// Serial ports on POSIX systems: a terminal device in raw mode, non-blocking, held exclusively.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "device/COMUtils.h"
#include "device/COMUtilsInternal.h"
#include "device/PortPaths.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Slack on top of the time the line needs for the bytes, for the driver and the scheduler.
constexpr milliseconds kTransferMargin{2000};
constexpr milliseconds kDrainMargin{500};
constexpr milliseconds kDrainPollStep{5};
// 8N1: a start bit, eight data bits and a stop bit per byte.
constexpr long long kBitsPerByte = 10;

struct SpeedEntry {
    int baud;
    speed_t constant;
};
constexpr SpeedEntry kSpeeds[] = {
    {1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
};

bool SpeedConstant(int baud, speed_t& constant) {
    for (const auto& entry : kSpeeds) {
        if (entry.baud == baud) {
            constant = entry.constant;
            return true;
        }
    }
    return false;
}

// The line speed in baud, for time limits; a slow default when the terminal does not say.
int LineBaud(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) == 0) {
        const speed_t constant = cfgetospeed(&tio);
        for (const auto& entry : kSpeeds) {
            if (entry.constant == constant) return entry.baud;
        }
    }
    return 1200;
}

milliseconds LineTime(long long bytes, int baud) {
    return milliseconds(bytes * kBitsPerByte * 1000 / std::max(baud, 1));
}

std::atomic<comutils_internal::OutputQueueProbe> outputQueueProbe{nullptr};

int OutputQueued(int fd) {
    if (const comutils_internal::OutputQueueProbe probe = outputQueueProbe.load())
        return std::max(probe(fd), 0);
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0) return 0;
    return std::max(queued, 0);
}

std::string ErrnoText(int code) {
    return std::system_category().message(code);
}

// The group a user could join to open the device: only one that grants reading and writing,
// and never root's, which nobody should join for a serial port. Empty: none would help.
std::string HelpfulGroup(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return {};
    if (st.st_gid == 0 || (st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) return {};
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(4096);
    while (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    return found ? std::string(found->gr_name) : std::to_string(st.st_gid);
}

PortErrorKind KindOfOpenErrno(int code) {
    switch (code) {
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV:
            return PortErrorKind::NotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return PortErrorKind::AccessDenied;
        case EBUSY:
            return PortErrorKind::Busy;
        default:
            return PortErrorKind::Other;
    }
}

void Fail(PortErrorKind kind, int code, const std::string& device) {
    PortError error;
    error.kind = kind;
    error.code = code;
    error.reason = ErrnoText(code);
    error.device = device;
    if (kind == PortErrorKind::AccessDenied) error.group = HelpfulGroup(device);
    comutils_internal::SetLastPortError(std::move(error));
}

// The descriptors this program made exclusive: only their flag is cleared at close, so a
// port another program holds exclusively keeps its lock.
std::mutex exclusiveLock;
std::set<int> exclusiveHere;

void MarkExclusive(int fd) {
    std::lock_guard lock(exclusiveLock);
    exclusiveHere.insert(fd);
}

bool TakeExclusiveMark(int fd) {
    std::lock_guard lock(exclusiveLock);
    return exclusiveHere.erase(fd) > 0;
}

// Another program has the terminal in exclusive mode. Root passes that mode's check at open,
// so it is asked for here; kernels without the query say nothing.
bool HeldExclusivelyElsewhere(int fd) {
#ifdef TIOCGEXCL
    int exclusive = 0;
    return ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
#else
    (void)fd;
    return false;
#endif
}

// Closes a port OpenPort could not finish; whatever close says, the handle is given up.
void Abandon(PortHandle& handle) {
    ClosePort(handle);
    handle = INVALID_PORT_HANDLE;
}

bool ApplyRawLine(int fd, int speed, int& failure) {
    speed_t constant{};
    if (!SpeedConstant(speed, constant)) {
        failure = EINVAL;
        return false;
    }
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        failure = errno;
        return false;
    }
    cfmakeraw(&tio);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNPAR | PARMRK | ICRNL | INLCR);
    tio.c_oflag &= ~OPOST;
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, constant) != 0 || cfsetospeed(&tio, constant) != 0 ||
        tcsetattr(fd, TCSANOW, &tio) != 0) {
        failure = errno;
        return false;
    }
    // tcsetattr succeeds when any one change took; make sure the ones that matter did.
    termios now{};
    if (tcgetattr(fd, &now) != 0) {
        failure = errno;
        return false;
    }
    if ((now.c_cflag & (CSIZE | PARENB | CSTOPB)) != CS8 || cfgetospeed(&now) != constant ||
        cfgetispeed(&now) != constant) {
        failure = EINVAL;
        return false;
    }
    return true;
}

// USB serial adapters hold received bytes until their latency timer runs out (16 ms on FTDI's)
// before passing them on; over the hundreds of replies of an upload that adds seconds. Asks
// the driver to pass them at once. Pseudo-terminals and many drivers refuse: the port works
// as it is then.
void RequestLowLatency(int fd) {
#if defined(TIOCGSERIAL) && defined(TIOCSSERIAL) && defined(ASYNC_LOW_LATENCY)
    serial_struct info{};
    if (ioctl(fd, TIOCGSERIAL, &info) != 0 || (info.flags & ASYNC_LOW_LATENCY)) return;
    info.flags |= ASYNC_LOW_LATENCY;
    ioctl(fd, TIOCSSERIAL, &info);
#else
    (void)fd;
#endif
}

bool GoneErrno(int code) {
    return code == EIO || code == ENXIO || code == ENODEV || code == EBADF;
}

}  // namespace

bool SetupLine(PortHandle handle, int speed) {
    int failure = 0;
    if (handle == INVALID_PORT_HANDLE) return false;
    return ApplyRawLine(static_cast<int>(handle), speed, failure);
}

bool OpenPort(const std::string& name, int speed, PortHandle& handle) {
    handle = INVALID_PORT_HANDLE;
    comutils_internal::SetLastPortError({});
    if (name.empty()) {
        Fail(PortErrorKind::NotFound, ENOENT, name);
        return false;
    }
    const std::string path = ResolvePortPath(name);

    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        Fail(KindOfOpenErrno(code), code, path);
        return false;
    }
    handle = fd;

    // TIOCEXCL keeps out other users but not root; a lock on the device holds for everyone
    // who asks for one, and every copy of this program does.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        // Not ClosePort: its drain and flush must not touch the owner's line.
        close(fd);
        handle = INVALID_PORT_HANDLE;
        // The lock's own EWOULDBLOCK would read "try again"; the user needs to hear "busy".
        if (code == EWOULDBLOCK) {
            Fail(PortErrorKind::Busy, EBUSY, path);
        } else {
            Fail(PortErrorKind::Other, code, path);
        }
        return false;
    }
    if (!isatty(fd)) {
        const int code = ENOTTY;
        Abandon(handle);
        Fail(PortErrorKind::Configuration, code, path);
        return false;
    }
    if (HeldExclusivelyElsewhere(fd)) {
        close(fd);
        handle = INVALID_PORT_HANDLE;
        Fail(PortErrorKind::Busy, EBUSY, path);
        return false;
    }
    if (ioctl(fd, TIOCEXCL) == 0) MarkExclusive(fd);

    int failure = 0;
    if (!ApplyRawLine(fd, speed, failure)) {
        Abandon(handle);
        Fail(PortErrorKind::Configuration, failure, path);
        return false;
    }
    RequestLowLatency(fd);
    if (tcflush(fd, TCIOFLUSH) != 0) {
        const int code = errno;
        Abandon(handle);
        Fail(PortErrorKind::Configuration, code, path);
        return false;
    }

    // Pseudo-terminals and some adapters have no modem lines; that is not a reason to fail.
    const int dtr = TIOCM_DTR;
    const int rts = TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &dtr);
    ioctl(fd, TIOCMBIS, &rts);
    ioctl(fd, TIOCMBIS, &rts);
    return true;
}

bool ClosePort(PortHandle& handle) {
    if (handle == INVALID_PORT_HANDLE) return true;
    const int fd = static_cast<int>(handle);

    // Let queued output reach the line, but a peer that never takes it (a stalled
    // pseudo-terminal, a flow-controlled adapter) must not keep close waiting forever.
    const int queued = OutputQueued(fd);
    const auto drainStart = Clock::now();
    if (queued > 0) {
        const auto deadline = drainStart + LineTime(queued, LineBaud(fd)) + kDrainMargin;
        while (OutputQueued(fd) > 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(kDrainPollStep);
        }
    }
    // Only what the line refused to take is thrown away. A pseudo-terminal reports nothing
    // queued while its master has bytes still unread, and flushing would discard those.
    const int refused = OutputQueued(fd);
    tcflush(fd, refused > 0 ? TCIOFLUSH : TCIFLUSH);
    if (refused > 0) {
        const auto spent = std::chrono::duration_cast<milliseconds>(Clock::now() - drainStart);
        comutils_internal::NoteUnsentOutput(ETIMEDOUT, ErrnoText(ETIMEDOUT), refused, 0,
                                            spent.count());
    }
    // A pseudo-terminal keeps its exclusive flag after the last close of the slave.
    if (TakeExclusiveMark(fd)) ioctl(fd, TIOCNXCL);

    if (close(fd) != 0 && errno == EBADF) return false;
    // Linux releases the descriptor even when close reports EINTR or EIO; closing it again
    // could hit a descriptor another thread has opened meanwhile.
    handle = INVALID_PORT_HANDLE;
    return true;
}

int ReadQueued(PortHandle handle, char* buffer) {
    if (handle == INVALID_PORT_HANDLE || buffer == nullptr) return 0;
    const int fd = static_cast<int>(handle);
    int queued = 0;
    if (ioctl(fd, FIONREAD, &queued) != 0 || queued <= 0) return 0;
    const ssize_t got =
        read(fd, buffer, static_cast<size_t>(std::min(queued, kPortReadBufferSize)));
    return got > 0 ? static_cast<int>(got) : 0;
}

int WritePortBytes(PortHandle handle, const char* bytes, int count) {
    if (handle == INVALID_PORT_HANDLE || bytes == nullptr || count <= 0) return 0;
    const int fd = static_cast<int>(handle);
    // Enough for what is queued already and these bytes to cross the line, plus slack.
    const auto start = Clock::now();
    const auto deadline =
        start + LineTime(OutputQueued(fd) + count, LineBaud(fd)) + kTransferMargin;
    int written = 0;
    int failure = ETIMEDOUT;
    while (written < count) {
        const ssize_t n = write(fd, bytes + written, static_cast<size_t>(count - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            failure = errno;
            break;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) {
            failure = errno;
            break;
        }
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            failure = EIO;
            break;
        }
    }
    if (written < count) {
        const auto spent = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
        comutils_internal::NoteUnsentOutput(failure, ErrnoText(failure), written, count,
                                            spent.count());
    }
    return written;
}

// A device that has hung up (an adapter pulled out, a simulator gone) stays "ready" with
// nothing to read. Then the whole timeout is slept and false returned, so a caller that waits
// in a loop is paced as if the line were silent, and its own time-out runs as usual.
bool WaitPortReadable(PortHandle handle, int timeoutMs) {
    const auto deadline = Clock::now() + milliseconds(std::max(timeoutMs, 0));
    if (handle != INVALID_PORT_HANDLE) {
        const int fd = static_cast<int>(handle);
        pollfd p{fd, POLLIN, 0};
        for (;;) {
            const auto left =
                std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
            p.revents = 0;
            const int ready = poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return false;
            if (ready > 0 && (p.revents & POLLIN)) {
                int queued = 0;
                const bool hungUp = p.revents & (POLLHUP | POLLERR | POLLNVAL);
                if (!hungUp || (ioctl(fd, FIONREAD, &queued) == 0 && queued > 0)) return true;
            }
            break;
        }
    }
    std::this_thread::sleep_until(deadline);
    return false;
}

// A hung-up terminal answers every ioctl with EIO and polls as hung up; a terminal whose
// other end went away without a hang-up may still hold bytes to read, and is not gone
// until they are taken. Bytes sent just before the other end went away reach the reader
// a moment later, and a poll is what makes the kernel hand them on: the queue is counted
// after it, or the last bytes of a line would be lost with it.
bool PortGone(PortHandle handle) {
    if (handle == INVALID_PORT_HANDLE) return true;
    const int fd = static_cast<int>(handle);
    pollfd p{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&p, 1, 0);
    } while (ready < 0 && errno == EINTR);
    int queued = 0;
    if (ioctl(fd, FIONREAD, &queued) != 0) {
        if (GoneErrno(errno)) return true;
        queued = 0;
    }
    termios tio{};
    if (tcgetattr(fd, &tio) != 0 && GoneErrno(errno)) return true;
    return ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && queued <= 0;
}

void comutils_internal::SetOutputQueueProbe(OutputQueueProbe probe) {
    outputQueueProbe.store(probe);
}
