/*
 * Checks the INI store from bytes to values and back: parsing, typed reads, writes that leave
 * other lines alone, quoting, and the encodings a file may come in. Most tests build an IniFile
 * from literal bytes, read or change it, and compare either the values or the exact output of
 * ToBytes. One goes through Save and Load on a real file. Names are matched without regard to
 * case, and what is written uses CR LF whatever the input had. Since the byte comparisons are
 * exact, any change of layout in the writer shows up here.
 */
#include <QTemporaryDir>
#include <QTest>

#include "device/LineText.h"
#include "settings/IniFile.h"

namespace {

// Takes the text up to its first NUL, which is enough for the literals here.
IniFile Parse(const char* text) {
    return IniFile::FromBytes(QByteArray(text));
}

}  // namespace

class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void read_namesInAnyCaseAndEitherLineEnd();
    void write_replacesInPlaceAppendsToSectionAndAddsSectionAtEnd();
    void writeStrings_sameFileAsEachWriteInTurn_data();
    void writeStrings_sameFileAsEachWriteInTurn();
    void eraseSection_removesItsLinesOnlyAndEveryCopy();
    void sectionHasKeys_data();
    void sectionHasKeys();
    void write_keepsForeignBytesOfOtherLines();
    void readString_quotedValues_data();
    void readString_quotedValues();
    void writeString_readsBackAsWritten_data();
    void writeString_readsBackAsWritten();
    void utf16_readAndWrittenBackInItsEncoding_data();
    void utf16_readAndWrittenBackInItsEncoding();
    void saveAndLoad_blanksAtTheEndsOfKeysAndValues_readBackAsWritten_data();
    void saveAndLoad_blanksAtTheEndsOfKeysAndValues_readBackAsWritten();
    void read_lineThatIsNotUtf8_readsAsWindows1251_data();
    void read_lineThatIsNotUtf8_readsAsWindows1251();
    void read_everyByteAboveAsciiInALine_readsAsWindows1251();
};

// Text that is not wholly a number gives the default 7, which no row has as a real value, so a
// fallback can not be mistaken for a successful read.
void TestIniFile::readInteger_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("expected");  // 7 is the default

    QTest::newRow("decimal") << QByteArray("v=12") << 12;
    QTest::newRow("negative") << QByteArray("v=-5") << -5;
    QTest::newRow("plus") << QByteArray("v=+5") << 5;
    QTest::newRow("blanks around the value") << QByteArray("v =  12 ") << 12;
    QTest::newRow("0x hex") << QByteArray("v=0x1A") << 26;
    QTest::newRow("0X hex") << QByteArray("v=0X1a") << 26;
    // All 32 bits are accepted in hex and taken as a signed number, hence -1, whereas the decimal
    // 2147483648 below, one past the largest int, gives the default.
    QTest::newRow("0x 32-bit hex") << QByteArray("v=0xFFFFFFFF") << -1;
    QTest::newRow("0x alone") << QByteArray("v=0x") << 7;
    QTest::newRow("0x then sign") << QByteArray("v=0x-5") << 7;
    // A sign is accepted before $ but not before 0x: -$10 reads as -16, while -0x1A is no number.
    QTest::newRow("sign before 0x") << QByteArray("v=-0x1A") << 7;
    QTest::newRow("dollar hex") << QByteArray("v=$1A") << 26;
    QTest::newRow("x hex") << QByteArray("v=x1A") << 26;
    QTest::newRow("signed dollar hex") << QByteArray("v=-$10") << -16;
    QTest::newRow("fraction") << QByteArray("v=1.5") << 7;
    QTest::newRow("trailing letters") << QByteArray("v=12abc") << 7;
    QTest::newRow("empty") << QByteArray("v=") << 7;
    QTest::newRow("word") << QByteArray("v=yes") << 7;
    QTest::newRow("overflow") << QByteArray("v=2147483648") << 7;
    QTest::newRow("missing key") << QByteArray("w=3") << 7;
}

void TestIniFile::readInteger() {
    QFETCH(QByteArray, line);
    QFETCH(int, expected);
    const IniFile file = IniFile::FromBytes("[s]\r\n" + line + "\r\n");
    QCOMPARE(file.ReadInteger("s", "v", 7), expected);
}

