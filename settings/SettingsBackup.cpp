#include "settings/SettingsBackup.h"

#include <QCoreApplication>
#include <QDir>

#include "settings/DeviceCodec.h"
#include "settings/SettingsExchange.h"

BackupResult KeepBackup(SettingsHistory& history, const DeviceNotice& read, const QString& label,
                        const QDateTime& when) {
    BackupResult result;
    DeviceSettings set = DeviceSettings::Defaults();
    const DecodeResult decoded = DecodeSettings(read.strings, read.verBef33, set);
    if (!decoded.ok()) {
        result.error << QCoreApplication::translate(
                            "SettingsBackup",
                            "Резервная копия настроек не сохранена: ответ прибора не читается.")
                     << ReadErrorText() << decoded.describe();
        return result;
    }
    SettingsBackup backup;
    backup.settings = set;
    backup.verBef33 = read.verBef33;
    backup.port = read.port;
    backup.version = read.version;
    backup.label = label;
    backup.time = when;
    if (const std::optional<FileError> error = history.Record(
            HistoryEvent::Backup, read.port, read.version, set, when, label, &backup.path)) {
        result.error << QCoreApplication::translate(
                            "SettingsBackup", "Резервная копия настроек не сохранена (%1): %2")
                            .arg(QDir::toNativeSeparators(error->path), error->reason);
    }
    result.backup = backup;
    return result;
}

QString BackupBeforeUploadLabel() {
    return QCoreApplication::translate("SettingsBackup", "перед прошивкой");
}

QString BackupKeptText(const SettingsBackup& backup) {
    return QCoreApplication::translate("SettingsBackup", "Резервная копия настроек сохранена: %1")
        .arg(QDir::toNativeSeparators(backup.path));
}
