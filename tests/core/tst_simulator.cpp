// The module simulator as the other tests meet it: a client opens the announced port with
// the program's port functions and talks to it over the real pseudo-terminal.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include "device/COMUtils.h"
#include "device/PortPaths.h"
#include "support/SimProcess.h"

namespace {

// The client side of the line, through the same port functions the worker uses.
class Client {
public:
    // The destructor closes whatever state the client is in, so ClosePort is called with an
    // invalid handle when open was never called, and a second time after an explicit close.
    ~Client() { close(); }
    // A handle already held is not closed first, so a client that changes its speed calls close
    // before opening again.
    bool open(const QString& name, int speed) {
        return OpenPort(name.toStdString(), speed, m_handle);
    }
    void close() { ClosePort(m_handle); }
    // The CR is what ends a line for the module, so callers pass the bare text. The result is that
    // of the port write; the vanish test takes zero or less as a line that is gone.
    int send(const QByteArray& line) { return WritePortText(m_handle, line.toStdString() + "\r"); }
    // Reads until the bytes end with one of ends, or until timeoutMs; all bytes read.
    QByteArray readUntil(const QList<QByteArray>& ends, int timeoutMs) {
        // The bytes gather over several reads and the whole is tested each time, so an ending cut
        // in two by the line is still found. An ending followed by more bytes in the same read
        // does not match, and reading goes on to the timeout. On timeout the partial bytes come
        // back instead of an error, which lets a failed comparison show what did arrive.
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            // The wait is short so that the deadline is looked at often. Its result is not needed:
            // a read that finds nothing adds nothing.
            WaitPortReadable(m_handle, 20);
            got += readQueued();
            for (const QByteArray& end : ends)
                if (got.endsWith(end)) return got;
        }
        return got;
    }
    // Both final lines end the wait, so a refusal comes back at once and does not cost the whole
    // timeout.
    QByteArray readReply(int timeoutMs = 2000) {
        return readUntil({"OK\r\n", "ERROR\r\n"}, timeoutMs);
    }
    // Everything that arrives within ms.
    QByteArray readFor(int ms) { return readUntil({}, ms); }
    // Nothing is drained before sending: bytes left over from an earlier reply would come first in
    // this one and fail the comparison.
    QByteArray exchange(const QByteArray& line, int timeoutMs = 2000) {
        send(line);
        return readReply(timeoutMs);
    }

private:
    QByteArray readQueued() {
        // The buffer has the size the port functions name for their reads, because ReadQueued gets
        // only a pointer and no length.
        QByteArray buf(kPortReadBufferSize, '\0');
        const int n = ReadQueued(m_handle, buf.data());
        // A negative count, a failed read, is taken as no bytes; the caller's timeout then ends
        // the wait.
        return buf.left(std::max(n, 0));
    }
    PortHandle m_handle = INVALID_PORT_HANDLE;
};

// A null value, not an empty one, selects the bare confirmation. Reply() is CR LF OK CR LF, while
// Reply("222") puts CR LF 222 in front of that. An empty but non-null value would still get its
// own line.
QByteArray Reply(const QByteArray& value = {}) {
    return value.isNull() ? QByteArray("\r\nOK\r\n") : "\r\n" + value + "\r\nOK\r\n";
}
const QByteArray kErr = "\r\nERROR\r\n";

// An image in the shape of the embedded ones: 16-byte data records with CR LF.
QByteArray SyntheticImage(int lines) {
    // The bytes come from a fixed seed, so two calls with the same count give the same image, and
    // tests can build the expected image anew instead of keeping it. The address has four digits,
    // which holds up to 4096 lines; the next one would start at 0x10000 and need five.
    QByteArray hex;
    quint32 seed = 7;
    for (int i = 0; i < lines; ++i) {
        QByteArray data;
        for (int b = 0; b < 16; ++b) {
            // The multiplication wraps at 32 bits on purpose. The top byte is taken because the
            // low bits of such a generator repeat after short periods. The first step gives 7 *
            // 1664525 + 1013904223 = 1025555898, whose top byte is 0x3D, so the image does not
            // begin like erased flash.
            seed = seed * 1664525u + 1013904223u;
            data += static_cast<char>(seed >> 24);
        }
        const int address = i * 16;
        // The record checksum covers the byte count, both address bytes, the type and the data.
        // The count is the 16 here; the type is 00 and adds nothing.
        unsigned sum = 16 + (address >> 8) + (address & 0xFF);
        for (char c : data) sum += static_cast<unsigned char>(c);
        // The last two digits are the two's complement of the sum's low byte. The outer mask
        // matters when that byte is 0: 0x100 - 0 would otherwise print as three digits, 100, where
        // 00 is wanted.
        hex +=
            ":10" + QByteArray::number(address, 16).toUpper().rightJustified(4, '0') + "00" +
            data.toHex().toUpper() +
            QByteArray::number((0x100 - (sum & 0xFF)) & 0xFF, 16).toUpper().rightJustified(2, '0') +
            "\r\n";
    }
    return hex;
}

