// Block preparation of firmware images: the embedded images against their hex files, short
// images and their "F" filling, and the images that must end as fwError 1.
#include <QFile>
#include <QTest>

#include "firmware/FirmwareBlocks.h"

namespace {

// A 16-byte data record with a correct record checksum, upper-case hex.
QString Record(int address, const QByteArray& data) {
    // The bytes in record order: count, address high and low, type 0, data. The checksum is
    // computed over all of them and added last.
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char((address >> 8) & 0xFF));
    bytes.append(char(address & 0xFF));
    bytes.append(char(0));
    bytes.append(data);
    quint8 sum = 0;
    for (char b : bytes) sum += quint8(b);
    // The checksum brings the sum of the record's bytes to 0 modulo 256. For address 0040 and data
    // 01 to 10 the sum is 10 + 40 + 88 = D8 in hex, which gives 28. A sum of 0 gives 100, cut to
    // 00.
    bytes.append(char(quint8(0x100 - sum)));
    return u':' + QString::fromLatin1(bytes.toHex().toUpper());
}

// Record i of a made-up image: bytes i*16 + j (mod 251), distinct enough to catch mixing.
QByteArray RecordData(int i) {
    QByteArray data;
    // 16 and 251 share no factor, so two records are alike only when their numbers differ by a
    // multiple of 251.
    for (int j = 0; j < 16; ++j) data.append(char((i * 16 + j) % 251));
    return data;
}

// Records follow one another without gaps, 16 bytes apart: the second has address 0010.
QStringList MadeUpImage(int lineCount) {
    QStringList lines;
    for (int i = 0; i < lineCount; ++i) lines << Record(16 * i, RecordData(i));
    return lines;
}

// The block checksum, computed here apart from the tested code. No bytes give 0.
quint8 Xor(const QByteArray& bytes) {
    quint8 x = 0;
    for (char b : bytes) x ^= quint8(b);
    return x;
}

