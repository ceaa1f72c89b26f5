// Shared by the settings file targets: the keys of "formCommon" as the file names them, and
// the file's text as the checks look at it. Worked out apart from the program's own tables.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <optional>

#include "settings/IniFile.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsModel.h"

inline const QString kConnect = QString::fromLatin1(kConnectSection);
inline const QString kCommon = QString::fromLatin1(kCommonSection);

// One key of "formCommon": a Boolean of one group's choice, or an integer of one list.
struct CommonKey {
    QString name;
    RadioChoice DeviceSettings::*group = nullptr;
    int choice = 0;
    int list = 0;  // 0 … 2: CBhs, 3: HShCountCB (held as index + 1), 4: SpeedCB
};

inline ListIndex& ListOf(DeviceSettings& set, int list) {
    return list < 3 ? set.CBhs[list] : list == 3 ? set.HShCountCB : set.SpeedCB;
}

// The keys in file order, which is also the reading order.
inline const QList<CommonKey>& CommonKeys() {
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

// The raw value of a key, or nothing when the file does not hold it.
inline std::optional<QString> RawValue(const IniFile& file, const QString& section,
                                       const QString& key) {
    const QString absentA = QStringLiteral("\x01\x02"), absentB = QStringLiteral("\x03");
    const QString value = file.ReadString(section, key, absentA);
    if (value == absentA && file.ReadString(section, key, absentB) == absentB) return std::nullopt;
    return value;
}

// What a file holds, line by line in bytes: a UTF-16 file as UTF-8, without its mark.
inline QByteArray TextOf(const QByteArray& bytes) {
    if (!bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF")) return bytes;
    QStringDecoder decoder(
        bytes.startsWith("\xFF") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
        QStringConverter::Flag::ConvertInitialBom);
    return QString(decoder.decode(QByteArrayView(bytes).sliced(2))).toUtf8();
}

inline QString Shown(const QByteArray& bytes) {
    return QString::fromUtf8(bytes.toPercentEncoding(" =[];"));
}
