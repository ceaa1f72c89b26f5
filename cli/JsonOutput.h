// ulvarn-cli's --json: what a command found as one JSON object on stdout, for scripts. The
// field names are fixed English words, the same in every language; captions and values are the
// program's, in its language, as the lines for people show them. The manual page lists every
// field.
//
// Whatever the outcome, stdout carries exactly one document, on one line: the command's
// fields, and "error" {"status", "messages"} when the command failed (the exit status and
// what was told on stderr, which still gets it). A command that reports progress writes one
// object per line first, each with an "event" member naming what happened; the document comes
// last and has none.
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include "device/PortDetails.h"
#include "device/VersionRules.h"
#include "settings/SettingsCompare.h"
#include "settings/SettingsHistory.h"
#include "settings/SettingsModel.h"

// Adds the members to the document the command ends with.
void JsonSet(const QString& key, const QJsonValue& value);
void JsonMerge(const QJsonObject& members);
// Prints the document, with "error" unless the status is a result: 0, or 14 (the settings
// compared differ).
void PrintJsonDocument(int status);

// One progress object on a line of its own, before the document: members with "event" set to
// event.
void PrintJsonEvent(const QString& event, QJsonObject members);

// "2024-05-31T14:03:07.123+03:00": local time with its offset.
QString JsonTime(const QDateTime& time);

// {"port", "speed", "version", "generation": "older"|"newer", "canFlash"}
QJsonObject JsonModule(const QString& port, int speed, const QString& version,
                       const FirmwareGeneration& generation);
// [{"name", "description", "manufacturer", "serial", "usb": "VID:PID"|null, "simulator"}]
QJsonArray JsonPorts(const QList<PortDetails>& ports);
// [{"index", "time", "event", "port", "version", "label", "path"}], index as history:N counts;
// label is what a backup was kept for or a bench's module label, empty for the other records.
QJsonArray JsonHistory(const QList<HistoryEntry>& entries);
// The entries the generation carries: [{"id", "caption", "value", "index"|null}].
QJsonArray JsonSettings(const DeviceSettings& set, bool verBef33);
// {"a": side, "b": side, "differences": [row], "notCompared": [row], "same"}; a side
// {"kind", "title", ...where it came from}, a row {"id", "caption", "a", "b"}.
QJsonObject JsonComparison(const CompareSide& a, const CompareSide& b,
                           const SettingsComparison& comparison);
