// The serial port functions over real pseudo-terminals: the test holds the master side and
// plays the module; the port functions open the slave exactly as the worker does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "device/COMUtils.h"
#include "device/COMUtilsInternal.h"
#include "device/PortPaths.h"

// Checks opening, reading, writing, waiting, closing, naming and listing of serial ports without
// hardware. Before each test init() makes a new pseudo-terminal pair: the test keeps the master
// descriptor and hands the slave's path to OpenPort. Bytes written to the master arrive at the
// port under test, and bytes the port functions write are collected from the master. Since
// delivery takes time, the tests poll with QTRY_COMPARE on helpers that gather bytes until the
// expected size is reached. cleanup() closes both ends and removes the links a test announced.
Q_DECLARE_METATYPE(PortErrorKind)

namespace {

// The byte at index i has the value i, so NUL is at index 0; the reading test relies on that when
// it builds its expected text.
std::string AllByteValues() {
    std::string bytes(256, '\0');
    for (int i = 0; i < 256; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(i);
    return bytes;
}

std::vector<std::string> ToStd(const QStringList& names) {
    std::vector<std::string> out;
    for (const QString& n : names) out.push_back(n.toStdString());
    return out;
}

QStringList ToQt(const std::vector<std::string>& names) {
    QStringList out;
    for (const std::string& n : names) out << QString::fromStdString(n);
    return out;
}

// Writes all of bytes to a non-blocking descriptor, waiting for room as needed.
bool WriteAll(int fd, const std::string& bytes) {
    // done counts the bytes already accepted. A write may take part of the rest: if 4000 of 10000
    // bytes go out, the next call starts at offset 4000 with 6000 left.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // EAGAIN means the buffer is full. Waiting for POLLOUT avoids a busy loop, and five
            // seconds without room ends the attempt with false, so a reader that has stopped
            // cannot hang the test.
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 5000) <= 0) return false;
        } else if (!(n < 0 && errno == EINTR)) {
            // An interrupted write (EINTR) is simply tried again; other errors, and a write that
            // takes nothing, end here.
            return false;
        }
    }
    return true;
}

// A new pseudo-terminal: its master, non-blocking, and the path of its slave.
bool OpenPseudoTerminal(int& master, std::string& slavePath) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0 ||
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) != 0) {
        return false;
    }
    slavePath = name;
    return true;
}

int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Signals as a program with a timer or child processes gets them: the handler is installed
// without SA_RESTART, so a wait under way returns EINTR.
std::atomic<pid_t> waitingThread{0};
std::atomic<int> signalsWhileWaiting{0};
std::atomic<int> replyOnSignal{-1};  // the module's end: the next signal makes it answer
std::atomic<int> timerTicksLeft{0};

void OnInterruption(int signal) {
    const int savedErrno = errno;
    if (gettid() == waitingThread.load()) ++signalsWhileWaiting;
    const int module = replyOnSignal.exchange(-1);
    if (module >= 0) {
        [[maybe_unused]] const ssize_t sent = write(module, "OK", 2);
    }
    // A repeating timer stops by itself, so a wait that never ends under it ends the test.
    if (signal == SIGALRM && timerTicksLeft.fetch_sub(1) <= 1) {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
    }
    errno = savedErrno;
}

class Interruptions {
public:
    explicit Interruptions(int signal) : m_signal(signal) {
        struct sigaction action {};
        action.sa_handler = OnInterruption;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(m_signal, &action, &m_previous);
        waitingThread = gettid();
        signalsWhileWaiting = 0;
    }
    ~Interruptions() {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        replyOnSignal = -1;
        sigaction(m_signal, &m_previous, nullptr);
    }
    Interruptions(const Interruptions&) = delete;
    Interruptions& operator=(const Interruptions&) = delete;

private:
    int m_signal;
    struct sigaction m_previous {};
};

// A line behind flow control: the adapter holds what it was given until the far end lets it
// through. The pseudo-terminal's master is the far end, and what it has not read yet is what
// the driver would count as held; it takes the bytes once takeAfterMs have passed since the
// close began to look, never when negative.
struct HeldLine {
    int farEnd = -1;
    long long takeAfterMs = -1;
    QElapsedTimer sinceFirstLook;
    std::string taken;
};
HeldLine heldLine;

int HeldOutput(PortHandle) {
    if (!heldLine.sinceFirstLook.isValid()) heldLine.sinceFirstLook.start();
    if (heldLine.takeAfterMs >= 0 && heldLine.sinceFirstLook.elapsed() >= heldLine.takeAfterMs) {
        char chunk[256];
        ssize_t n = 0;
        while ((n = read(heldLine.farEnd, chunk, sizeof chunk)) > 0)
            heldLine.taken.append(chunk, static_cast<std::size_t>(n));
    }
    // The poll makes the kernel hand over what is on its way, so the count is whole.
    pollfd p{heldLine.farEnd, POLLIN, 0};
    poll(&p, 1, 0);
    int unread = 0;
    ioctl(heldLine.farEnd, FIONREAD, &unread);
    return unread;
}

}  // namespace