// The block lines of an image: four records' data digits, their XOR, the record index.
QList<QByteArray> BlockLines(const QByteArray& image) {
    // Trimming first removes the final line end, which would otherwise make an empty last record.
    // Splitting at LF leaves a CR on the records, hence the second trim below.
    const QList<QByteArray> records = image.trimmed().split('\n');
    QList<QByteArray> blocks;
    // Only whole groups of four become blocks; one to three records left at the end are dropped.
    // Twelve records give groups starting at 0, 4 and 8, so three blocks.
    for (int first = 0; first + 3 < records.size(); first += 4) {
        QByteArray digits;
        // The data digits start at position 9, after the colon, two digits of count, four of
        // address and two of type. 32 digits are the 16 bytes, and the record's own checksum stays
        // behind.
        for (int r = first; r < first + 4; ++r) digits += records[r].trimmed().mid(9, 32);
        // The XOR runs over the 64 decoded bytes, not over the 128 digits that are sent.
        quint8 x = 0;
        for (char c : QByteArray::fromHex(digits)) x ^= static_cast<quint8>(c);
        // The address field holds the index of the first record in hex, not a byte address. The
        // block of records 16 to 19 is sent as +W0010, although its data lies at byte 0x100.
        blocks << "+W" + QByteArray::number(first, 16).toUpper().rightJustified(4, '0') + ":" +
                      digits + ":" + QByteArray::number(x, 16).toUpper().rightJustified(2, '0');
    }
    return blocks;
}

}  // namespace

// Qt Test calls a slot ending in _data once to fill the table, then runs its partner once for each
// row. The test functions start their own simulators, so nothing a row does to a module is carried
// into the next.
class tst_simulator : public QObject {
    Q_OBJECT

private slots:
    void versionAndParameters_answeredLikeTheModule_data();
    void versionAndParameters_answeredLikeTheModule();
    void storedString_returnedByItsQuery_data();
    void storedString_returnedByItsQuery();
    void badBlockLine_answeredWithoutOk_data();
    void badBlockLine_answeredWithoutOk();
    void goodBlockLines_storedAtTheirAddress();
    void fullUpload_dumpEqualsTheImageFile_data();
    void fullUpload_dumpEqualsTheImageFile();
    void reply_takesItsLineTime_data();
    void reply_takesItsLineTime();
    void wrongPortSpeed_neverGetsOk_data();
    void wrongPortSpeed_neverGetsOk();
    void writtenSpeed_takesEffectAfterRestart();
    void fault_shapesTheReply_data();
    void fault_shapesTheReply();
    void splitOk_arrivesInTwoParts();
    void lateAndRefusedLines_asManyAsAsked_data();
    void lateAndRefusedLines_asManyAsAsked();
    void vanish_portStopsAnsweringAndLinkGoes_data();
    void vanish_portStopsAnsweringAndLinkGoes();
    void transcript_recordsEveryLineEscaped();
    void controlLines_changeTheModuleOrAreRefused();
    void manySimulators_eachOnItsOwnPort();
    void fixedName_replacesOnlyALeftoverLink_data();
    void fixedName_replacesOnlyALeftoverLink();
};

// The +h query separates the newer modules from the older ones: 032 refuses it and 033 answers.
// The older row also expects another default parameter string. No row may use a com other than 3,
// because the test opens the port at 19200 and expects 3 from +r.
void tst_simulator::versionAndParameters_answeredLikeTheModule_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("par");
    QTest::addColumn<QByteArray>("hsReply");
    QTest::newRow("default, newer")
        << QStringList{} << QByteArray("VER 02.001.033") << QByteArray("1020321") << Reply("222");
    QTest::newRow("046, newer") << QStringList{"--version", "VER 02.001.046"}
                                << QByteArray("VER 02.001.046") << QByteArray("1020321")
                                << Reply("222");
    QTest::newRow("032, older: no +h")
        << QStringList{"--version", "VER 02.001.032"} << QByteArray("VER 02.001.032")
        << QByteArray("21020321") << kErr;
    QTest::newRow("given strings")
        << QStringList{"--par", "2103104", "--com", "3", "--hs", "5A0"}
        << QByteArray("VER 02.001.033") << QByteArray("2103104") << Reply("5A0");
}

