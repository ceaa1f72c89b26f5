// A module's settings kept in the history before something that may lose them (an upload, or
// a batch of modules written one after another): its backup. The window and ulvarn-cli read the
// module through its worker ("+p", "+r", "+h": reads change nothing) and hand the read over
// here; what was kept can be written back once the module runs again.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

#include "device/DeviceNotice.h"
#include "settings/SettingsHistory.h"
#include "settings/SettingsModel.h"

struct SettingsBackup {
    DeviceSettings settings;  // the read, onto the defaults
    bool verBef33 = false;    // the generation it was read from
    QString port;
    QString version;
    QString label;  // what it was kept for
    QDateTime time;
    QString path;  // its history record
};

struct BackupResult {
    // Set once the read decoded, even when the record could not be written.
    std::optional<SettingsBackup> backup;
    // Why there is no record, in the user's words, a line each; empty when it was kept.
    QStringList error;
    bool kept() const { return backup.has_value() && error.isEmpty(); }
};

// The read's settings (a notice of ntSettingsRead: its strings, port, version and generation)
// kept as a backup record with label.
BackupResult KeepBackup(SettingsHistory& history, const DeviceNotice& read, const QString& label,
                        const QDateTime& when = QDateTime::currentDateTime());

// "перед прошивкой", the label of the backup an upload keeps.
QString BackupBeforeUploadLabel();
// "Резервная копия настроек сохранена: PATH".
QString BackupKeptText(const SettingsBackup& backup);