// The value is read as an integer, and any number but 0 is true. Words are not numbers, so "true"
// and "yes" give the default, here false.
void TestIniFile::readBool_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("def");
    QTest::addColumn<bool>("expected");

    QTest::newRow("1") << QByteArray("b=1") << false << true;
    QTest::newRow("2") << QByteArray("b=2") << false << true;
    QTest::newRow("-1") << QByteArray("b=-1") << false << true;
    QTest::newRow("0x10") << QByteArray("b=0x10") << false << true;
    QTest::newRow("0") << QByteArray("b=0") << true << false;
    QTest::newRow("empty") << QByteArray("b=") << false << false;
    // An empty value is no number either and leaves the default, unlike "0", which overrides it.
    QTest::newRow("empty, default true") << QByteArray("b=") << true << true;
    QTest::newRow("true") << QByteArray("b=true") << false << false;
    QTest::newRow("yes") << QByteArray("b=yes") << false << false;
    QTest::newRow("missing, default true") << QByteArray("c=0") << true << true;
}

void TestIniFile::readBool() {
    QFETCH(QByteArray, line);
    QFETCH(bool, def);
    QFETCH(bool, expected);
    const IniFile file = IniFile::FromBytes("[s]\n" + line + "\n");
    QCOMPARE(file.ReadBool("s", "b", def), expected);
}

void TestIniFile::read_namesInAnyCaseAndEitherLineEnd() {
    // The same contents three ways: CR LF, bare LF with no end on the last line, and a byte order
    // mark with blanks around the names.
    for (const char* text :
         {"[Other]\r\nkey=no\r\n[FormCommon]\r\nRbZon=1\r\nport=COM3\r\n",
          "[Other]\nkey=no\n[FormCommon]\nRbZon=1\nport=COM3",
          "\xEF\xBB\xBF[Other]\nkey=no\n  [ formcommon ]  \n RBZON = 1 \nport=COM3\n"}) {
        const IniFile file = Parse(text);
        QCOMPARE(file.ReadInteger("formCommon", "rbZOn", 0), 1);
        QCOMPARE(file.ReadString("FORMCOMMON", "Port", "none"), QStringLiteral("COM3"));
        // The key exists, but only in [Other]: a read must not run over into another section.
        QCOMPARE(file.ReadString("formCommon", "key", "none"), QStringLiteral("none"));
        QCOMPARE(file.ReadString("missing", "port", "none"), QStringLiteral("none"));
    }
    // The first of two equal keys counts, across two copies of a section too.
    const IniFile twice = Parse("[a]\nk=1\nk=2\n[b]\n[A]\nk=3\nj=4\n");
    QCOMPARE(twice.ReadString("a", "k", ""), QStringLiteral("1"));
    // The first [a] has no j, so the search goes on into [A], the second copy of the section.
    QCOMPARE(twice.ReadString("a", "j", ""), QStringLiteral("4"));
    // Letters beyond ASCII fold too, also onto ASCII ones (the Kelvin sign onto "k").
    const IniFile folded = Parse(
        "[\xD0\xA1\xD0\xB5\xD0\xBA\xD1\x86\xD0\xB8\xD1\x8F]\n"
        "\xE2\x84\xAA"
        "ey=1\n\xC3\x9C=2\n");
    // The file has "Секция" in mixed case and a key that begins with the Kelvin sign; both are
    // found through folded names.
    QCOMPARE(folded.ReadString(QStringLiteral("СЕКЦИЯ"), "KEY", ""), QStringLiteral("1"));
    QCOMPARE(folded.ReadString(QStringLiteral("секция"), QStringLiteral("ü"), ""),
             QStringLiteral("2"));
    // Comment lines and lines without "=" are not keys.
    const IniFile comments = Parse("[a]\n;k=1\nk\n");
    QCOMPARE(comments.ReadString("a", "k", "def"), QStringLiteral("def"));
    // Asking for the name with its semicolon does not find the comment line either.
    QCOMPARE(comments.ReadString("a", ";k", "def"), QStringLiteral("def"));
}

