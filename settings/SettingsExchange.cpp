#include "settings/SettingsExchange.h"

#include <QCoreApplication>

#include "settings/IniFile.h"
#include "settings/SettingsCaptions.h"
#include "settings/SettingsFile.h"

QString ReadErrorText() {
    return QCoreApplication::translate("SettingsExchange",
                                       "Ошибка считывания информации из прибора");
}

QString WritePlan::refusal() const {
    return MissingEntriesMessage(missing);
}

UnseenFileLoad LoadUnseenSettings(const QString& path) {
    UnseenFileLoad load;
    IniFile file;
    if (const std::optional<FileError> error = file.Load(path)) {
        load.error = SettingsLoadFailure(*error);
        return load;
    }
    if (!file.SectionHasKeys(QString::fromLatin1(kCommonSection))) {
        load.error = QCoreApplication::translate("SettingsExchange",
                                                 "В файле %1 нет настроек (раздел formCommon)")
                         .arg(path);
        return load;
    }
    if (const QStringList bad = UnreadableCommonKeys(file); !bad.isEmpty()) {
        load.error = QCoreApplication::translate("SettingsExchange",
                                                 "В файле %1 нет значений или они не читаются: %2")
                         .arg(path, bad.join(QStringLiteral(", ")));
        return load;
    }
    ReadSettings(file, load.port, load.set);
    return load;
}

WritePlan PlanWrite(const DeviceSettings& set, bool verBef33) {
    WritePlan plan;
    plan.missing = MissingEntries(set, verBef33);
    // With an entry missing, strings stays as constructed, so a caller must ask ok() before using
    // it.
    if (plan.ok()) plan.strings = EncodeSettings(set, verBef33);
    return plan;
}

QList<SettingsDifference> CompareSettings(const DeviceSettings& written, const DeviceSettings& read,
                                          bool verBef33) {
    QList<SettingsDifference> differences;
    for (const SettingsEntry& entry : kSettingsEntries) {
        if (!entry.carriedBy(verBef33)) continue;
        const int wanted = entry.indexIn(written);
        const int held = entry.indexIn(read);
        if (wanted == held) continue;
        differences.append(
            {EntryCaption(entry), ValueText(entry, wanted), ValueText(entry, held), entry.id});
    }
    return differences;
}

QStringList DifferenceLines(const QList<SettingsDifference>& differences) {
    QStringList lines{QCoreApplication::translate("SettingsExchange",
                                                  "Считанные настройки отличаются от записанных:")};
    for (const SettingsDifference& d : differences) {
        // The three texts go in with one arg call, so a "%1" inside a value is not replaced again.
        lines << QCoreApplication::translate("SettingsExchange", "  %1: записано %2, считано %3")
                     .arg(d.caption, d.written, d.read);
    }
    return lines;
}
