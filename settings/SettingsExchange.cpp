#include "settings/SettingsExchange.h"

#include <QCoreApplication>

#include "settings/SettingsCaptions.h"

QString ReadErrorText() {
    return QCoreApplication::translate("SettingsExchange",
                                       "Ошибка считывания информации из прибора");
}

QString WritePlan::refusal() const {
    return MissingEntriesMessage(missing);
}

WritePlan PlanWrite(const DeviceSettings& set, bool verBef33) {
    WritePlan plan;
    plan.missing = MissingEntries(set, verBef33);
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
        lines << QCoreApplication::translate("SettingsExchange", "  %1: записано %2, считано %3")
                     .arg(d.caption, d.written, d.read);
    }
    return lines;
}