void tst_simulator::versionAndParameters_answeredLikeTheModule() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, par);
    QFETCH(QByteArray, hsReply);
    SimProcess sim(args);
    QVERIFY(sim.start());
    QVERIFY(sim.portName().startsWith("ttyULV"));
    Client client;
    QVERIFY(client.open(sim.portName(), 19200));

    // The order matters in one place: +zz follows the restart by +rb, so its ERROR also shows that
    // the module is listening again at the same speed.
    QCOMPARE(client.exchange("+sp"), Reply());
    QCOMPARE(client.exchange("+v"), Reply(version));
    QCOMPARE(client.exchange("+p"), Reply(par));
    QCOMPARE(client.exchange("+r"), Reply("3"));
    QCOMPARE(client.exchange("+h"), hsReply);
    QCOMPARE(client.exchange("+rb"), Reply());
    QCOMPARE(client.exchange("+zz"), kErr);
    // The simulator is a separate process, so the test waits until seven lines are reported before
    // it compares the list.
    QVERIFY(sim.waitForReceived(7, 2000));
    QCOMPARE(sim.received(), (QStringList{"+sp", "+v", "+p", "+r", "+h", "+rb", "+zz"}));
}

// The key is the name under which the simulator's state reports the string, so the value is
// checked both over the line and past it. The StrCom row writes another speed code than the
// default 3.
void tst_simulator::storedString_returnedByItsQuery_data() {
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("key");
    QTest::newRow("StrPar") << QByteArray("+p") << QByteArray("2103104") << "par";
    QTest::newRow("StrCom") << QByteArray("+r") << QByteArray("1") << "com";
    QTest::newRow("StrHS") << QByteArray("+h") << QByteArray("5A0") << "hs";
    QTest::newRow("StrHS, 10 chars") << QByteArray("+h") << QByteArray("2FFFFFFFF2") << "hs";
}

void tst_simulator::storedString_returnedByItsQuery() {
    QFETCH(QByteArray, query);
    QFETCH(QByteArray, value);
    QFETCH(QString, key);
    SimProcess sim;
    QVERIFY(sim.start());
    Client client;
    QVERIFY(client.open(sim.portName(), 19200));

    QCOMPARE(client.exchange(query + "=" + value), Reply());
    QCOMPARE(client.exchange(query), Reply(value));
    QCOMPARE(sim.state().value(key), QString::fromLatin1(value));
    // A written speed waits for the restart: the module still hears 19200.
    QCOMPARE(client.exchange("+v"), Reply("VER 02.001.033"));
}

// The sixteen digits repeated eight times make 128, the 64 bytes of one block. The rows bend the
// line in one place or another, while the first row sends it intact but before the erase.
void tst_simulator::badBlockLine_answeredWithoutOk_data() {
    const QByteArray digits = QByteArray("0123456789ABCDEF").repeated(8);
    // XOR of 01 23 45 67 89 AB CD EF, eight times over: 0.
    const QByteArray good = "+W0004:" + digits + ":00";
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("erased");
    QTest::newRow("good line before erase") << good << false;
    QTest::newRow("wrong checksum") << QByteArray("+W0004:" + digits + ":01") << true;
    QTest::newRow("126 digits") << QByteArray("+W0004:" + digits.mid(2) + ":00") << true;
    // The extra 00 byte leaves the XOR at 0, so the checksum still fits and the length alone must
    // cause the refusal.
    QTest::newRow("130 digits") << QByteArray("+W0004:" + digits + "00:00") << true;
    QTest::newRow("3-digit address") << QByteArray("+W004:" + digits + ":00") << true;
    QTest::newRow("non-hex digit") << QByteArray("+W0004:" + digits.left(126) + "G0:00") << true;
    QTest::newRow("one checksum digit") << QByteArray("+W0004:" + digits + ":0") << true;
    QTest::newRow("no checksum") << QByteArray("+W0004:" + digits) << true;
}

// All rows enter the bootloader first, since outside it a block line is refused anyway and the row
// would prove nothing. A refused line must also leave no trace: no block counted, and an empty
// image.
void tst_simulator::badBlockLine_answeredWithoutOk() {
    QFETCH(QByteArray, line);
    QFETCH(bool, erased);
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    Client client;
    QVERIFY(client.open(sim.portName(), 19200));
    QCOMPARE(client.exchange("+BL"), Reply());
    if (erased) QCOMPARE(client.exchange("+BE"), Reply());

    QCOMPARE(client.exchange(line), kErr);
    QCOMPARE(sim.state().value("blocks"), "0");
    QCOMPARE(sim.image(), QByteArray());
}

