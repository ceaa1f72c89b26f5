// Two parameter sets side by side, as the window's compare table and ulvarn-cli's diff show
// them: every entry of both firmware generations with its caption and the captions of both
// values, the entries that differ first. Each side says where it came from: a settings file,
// a history record, a module, or the window's controls.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "settings/SettingsCaptions.h"
#include "settings/SettingsHistory.h"
#include "settings/SettingsModel.h"

// Which entries a side holds for real. A file and the window hold both generations; what a
// module read gives holds only its own generation's (the others are not in its firmware).
enum class CarriedEntries { Both, Older, Newer };

CarriedEntries CarriedByGeneration(bool verBef33);

// Where a side's settings came from, and how the user is told.
struct CompareSource {
    enum class Kind { File, History, Module, Window };

    Kind kind = Kind::Window;
    QString path;                             // File, History: the settings file
    QDateTime time;                           // History: when the record was kept (local time)
    HistoryEvent event = HistoryEvent::Read;  // History
    QString port;                             // History, Module
    QString version;                          // History, Module
    // Module: the name the user gave this module; empty until modules carry one.
    QString label;
    // Module: the settings last read or written in this session, not a read made for the
    // comparison.
    bool remembered = false;

    // The whole name, for a heading: the file's path, the record's time, event, port and
    // version, "прибор" with its label, port and version, "окно".
    QString title() const;
    // A short one, for a column: the file's name, the record's time, "прибор", "окно".
    QString shortTitle() const;
};

struct CompareSide {
    CompareSource source;
    DeviceSettings set;
    CarriedEntries carried = CarriedEntries::Both;
    // File, History: the port the file names ("ComPort"), which a load takes too.
    std::optional<QString> filePort;
};

// What the window's controls hold.
CompareSide WindowSide(const DeviceSettings& set);
// What a module held: only its generation's entries count.
CompareSide ModuleSide(const QString& port, const QString& version, const DeviceSettings& set,
                       bool verBef33);

// A side, or why it could not be had, in the user's words (naming the source).
struct SideLoad {
    std::optional<CompareSide> side;
    QString error;
    bool ok() const { return side.has_value(); }
};

// A settings file read as "Загрузить" reads it, onto the defaults. Refused: a file that is
// not there (a load would take it for all defaults), one the file rules refuse, and one with
// no settings ("formCommon" without keys), which would compare as all entries without choice.
SideLoad LoadFileSide(const QString& path);
// A history record, read as its file. What was read from or written to a module holds only
// that module's generation for real; the window's other states hold both.
SideLoad LoadHistorySide(const HistoryEntry& entry);
// The number-th of entries (1 the newest, as SettingsHistory::List gives them).
SideLoad HistorySideAt(const QList<HistoryEntry>& entries, int number);

// What loading the side into onto gives: the entries the side carries take its values, the
// others keep onto's (a module's read says nothing of the other generation's entries).
DeviceSettings LoadedOnto(const CompareSide& side, DeviceSettings onto);

// "нет в прошивке": what a side shows for an entry its module's generation does not carry.
QString NotCarriedText();

struct CompareRow {
    enum class State {
        Differs,      // both sides carry it, with other values
        Same,         // both sides carry it, with the same value
        NotCompared,  // a side does not carry it: nothing to compare
    };
    EntryId id;
    QString caption;
    QString a;  // the value's caption; NotCarriedText() where the side does not carry it
    QString b;
    State state = State::Same;

    bool operator==(const CompareRow&) const = default;
};

struct SettingsComparison {
    // Every entry of both generations: those that differ, then the same ones, then those a
    // side does not carry; each group in the window's order.
    QList<CompareRow> rows;

    int count(CompareRow::State state) const;
    int differing() const { return count(CompareRow::State::Differs); }
    bool same() const { return differing() == 0; }
};

// Every entry of both generations, in the window's order (the older firmware's handshake
// length where the newer one's three lists stand).
QList<EntryText> DescribeAllEntries(const DeviceSettings& set);

SettingsComparison CompareSides(const CompareSide& a, const CompareSide& b);

// "Различий нет", in the program's language.
QString NoDifferencesText();
// "caption: A → B", one line per entry that differs.
QStringList ComparisonLines(const SettingsComparison& comparison);
// The captions of the entries that were not compared, a side not carrying them.
QStringList NotComparedCaptions(const SettingsComparison& comparison);