void TestIniFile::write_replacesInPlaceAppendsToSectionAndAddsSectionAtEnd() {
    IniFile file = Parse(
        "; head\n"
        "[One]\n"
        "Alpha = 1\n"
        "; inside\n"
        "beta=2\n"
        "\n"
        "[Two]\n"
        "gamma=3");
    // The whole line is written anew, so "Alpha = 1" becomes "Alpha=10", without the blanks around
    // the sign.
    file.WriteString("one", "ALPHA", "10");  // in place, the file's spelling of the key stays
    file.WriteString("ONE", "delta", "4");   // after the section's last line, before the blank
    // The last line of the text has no end; it must get one before the new key follows.
    file.WriteInteger("two", "eps", -5);
    file.WriteBool("Three", "z", true);  // a new section at the end
    // The section made by the call before is found again in another case, so no second [three]
    // appears.
    file.WriteBool("three", "y", false);

    // Comments and blank lines stay where they were, and a blank line is put before the new
    // section.
    QCOMPARE(file.ToBytes(), QByteArray("; head\r\n"
                                        "[One]\r\n"
                                        "Alpha=10\r\n"
                                        "; inside\r\n"
                                        "beta=2\r\n"
                                        "delta=4\r\n"
                                        "\r\n"
                                        "[Two]\r\n"
                                        "gamma=3\r\n"
                                        "eps=-5\r\n"
                                        "\r\n"
                                        "[Three]\r\n"
                                        "z=1\r\n"
                                        "y=0\r\n"));

    IniFile empty;
    // The first section of an empty file gets no blank line before it.
    empty.WriteString("s", "k", "v");
    QCOMPARE(empty.ToBytes(), QByteArray("[s]\r\nk=v\r\n"));
}

// WriteStrings must be a faster way to the same bytes, so the rows are the layouts where the place
// of a new key matters.
void TestIniFile::writeStrings_sameFileAsEachWriteInTurn_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("section");
    QTest::newRow("no section") << QByteArray("[Other]\nx=1") << "New";
    QTest::newRow("empty file") << QByteArray() << "New";
    // The case of the name differs from the file's, and the place for new keys has to be found
    // without any key to follow.
    QTest::newRow("section without keys, blanks after it")
        << QByteArray("[New]\n; note\n\n\n[Other]\nx=1\n") << "new";
    // Its keys are replaced where they stand, in the later copy of the section too; the
    // keys it lacks go to its first copy.
    QTest::newRow("section twice with keys")
        << QByteArray("[new]\nB=old\n\n[Other]\nb=other\n[NEW]\nc=old\n") << "New";
}

// Applies the same entries one by one and in one call to two copies of the file, and compares the
// bytes. WriteString is the measure here; its own layout is checked in the test above.
void TestIniFile::writeStrings_sameFileAsEachWriteInTurn() {
    QFETCH(QByteArray, text);
    QFETCH(QString, section);
    // A name given twice, in another case, and names of the other section.
    const QList<IniFile::KeyValue> entries = {{"a", "1"}, {"b", " 2 "}, {"A", "3"},
                                              {"c", "4"}, {"x", "5"},   {"d", ""}};

    IniFile inTurn = IniFile::FromBytes(text);
    for (const IniFile::KeyValue& entry : entries)
        inTurn.WriteString(section, entry.key, entry.value);
    // Parsed afresh, since the first object already holds the changes.
    IniFile batch = IniFile::FromBytes(text);
    batch.WriteStrings(section, entries);

    QCOMPARE(batch.ToBytes(), inTurn.ToBytes());
    // "a" and "A" are one key, so the later entry wins over the earlier "1".
    QCOMPARE(batch.ReadString(section, "a", QString()), QString("3"));
    // The blanks survive because such a value is written in quotes.
    QCOMPARE(batch.ReadString(section, "b", QString()), QString(" 2 "));
    // What was written reads back after another load, in the file's own spelling.
    QCOMPARE(IniFile::FromBytes(batch.ToBytes()).ReadString(section, "C", QString()), QString("4"));
}

void TestIniFile::eraseSection_removesItsLinesOnlyAndEveryCopy() {
    IniFile file = Parse(
        "top=1\n"
        "[Keep]\n"
        "a=1\n"
        "\n"
        "[Gone]\n"
        "b=2\n"
        "; note\n"
        "\n"
        "[keep2]\n"
        "c=3\n"
        "[GONE]\n"
        "d=4\n");
    // Each copy goes from its header up to the next header, with its comments and blank lines. The
    // blank line before [Gone] belongs to [Keep] and stays.
    file.EraseSection("gone");
    QCOMPARE(file.ToBytes(), QByteArray("top=1\r\n[Keep]\r\na=1\r\n\r\n[keep2]\r\nc=3\r\n"));
    QVERIFY(!file.SectionHasKeys("Gone"));
    QCOMPARE(file.ReadString("gone", "d", "none"), QStringLiteral("none"));

    // Erasing a section that is not there leaves every byte as it was.
    file.EraseSection("absent");
    QCOMPARE(file.ToBytes(), QByteArray("top=1\r\n[Keep]\r\na=1\r\n\r\n[keep2]\r\nc=3\r\n"));
}