void tst_simulator::goodBlockLines_storedAtTheirAddress() {
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    Client client;
    QVERIFY(client.open(sim.portName(), 19200));
    // Outside the bootloader the module knows no block lines.
    const QList<QByteArray> blocks = BlockLines(SyntheticImage(12));
    QCOMPARE(client.exchange(blocks[0]), kErr);

    QCOMPARE(client.exchange("+BL"), Reply());
    QCOMPARE(sim.state().value("mode"), "boot");
    QCOMPARE(client.exchange("+BE"), Reply());
    // Block 2 first leaves a hole of erased flash; block 0 then block 1 fill it.
    QCOMPARE(client.exchange(blocks[2]), Reply());
    const QByteArray partial = sim.image();
    // Block 2 holds records 8 to 11. The dump still starts at address 0, so it has twelve lines,
    // the first eight of them filled with FF.
    QCOMPARE(partial.count('\n'), 12);
    QVERIFY(partial.startsWith(":10000000" + QByteArray(32, 'F')));
    QCOMPARE(client.exchange(blocks[0]), Reply());
    QCOMPARE(client.exchange(blocks[1]), Reply());
    // The order of writing must not show in the result: blocks 2, 0, 1 give the same dump as the
    // image they were cut from.
    QCOMPARE(sim.image(), SyntheticImage(12));
    QCOMPARE(sim.state().value("blocks"), "3");

    // Lower-case digits are the same bytes.
    QCOMPARE(client.exchange(blocks[1].toLower().replace("+w", "+W")), Reply());
    QCOMPARE(sim.image(), SyntheticImage(12));

    // Erasing again forgets the image; without block 0 a restart comes back to the bootloader,
    // as after an upload cut short.
    QCOMPARE(client.exchange("+BE"), Reply());
    QCOMPARE(sim.image(), QByteArray());
    // Block 1 alone is enough to make the image non-empty, so the restart below is decided by the
    // absence of block 0 and not by empty flash.
    QCOMPARE(client.exchange(blocks[1]), Reply());
    QCOMPARE(client.exchange("+rb"), Reply());
    QCOMPARE(sim.state().value("mode"), "boot");
    QCOMPARE(client.exchange("+sp"), kErr);
    // Block 0, written last, completes the image: the restart starts the firmware.
    QCOMPARE(client.exchange("+BE"), Reply());
    // Block 2 is not sent again here. The firmware starts although the third block is absent, so
    // it is the presence of block 0 that the restart goes by.
    QCOMPARE(client.exchange(blocks[1]), Reply());
    QCOMPARE(client.exchange(blocks[0]), Reply());
    QCOMPARE(client.exchange("+rb"), Reply());
    QCOMPARE(sim.state().value("mode"), "normal");
    QCOMPARE(client.exchange("+v"), Reply("VER 02.001.033"));
}

// 1144 records make 286 blocks, and the last record lies at 1143 * 16 = 0x4770. An image file that
// cannot be opened adds no row and does not fail the test. The bytes are read untranslated because
// the dump must equal the file down to its CR LF.
void tst_simulator::fullUpload_dumpEqualsTheImageFile_data() {
    QTest::addColumn<QByteArray>("image");
    QTest::newRow("1144 records") << SyntheticImage(1144);
    for (const char* name : {"FirmwareRus.hex", "FirmwareEng.hex"}) {
        QFile file(QDir(ULVARN_FIRMWARE_DIR).filePath(name));
        if (file.open(QIODevice::ReadOnly)) QTest::newRow(name) << file.readAll();
    }
}

void tst_simulator::fullUpload_dumpEqualsTheImageFile() {
    QFETCH(QByteArray, image);
    // Declared before the simulator and therefore destroyed after it, so the folder still exists
    // whenever the simulator writes its output.
    QTemporaryDir dir;
    const QString out = dir.filePath("out.hex");
    SimProcess sim({"--no-pace", "--image-out", out});
    QVERIFY(sim.start());
    Client client;
    QVERIFY(client.open(sim.portName(), 19200));
    QCOMPARE(client.exchange("+BL"), Reply());
    QCOMPARE(client.exchange("+BE"), Reply());
    const QList<QByteArray> blocks = BlockLines(image);
    // The remainder sends block 0 last: with three blocks the order is 1, 2, 0. An upload cut
    // short then has no block 0, and the module stays in its bootloader, as the block test above
    // shows.
    for (int k = 1; k <= blocks.size(); ++k)
        QCOMPARE(client.exchange(blocks[k % blocks.size()]), Reply());

    QCOMPARE(sim.state().value("blocks"), QString::number(blocks.size()));
    QCOMPARE(sim.image(), image);
    // The image is also written when the simulator ends.
    sim.stop();
    QFile written(out);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), image);
}

// The com code and the port speed have to agree in each row, 3 with 19200 and 2 with 9600, or the
// reply would arrive as garbage.
void tst_simulator::reply_takesItsLineTime_data() {
    QTest::addColumn<QString>("com");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("turnaroundMs");
    QTest::newRow("19200") << "3" << 19200 << 0;
    QTest::newRow("9600") << "2" << 9600 << 0;
    QTest::newRow("19200, 150 ms turnaround") << "3" << 19200 << 150;
}

