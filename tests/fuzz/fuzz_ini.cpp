// Settings files as loaded from disk: any bytes, read from memory as the file layer does.
// Loading must give what the reading rules make of the raw values, whatever the start, and a
// file written back in its normal form must read as it was. What a save makes of a file is
// fuzz_ini_save's.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "IniFuzz.h"

namespace {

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
    return 0;
}