// A key counts even with an empty value, and a second copy of the section counts too. A comment
// does not, though it contains "=".
void TestIniFile::sectionHasKeys_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("key") << QByteArray("[s]\nk=\n") << true;
    QTest::newRow("key in second copy") << QByteArray("[S]\n[t]\nx=1\n[s]\nk=1\n") << true;
    QTest::newRow("header only") << QByteArray("[s]\n[t]\nk=1\n") << false;
    QTest::newRow("comment and blank") << QByteArray("[s]\n; k=1\n\n") << false;
    // The k before the first header belongs to no section, and the other one is in [t].
    QTest::newRow("missing") << QByteArray("k=1\n[t]\nk=1\n") << false;
}

void TestIniFile::sectionHasKeys() {
    QFETCH(QByteArray, text);
    QFETCH(bool, expected);
    QCOMPARE(IniFile::FromBytes(text).SectionHasKeys("s"), expected);
}

void TestIniFile::write_keepsForeignBytesOfOtherLines() {
    // Another program's section in an 8-bit code page, and a line without an end.
    const QByteArray foreign = "[\xCF\xF0\xEE\xF7\xE5\xE5]\r\nname=\xC8\xEC\xFF\r\n";
    // The name and value of the foreign section are not valid UTF-8; decoding and encoding them
    // again could change the bytes.
    IniFile file = IniFile::FromBytes(foreign + "[s]\r\nk=1");
    file.WriteString("s", "k", "2");
    // Only the line written has changed, apart from the CR LF that the last line lacked.
    QCOMPARE(file.ToBytes(), foreign + "[s]\r\nk=2\r\n");

    // A byte order mark some editors put first is read past and written back.
    IniFile marked = IniFile::FromBytes("\xEF\xBB\xBF[s]\r\nk=1\r\n");
    marked.WriteString("s", "k", "2");
    QCOMPARE(marked.ToBytes(), QByteArray("\xEF\xBB\xBF[s]\r\nk=2\r\n"));
}

// One matching pair around the value is taken off, after the blanks outside it. Quotes that do not
// form such a pair are part of the value.
void TestIniFile::readString_quotedValues_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");

    QTest::newRow("double quotes") << QByteArray("v=\"COM3\"") << "COM3";
    QTest::newRow("single quotes") << QByteArray("v='COM3'") << "COM3";
    QTest::newRow("blanks outside the quotes") << QByteArray("v =  \" COM 3 \"  ") << " COM 3 ";
    QTest::newRow("empty in quotes") << QByteArray("v=\"\"") << "";
    // Only the outer pair goes: ""x"" reads as "x" with its quotes still on.
    QTest::newRow("one pair only") << QByteArray("v=\"\"x\"\"") << "\"x\"";
    QTest::newRow("quotes that do not match") << QByteArray("v=\"COM3'") << "\"COM3'";
    QTest::newRow("quote at one end") << QByteArray("v=\"COM3") << "\"COM3";
    // A single character is both the first and the last, but it is not a pair and must stay.
    QTest::newRow("a lone quote") << QByteArray("v=\"") << "\"";
    QTest::newRow("quotes inside") << QByteArray("v=a\"b\"") << "a\"b\"";
}

void TestIniFile::readString_quotedValues() {
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    const IniFile file = IniFile::FromBytes("[s]\r\n" + line + "\r\n");
    QCOMPARE(file.ReadString("s", "v", "default"), expected);
    // An integer in quotes reads as the integer.
    const IniFile number = IniFile::FromBytes("[s]\r\nn=\"1\"\r\nh='0x1A'\r\n");
    QCOMPARE(number.ReadInteger("s", "n", 7), 1);
    QCOMPARE(number.ReadInteger("s", "h", 7), 26);
}