void tst_simulator::reply_takesItsLineTime() {
    QFETCH(QString, com);
    QFETCH(int, speed);
    QFETCH(int, turnaroundMs);
    // The long version makes the line time large against the delays of the processes themselves.
    const QByteArray version = "VER " + QByteArray(300, '7');
    SimProcess sim(
        {"--version", version, "--com", com, "--turnaround-ms", QString::number(turnaroundMs)});
    QVERIFY(sim.start());
    Client client;
    QVERIFY(client.open(sim.portName(), speed));

    QElapsedTimer t;
    t.start();
    const QByteArray reply = client.exchange("+v", 5000);
    const qint64 elapsed = t.elapsed();
    QCOMPARE(reply, Reply(version));
    // A byte takes ten bits on the line, with its start and stop bit, and the 3 counts the bytes
    // of the sent +v and its CR. The reply has 312 bytes, so at 19200 this is 315 * 10 * 1000 /
    // 19200, about 164 ms, and about 328 ms at 9600.
    const double lineMs = (3 + reply.size()) * 10 * 1000.0 / speed;
    // Only a lower bound is set, so a busy machine cannot fail it by being slow. The factor leaves
    // room for coarse timing: the 19200 row must take at least about 131 ms, and the one with 150
    // ms turnaround about 251 ms.
    QVERIFY2(elapsed >= 0.8 * (lineMs + turnaroundMs),
             qPrintable(QString("%1 ms for %2 ms of line time").arg(elapsed).arg(lineMs)));
}

// The codes 0, 1 and 3 stand for 1200, 2400 and 19200. The rows cover a port slower than the
// module and ports both faster and slower than the slow ones.
void tst_simulator::wrongPortSpeed_neverGetsOk_data() {
    QTest::addColumn<QString>("com");
    QTest::addColumn<int>("speed");
    QTest::newRow("module 19200, port 9600") << "3" << 9600;
    QTest::newRow("module 1200, port 19200") << "0" << 19200;
    QTest::newRow("module 2400, port 1200") << "1" << 1200;
}

void tst_simulator::wrongPortSpeed_neverGetsOk() {
    QFETCH(QString, com);
    QFETCH(int, speed);
    SimProcess sim({"--com", com});
    QVERIFY(sim.start());
    Client client;
    QVERIFY(client.open(sim.portName(), speed));

    // The last two lines would write a speed and restart the module if it understood them. A +r=3
    // that got through would show as com 3 in the two rows that start with another code.
    for (const QByteArray line : {"+sp", "+v", "+r=3", "+rb"}) {
        client.send(line);
        const QByteArray got = client.readFor(400);
        // Silence is not accepted: the speed detection tells bytes without OK from no bytes at
        // all, so a wrong speed has to produce some.
        QVERIFY2(!got.isEmpty(), "the module answers, in garbage");
        QVERIFY2(!got.toUpper().contains("OK"), got.toHex().constData());
    }
    // Nothing it heard changed it.
    QCOMPARE(sim.state().value("com"), com);
}

void tst_simulator::writtenSpeed_takesEffectAfterRestart() {
    SimProcess sim;
    QVERIFY(sim.start());
    Client client;
    QVERIFY(client.open(sim.portName(), 19200));
    QCOMPARE(client.exchange("+r=2"), Reply());
    QCOMPARE(client.exchange("+v"), Reply("VER 02.001.033"));
    // The confirmation of the restart still comes at the old speed; the new one holds from the
    // next line on. The +v sent at 19200 after it therefore gets no OK.
    QCOMPARE(client.exchange("+rb"), Reply());
    client.send("+v");
    QVERIFY(!client.readFor(400).contains("OK"));

    client.close();
    QVERIFY(client.open(sim.portName(), 9600));
    QCOMPARE(client.exchange("+v"), Reply("VER 02.001.033"));
}

// The texts after a fault's name are escaped for the simulator, so the doubled backslash here
// sends a backslash, an x and two digits. The expected bytes are written as C++ escapes, where the
// literal is split before the c because \x01c would be read as one number.
void tst_simulator::fault_shapesTheReply_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("unanswered");  // sends that get nothing at all first
    QTest::addColumn<int>("noise");       // bytes before the expected reply, without "OK"
    QTest::addColumn<QByteArray>("expected");
    const QByteArray v = "VER 02.001.033";
    QTest::newRow("none") << "" << QByteArray("+v") << 0 << 0 << Reply(v);
    QTest::newRow("lower-ok") << "lower-ok 1" << QByteArray("+v") << 0 << 0
                              << QByteArray("\r\n" + v + "\r\nok\r\n");
    QTest::newRow("garbage-before") << "garbage-before ab\\x01c" << QByteArray("+v") << 0 << 0
                                    << QByteArray(
                                           "ab\x01"
                                           "c" +
                                           Reply(v));
    QTest::newRow("garbage-after") << "garbage-after \\r\\nxy" << QByteArray("+v") << 0 << 0
                                   << QByteArray(Reply(v) + "\r\nxy");
    // An empty expected reply means that the test ends after the unanswered sends. Two silent
    // sends show that the fault lasts beyond the first line, unlike drop 2, after which the third
    // send is answered.
    QTest::newRow("silent") << "silent 1" << QByteArray("+v") << 2 << 0 << QByteArray();
    QTest::newRow("drop 2") << "drop 2" << QByteArray("+v") << 2 << 0 << Reply(v);
    QTest::newRow("flood") << "flood 40000" << QByteArray("+v") << 0 << 40000 << Reply(v);
    // The NUL is built by count and character, since a plain string literal would end before it.
    QTest::newRow("reply-to-bl-with NUL")
        << "reply-to-bl-with \\x00" << QByteArray("+BL") << 0 << 0 << QByteArray(1, '\0');
    QTest::newRow("bl-silent") << "bl-silent" << QByteArray("+BL") << 1 << 0 << QByteArray();
}

