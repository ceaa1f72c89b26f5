// What every row of a bench of modules does, the same for all: the profile, the image (if
// any), whether to verify, the first line speed, and the waits; and the checks a profile and an
// image pass before any port is opened. The window and ulvarn-cli prepare it the same way.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "device/COMThreadUnit.h"
#include "device/LineSpeeds.h"
#include "settings/SettingsModel.h"

struct SeriesSetup {
    DeviceSettings profile;
    QStringList blockLines;  // the image's block lines; empty: no upload
    bool verify = true;
    int speed = kFirmwareSpeed;  // of each module's first connection
    // After each module, wait for the next one on the adapter and start again by itself.
    bool loop = false;
    ExchangeTiming timing;
    QString historyFolder;  // where the backups and the logs go
};

// The probes while a row waits for its next module: one "+sp" with the speed detection's wait.
ExchangeTiming ProbeTiming(const ExchangeTiming& timing);
// Between two probes, and how long the line must stay silent before the module counts as gone:
// longer than a module's restart after its "+rb", shorter than a hand swaps a module.
int ProbeIntervalMs(const ExchangeTiming& timing);
int AbsentMs(const ExchangeTiming& timing);

// A profile goes onto modules of either generation unseen: every entry of both must have a
// value. Empty when it may go; else the refusal naming the entries, per generation.
QString CheckSeriesProfile(const DeviceSettings& set);

struct SeriesProfileLoad {
    DeviceSettings set = DeviceSettings::Defaults();
    QString error;  // empty when the file was taken
    bool ok() const { return error.isEmpty(); }
};
// A settings file read as "Загрузить" reads it and checked as ulvarn-cli write checks it (no
// key of "formCommon" missing or unreadable), then as CheckSeriesProfile.
SeriesProfileLoad LoadSeriesProfile(const QString& path);

struct SeriesImage {
    QStringList blockLines;
    QString error;  // "Не удалось получить файл прошивки" and why; empty when prepared
    bool ok() const { return error.isEmpty(); }
};
// The block lines of the embedded image in that language.
SeriesImage PrepareSeriesImage(bool russian);