// Quotes are added only where the plain value would read back differently: with blanks or a CR at
// an end, or when it already stands in a pair that reading would take off.
void TestIniFile::writeString_readsBackAsWritten_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line");  // as the file holds it

    QTest::newRow("plain") << "COM3" << QByteArray("v=COM3");
    QTest::newRow("empty") << "" << QByteArray("v=");
    QTest::newRow("blanks inside") << "a b" << QByteArray("v=a b");
    QTest::newRow("blanks at its ends") << " COM3 " << QByteArray("v=\" COM3 \"");
    QTest::newRow("a CR at its end") << "COM3\r" << QByteArray("v=\"COM3\r\"");
    // The value has its own quotes, so a second pair goes around them, and reading takes off just
    // that one.
    QTest::newRow("in quotes") << "\"COM3\"" << QByteArray("v=\"\"COM3\"\"");
    QTest::newRow("in single quotes") << "'x'" << QByteArray("v=\"'x'\"");
    // A quote at one end is no pair, so reading keeps it, and none need be added.
    QTest::newRow("a quote at one end") << "\"x" << QByteArray("v=\"x");
    QTest::newRow("non-ASCII") << QStringLiteral("порт") << QStringLiteral("v=порт").toUtf8();
}

// Checks the value twice, in the object just written and after its bytes are parsed again, so that
// an error in either direction shows.
void TestIniFile::writeString_readsBackAsWritten() {
    QFETCH(QString, value);
    QFETCH(QByteArray, line);
    IniFile file;
    file.WriteString("s", "v", value);
    QCOMPARE(file.ToBytes(), "[s]\r\n" + line + "\r\n");
    QCOMPARE(file.ReadString("s", "v", "default"), value);
    QCOMPARE(IniFile::FromBytes(file.ToBytes()).ReadString("s", "v", "default"), value);
}

void TestIniFile::utf16_readAndWrittenBackInItsEncoding_data() {
    QTest::addColumn<bool>("little");
    QTest::newRow("little endian (Notepad's Unicode)") << true;
    QTest::newRow("big endian") << false;
}

void TestIniFile::utf16_readAndWrittenBackInItsEncoding() {
    QFETCH(bool, little);
    // Encodes the expected text independently of IniFile: the byte order mark first, then each
    // 16-bit unit. "C" is 0x0043, so it gives 43 00 in little endian and 00 43 in big endian.
    const auto utf16 = [little](const QString& text) {
        QByteArray bytes = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
        for (QChar c : text) {
            const char low = char(c.unicode() & 0xFF), high = char(c.unicode() >> 8);
            bytes += little ? low : high;
            bytes += little ? high : low;
        }
        return bytes;
    };
    IniFile file = IniFile::FromBytes(
        utf16(QStringLiteral("[Примечание]\r\nкто=Иван\r\n[Connect]\r\nComPort=COM4\r\n")));
    QCOMPARE(file.ReadString("connect", "comport", ""), QStringLiteral("COM4"));
    // Names and values beyond ASCII must be found too, not only the plain section that is written
    // next.
    QCOMPARE(file.ReadString("Примечание", "кто", ""), QStringLiteral("Иван"));

    file.WriteString("Connect", "ComPort", "COM5");
    file.WriteInteger("formCommon", "cbSpeed", 3);
    // One changed value and one new section, all in the byte order of the input and with a single
    // mark at the start.
    QCOMPARE(file.ToBytes(), utf16(QStringLiteral("[Примечание]\r\nкто=Иван\r\n[Connect]\r\n"
                                                  "ComPort=COM5\r\n\r\n[formCommon]\r\n"
                                                  "cbSpeed=3\r\n")));

    // A mark that is only the text's first character stays one.
    const QByteArray twice = utf16(QStringLiteral("\uFEFF[s]\r\nk=1\r\n"));
    // The helper adds its own mark, so this text starts with two. The first gives the encoding and
    // the second is text; dropping it would lose two bytes.
    QCOMPARE(IniFile::FromBytes(twice).ToBytes(), twice);
}

void TestIniFile::saveAndLoad_blanksAtTheEndsOfKeysAndValues_readBackAsWritten_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("value, blank at its start") << "k"
                                               << " v";
    QTest::newRow("value, blank at its end") << "k"
                                             << "v ";
    QTest::newRow("value, tab at its end") << "k"
                                           << "v\t";
    QTest::newRow("value, only a blank") << "k"
                                         << " ";
    QTest::newRow("key, blank at its start") << " k"
                                             << "v";
    QTest::newRow("key, blank at its end") << "k "
                                           << "v";
    // Both rules at once: the key loses its blanks, the value keeps them by its quotes.
    QTest::newRow("both, blanks at both ends") << " k "
                                               << " v ";
}

