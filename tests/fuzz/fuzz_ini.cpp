// Settings files as loaded from disk: any bytes, read from memory as the file layer does.
// Loading must give what the reading rules make of the raw values, whatever the start;
// saving what was loaded and loading it again must give the same; the other sections must
// survive a save; repeated saves must not change the file any more.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "FuzzSupport.h"
#include "settings/IniFile.h"
#include "settings/SettingsFile.h"

namespace {

const QString kConnect = QString::fromLatin1(kConnectSection);
const QString kCommon = QString::fromLatin1(kCommonSection);

// One key of "formCommon": a Boolean of one group's choice, or an integer of one list.
struct CommonKey {
    QString name;
    RadioChoice DeviceSettings::*group = nullptr;
    int choice = 0;
    int list = 0;  // 0 … 2: CBhs, 3: HShCountCB (held as index + 1), 4: SpeedCB
};

ListIndex& ListOf(DeviceSettings& set, int list) {
    return list < 3 ? set.CBhs[list] : list == 3 ? set.HShCountCB : set.SpeedCB;
}

// The keys in file order, which is also the reading order.
const QList<CommonKey>& CommonKeys() {
    static const QList<CommonKey> keys = [] {
        QList<CommonKey> k;
        const auto group = [&k](const char* pattern, RadioChoice DeviceSettings::*g, int count) {
            for (int i = 0; i < count; ++i)
                k.append({QString::fromLatin1(pattern).arg(i + 1), g, i});
        };
        const auto choice = [&k](const char* name, RadioChoice DeviceSettings::*g, int index) {
            k.append({QString::fromLatin1(name), g, index});
        };
        group("rbDHS%1", &DeviceSettings::RBlenHS, 4);
        for (int i = 0; i < 3; ++i) k.append({QStringLiteral("cbDHS%1").arg(i + 1), nullptr, 0, i});
        group("rbDKO%1", &DeviceSettings::RBlenKO, 6);
        choice("rbTrOn", &DeviceSettings::RBup, 1);
        choice("rbTrOff", &DeviceSettings::RBup, 0);
        choice("rbPCNOn", &DeviceSettings::RBnum, 1);
        choice("rbPCNOff", &DeviceSettings::RBnum, 0);
        group("rbDPHS%1", &DeviceSettings::RBwaitHS, 6);
        choice("rbZOn", &DeviceSettings::RBzum, 1);
        choice("rbZOff", &DeviceSettings::RBzum, 0);
        group("rbDPKO%1", &DeviceSettings::RBwaitKO, 3);
        k.append({QStringLiteral("cbHSCount"), nullptr, 0, 3});
        k.append({QStringLiteral("cbSpeed"), nullptr, 0, 4});
        return k;
    }();
    return keys;
}

// The lines of "formCommon" a save of set writes.
QStringList CommonLines(const DeviceSettings& set) {
    QStringList lines;
    DeviceSettings copy = set;
    for (const CommonKey& key : CommonKeys()) {
        const int value = key.group != nullptr ? (copy.*key.group).isChosen(key.choice)
                                               : ListOf(copy, key.list).index() + (key.list == 3);
        lines << key.name + u'=' + QString::number(value);
    }
    return lines;
}

// An integer value as the settings files' reading rules take it.
std::optional<int> ReferenceIniInteger(const QString& value) {
    if (value.size() >= 3 && value.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        for (QChar c : QStringView(value).sliced(2)) {
            if (!QStringLiteral("0123456789abcdefABCDEF").contains(c)) return std::nullopt;
        }
        return ReferenceInteger(QString(u'x' + value.mid(2)), false);
    }
    return ReferenceInteger(value, false);
}

// The raw value of a key, or nothing when the file does not hold it.
std::optional<QString> RawValue(const IniFile& file, const QString& section, const QString& key) {
    const QString absentA = QStringLiteral("\x01\x02"), absentB = QStringLiteral("\x03");
    const QString value = file.ReadString(section, key, absentA);
    if (value == absentA && file.ReadString(section, key, absentB) == absentB) return std::nullopt;
    return value;
}

// What a file holds, line by line in bytes: a UTF-16 file as UTF-8, without its mark.
QByteArray TextOf(const QByteArray& bytes) {
    if (!bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF")) return bytes;
    QStringDecoder decoder(
        bytes.startsWith("\xFF") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
        QStringConverter::Flag::ConvertInitialBom);
    return QString(decoder.decode(QByteArrayView(bytes).sliced(2))).toUtf8();
}

// The lines outside the two sections of the tool, blank lines at the end left out.
QList<QByteArray> OtherLines(IniFile file) {
    file.EraseSection(kConnect);
    file.EraseSection(kCommon);
    QList<QByteArray> lines = TextOf(file.ToBytes()).split('\n');
    for (QByteArray& line : lines) line.chop(1);
    while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty()) lines.removeLast();
    return lines;
}

QString Shown(const QByteArray& bytes) {
    return QString::fromUtf8(bytes.toPercentEncoding(" =[];"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const IniFile file = IniFile::FromBytes(bytes);
    const std::uint64_t hash = InputHash(data, size);

    const QByteArray normal = file.ToBytes();
    FUZZ_CHECK_MSG(IniFile::FromBytes(normal).ToBytes() == normal, Shown(normal));

    // What loading must give, worked out from the raw values; one key per input is also
    // looked up in other letter cases and as a Boolean, to keep runs fast.
    const DeviceSettings start = ScrambledSet(hash);
    DeviceSettings expected = start;
    const QList<CommonKey>& keys = CommonKeys();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const CommonKey& key = keys[i];
        const std::optional<QString> raw = RawValue(file, kCommon, key.name);
        const std::optional<int> parsed = raw ? ReferenceIniInteger(*raw) : std::nullopt;
        // Only a failure needs the text: built then, to keep runs fast.
        const auto where = [&] {
            return key.name + QStringLiteral("=\"") + raw.value_or(QStringLiteral("(none)")) + u'"';
        };
        constexpr int kDefault = 0x5EED;
        const int read = file.ReadInteger(kCommon, key.name, kDefault);
        FUZZ_CHECK_MSG(read == parsed.value_or(kDefault),
                       where() + QStringLiteral(" read %1").arg(read));
        if (static_cast<qsizetype>(hash % keys.size()) == i) {
            FUZZ_CHECK_MSG(file.ReadString(kCommon.toUpper(), key.name.toLower(), QString()) ==
                               raw.value_or(QString()),
                           where());
            FUZZ_CHECK_MSG(file.ReadBool(kCommon, key.name, false) == (parsed.value_or(0) != 0),
                           where());
        }
        if (key.group != nullptr)
            (expected.*key.group).setChosen(key.choice, parsed.value_or(0) != 0);
        else
            ListOf(expected, key.list)
                .setIndex(static_cast<long long>(parsed.value_or(0)) - (key.list == 3));
    }
    const QString expectedPort =
        RawValue(file, kConnect, QStringLiteral("ComPort")).value_or(QStringLiteral("COM1"));

    QString port = QStringLiteral("stale");
    DeviceSettings loaded = start;
    ReadSettings(file, port, loaded);
    CheckValidSet(loaded);
    FUZZ_CHECK_MSG(loaded == expected, Describe(loaded) + u'\n' + Describe(expected));
    FUZZ_CHECK_MSG(port == expectedPort, port);

    IniFile saved = file;
    WriteSettings(saved, port, loaded);
    const QByteArray first = saved.ToBytes();
    FUZZ_CHECK_MSG(OtherLines(file) == OtherLines(saved), Shown(first));

    const QString savedPort = port.isEmpty() ? QStringLiteral("COM1") : port;
    IniFile reread = IniFile::FromBytes(first);
    QString port2;
    DeviceSettings set2 = EmptySet();
    ReadSettings(reread, port2, set2);
    FUZZ_CHECK_MSG(set2 == loaded,
                   Shown(first) + u'\n' + Describe(set2) + u'\n' + Describe(loaded));
    FUZZ_CHECK_MSG(port2 == savedPort, port2 + QStringLiteral(" != ") + savedPort);

    // From the second save on both sections hold keys: they go to the end, exactly as
    // written, and saving again changes nothing.
    WriteSettings(reread, port2, set2);
    const QByteArray second = reread.ToBytes();
    IniFile third = IniFile::FromBytes(second);
    WriteSettings(third, port2, set2);
    FUZZ_CHECK_MSG(third.ToBytes() == second, Shown(second) + u'\n' + Shown(third.ToBytes()));

    // A port that would not read back as it stands goes in quotes.
    const bool readsBack =
        IniFile::FromBytes("[c]\r\nv=" + savedPort.toUtf8() + "\r\n")
            .ReadString(QStringLiteral("c"), QStringLiteral("v"), QString()) == savedPort;
    const QString portValue = readsBack ? savedPort : u'"' + savedPort + u'"';
    QStringList lines = QString::fromUtf8(TextOf(second)).split(QStringLiteral("\r\n"));
    FUZZ_CHECK(lines.constLast().isEmpty());
    lines.removeLast();
    const qsizetype header = lines.lastIndexOf(QStringLiteral("[Connect]"));
    FUZZ_CHECK_MSG(header >= 0, Shown(second));
    QStringList tail = lines.mid(header);
    tail.removeAll(QString());
    const QStringList written =
        QStringList{QStringLiteral("[Connect]"), QStringLiteral("ComPort=") + portValue,
                    QStringLiteral("Speed=3"),   QStringLiteral("rb31=0"),
                    QStringLiteral("rb32=1"),    QStringLiteral("[formCommon]")} +
        CommonLines(set2);
    FUZZ_CHECK_MSG(tail == written, Shown(second));

    // Any int written into the fuzzed file reads back as itself.
    for (int n :
         {static_cast<int>(hash >> 32),
          (hash & 1) != 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max()}) {
        IniFile probe = file;
        probe.WriteInteger(kCommon, QStringLiteral("cbSpeed"), n);
        FUZZ_CHECK_MSG(probe.ReadInteger(kCommon, QStringLiteral("cbspeed"), n == 0 ? 1 : 0) == n,
                       QString::number(n));
        probe.WriteBool(kCommon, QStringLiteral("rbZOn"), n & 1);
        FUZZ_CHECK(probe.ReadBool(kCommon, QStringLiteral("RBZON"), !(n & 1)) == bool(n & 1));
    }
    return 0;
}