void tst_simulator::fault_shapesTheReply() {
    QFETCH(QString, fault);
    QFETCH(QByteArray, line);
    QFETCH(int, unanswered);
    QFETCH(int, noise);
    QFETCH(QByteArray, expected);
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    if (!fault.isEmpty()) QVERIFY(sim.control(fault));
    Client client;
    QVERIFY(client.open(sim.portName(), 19200));

    for (int i = 0; i < unanswered; ++i) {
        client.send(line);
        QCOMPARE(client.readFor(300), QByteArray());
    }
    if (expected.isEmpty()) return;
    client.send(line);
    QByteArray got;
    QElapsedTimer t;
    // The reply cannot be awaited by its ending here, as garbage may follow it or OK may be in
    // lower case. Reading goes by the number of bytes instead, up to 5 s.
    t.start();
    while (got.size() < noise + expected.size() && t.elapsed() < 5000) got += client.readFor(50);
    // A little more is read after the expected count, so that surplus bytes make the size
    // comparison fail instead of going unseen.
    got += client.readFor(100);
    QCOMPARE(got.size(), noise + expected.size());
    QVERIFY(!got.left(noise).toUpper().contains("OK"));
    QCOMPARE(got.mid(noise), expected);
    // Unanswered lines are still received: with drop 2 the simulator has to report three.
    QVERIFY(sim.waitForReceived(unanswered + 1, 2000));
}

// Leaving out the count means different things for the two faults: late-line then acts once and
// needs the word every to go on, while reject-line acts on every matching line.
void tst_simulator::lateAndRefusedLines_asManyAsAsked_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("answers");  // per "+v": L late, E refused (ERROR), . at once
    QTest::newRow("late once") << "late-line +v 800"
                               << "L..";
    QTest::newRow("late twice") << "late-line +v 800 2"
                                << "LL.";
    QTest::newRow("late every time") << "late-line +v 800 every"
                                     << "LLL";
    QTest::newRow("another prefix") << "late-line +p 800 every"
                                    << "...";
    QTest::newRow("refused once") << "reject-line +v 1"
                                  << "E..";
    QTest::newRow("refused every time") << "reject-line +v"
                                        << "EEE";
    QTest::newRow("refused twice") << "reject-line +v 2"
                                   << "EE.";
}

void tst_simulator::lateAndRefusedLines_asManyAsAsked() {
    QFETCH(QString, fault);
    QFETCH(QString, answers);
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    QVERIFY(sim.control(fault));
    Client client;
    QVERIFY(client.open(sim.portName(), 19200));
    for (const QChar answer : answers) {
        QElapsedTimer t;
        t.start();
        // The timeout lies well above the 800 ms delay, so a late reply is still read whole and
        // only its time tells it apart.
        const QByteArray got = client.exchange("+v", 3000);
        const qint64 ms = t.elapsed();
        QCOMPARE(got, answer == u'E' ? kErr : Reply("VER 02.001.033"));
        if (answer == u'L') {
            QVERIFY2(ms >= 800, qPrintable(QString::number(ms)));
        } else {
            QVERIFY2(ms < 800, qPrintable(QString::number(ms)));
        }
    }
    // Another line is neither late nor refused.
    QCOMPARE(client.exchange("+sp", 700), Reply());
    // A control line with its delay left out or with a count of 0 is refused, and control reports
    // that as false.
    QVERIFY(!sim.control("late-line +v"));
    QVERIFY(!sim.control("late-line +v 800 0"));
    QVERIFY(!sim.control("reject-line +v 0"));
}

void tst_simulator::splitOk_arrivesInTwoParts() {
    SimProcess sim({"--split-ok"});
    QVERIFY(sim.start());
    Client client;
    QVERIFY(client.open(sim.portName(), 19200));
    client.send("+sp");
    // This matches only if the bytes read so far stop right after the O. Had the K come in the
    // same read, the ending would not fit and the comparison would fail at the timeout.
    QCOMPARE(client.readUntil({"\r\nO"}, 2000), QByteArray("\r\nO"));
    QElapsedTimer t;
    t.start();
    QCOMPARE(client.readReply(), QByteArray("K\r\n"));
    QVERIFY2(t.elapsed() >= 15, qPrintable(QString::number(t.elapsed())));
}

