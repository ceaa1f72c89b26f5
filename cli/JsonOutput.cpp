/*
 * Turns what commands found into JSON and writes it to stdout in two ways. JsonSet and JsonMerge
 * gather members in one shared object while a command runs, and PrintJsonDocument writes that
 * object once the exit status is known, so everything has to be set before it is called.
 * PrintJsonEvent bypasses the shared object and writes its members at once. The Json... builders
 * neither print nor store: their caller passes the result on to one of these functions.
 */
#include "cli/JsonOutput.h"

#include <QDir>
#include <QJsonDocument>

#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "settings/SettingsCaptions.h"
#include "settings/SettingsEntries.h"

namespace {

// Keeps its members until the program ends; printing does not clear it. The flag of the same name
// in Output.cpp is a separate variable in its own unnamed namespace.
QJsonObject g_document;

QString KindName(CompareSource::Kind kind) {
    switch (kind) {
        case CompareSource::Kind::File:
            return QStringLiteral("file");
        case CompareSource::Kind::History:
            return QStringLiteral("history");
        case CompareSource::Kind::Module:
            return QStringLiteral("module");
        case CompareSource::Kind::Window:
            break;
    }
    return QStringLiteral("window");
}

// Which members follow kind and title depends on the source: a file adds path; a history record
// path, time, event, port and version; a module port and version; a window nothing. A script has
// to look at kind before it reads the rest.
QJsonObject JsonSide(const CompareSide& side) {
    const CompareSource& source = side.source;
    QJsonObject json{{"kind", KindName(source.kind)}, {"title", source.title()}};
    if (source.kind == CompareSource::Kind::File || source.kind == CompareSource::Kind::History)
        json.insert("path", QDir::toNativeSeparators(source.path));
    if (source.kind == CompareSource::Kind::History) {
        json.insert("time", JsonTime(source.time));
        json.insert("event", SettingsHistory::EventWord(source.event));
    }
    if (source.kind == CompareSource::Kind::History || source.kind == CompareSource::Kind::Module) {
        json.insert("port", source.port);
        json.insert("version", source.version);
    }
    return json;
}

QJsonObject JsonRow(const CompareRow& row) {
    return {{"id", EntryName(row.id)}, {"caption", row.caption}, {"a", row.a}, {"b", row.b}};
}

}  // namespace

void JsonSet(const QString& key, const QJsonValue& value) {
    g_document.insert(key, value);
}

void JsonMerge(const QJsonObject& members) {
    // insert replaces the value of a key already present, so the last one set wins.
    for (auto it = members.begin(); it != members.end(); ++it) g_document.insert(it.key(), *it);
}

void PrintJsonDocument(int status) {
    // A copy, so that the error member does not get into the shared object.
    QJsonObject document = g_document;
    // Status 3 adds an error member with status 3 and the messages; status 14 leaves the document
    // as gathered. Err keeps messages only after BeginDocumentOutput, so earlier ones are not
    // among them.
    if (status != kExitOk && status != kExitDiffer) {
        document.insert("error",
                        QJsonObject{{"status", status},
                                    {"messages", QJsonArray::fromStringList(MessagesSoFar())}});
    }
    OutDocument(QJsonDocument(document).toJson(QJsonDocument::Compact) + '\n');
}

void PrintJsonEvent(const QString& event, QJsonObject members) {
    // Set last, so it replaces an event member the caller may have passed.
    members.insert(QStringLiteral("event"), event);
    OutDocument(QJsonDocument(members).toJson(QJsonDocument::Compact) + '\n');
}

QString JsonTime(const QDateTime& time) {
    const int offset = time.offsetFromUtc();
    // The sign comes from offset and the digits from its absolute value, since / and % would carry
    // a minus into both parts. For -12600 seconds that is 210 minutes, 210 / 60 = 3 and 210 % 60 =
    // 30, giving "-03:30"; zero gives "+00:00".
    const int minutes = std::abs(offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QJsonObject JsonModule(const QString& port, int speed, const QString& version,
                       const FirmwareGeneration& generation) {
    return {{"port", port},
            {"speed", speed},
            {"version", version},
            {"generation", generation.verBef33 ? "older" : "newer"},
            {"canFlash", generation.canFlash}};
}

QJsonArray JsonPorts(const QList<PortDetails>& ports) {
    QJsonArray json;
    for (const PortDetails& port : ports) {
        json.append(QJsonObject{
            {"name", port.name},
            {"description", port.simulator ? port.Summary() : port.description},
            {"manufacturer", port.manufacturer},
            {"serial", port.serialNumber},
            {"usb", port.usb() ? QJsonValue(port.usbId()) : QJsonValue(QJsonValue::Null)},
            {"simulator", port.simulator}});
    }
    return json;
}

QJsonArray JsonHistory(const QList<HistoryEntry>& entries) {
    QJsonArray json;
    int index = 0;
    for (const HistoryEntry& entry : entries) {
        // Numbered from 1 in list order, so the caller must pass the entries in the order
        // history:N counts them, with none left out.
        json.append(QJsonObject{{"index", ++index},
                                {"time", JsonTime(entry.time)},
                                {"event", SettingsHistory::EventWord(entry.event)},
                                {"port", entry.port},
                                {"version", entry.version},
                                {"label", entry.label},
                                {"path", QDir::toNativeSeparators(entry.path)}});
    }
    return json;
}

QJsonArray JsonSettings(const DeviceSettings& set, bool verBef33) {
    QJsonArray json;
    for (const EntryText& entry : DescribeSettings(set, verBef33)) {
        // Below zero means the entry has no index and becomes null; 0 is a real index and stays a
        // number.
        const int index = EntryOf(entry.id).indexIn(set);
        json.append(QJsonObject{{"id", EntryName(entry.id)},
                                {"caption", entry.caption},
                                {"value", entry.value},
                                {"index", index < 0 ? QJsonValue(QJsonValue::Null) : index}});
    }
    return json;
}

QJsonObject JsonComparison(const CompareSide& a, const CompareSide& b,
                           const SettingsComparison& comparison) {
    QJsonArray differences;
    QJsonArray notCompared;
    // Rows in any other state go into neither array. The same member is the comparison's own
    // answer, not derived from the length of these arrays.
    for (const CompareRow& row : comparison.rows) {
        if (row.state == CompareRow::State::Differs) differences.append(JsonRow(row));
        if (row.state == CompareRow::State::NotCompared) notCompared.append(JsonRow(row));
    }
    return {{"a", JsonSide(a)},
            {"b", JsonSide(b)},
            {"differences", differences},
            {"notCompared", notCompared},
            {"same", comparison.same()}};
}
