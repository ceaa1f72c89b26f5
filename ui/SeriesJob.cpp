/*
 * Prepares what the rows share before a port is opened: the waits, the settings profile and the
 * firmware block lines, the last two returned with an error text that is empty on success.
 */
#include "ui/SeriesJob.h"

#include <algorithm>

#include "firmware/FirmwareBlocks.h"
#include "firmware/UploadSequence.h"
#include "settings/SettingsCaptions.h"
#include "settings/SettingsExchange.h"

ExchangeTiming ProbeTiming(const ExchangeTiming& timing) {
    ExchangeTiming probe = timing;
    probe.attempts = 1;
    probe.replyMs = timing.probeMs;
    return probe;
}

int ProbeIntervalMs(const ExchangeTiming& timing) {
    return 3 * timing.probeMs;
}

// With probeMs at 100, probes are 300 ms apart and a module counts as gone after 1000 ms of
// silence.
int AbsentMs(const ExchangeTiming& timing) {
    return 10 * timing.probeMs;
}

QString CheckSeriesProfile(const DeviceSettings& set) {
    QStringList missing = MissingEntries(set, true);
    for (const QString& caption : MissingEntries(set, false)) {
        if (!missing.contains(caption)) missing << caption;
    }
    return MissingEntriesMessage(missing);
}

SeriesProfileLoad LoadSeriesProfile(const QString& path) {
    SeriesProfileLoad load;
    const UnseenFileLoad file = LoadUnseenSettings(path);
    if (!file.ok()) {
        load.error = file.error;
        return load;
    }
    load.set = file.set;
    load.error = CheckSeriesProfile(load.set);
    return load;
}

SeriesImage PrepareSeriesImage(bool russian) {
    SeriesImage image;
    const FwPreparation prepared = PrepareFirmware(FirmwareImageName(russian));
    // An image without lines is refused too: in SeriesSetup empty block lines mean no upload, so
    // the firmware would be skipped unnoticed.
    if (prepared.fwError != kFwPrepared || prepared.lines.isEmpty()) {
        image.error = UploadSequence::Message(UploadSequence::ImageFailed);
        if (!prepared.reason.isEmpty()) image.error += QStringLiteral(" — ") + prepared.reason;
        return image;
    }
    image.blockLines = prepared.lines;
    return image;
}