// The line that reaches the count is itself not answered, so the first row expects a reply to +sp
// and none to +v. In the second row only block lines count: +BL and +BE come before and do not use
// up the two.
void tst_simulator::vanish_portStopsAnsweringAndLinkGoes_data() {
    const QByteArray digits = QByteArray("0123456789ABCDEF").repeated(8);
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QList<QByteArray>>("answered");
    QTest::addColumn<QByteArray>("last");
    QTest::newRow("after lines") << "vanish-after-lines 2" << QList<QByteArray>{"+sp"}
                                 << QByteArray("+v");
    QTest::newRow("after blocks") << "vanish-after-blocks 2"
                                  << QList<QByteArray>{"+BL", "+BE", "+W0004:" + digits + ":00"}
                                  << QByteArray("+W0000:" + digits + ":00");
}

void tst_simulator::vanish_portStopsAnsweringAndLinkGoes() {
    QFETCH(QString, fault);
    QFETCH(QList<QByteArray>, answered);
    QFETCH(QByteArray, last);
    // A name of its own: a free ttyULV<N> would be taken up by simulators of parallel tests.
    const QString name = QString("ttyULVgone%1").arg(QCoreApplication::applicationPid());
    SimProcess sim({"--no-pace", "--name", name});
    QVERIFY(sim.start());
    QVERIFY(sim.control(fault));
    const QString link = QDir(QString::fromStdString(VirtualPortFolder())).filePath(name);
    Client client;
    QVERIFY(client.open(sim.portName(), 19200));
    for (const QByteArray& line : answered) QCOMPARE(client.exchange(line), Reply());

    client.send(last);
    // The link is removed by another process, so the check is repeated until it holds. A new
    // QFileInfo is made each time because an existing one keeps its cached answer.
    QTRY_VERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(client.readFor(300), QByteArray());
    QVERIFY(client.send("+v") <= 0);
    // The line that made the port vanish was heard all the same, so the transcript has to end with
    // it.
    QVERIFY(sim.received().endsWith(QString::fromLatin1(last)));
    // The simulator itself goes on and still takes control lines.
    QVERIFY(sim.running());
    QCOMPARE(sim.state().value("version"), "VER 02.001.033");
    Client again;
    QVERIFY(!again.open(sim.portName(), 19200));
}