class TestComUtils : public QObject {
    Q_OBJECT

private:
    // The test's end of the terminal, or -1 when closed. A test that closes it early must set it
    // to -1, or cleanup() would close the same number again, which by then may belong to another
    // file.
    int master = -1;
    std::string slavePath;
    // The handle most tests open. cleanup() closes it, so a test that stops at a failed check does
    // not leave the port held for the next one.
    PortHandle port = INVALID_PORT_HANDLE;
    // Paths made by Announce(), kept so that cleanup() can remove them even when the test stopped
    // early.
    std::vector<std::string> links;

    // Takes what the master has received so far; the size, for QTRY_COMPARE.
    std::size_t PullFromMaster(std::string& into) {
        char chunk[4096];
        for (;;) {
            const ssize_t n = read(master, chunk, sizeof chunk);
            // The master is non-blocking, so an empty queue ends the loop with -1 instead of
            // hanging. Once the slave is closed, the read error that follows the last bytes ends
            // it too.
            if (n <= 0) break;
            into.append(chunk, static_cast<std::size_t>(n));
        }
        // The total is returned, not the bytes of this call, because QTRY_COMPARE evaluates the
        // expression repeatedly: 100 bytes followed by 156 more must end up as 256.
        return into.size();
    }

    // One ReadPortText appended to into; the size, for QTRY_COMPARE.
    std::size_t PullFromPort(std::string& into) {
        // ReadPortText replaces what its argument held, so the new piece goes into a separate
        // string and is then appended; reading straight into the total would lose earlier pieces.
        std::string text;
        ReadPortText(port, text);
        into += text;
        return into.size();
    }

    QTemporaryDir runtime;

    // Makes a link of the given name in the virtual port folder and returns its path. The target
    // need not exist, which lets a test announce a port that is already gone.
    std::string Announce(const std::string& name, const std::string& target) {
        std::filesystem::create_directories(VirtualPortFolder());
        const std::string link = VirtualPortFolder() + "/" + name;
        // create_symlink fails if the name is taken. remove() deletes the link itself and not what
        // it points to, and a missing name is no error.
        std::filesystem::remove(link);
        std::filesystem::create_symlink(target, link);
        links.push_back(link);
        return link;
    }

private slots:
    // Links made here go into a runtime folder of this test's own: other tests' simulators
    // announce their ports in the shared one at the same time.
    void initTestCase() {
        QVERIFY(runtime.isValid());
        // The XDG base directory rules ask for a runtime folder that only its owner can access.
        QVERIFY(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner |
                                                          QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner));
        // This happens before the first test, ahead of the calls to VirtualPortFolder() and
        // ListPorts() that need the private folder.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }

    void init() {
        QVERIFY(OpenPseudoTerminal(master, slavePath));
        port = INVALID_PORT_HANDLE;
    }

    void cleanup() {
        // Runs after failed tests as well. Tests that never opened the port pass an invalid handle
        // here, which ClosePort accepts.
        ClosePort(port);
        if (master >= 0) close(master);
        master = -1;
        for (const std::string& link : links) std::filesystem::remove(link);
        links.clear();
    }