// A key is read as the file holds it, without blanks at its ends, so a name given with them
// finds the same key; a value keeps its blanks.
void TestIniFile::saveAndLoad_blanksAtTheEndsOfKeysAndValues_readBackAsWritten() {
    QFETCH(QString, key);
    QFETCH(QString, value);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("blanks.ini");

    IniFile written;
    // The key goes in with its blanks, but the line must hold it trimmed; otherwise a read that
    // trims could not find it.
    written.WriteString("s", key, value);
    // The key and "=" with no blank between, as every key line.
    QVERIFY(written.ToBytes().startsWith("[s]\r\n" + key.trimmed().toLatin1() + '='));
    // Save and Load give something that tests false when they succeed, hence the negation.
    QVERIFY(!written.Save(path));
    IniFile loaded;
    QVERIFY(!loaded.Load(path));
    QCOMPARE(loaded.ReadString("s", key, "default"), value);
    // Both spellings of the name lead to the same line.
    QCOMPARE(loaded.ReadString("s", key.trimmed(), "default"), value);

    // Written again, the key keeps its one line.
    loaded.WriteString("s", key, "again");
    QVERIFY(!loaded.Save(path));
    QVERIFY(!loaded.Load(path));
    QCOMPARE(loaded.ReadString("s", key, "default"), QString("again"));
    QCOMPARE(loaded.ToBytes(), QByteArray("[s]\r\n") + key.trimmed().toLatin1() + "=again\r\n");
}

// A line is decoded as a whole, first as UTF-8, and as Windows-1251 if it is not valid. One bad
// byte therefore decides for the entire line.
void TestIniFile::read_lineThatIsNotUtf8_readsAsWindows1251_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("value");
    QTest::newRow("0x80 its only byte above ASCII") << QByteArray("v=\x80") << "Ђ";
    QTest::newRow("0xFF at its end") << QByteArray("v=COM\xFF") << "COMя";
    QTest::newRow("Cyrillic") << QByteArray("v=\xCF\xEE\xF0\xF2 \xB9\xB8") << "Порт №ё";
    // The code page leaves 0x98 undefined; it reads as the control character with the same number,
    // so it is not lost.
    QTest::newRow("0x98, no character in the code page")
        << QByteArray("v=\x98") << QString(QChar(0x98));
    QTest::newRow("UTF-8 stays UTF-8")
        << QByteArray("v=\xD0\x9F\xD0\xBE\xD1\x80\xD1\x82 \xE2\x84\x96") << "Порт №";
    // D0 9F alone would be П, but the D0 after it has no second byte. The whole line then falls
    // back: D0 is Р, 9F is џ, and D0 is Р again.
    QTest::newRow("UTF-8 cut short is none") << QByteArray("v=\xD0\x9F\xD0") << "РџР";
}

// Files from the profile functions of a Russian system are in its ANSI code page: a line that
// is not UTF-8 is Windows-1251, its names and values alike. Each line is read on its own.
void TestIniFile::read_lineThatIsNotUtf8_readsAsWindows1251() {
    QFETCH(QByteArray, line);
    QFETCH(QString, value);
    // The line under test stands between a header and a key in Windows-1251. In the UTF-8 row both
    // encodings thus meet in one file, and a guess for the file as a whole would fail.
    const IniFile file =
        IniFile::FromBytes("[\xD1\xE5\xEA\xF6\xE8\xFF]\r\n" + line + "\r\n\xCA\xEB\xFE\xF7=1\r\n");
    QCOMPARE(file.ReadString(QStringLiteral("Секция"), "v", "default"), value);
    // The header and the key are found in another case, so folding is applied to the decoded
    // letters and not to the bytes.
    QCOMPARE(file.ReadString(QStringLiteral("секция"), QStringLiteral("КЛЮЧ"), "default"),
             QString("1"));
}

// Between letters, so that no byte is taken for a blank at a value's end.
void TestIniFile::read_everyByteAboveAsciiInALine_readsAsWindows1251() {
    // An int, since a counter of one byte could never pass 0xFF and the loop would not end.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const QByteArray bytes(1, char(byte));
        // One high byte between two ASCII letters is never valid UTF-8, so every pass takes the
        // Windows-1251 path.
        const IniFile file = IniFile::FromBytes("[s]\r\nv=a" + bytes + "b\r\n");
        // The converter gives the expected character, so this checks that IniFile agrees with it,
        // not the table itself.
        QCOMPARE(file.ReadString("s", "v", "default"), 'a' + FromWindows1251(bytes) + 'b');
    }
}

// A QCoreApplication is enough here, as nothing is shown on a screen.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