void tst_simulator::transcript_recordsEveryLineEscaped() {
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    Client client;
    QVERIFY(client.open(sim.portName(), 19200));
    // Five bytes that each need care: a letter, a backslash, another letter, a control byte and
    // one above the ASCII range.
    const QByteArray odd = QByteArray("a\\b\x01\xFF", 5);
    QCOMPARE(client.exchange("+sp"), Reply());
    // LF is ignored, CR ends the line; an unknown line is an error.
    QCOMPARE(client.exchange("\n+v"), Reply("VER 02.001.033"));
    QCOMPARE(client.exchange(odd), kErr);
    QVERIFY(sim.waitForReceived(3, 2000));

    QFile file(sim.transcriptPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    // Three lines give four pieces, because the file ends with LF and the split leaves an empty
    // one after it.
    QCOMPARE(rows.size(), 4);
    // The text after the first tab is compared. A backslash is doubled, so the recorded escapes
    // can be told from a backslash that was really sent, and sim.transcript() below gets the
    // original bytes back.
    QCOMPARE(rows[2].mid(rows[2].indexOf('\t') + 1), QByteArray("a\\\\b\\x01\\xFF"));
    const QList<SimProcess::Line> lines = sim.transcript();
    QCOMPARE(lines[0].bytes, QByteArray("+sp"));
    QCOMPARE(lines[1].bytes, QByteArray("+v"));
    QCOMPARE(lines[2].bytes, odd);
    QVERIFY(lines[0].ms <= lines[1].ms && lines[1].ms <= lines[2].ms);
}

void tst_simulator::controlLines_changeTheModuleOrAreRefused() {
    SimProcess sim;
    QVERIFY(sim.start());
    Client client;
    QVERIFY(client.open(sim.portName(), 19200));
    QVERIFY(sim.control("version VER 02.001.032"));
    QVERIFY(sim.control("par 21020031"));
    QCOMPARE(client.exchange("+v"), Reply("VER 02.001.032"));
    QCOMPARE(client.exchange("+p"), Reply("21020031"));
    // Changing the version at run time changes what the module can do as well: as 032 it refuses
    // +h, though its state still holds the hs string.
    QCOMPARE(client.exchange("+h"), kErr);
    const QMap<QString, QString> state = sim.state();
    QCOMPARE(state.value("version"), "VER 02.001.032");
    QCOMPARE(state.value("par"), "21020031");
    QCOMPARE(state.value("com"), "3");
    QCOMPARE(state.value("hs"), "222");
    QCOMPARE(state.value("mode"), "normal");
    QCOMPARE(state.value("blocks"), "0");

    // An unknown name, a delay that is no number and an escape with a single hex digit are all
    // refused.
    QVERIFY(!sim.control("no-such-fault"));
    QVERIFY(!sim.control("delay soon"));
    QVERIFY(!sim.control("garbage-before \\x4"));
    QVERIFY(sim.control("delay 300"));
    QElapsedTimer t;
    t.start();
    QCOMPARE(client.exchange("+sp"), Reply());
    QVERIFY(t.elapsed() >= 300);
    QVERIFY(sim.control("delay 0"));

    // Left in the bootloader by an upload cut short: a restart does not leave it.
    QVERIFY(sim.control("left-in-boot 1"));
    QCOMPARE(sim.state().value("mode"), "boot");
    QCOMPARE(client.exchange("+sp"), kErr);
    QCOMPARE(client.exchange("+rb"), Reply());
    QCOMPARE(sim.state().value("mode"), "boot");
    // Clearing the flag brings the firmware back without a restart, and the version set above has
    // survived.
    QVERIFY(sim.control("left-in-boot 0"));
    QCOMPARE(client.exchange("+v"), Reply("VER 02.001.032"));
}

void tst_simulator::manySimulators_eachOnItsOwnPort() {
    // The simulators are kept until the end of the test. If each one went out of scope in the
    // loop, its name would be free again and the next could take it, and six different names would
    // prove nothing.
    std::vector<std::unique_ptr<SimProcess>> sims;
    QSet<QString> names;
    for (int i = 0; i < 6; ++i) {
        sims.push_back(std::make_unique<SimProcess>(
            QStringList{"--no-pace", "--version", QString("VER 02.001.%1").arg(100 + i)},
            SimProcess::Naming::FirstFree));
        QVERIFY(sims.back()->start());
        names.insert(sims.back()->portName());
    }
    QCOMPARE(names.size(), 6);
    // The versions run from 100 to 105, so a reply shows which simulator is behind a name; the
    // fourth must answer VER 02.001.103.
    for (int i = 0; i < 6; ++i) {
        Client client;
        QVERIFY(client.open(sims[i]->portName(), 19200));
        QCOMPARE(client.exchange("+v"),
                 Reply(QByteArray("VER 02.001.") + QByteArray::number(100 + i)));
    }
}

// What counts is whether the link's target exists. The terminal in the second row does not, so the
// link is a leftover and may be replaced; /dev/null does, so the link belongs to someone else and
// the start must fail.
void tst_simulator::fixedName_replacesOnlyALeftoverLink_data() {
    QTest::addColumn<QString>("existingTarget");  // empty: no link there before
    QTest::addColumn<bool>("starts");
    QTest::newRow("free name") << "" << true;
    QTest::newRow("dangling link") << "/dev/pts/no-such-terminal" << true;
    QTest::newRow("someone else's link") << "/dev/null" << false;
}

void tst_simulator::fixedName_replacesOnlyALeftoverLink() {
    QFETCH(QString, existingTarget);
    QFETCH(bool, starts);
    // The process number keeps test runs going on at the same time from using one name.
    const QString name = QString("ttyULVfixed%1").arg(QCoreApplication::applicationPid());
    const QString link = QDir(QString::fromStdString(VirtualPortFolder())).filePath(name);
    // The folder may not exist before a simulator has run, and the test needs it to place its own
    // link. Removing the name afterwards clears a link an earlier run may have left; the link
    // goes, not its target.
    QDir().mkpath(QFileInfo(link).path());
    QFile::remove(link);
    if (!existingTarget.isEmpty()) QVERIFY(QFile::link(existingTarget, link));

    SimProcess sim({"--name", name});
    QCOMPARE(sim.start(), starts);
    // A refused start must leave the foreign link as it was. The test made that link itself, so it
    // also takes it away.
    if (!starts) {
        QCOMPARE(QFileInfo(link).symLinkTarget(), existingTarget);
        QFile::remove(link);
        return;
    }
    QCOMPARE(sim.portName(), name);
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.devicePath());
    // A name in use is not given to a second simulator.
    SimProcess second({"--name", name});
    QVERIFY(!second.start());
    Client client;
    QVERIFY(client.open(name, 19200));
    QCOMPARE(client.exchange("+sp"), Reply());
    client.close();
    sim.stop();
    QVERIFY(!sim.running());
    // The check is for a link and not for an existing file, since a link left behind to a closed
    // terminal would count as not existing.
    QVERIFY(!QFileInfo(link).isSymLink());
}

QTEST_GUILESS_MAIN(tst_simulator)
#include "tst_simulator.moc"