    void openPort_configuresRaw8N1AtSpeed_data() {
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("constant");
        // The B constants are codes for termios and need not equal the speed in numbers, hence the
        // two columns.
        QTest::newRow("1200") << 1200 << int(B1200);
        QTest::newRow("2400") << 2400 << int(B2400);
        QTest::newRow("9600") << 9600 << int(B9600);
        QTest::newRow("19200") << 19200 << int(B19200);
        QTest::newRow("115200") << 115200 << int(B115200);
    }
    void openPort_configuresRaw8N1AtSpeed() {
        QFETCH(int, speed);
        QFETCH(int, constant);
        QVERIFY(OpenPort(slavePath, speed, port));
        QCOMPARE(LastPortError().kind, PortErrorKind::None);

        // The settings are read back from the terminal through the port's own descriptor, so this
        // checks what took effect and not what was asked for.
        termios tio{};
        QVERIFY(tcgetattr(static_cast<int>(port), &tio) == 0);
        QCOMPARE(int(cfgetospeed(&tio)), constant);
        QCOMPARE(int(cfgetispeed(&tio)), constant);
        // Under this mask CS8 alone may remain: eight data bits, no parity, one stop bit and no
        // hardware flow control. A single extra flag makes the values differ.
        QCOMPARE(tio.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t(CS8));
        // CLOCAL ignores the modem control lines and CREAD enables the receiver; both must be set.
        QCOMPARE(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        // With these off, input is not gathered into lines, not echoed, and no byte such as Ctrl-C
        // raises a signal.
        QCOMPARE(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(0));
        QCOMPARE(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), tcflag_t(0));
        QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));
        // VMIN and VTIME both 0 make a read return at once with whatever is queued, possibly
        // nothing.
        QCOMPARE(int(tio.c_cc[VMIN]), 0);
        QCOMPARE(int(tio.c_cc[VTIME]), 0);
    }

    // CR, LF, XON, XOFF and NUL are where a cooked line would change something.
    void writePortBytes_everyByteValueArrivesUnchanged() {
        QVERIFY(OpenPort(slavePath, 19200, port));
        const std::string bytes = AllByteValues();
        QCOMPARE(WritePortBytes(port, bytes.data(), int(bytes.size())), int(bytes.size()));
        std::string received;
        QTRY_COMPARE(PullFromMaster(received), bytes.size());
        QCOMPARE(received, bytes);

        QCOMPARE(WritePortText(port, "+v\r"), 3);
        // Without this the 256 bytes from before would still count and the size could never come
        // to 3.
        received.clear();
        QTRY_COMPARE(PullFromMaster(received), std::size_t(3));
        QCOMPARE(received, std::string("+v\r"));
    }

    void readPortText_nulBecomesBlankAndOtherBytesUnchanged() {
        QVERIFY(OpenPort(slavePath, 19200, port));
        const std::string bytes = AllByteValues();
        QVERIFY(WriteAll(master, bytes));
        std::string expected = bytes;
        // Just the NUL at index 0 is expected to change; the other 255 values, CR and LF among
        // them, must come through as sent.
        expected[0] = ' ';
        std::string received;
        QTRY_COMPARE(PullFromPort(received), bytes.size());
        QCOMPARE(received, expected);
    }

    void readPortText_nothingQueued_returnsEmptyText() {
        QVERIFY(OpenPort(slavePath, 19200, port));
        // Starting with old text proves that an empty read clears the string and does not leave it
        // untouched.
        std::string text = "left from before";
        ReadPortText(port, text);
        QVERIFY(text.empty());
        // ReadQueued is given no size, so the caller must supply room for kPortReadBufferSize
        // bytes.
        char buffer[kPortReadBufferSize];
        QCOMPARE(ReadQueued(port, buffer), 0);
    }

    void openPort_dropsBytesQueuedBeforeOpen() {
        QVERIFY(WriteAll(master, "stale"));
        QVERIFY(OpenPort(slavePath, 19200, port));
        QVERIFY(WriteAll(master, "fresh"));
        std::string received;
        QTRY_COMPARE(PullFromPort(received), std::size_t(5));
        // Both words have five bytes, so the size alone could be reached with the old ones; the
        // content shows which were kept.
        QCOMPARE(received, std::string("fresh"));
    }

    // A terminal holds far fewer than kPortReadBufferSize bytes at a time, so the peer keeps
    // writing while the port is read: nothing may be lost, doubled or reordered.
    void readQueued_longBurst_deliveredWholeInOrder() {
        QVERIFY(OpenPort(slavePath, 115200, port));
        std::string sent(100000, '\0');
        // The i / 256 term shifts the pattern by one in each block of 256: index 0 gives 0, index
        // 1 gives 131 and index 256 gives 1. A lost, doubled or swapped block therefore changes
        // the bytes as well as, perhaps, the count.
        for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = char((i * 131 + i / 256) & 0xFF);
        std::atomic<bool> wrote{false};
        // The writer needs its own thread: 100000 bytes do not fit in the terminal, so writing and
        // reading must go on together.
        std::thread writer([&] { wrote = WriteAll(master, sent); });

        std::string received;
        int largest = 0;
        std::vector<char> buffer(kPortReadBufferSize);
        auto pull = [&] {
            const int n = ReadQueued(port, buffer.data());
            largest = std::max(largest, n);
            if (n > 0) received.append(buffer.data(), static_cast<std::size_t>(n));
            return received.size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(pull(), sent.size(), 20000);
        // The thread is joined before wrote is looked at, so its result is final.
        writer.join();
        QVERIFY(wrote);
        QVERIFY(largest <= kPortReadBufferSize);
        QVERIFY(received == sent);
    }

    // A pipe can hold more than a terminal, so the cap of one read shows on it.
    void readQueued_moreThanBufferQueued_firstReadTakesBufferAndNextTheRest() {
        int fds[2];
        QVERIFY(pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0);
        // The whole message has to fit, so that the one non-blocking write below can take it in
        // full. The call returns the capacity actually granted, which may be more than asked.
        QVERIFY(fcntl(fds[1], F_SETPIPE_SZ, 65536) >= 65536);
        std::string sent(kPortReadBufferSize + 1000, '\0');
        for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = char(i % 253);
        QCOMPARE(write(fds[1], sent.data(), sent.size()), ssize_t(sent.size()));

        std::vector<char> buffer(kPortReadBufferSize);
        // The full buffer size is expected first, then exactly the 1000 bytes beyond it: a read
        // must neither pass its cap nor drop what it left behind.
        QCOMPARE(ReadQueued(fds[0], buffer.data()), kPortReadBufferSize);
        std::string received(buffer.data(), buffer.size());
        QCOMPARE(ReadQueued(fds[0], buffer.data()), 1000);
        received.append(buffer.data(), 1000);
        // The write end is still open, so this is an empty queue and not an end of file;
        // ReadQueued reports it as 0.
        QCOMPARE(ReadQueued(fds[0], buffer.data()), 0);
        QVERIFY(received == sent);
        close(fds[0]);
        close(fds[1]);
    }

    void closePort_invalidHandle_returnsTrueAndChangesNothing() {
        PortHandle handle = INVALID_PORT_HANDLE;
        QVERIFY(ClosePort(handle));
        QCOMPARE(handle, INVALID_PORT_HANDLE);
    }

    void closePort_openPort_invalidatesHandleAndFreesPort() {
        QVERIFY(OpenPort(slavePath, 9600, port));
        QVERIFY(ClosePort(port));
        // ClosePort resets the caller's variable, so cleanup() cannot close the old descriptor a
        // second time.
        QCOMPARE(port, INVALID_PORT_HANDLE);
        // Nothing of the first holder's lock or exclusive flag may be left behind.
        QVERIFY(OpenPort(slavePath, 9600, port));
    }

    // Refused as often as a user retries, the attempts leave no descriptor open behind them.
    void openPort_portHeldElsewhere_failsBusyLeavesHandleInvalidAndLeaksNothing_data() {
        QTest::addColumn<QString>("holder");
        QTest::newRow("held by OpenPort") << "OpenPort";
        QTest::newRow("held with a lock by another program") << "lock";
        QTest::newRow("held in exclusive mode by another program") << "exclusive mode";
    }
    void openPort_portHeldElsewhere_failsBusyLeavesHandleInvalidAndLeaksNothing() {
        QFETCH(QString, holder);
        int otherFd = -1;
        if (holder == "OpenPort") {
            QVERIFY(OpenPort(slavePath, 19200, port));
        } else {
            otherFd = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(otherFd >= 0);
            if (holder == "lock") QVERIFY(flock(otherFd, LOCK_EX | LOCK_NB) == 0);
            if (holder == "exclusive mode") QVERIFY(ioctl(otherFd, TIOCEXCL) == 0);
        }

        const int descriptorsBefore = OpenDescriptors();
        for (int attempt = 0; attempt < 50; ++attempt) {
            PortHandle second = 12345;
            QVERIFY(!OpenPort(slavePath, 19200, second));
            QCOMPARE(second, INVALID_PORT_HANDLE);
            const PortError error = LastPortError();
            QCOMPARE(error.kind, PortErrorKind::Busy);
            QCOMPARE(error.device, slavePath);
            QVERIFY(!error.reason.empty());
        }
        QCOMPARE(OpenDescriptors(), descriptorsBefore);

        // The failed attempts must leave the holder's line as it was.
        if (holder == "OpenPort") {
            QVERIFY(WriteAll(master, "still here"));
            std::string received;
            QTRY_COMPARE(PullFromPort(received), std::size_t(10));
            QCOMPARE(received, std::string("still here"));
        } else {
            int exclusive = 0;
            QVERIFY(ioctl(otherFd, TIOCGEXCL, &exclusive) == 0);
            QCOMPARE(exclusive != 0, holder == "exclusive mode");
            ioctl(otherFd, TIOCNXCL);
            close(otherFd);
        }
    }

    // @file and @pty are placeholders, since the table is built before init() makes the terminal
    // and before the test creates its file. A bare name is expected to be reported with /dev/ in
    // front, an absolute path unchanged.
    void openPort_failure_reportsKindAndDevice_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("speed");
        QTest::addColumn<PortErrorKind>("kind");
        QTest::addColumn<QString>("device");
        QTest::newRow("missing device by name")
            << "ttyULVNOSUCH9" << 19200 << PortErrorKind::NotFound << "/dev/ttyULVNOSUCH9";
        QTest::newRow("missing absolute path")
            << "/dev/ulvarn-no-such-port" << 19200 << PortErrorKind::NotFound
            << "/dev/ulvarn-no-such-port";
        // A regular file used as a folder also counts as not found, as does the empty name in the
        // last row.
        QTest::newRow("path below a regular file")
            << "@file/tty0" << 19200 << PortErrorKind::NotFound << "@file/tty0";
        QTest::newRow("not a terminal")
            << "@file" << 19200 << PortErrorKind::Configuration << "@file";
        QTest::newRow("unsupported speed")
            << "@pty" << 1234 << PortErrorKind::Configuration << "@pty";
        QTest::newRow("empty name") << "" << 19200 << PortErrorKind::NotFound << "";
    }
    void openPort_failure_reportsKindAndDevice() {
        QFETCH(QString, name);
        QFETCH(int, speed);
        QFETCH(PortErrorKind, kind);
        QFETCH(QString, device);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath("regular");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Both strings get the same replacement, so "@file/tty0" turns into the file's path plus
        // "/tty0" in the name and in the expected device alike.
        for (QString* s : {&name, &device}) {
            s->replace("@file", file);
            s->replace("@pty", QString::fromStdString(slavePath));
        }

        PortHandle handle = 777;
        QVERIFY(!OpenPort(name.toStdString(), speed, handle));
        QCOMPARE(handle, INVALID_PORT_HANDLE);
        const PortError error = LastPortError();
        QCOMPARE(error.kind, kind);
        QCOMPARE(QString::fromStdString(error.device), device);
        // Failures that need not come from a system call, such as the empty name or the speed
        // 1234, must carry a code and a reason too.
        QVERIFY(error.code != 0);
        QVERIFY(!error.reason.empty());

        // A port that failed to configure is not left held.
        QVERIFY(OpenPort(slavePath, 19200, port));
        QCOMPARE(LastPortError().kind, PortErrorKind::None);
    }

    void waitPortReadable_wakesForBytesAndTimesOutWithout() {
        QVERIFY(OpenPort(slavePath, 19200, port));
        // Nothing has been sent yet, so the wait must run out; this also shows that opening leaves
        // no false readiness behind.
        QVERIFY(!WaitPortReadable(port, 20));
        // The peer may write before or after the wait begins, and both orders must give true. The
        // ten seconds are a limit for slow machines and not an expected delay.
        std::thread peer([this] { WriteAll(master, "OK"); });
        QVERIFY(WaitPortReadable(port, 10000));
        peer.join();
        std::string received;
        QTRY_COMPARE(PullFromPort(received), std::size_t(2));
    }

    // A hung-up line stays "ready" with nothing to read; a caller that waits in a loop must
    // still be paced by its timeout instead of spinning.
    void waitPortReadable_hungUpOrClosedPort_sleepsTheTimeout_data() {
        QTest::addColumn<bool>("portOpen");
        QTest::newRow("peer hung up") << true;
        QTest::newRow("no port open") << false;
    }
    void waitPortReadable_hungUpOrClosedPort_sleepsTheTimeout() {
        QFETCH(bool, portOpen);
        if (portOpen) {
            QVERIFY(OpenPort(slavePath, 19200, port));
            // Closing the master hangs up the slave. The -1 tells cleanup() that this end is
            // already closed.
            close(master);
            master = -1;
        }
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!WaitPortReadable(port, 100));
        // Ten milliseconds of slack allow for timer rounding; a wait that returns at once would
        // show close to 0.
        QVERIFY(timer.elapsed() >= 90);
        std::string text = "x";
        // Reading a hung-up or unopened port must also replace the old text with an empty one.
        ReadPortText(port, text);
        QVERIFY(text.empty());
    }

    // A program with timers or child processes gets signals at any time; a wait they cut short
    // still wakes for the bytes that come and, on a silent line, still lasts its time-out.
    void waitPortReadable_interruptedBySignals_seesTheBytesAndKeepsItsTimeout_data() {
        QTest::addColumn<QString>("interruption");
        QTest::addColumn<bool>("replyWithIt");
        QTest::newRow("a timer, the reply arrives with it") << "timer" << true;
        QTest::newRow("a child exits, the reply arrives with it") << "child" << true;
        QTest::newRow("a timer every 5 ms on a silent line") << "repeating timer" << false;
        QTest::newRow("a child exits on a silent line") << "child" << false;
    }
    void waitPortReadable_interruptedBySignals_seesTheBytesAndKeepsItsTimeout() {
        QFETCH(QString, interruption);
        QFETCH(bool, replyWithIt);
        constexpr int kSilentTimeoutMs = 200;
        constexpr int kFirstSignalMs = 20;
        QVERIFY(OpenPort(slavePath, 19200, port));

        Interruptions catcher(interruption == "child" ? SIGCHLD : SIGALRM);
        replyOnSignal = replyWithIt ? master : -1;
        pid_t child = -1;
        QElapsedTimer timer;
        timer.start();
        if (interruption == "child") {
            child = fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                const timespec pause{0, kFirstSignalMs * 1000000L};
                nanosleep(&pause, nullptr);
                _exit(0);
            }
        } else {
            itimerval schedule{};
            schedule.it_value.tv_usec = kFirstSignalMs * 1000;
            if (interruption == "repeating timer") {
                schedule.it_value.tv_usec = 5000;
                schedule.it_interval.tv_usec = 5000;
            }
            timerTicksLeft = interruption == "repeating timer" ? 400 : 1;
            QVERIFY(setitimer(ITIMER_REAL, &schedule, nullptr) == 0);
        }
        const bool ready = WaitPortReadable(port, replyWithIt ? 10000 : kSilentTimeoutMs);
        const qint64 elapsed = timer.elapsed();
        const int interruptions = signalsWhileWaiting.load();
        if (child > 0) QCOMPARE(waitpid(child, nullptr, 0), child);

        QVERIFY2(interruptions > 0, "no signal reached the wait: the case shows nothing");
        if (replyWithIt) {
            QVERIFY2(ready, qPrintable(QString("not woken after %1 ms").arg(elapsed)));
            std::string received;
            QTRY_COMPARE(PullFromPort(received), std::size_t(2));
            QCOMPARE(received, std::string("OK"));
        } else {
            QVERIFY(!ready);
            QVERIFY2(elapsed >= kSilentTimeoutMs - 5 && elapsed < kSilentTimeoutMs + 1500,
                     qPrintable(QString("%1 ms, %2 signals").arg(elapsed).arg(interruptions)));
        }
    }

    // The line's far end sends its last bytes and goes away at once. The bytes reach the
    // reader a moment after they were sent: a port that counts as gone before it has looked
    // again loses them. The port here is a pseudo-terminal's master, whose bytes outlive the
    // hang-up (a slave's go with it, in the kernel); several rounds, as the moment varies.
    void portGone_lineHangsUpRightAfterItsLastBytes_deliversThemFirst() {
        const std::string reply = "\r\nOK\r\n";
        for (int round = 0; round < 20; ++round) {
            int line = -1;
            std::string farPath;
            QVERIFY(OpenPseudoTerminal(line, farPath));
            const int farEnd = open(farPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            QVERIFY(farEnd >= 0);
            termios raw{};
            QVERIFY(tcgetattr(farEnd, &raw) == 0);
            cfmakeraw(&raw);
            QVERIFY(tcsetattr(farEnd, TCSANOW, &raw) == 0);
            QVERIFY(WriteAll(farEnd, reply));
            close(farEnd);

            QVERIFY2(!PortGone(line), qPrintable(QString("round %1").arg(round)));
            QVERIFY(WaitPortReadable(line, 2000));
            // Read as the worker reads: until nothing comes and the port is gone.
            std::string received;
            QElapsedTimer timer;
            timer.start();
            bool gone = false;
            while (!gone && timer.elapsed() < 5000) {
                std::string chunk;
                ReadPortText(line, chunk);
                received += chunk;
                gone = chunk.empty() && PortGone(line);
                if (!gone) WaitPortReadable(line, 20);
            }
            close(line);
            QCOMPARE(received, reply);
            QVERIFY(gone);
        }
    }

    // A close lets what the line still holds go out before it closes, down to the last byte,
    // as long as the line takes it within the time it needs; what it never takes is dropped and
    // the close says so.
    void closePort_lineHoldingOneByte_waitsForItOrDropsAndSays_data() {
        QTest::addColumn<int>("takeAfterMs");  // -1: never
        QTest::newRow("the far end takes it after 50 ms") << 50;
        QTest::newRow("the far end never takes it") << -1;
    }
    void closePort_lineHoldingOneByte_waitsForItOrDropsAndSays() {
        QFETCH(int, takeAfterMs);
        heldLine = HeldLine{};
        heldLine.farEnd = master;
        heldLine.takeAfterMs = takeAfterMs;
        QVERIFY(OpenPort(slavePath, 19200, port));
        QCOMPARE(WritePortBytes(port, "K", 1), 1);
        QCOMPARE(LastPortError().kind, PortErrorKind::None);

        comutils_internal::SetOutputQueueProbe(HeldOutput);
        QElapsedTimer timer;
        timer.start();
        const bool closed = ClosePort(port);
        const qint64 elapsed = timer.elapsed();
        comutils_internal::SetOutputQueueProbe(nullptr);

        QVERIFY(closed);
        QCOMPARE(port, INVALID_PORT_HANDLE);
        const PortError error = LastPortError();
        if (takeAfterMs >= 0) {
            QCOMPARE(heldLine.taken, std::string("K"));
            QVERIFY2(error.kind == PortErrorKind::None, error.reason.c_str());
        } else {
            QCOMPARE(error.kind, PortErrorKind::Other);
            QVERIFY2(QString::fromStdString(error.reason).contains(QStringLiteral(" 1 байт")),
                     error.reason.c_str());
            // Dropped after the line's own time and the close's slack, not held for ever.
            QVERIFY2(elapsed < 5000, qPrintable(QString("%1 ms").arg(elapsed)));
        }
    }

    void portGone_data() {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("gone");
        QTest::newRow("connected, nothing queued") << "quiet" << false;
        QTest::newRow("connected, bytes queued") << "talking" << false;
        QTest::newRow("peer closed") << "closed" << true;
        QTest::newRow("no port open") << "none" << true;
    }
    void portGone() {
        QFETCH(QString, peer);
        QFETCH(bool, gone);
        // For "none" the handle stays as init() set it, and an invalid handle counts as gone.
        if (peer != "none") QVERIFY(OpenPort(slavePath, 19200, port));
        if (peer == "talking") {
            QVERIFY(WriteAll(master, "OK"));
            // Waiting until the bytes have arrived makes sure PortGone is asked with input really
            // queued.
            QVERIFY(WaitPortReadable(port, 5000));
        }
        if (peer == "closed") {
            close(master);
            master = -1;
        }
        QCOMPARE(PortGone(port), gone);
        // Asked twice, because the question must not change the state it reports on.
        QCOMPARE(PortGone(port), gone);
        // Looking takes nothing.
        if (peer == "talking") {
            std::string received;
            QTRY_COMPARE(PullFromPort(received), std::size_t(2));
        }
    }

    // A peer that never reads fills the terminal; the write gives up with what went out and
    // the bytes it counts are exactly the ones the peer gets.
    void writePortBytes_peerNotReading_returnsWhatWentOutAndClosePortStillCloses() {
        QVERIFY(OpenPort(slavePath, 115200, port));
        // Linux buffers under 20000 bytes on the way to a master; the write's limit grows
        // with the count, so this stays a few seconds at this speed.
        std::string big(48000, '\0');
        for (std::size_t i = 0; i < big.size(); ++i) big[i] = char(i % 241);
        const int written = WritePortBytes(port, big.data(), int(big.size()));
        QVERIFY(written > 0);
        QVERIFY(written < int(big.size()));
        // The reason says how far the write got.
        const PortError error = LastPortError();
        QCOMPARE(error.kind, PortErrorKind::Other);
        // The reason is in Russian and holds both counts: 12000 bytes out would read " 12000 из
        // 48000 ". The blanks around the numbers keep a part of a longer number from matching.
        QVERIFY2(QString::fromStdString(error.reason)
                     .contains(QStringLiteral(" %1 из %2 ").arg(written).arg(big.size())),
                 error.reason.c_str());

        // The peer still has not read anything, and closing must neither fail nor wait for it to
        // do so.
        QVERIFY(ClosePort(port));
        QCOMPARE(port, INVALID_PORT_HANDLE);
        std::string received;
        // The bytes are collected after the close, so those already counted as written must
        // survive it. The count and the content both have to match the start of the message.
        QTRY_COMPARE(PullFromMaster(received), std::size_t(written));
        QVERIFY(received == big.substr(0, std::size_t(written)));
    }

    void portNumber_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("ok");
        QTest::newRow("COM1") << "COM1" << 1 << true;
        QTest::newRow("ttyUSB10") << "ttyUSB10" << 10 << true;
        // The first run of digits is the number: 2 from "ttyS2x99", with 99 ignored.
        QTest::newRow("two runs, first counts") << "ttyS2x99" << 2 << true;
        QTest::newRow("leading zeros") << "port007" << 7 << true;
        QTest::newRow("largest 32-bit") << "p2147483647" << 2147483647 << true;
        // One more than the largest 32-bit signed value counts as no number at all: the result is
        // 0 with the flag false, neither wrapped nor cut off.
        QTest::newRow("beyond 32 bits") << "p2147483648" << 0 << false;
        QTest::newRow("far beyond") << "p99999999999999999999999" << 0 << false;
        QTest::newRow("no digits") << "ttyACM" << 0 << false;
        QTest::newRow("empty") << "" << 0 << false;
        // This digit takes two bytes in UTF-8, neither of them an ASCII digit, so the name has no
        // number.
        QTest::newRow("non-ASCII digit is no digit")
            << QString::fromUtf8("COM\u0663") << 0 << false;
    }
    void portNumber() {
        QFETCH(QString, name);
        QFETCH(int, number);
        QFETCH(bool, ok);
        // The flag starts as the opposite of what is expected, so the check fails if PortNumber
        // leaves it unset.
        bool gotOk = !ok;
        QCOMPARE(PortNumber(name.toStdString(), &gotOk), number);
        QCOMPARE(gotOk, ok);
        // The flag is optional; without it a failure looks the same as the number 0.
        QCOMPARE(PortNumber(name.toStdString()), number);
    }

    void comparePortNames_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("2 before 10") << "COM2"
                                     << "COM10" << -1;
        QTest::newRow("10 after 2") << "ttyS10"
                                    << "ttyS2" << 1;
        // Only the numbers are compared, so ttyS3 and ttyUSB3 are equal here although the names
        // differ.
        QTest::newRow("same number") << "ttyS3"
                                     << "ttyUSB3" << 0;
        QTest::newRow("no digits after numbered") << "ttyACM"
                                                  << "COM99" << 1;
        QTest::newRow("too large after numbered") << "COM1"
                                                  << "COM99999999999" << -1;
        // A number beyond 32 bits counts as none, and two names without a number are equal
        // whatever their letters.
        QTest::newRow("both unnumbered") << "abc"
                                         << "COM99999999999" << 0;
    }
    void comparePortNames() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        const std::vector<std::string> list{a.toStdString(), b.toStdString()};
        QCOMPARE(ComparePortNames(list, 0, 1), expected);
        // Swapping the indices must reverse the sign and keep 0 as 0; an ordering that fails this
        // would not be fit for sorting.
        QCOMPARE(ComparePortNames(list, 1, 0), -expected);
    }

    void sortPortNames_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("by number, not alphabet")
            << QStringList{"COM10", "COM2", "COM1"} << QStringList{"COM1", "COM2", "COM10"};
        QTest::newRow("first run only") << QStringList{"ttyS3x1", "ttyS1x9", "ttyS2x5"}
                                        << QStringList{"ttyS1x9", "ttyS2x5", "ttyS3x1"};
        // COM0 and COM4 go first by number. p99999999999 is too large to have one, so it is placed
        // alphabetically between alpha and zeta.
        QTest::newRow("unnumbered last, alphabetical")
            << QStringList{"zeta", "COM4", "p99999999999", "alpha", "COM0"}
            << QStringList{"COM0", "COM4", "alpha", "p99999999999", "zeta"};
        // Equal numbers fall back to the alphabet, unlike in ComparePortNames, which calls them
        // equal. The second ttyUSB0 is dropped, so four names become three.
        QTest::newRow("equal numbers alphabetical, duplicates once")
            << QStringList{"ttyUSB0", "ttyS0", "ttyUSB0", "ttyACM0"}
            << QStringList{"ttyACM0", "ttyS0", "ttyUSB0"};
        QTest::newRow("empty") << QStringList{} << QStringList{};
    }
    void sortPortNames() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, sorted);
        std::vector<std::string> list = ToStd(names);
        comutils_internal::SortPortNames(list);
        QCOMPARE(ToQt(list), sorted);
    }

    void listPorts_showsAnnouncedVirtualPortsAndHidesStaleLinks() {
        const std::string live = Announce("ttyULV7", slavePath);
        // The target does not exist, as after a simulator that ended without removing its link;
        // such a name must stay out of the list.
        Announce("ttyULV8", "/dev/pts/ulvarn-gone");
        Announce("ttyULVX", slavePath);

        // The old entry must disappear: ListPorts replaces the contents of the list and does not
        // add to them.
        std::vector<std::string> list{"left over"};
        ListPorts(list);
        const QStringList names = ToQt(list);
        QVERIFY2(names.contains("ttyULV7"), qPrintable(names.join(' ')));
        QVERIFY(!names.contains("ttyULV8"));
        QVERIFY(!names.contains("left over"));
        // ttyULVX has no digits, so it comes after the numbered ports. It leads to the same
        // terminal as ttyULV7, yet both names are listed.
        QCOMPARE(names.last(), QString("ttyULVX"));
        QCOMPARE(names.count("ttyULV7"), 1);

        // An announced name resolves to its link and not to the link's target. A name that is not
        // announced gets /dev/ in front, and an absolute path stays as it is.
        QCOMPARE(ResolvePortPath("ttyULV7"), live);
        QCOMPARE(ResolvePortPath("ttyS0"), std::string("/dev/ttyS0"));
        QCOMPARE(ResolvePortPath(slavePath), slavePath);

        // The name from the list is one OpenPort accepts, and it reaches the terminal.
        QVERIFY(OpenPort("ttyULV7", 19200, port));
        QCOMPARE(WritePortText(port, "+sp\r"), 4);
        std::string received;
        QTRY_COMPARE(PullFromMaster(received), std::size_t(4));
        QCOMPARE(received, std::string("+sp\r"));
    }
};

// Starts the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestComUtils)
#include "tst_comutils.moc"