// Always two upper-case digits: 10 gives "0A".
QString Hex2(quint8 v) {
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

class TestFirmwareBlocks : public QObject {
    Q_OBJECT

private slots:
    void embeddedImage_givesTheBlockLinesOfItsHexFile_data();
    void embeddedImage_givesTheBlockLinesOfItsHexFile();
    void shortImage_fillsTheLastBlockWithF_data();
    void shortImage_fillsTheLastBlockWithF();
    void workedExample_fiveLines_secondBlockLine();
    void noLines_givesEmptyListWithoutError();
    void lowerCaseDigits_acceptedAndPassedUnchanged();
    void blockLine_addressIsNeverCut_data();
    void blockLine_addressIsNeverCut();
    void malformedImage_failsWithItsLine_data();
    void malformedImage_failsWithItsLine();
    void missingImage_failsWithNoList_data();
    void missingImage_failsWithNoList();
    void imageText_splitsIntoLinesAsAStringListReadsThem_data();
    void imageText_splitsIntoLinesAsAStringListReadsThem();
};

void TestFirmwareBlocks::embeddedImage_givesTheBlockLinesOfItsHexFile_data() {
    QTest::addColumn<bool>("isFwRus");
    QTest::newRow("FirmwareRus") << true;
    QTest::newRow("FirmwareEng") << false;
}

// Expected lines are built from the file on disk, bytes decoded by Qt's own hex decoder.
void TestFirmwareBlocks::embeddedImage_givesTheBlockLinesOfItsHexFile() {
    QFETCH(bool, isFwRus);
    const QString name = FirmwareImageName(isFwRus);
    // The directory macro is a string literal joined with "/" at compile time, so the build has to
    // define it.
    QFile file(QStringLiteral(ULVARN_FIRMWARE_DIR "/") + name + QStringLiteral(".hex"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // 1144 records of 45 bytes each: 43 characters, CR and LF.
    QCOMPARE(text.size(), 51480);
    QVERIFY(text.endsWith("\r\n"));
    QList<QByteArray> records = text.split('\n');
    // The text ends with a line end, so splitting at LF leaves an empty last piece, which has to
    // go before records are counted.
    QCOMPARE(records.takeLast(), QByteArray());
    QCOMPARE(records.size(), 1144);

    QStringList expected;
    // Four records of 16 bytes make one block of 64, so 1144 records give 286 blocks.
    for (int k = 0; k < 286; ++k) {
        QByteArray digits;
        QByteArray bytes;
        for (int r = 4 * k; r < 4 * k + 4; ++r) {
            const QByteArray& rec = records[r];
            QCOMPARE(rec.size(), 44);  // 43 characters and the CR
            // The addresses must rise by 16 without gaps; only then does a record's number stand
            // for its place in the image.
            QCOMPARE(rec.mid(3, 4).toInt(nullptr, 16), 16 * r);
            // Nine characters come before the data: the colon, two for the count, four for the
            // address and two for the type. The 32 digits after them are the 16 data bytes; the
            // record's own checksum is left out.
            digits += rec.mid(9, 32);
            bytes += QByteArray::fromHex(rec.mid(9, 32));
        }
        QCOMPARE(bytes.size(), 64);
        // The address in a block line counts records, not bytes: block 1 is 0004 and block 285 is
        // 1140, hex 0474.
        expected << QStringLiteral("+W%1:%2:%3")
                        .arg(4 * k, 4, 16, QLatin1Char('0'))
                        .arg(QString::fromLatin1(digits), Hex2(Xor(bytes)))
                        .toUpper();
    }

    const FwPreparation prepared = PrepareFirmware(name);
    QCOMPARE(prepared.fwError, 0);
    QCOMPARE(prepared.lines.size(), 286);
    QVERIFY(prepared.lines.first().startsWith(u"+W0000:"));
    QVERIFY(prepared.lines.last().startsWith(u"+W0474:"));
    for (const QString& line : prepared.lines) {
        // 138 characters: "+W", four address digits, a colon, 128 data digits, a colon and two
        // checksum digits.
        QCOMPARE(line.size(), 138);
        QCOMPARE(line.section(u':', 1, 1).size(), 128);
    }
    QCOMPARE(prepared.lines, expected);
}

void TestFirmwareBlocks::shortImage_fillsTheLastBlockWithF_data() {
    QTest::addColumn<int>("fullBlocks");
    QTest::addColumn<int>("rest");
    // Two full blocks with 0 to 3 lines over, that is 8 to 11 lines, cover each way a last block
    // can be filled.
    for (int r = 0; r <= 3; ++r) QTest::addRow("4*2+%d lines", r) << 2 << r;
    QTest::newRow("one line") << 0 << 1;
    QTest::newRow("four lines") << 1 << 0;
}

void TestFirmwareBlocks::shortImage_fillsTheLastBlockWithF() {
    QFETCH(int, fullBlocks);
    QFETCH(int, rest);
    const int lineCount = 4 * fullBlocks + rest;
    const FwPreparation prepared = PrepareFirmwareLines(MadeUpImage(lineCount));
    QCOMPARE(prepared.fwError, 0);
    QCOMPARE(prepared.lines.size(), fullBlocks + (rest > 0 ? 1 : 0));

    const int last = prepared.lines.size() - 1;
    // With nothing left over the last block is a full one, so four real lines and no filling are
    // expected.
    const int realLines = rest > 0 ? rest : 4;
    QByteArray realBytes;
    for (int i = 4 * last; i < 4 * last + realLines; ++i) realBytes += RecordData(i);
    // Each missing line is replaced by 32 "F" digits, the length of one record's data.
    const QString digits =
        QString::fromLatin1(realBytes.toHex().toUpper()) + QString(32 * (4 - realLines), u'F');
    const QString address = QStringLiteral("%1").arg(4 * last, 4, 16, QLatin1Char('0')).toUpper();
    // The checksum is taken over the real bytes alone. Including the filling would give the same
    // value, because the 16 FF bytes of a missing line cancel out under XOR.
    QCOMPARE(prepared.lines.at(last),
             QStringLiteral("+W") + address + u':' + digits + u':' + Hex2(Xor(realBytes)));
}

// Written out by hand so that it does not depend on the helpers above. The bytes 01 to 0F XOR to
// 0, and the last byte, 10, leaves 10 as the checksum. Three missing lines give 96 "F" digits.
void TestFirmwareBlocks::workedExample_fiveLines_secondBlockLine() {
    QStringList image = MadeUpImage(4);
    image << QStringLiteral(":100040000102030405060708090A0B0C0D0E0F1028");
    const FwPreparation prepared = PrepareFirmwareLines(image);
    QCOMPARE(prepared.fwError, 0);
    QCOMPARE(prepared.lines.size(), 2);
    QCOMPARE(prepared.lines.at(1), QStringLiteral("+W0004:0102030405060708090A0B0C0D0E0F10") +
                                       QString(96, u'F') + QStringLiteral(":10"));
    QCOMPARE(prepared.lines.at(1).size(), 138);
}

// An empty image is not an error. A caller that needs blocks has to look at the list as well as at
// fwError.
void TestFirmwareBlocks::noLines_givesEmptyListWithoutError() {
    const FwPreparation prepared = PrepareFirmwareLines({});
    QCOMPARE(prepared.fwError, 0);
    QVERIFY(prepared.lines.isEmpty());
    QVERIFY(SplitImageLines(QByteArrayView("")).isEmpty());
}

void TestFirmwareBlocks::lowerCaseDigits_acceptedAndPassedUnchanged() {
    QStringList image = MadeUpImage(4);
    for (QString& line : image) line = line.toLower();
    // Changes the first data byte from 00 to 0a and leaves the record's checksum as it was. The
    // image must still be accepted, so preparation does not depend on that checksum.
    image[0].replace(9, 2, QStringLiteral("0a"));
    const FwPreparation prepared = PrepareFirmwareLines(image);
    QCOMPARE(prepared.fwError, 0);
    QCOMPARE(prepared.lines.size(), 1);
    QString digits;
    QByteArray bytes;
    for (const QString& line : image) {
        digits += line.mid(9, 32);
        bytes += QByteArray::fromHex(line.mid(9, 32).toLatin1());
    }
    // Guards the test itself: without a letter among the digits, upper and lower case could not be
    // told apart.
    QVERIFY(digits.contains(u'a'));
    // The data digits keep the image's case, while the checksum, which is computed, is upper-case.
    QCOMPARE(prepared.lines.first(), QStringLiteral("+W0000:") + digits + u':' + Hex2(Xor(bytes)));
}

// Four digits are a minimum width, not a limit. Block 16383 starts at 4 * 16383 = 65532, hex FFFC;
// the next one starts at 10000 and needs a fifth digit.
void TestFirmwareBlocks::blockLine_addressIsNeverCut_data() {
    QTest::addColumn<qint64>("index");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("block 0") << qint64(0) << QStringLiteral("+W0000:");
    QTest::newRow("block 285") << qint64(285) << QStringLiteral("+W0474:");
    QTest::newRow("block 16383, last of four digits") << qint64(16383) << QStringLiteral("+WFFFC:");
    QTest::newRow("block 16384, five digits") << qint64(16384) << QStringLiteral("+W10000:");
    QTest::newRow("block 16387") << qint64(16387) << QStringLiteral("+W1000C:");
}

void TestFirmwareBlocks::blockLine_addressIsNeverCut() {
    QFETCH(qint64, index);
    QFETCH(QString, prefix);
    // One byte 0A and 63 zero bytes fill the 128 digits, so the XOR is 0A whatever the index.
    const QString block = QStringLiteral("0A") + QString(126, u'0');
    QCOMPARE(BlockLine(index, block), prefix + block + QStringLiteral(":0A"));
}

void TestFirmwareBlocks::malformedImage_failsWithItsLine_data() {
    QTest::addColumn<QStringList>("image");
    QTest::addColumn<int>("line");
    const QStringList good = MadeUpImage(8);
    // Each row starts from a fresh copy of the good image and spoils one line, so nothing else can
    // cause the failure.
    auto with = [&](int index, const QString& replacement) {
        QStringList image = good;
        image[index] = replacement;
        return image;
    };
    QTest::newRow("a line one character short") << with(2, good[2].chopped(1)) << 3;
    QTest::newRow("a line one character long") << with(5, good[5] + u'0') << 6;
    // This record is well formed but shorter than a data record and of another type, so it is
    // refused rather than applied.
    QTest::newRow("an extended address record") << with(0, QStringLiteral(":020000040000FA")) << 1;
    QTest::newRow("a non-hex pair in the data")
        << with(6, QString(good[6]).replace(20, 2, QStringLiteral("G0"))) << 7;
    QTest::newRow("a blank inside the data")
        << with(3, QString(good[3]).replace(30, 1, QStringLiteral(" "))) << 4;
    QTest::newRow("a non-hex address")
        << with(1, QString(good[1]).replace(3, 1, QStringLiteral("x"))) << 2;
    QTest::newRow("no colon") << with(4, u'X' + good[4].mid(1)) << 5;
    QTest::newRow("a record type other than data")
        << with(7, QString(good[7]).replace(7, 2, QStringLiteral("01"))) << 8;
    QTest::newRow("a byte count other than 10")
        << with(7, QString(good[7]).replace(1, 2, QStringLiteral("20"))) << 8;
    // An empty line gives no digits, so block 0 ends up short while another follows it.
    QTest::newRow("a short block before the last") << with(1, QString()) << 1;
    QTest::newRow("an end-of-file record inside") << with(2, QStringLiteral(":00000001FF")) << 1;
}

void TestFirmwareBlocks::malformedImage_failsWithItsLine() {
    QFETCH(QStringList, image);
    QFETCH(int, line);
    const FwPreparation prepared = PrepareFirmwareLines(image);
    QCOMPARE(prepared.fwError, 1);
    // A failure gives no lines at all, not even the blocks before the bad one, so half an image
    // can never be taken for a whole one.
    QVERIFY(prepared.lines.isEmpty());
    QCOMPARE(prepared.line, line);
    QVERIFY(!prepared.reason.isEmpty());
}

// The name has to match a resource exactly, without an extension. No image line is to blame here,
// so the test checks only the error and the empty list.
void TestFirmwareBlocks::missingImage_failsWithNoList_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("unknown name") << QStringLiteral("FirmwareDeu");
    QTest::newRow("empty name") << QString();
    QTest::newRow("file name instead of resource name") << QStringLiteral("FirmwareRus.hex");
}

void TestFirmwareBlocks::missingImage_failsWithNoList() {
    QFETCH(QString, name);
    const FwPreparation prepared = PrepareFirmware(name);
    QCOMPARE(prepared.fwError, 1);
    QVERIFY(prepared.lines.isEmpty());
}

void TestFirmwareBlocks::imageText_splitsIntoLinesAsAStringListReadsThem_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("final CR LF adds no line") << QByteArray("A\r\nB\r\n") << QStringList{"A", "B"};
    QTest::newRow("no final line end") << QByteArray("A\r\nB") << QStringList{"A", "B"};
    QTest::newRow("empty line kept") << QByteArray("A\r\n\r\nB\r\n") << QStringList{"A", "", "B"};
    // CR LF, a lone LF and a lone CR each end one line. Taking CR LF as two ends would add empty
    // lines, and those break up blocks.
    QTest::newRow("bare LF and CR") << QByteArray("A\nB\rC\n") << QStringList{"A", "B", "C"};
}

void TestFirmwareBlocks::imageText_splitsIntoLinesAsAStringListReadsThem() {
    QFETCH(QByteArray, text);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitImageLines(text), lines);
}

// These tests need no event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestFirmwareBlocks)
#include "tst_firmwareblocks.moc"
