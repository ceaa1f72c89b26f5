#include "settings/SettingsCompare.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "device/VersionRules.h"
#include "settings/IniFile.h"
#include "settings/SettingsFile.h"

namespace {

QString HistoryTime(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"));
}

bool Carries(CarriedEntries carried, EntryId id) {
    switch (carried) {
        case CarriedEntries::Older:
            return EntryOf(id).carriedBy(true);
        case CarriedEntries::Newer:
            return EntryOf(id).carriedBy(false);
        case CarriedEntries::Both:
            break;
    }
    return true;
}

SideLoad Refused(const QString& error) {
    SideLoad load;
    load.error = error;
    return load;
}

}  // namespace

CarriedEntries CarriedByGeneration(bool verBef33) {
    return verBef33 ? CarriedEntries::Older : CarriedEntries::Newer;
}

QString CompareSource::title() const {
    switch (kind) {
        case Kind::File:
            return QDir::toNativeSeparators(path);
        case Kind::History: {
            QStringList where{port};
            if (!version.isEmpty()) where << version;
            return QCoreApplication::translate("SettingsCompare", "история: %1, %2 (%3)")
                .arg(HistoryTime(time), SettingsHistory::EventCaption(event),
                     where.join(QStringLiteral(", ")));
        }
        case Kind::Module: {
            QString text = QCoreApplication::translate("SettingsCompare", "прибор");
            if (!label.isEmpty()) text += QStringLiteral(" «%1»").arg(label);
            if (!port.isEmpty()) text += u' ' + port;
            if (!version.isEmpty()) text += QStringLiteral(", ") + version;
            if (remembered)
                text += u' ' + QCoreApplication::translate("SettingsCompare",
                                                           "(как считано или записано последним)");
            return text;
        }
        case Kind::Window:
            break;
    }
    return QCoreApplication::translate("SettingsCompare", "окно");
}

QString CompareSource::shortTitle() const {
    switch (kind) {
        case Kind::File:
            return QFileInfo(path).fileName();
        case Kind::History:
            return HistoryTime(time);
        case Kind::Module:
            return label.isEmpty() ? QCoreApplication::translate("SettingsCompare", "прибор")
                                   : label;
        case Kind::Window:
            break;
    }
    return QCoreApplication::translate("SettingsCompare", "окно");
}

CompareSide WindowSide(const DeviceSettings& set) {
    CompareSide side;
    side.source.kind = CompareSource::Kind::Window;
    side.set = set;
    return side;
}

CompareSide ModuleSide(const QString& port, const QString& version, const DeviceSettings& set,
                       bool verBef33) {
    CompareSide side;
    side.source.kind = CompareSource::Kind::Module;
    side.source.port = port;
    side.source.version = version;
    side.set = set;
    side.carried = CarriedByGeneration(verBef33);
    return side;
}

SideLoad LoadFileSide(const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo::exists(path))
        return Refused(QCoreApplication::translate("SettingsCompare", "Файл настроек не найден: %1")
                           .arg(shown));
    IniFile file;
    if (const std::optional<FileError> error = file.Load(path))
        return Refused(SettingsLoadFailure(*error));
    if (!file.SectionHasKeys(QString::fromLatin1(kCommonSection)))
        return Refused(QCoreApplication::translate("SettingsCompare",
                                                   "В файле %1 нет настроек (раздел formCommon)")
                           .arg(shown));
    CompareSide side;
    side.source.kind = CompareSource::Kind::File;
    side.source.path = path;
    QString port;
    ReadSettings(file, port, side.set);
    side.filePort = port;
    SideLoad load;
    load.side = side;
    return load;
}

SideLoad LoadHistorySide(const HistoryEntry& entry) {
    if (entry.event == HistoryEvent::Log)
        return Refused(QCoreApplication::translate(
                           "SettingsCompare", "Запись истории %1 — протокол обмена, а не настройки")
                           .arg(QDir::toNativeSeparators(entry.path)));
    SideLoad load = LoadFileSide(entry.path);
    if (!load.ok()) return load;
    CompareSource& source = load.side->source;
    source.kind = CompareSource::Kind::History;
    source.time = entry.time;
    source.event = entry.event;
    source.port = entry.port;
    source.version = entry.version;
    // What went to or came from a module is its generation's; the record keeps the window's
    // other entries beside it.
    const bool fromModule = entry.event == HistoryEvent::Read ||
                            entry.event == HistoryEvent::Write ||
                            entry.event == HistoryEvent::Backup;
    if (fromModule && !entry.version.isEmpty())
        load.side->carried = CarriedByGeneration(GenerationOf(entry.version).verBef33);
    return load;
}

SideLoad HistorySideAt(const QList<HistoryEntry>& entries, int number) {
    if (number < 1 || number > entries.size())
        return Refused(
            QCoreApplication::translate("SettingsCompare", "В истории нет записи %1 (записей: %2)")
                .arg(number)
                .arg(entries.size()));
    return LoadHistorySide(entries[number - 1]);
}

DeviceSettings LoadedOnto(const CompareSide& side, DeviceSettings onto) {
    DeviceSettings loaded = side.set;
    if (side.carried == CarriedEntries::Older) loaded.CBhs = onto.CBhs;
    if (side.carried == CarriedEntries::Newer) loaded.RBlenHS = onto.RBlenHS;
    return loaded;
}

QString NotCarriedText() {
    return QCoreApplication::translate("SettingsCompare", "нет в прошивке");
}

int SettingsComparison::count(CompareRow::State state) const {
    return static_cast<int>(std::count_if(
        rows.begin(), rows.end(), [state](const CompareRow& r) { return r.state == state; }));
}

QList<EntryText> DescribeAllEntries(const DeviceSettings& set) {
    QList<EntryText> all;
    all.reserve(kEntryCount);
    for (const SettingsEntry& entry : kSettingsEntries)
        all.append({entry.id, EntryCaption(entry), ValueText(entry, entry.indexIn(set))});
    return all;
}

SettingsComparison CompareSides(const CompareSide& a, const CompareSide& b) {
    const QList<EntryText> as = DescribeAllEntries(a.set);
    const QList<EntryText> bs = DescribeAllEntries(b.set);
    QList<CompareRow> differs, same, notCompared;
    for (qsizetype i = 0; i < as.size(); ++i) {
        const bool inA = Carries(a.carried, as[i].id);
        const bool inB = Carries(b.carried, bs[i].id);
        CompareRow row{as[i].id, as[i].caption, inA ? as[i].value : NotCarriedText(),
                       inB ? bs[i].value : NotCarriedText()};
        if (!inA || !inB) {
            row.state = CompareRow::State::NotCompared;
            notCompared << row;
        } else if (as[i].value != bs[i].value) {
            row.state = CompareRow::State::Differs;
            differs << row;
        } else {
            row.state = CompareRow::State::Same;
            same << row;
        }
    }
    SettingsComparison comparison;
    comparison.rows << differs << same << notCompared;
    return comparison;
}

QString NoDifferencesText() {
    return QCoreApplication::translate("SettingsCompare", "Различий нет");
}

QStringList ComparisonLines(const SettingsComparison& comparison) {
    QStringList lines;
    for (const CompareRow& row : comparison.rows) {
        if (row.state == CompareRow::State::Differs)
            lines << QStringLiteral("%1: %2 → %3").arg(row.caption, row.a, row.b);
    }
    return lines;
}

QStringList NotComparedCaptions(const SettingsComparison& comparison) {
    QStringList captions;
    for (const CompareRow& row : comparison.rows) {
        if (row.state == CompareRow::State::NotCompared) captions << row.caption;
    }
    return captions;
}
