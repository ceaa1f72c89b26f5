// Settings files saved over whatever was loaded: saving what was loaded and loading it again
// must give the same; the other sections must survive a save; repeated saves must not change
// the file any more; any integer written reads back. What loading gives is fuzz_ini's.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "FuzzSupport.h"
#include "IniFuzz.h"

namespace {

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

// The lines outside the two sections of the tool, blank lines at the end left out.
QList<QByteArray> OtherLines(IniFile file) {
    file.EraseSection(kConnect);
    file.EraseSection(kCommon);
    QList<QByteArray> lines = TextOf(file.ToBytes()).split('\n');
    for (QByteArray& line : lines) line.chop(1);
    while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty()) lines.removeLast();
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const IniFile file = IniFile::FromBytes(bytes);
    const std::uint64_t hash = InputHash(data, size);
    QString port = QStringLiteral("stale");
    DeviceSettings loaded = ScrambledSet(hash);
    ReadSettings(file, port, loaded);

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
