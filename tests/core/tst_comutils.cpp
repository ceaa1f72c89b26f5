// The serial port functions over real pseudo-terminals: the test holds the master side and
// plays the module; the port functions open the slave exactly as the worker does.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <termios.h>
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
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        // grantpt and unlockpt have to come before the slave is opened; a slave that is still
        // locked cannot be opened.
        QVERIFY(grantpt(master) == 0);
        QVERIFY(unlockpt(master) == 0);
        char name[128];
        QVERIFY(ptsname_r(master, name, sizeof name) == 0);
        slavePath = name;
        // PullFromMaster() and WriteAll() both depend on this: in blocking mode the first would
        // hang on an empty queue and the second on a full one.
        QVERIFY(fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) == 0);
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

    void openPort_portHeldElsewhere_failsBusyAndLeavesHandleInvalid_data() {
        QTest::addColumn<bool>("heldByPortFunctions");
        QTest::newRow("held by OpenPort") << true;
        QTest::newRow("held with a lock by another program") << false;
    }
    void openPort_portHeldElsewhere_failsBusyAndLeavesHandleInvalid() {
        QFETCH(bool, heldByPortFunctions);
        int otherFd = -1;
        // In the first case the holder is the member port, left for cleanup() to close; in the
        // second it is a plain descriptor that this test closes itself.
        if (heldByPortFunctions) {
            QVERIFY(OpenPort(slavePath, 19200, port));
        } else {
            otherFd = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            QVERIFY(otherFd >= 0);
            // A flock belongs to the opened file and not to the process, so a lock taken here
            // conflicts with OpenPort's attempt even though both run in one process.
            QVERIFY(flock(otherFd, LOCK_EX | LOCK_NB) == 0);
        }

        // A value that is not the invalid one shows that a failed OpenPort resets the handle
        // itself.
        PortHandle second = 12345;
        QVERIFY(!OpenPort(slavePath, 19200, second));
        QCOMPARE(second, INVALID_PORT_HANDLE);
        // The error is copied at once, since a later port call may replace it; a successful
        // OpenPort, for one, sets the kind to None.
        const PortError error = LastPortError();
        QCOMPARE(error.kind, PortErrorKind::Busy);
        QCOMPARE(error.device, slavePath);
        QVERIFY(!error.reason.empty());

        // The failed attempt must leave the holder's line as it was.
        if (heldByPortFunctions) {
            QVERIFY(WriteAll(master, "still here"));
            std::string received;
            QTRY_COMPARE(PullFromPort(received), std::size_t(10));
            QCOMPARE(received, std::string("still here"));
        } else {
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
