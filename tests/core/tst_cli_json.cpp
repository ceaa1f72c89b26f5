// ulvarn-cli --json as a script reads it: one JSON object on one line whatever the outcome,
// the same field names and types for every command, the exit status the command has without
// --json, captions and values as the lines for people show them, ids and names fixed in every
// language. The real binary against the module simulator at 2400 baud.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "settings/SettingsEntries.h"
#include "settings/SettingsHistory.h"
#include "support/CliRun.h"
#include "support/SimProcess.h"

namespace {

// A value's field names and types, the members sorted: {name:type,...}, [element types],
// s(tring), n(umber), b(oolean), null.
QString Shape(const QJsonValue& value) {
    // Shape calls itself for nested values. QJsonObject keeps its keys sorted, so
    // {"speed":2400,"port":"x"} gives {port:s,speed:n} in whatever order the program wrote them;
    // the expected strings in the data rows must be alphabetical too.
    switch (value.type()) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return QStringLiteral("b");
        case QJsonValue::Double:
            return QStringLiteral("n");
        case QJsonValue::String:
            return QStringLiteral("s");
        case QJsonValue::Array: {
            QStringList elements;
            for (const QJsonValue& element : value.toArray()) elements << Shape(element);
            // Elements of the same shape collapse into one, so [{id:s}] stands for one or more
            // such objects and [] for an empty array. An element that deviates shows up as a
            // second shape after '|'. The number of elements is not part of the shape.
            elements.removeDuplicates();
            return u'[' + elements.join(u'|') + u']';
        }
        case QJsonValue::Object: {
            const QJsonObject object = value.toObject();
            QStringList members;
            for (auto it = object.begin(); it != object.end(); ++it)
                members << it.key() + u':' + Shape(*it);
            return u'{' + members.join(u',') + u'}';
        }
        // A missing member reads as Undefined. It gets a word that no expected shape contains, so
        // it cannot pass for null.
        case QJsonValue::Undefined:
            break;
    }
    return QStringLiteral("undefined");
}

// The document of a run: stdout is exactly one line, one object.
QJsonObject Document(const CliRun& run, QString& problem) {
    // The newline count rejects what the parser would accept: indented JSON spread over several
    // lines. Empty output and a last line without its newline fail here as well.
    if (!run.out.endsWith(u'\n') || run.out.count(u'\n') != 1) {
        // QVERIFY returns without a value, so it cannot be used in a function with a result. The
        // reason goes out through problem instead, which is left untouched on success: the caller
        // has to pass it in empty, and a non-empty one means failure.
        problem = QStringLiteral("not one line: ") + run.out;
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        problem = QStringLiteral("no JSON object: ") + error.errorString() + u' ' + run.out;
        return {};
    }
    return document.object();
}

// These are fragments without outer braces, pasted into the expected shapes. A fragment fits only
// where its names keep the whole object alphabetical: error goes between canFlash and generation,
// settings between port and speed.
const QString kError = QStringLiteral("error:{messages:[s],status:n}");
const QString kModule = QStringLiteral("canFlash:b,generation:s,port:s,speed:n,version:s");
const QString kSettings = QStringLiteral("settings:[{caption:s,id:s,index:n,value:s}]");
const QString kRow = QStringLiteral("{a:s,b:s,caption:s,id:s}");

}  // namespace

class tst_cli_json : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyCommand_oneDocumentOfFixedShape_statusUnchanged_data();
    void everyCommand_oneDocumentOfFixedShape_statusUnchanged();
    void read_captionsAndValuesAsShown_idsInEveryLanguage();
    void history_timesWithOffset_indexAsHistoryN();

private:
    // Needs the directory that init() makes. The same file is written DIR/name in the data rows.
    QString path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Held by pointer because a data row with module options replaces the simulator in the middle
    // of the test, after which the port name has to be asked for again.
    std::unique_ptr<SimProcess> m_sim;
};

// Qt Test runs this before each data row as well as before each function, so a row starts with an
// empty directory and an empty history.
void tst_cli_json::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Set in the test's own environment, because the history is used from two sides: the program
    // keeps and lists records, while the test writes and lists them directly through
    // SettingsHistory. Both have to arrive at the same place.
    qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toLocal8Bit());
    // With these options the module talks at 2400 baud. Commands that must reach it therefore pass
    // --speed 2400 or auto, or are detect, which finds the speed itself.
    m_sim = std::make_unique<SimProcess>(QStringList{"--no-pace", "--com", "1"});
    QVERIFY(m_sim->start());
}

void tst_cli_json::cleanup() {
    // Nothing written by one row is left for the next, so history:1 in a row means the record of
    // that row's own preparing read.
    m_sim.reset();
    m_dir.reset();
}

void tst_cli_json::everyCommand_oneDocumentOfFixedShape_statusUnchanged_data() {
    QTest::addColumn<QStringList>("args");  // PORT: the simulator's (at 2400), DIR: the test's
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shape");       // ports: with the simulator's port only
    QTest::addColumn<QStringList>("module");  // the simulator's options beside its speed

    // usb is null for the simulator's port. Real ports of the machine may look different, which is
    // why the test function drops them before it takes the shape.
    QTest::newRow("ports") << QStringList{"ports"} << 0
                           << "{ports:[{description:s,manufacturer:s,name:s,serial:s,simulator:b,"
                              "usb:null}]}"
                           << QStringList{};
    QTest::newRow("info") << QStringList{"info", "--port", "PORT", "--speed", "auto"} << 0
                          << "{" + kModule + "}" << QStringList{};
    // Here settings falls between port and speed, so the module's members are spelled out instead
    // of using kModule.
    QTest::newRow("read") << QStringList{"read", "--port", "PORT", "--speed", "2400"} << 0
                          << "{canFlash:b,generation:s,port:s," + kSettings + ",speed:n,version:s}"
                          << QStringList{};
    // The module's speed is not the defaults': they differ.
    QTest::newRow("read, saved and compared")
        << QStringList{"read",  "--port",      "PORT",      "--speed",    "auto",
                       "--out", "DIR/out.ini", "--compare", "DIR/job.ini"}
        << 14
        << "{canFlash:b,comparison:{a:{kind:s,path:s,title:s},b:{kind:s,port:s,title:s,version:s},"
           "differences:[" +
               kRow + "],notCompared:[" + kRow + "],same:b},file:s,generation:s,port:s," +
               kSettings + ",speed:n,version:s}"
        << QStringList{};
    QTest::newRow("detect") << QStringList{"detect", "--port", "PORT"} << 0 << "{port:s,speed:n}"
                            << QStringList{};
    QTest::newRow("history")
        << QStringList{"history"} << 0
        << "{history:[{event:s,index:n,label:s,path:s,port:s,time:s,version:s}]}" << QStringList{};
    // The record was read from this very module, so differences must be empty and the status 0.
    // Rows in notCompared do not stop the two sides from counting as the same. Side a has event,
    // path and time because it is a record, side b only what a live module gives.
    QTest::newRow("diff of a record and its module, the same")
        << QStringList{"diff", "history:1", "module:PORT", "--speed", "auto"} << 0
        << "{a:{event:s,kind:s,path:s,port:s,time:s,title:s,version:s},"
           "b:{kind:s,port:s,title:s,version:s},differences:[],notCompared:[" +
               kRow + "],same:b}"
        << QStringList{};
    // job.ini holds the defaults, the record what the module at 2400 baud holds, hence 14. A file
    // has no port and no version, so side a is shorter than side b.
    QTest::newRow("diff of two files, different")
        << QStringList{"diff", "DIR/job.ini", "history:1"} << 14
        << "{a:{kind:s,path:s,title:s},b:{event:s,kind:s,path:s,port:s,time:s,title:s,"
           "version:s},differences:[" +
               kRow + "],notCompared:[" + kRow + "],same:b}"
        << QStringList{};
    // Failures: the error alone, or beside what was found before it.
    QTest::newRow("refused command line")
        << QStringList{"info"} << 2 << "{" + kError + "}" << QStringList{};
    // Nothing creates a ttyNONE in the test's own directory, so the name cannot meet a real port
    // of the machine.
    QTest::newRow("port that is not there")
        << QStringList{"info", "--port", "DIR/ttyNONE"} << 3 << "{" + kError + "}" << QStringList{};
    // Without --speed the command uses its own fixed speed, which is not the module's 2400 here:
    // the port opens but the command ends with 4, unlike the 3 of a missing port.
    QTest::newRow("wrong fixed speed")
        << QStringList{"info", "--port", "PORT"} << 4 << "{" + kError + "}" << QStringList{};
    // The preparing read leaves far fewer than nine records, so number 9 names nothing.
    QTest::newRow("no history record") << QStringList{"diff", "history:9", "DIR/job.ini"} << 15
                                       << "{" + kError + "}" << QStringList{};
    // DIR/data is the XDG_DATA_HOME from init(), a directory by the time the preparing read has
    // kept its record, so no settings file can be written under that name. The module was read by
    // then, yet the document holds the error alone.
    QTest::newRow("settings file not saved")
        << QStringList{"read", "--port", "PORT", "--speed", "auto", "--out", "DIR/data"} << 6
        << "{" + kError + "}" << QStringList{};
    // The older layout has four handshake lengths: "4" is none of them.
    QTest::newRow("settings that do not decode")
        << QStringList{"read", "--port", "PORT", "--speed", "auto"} << 5
        << "{canFlash:b," + kError + ",generation:s,port:s,speed:n,version:s}"
        << QStringList{"--version", "VER 02.001.032", "--par", "41020031"};
}

void tst_cli_json::everyCommand_oneDocumentOfFixedShape_statusUnchanged() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, shape);
    QFETCH(QStringList, module);
    // The replacement works inside a string and minds the case: module:PORT becomes module: with
    // the real name, while the option --port stays as it is.
    args.replaceInStrings(QStringLiteral("PORT"), m_sim->portName());
    args.replaceInStrings(QStringLiteral("DIR"), m_dir->path());
    args << "--timing" << kShortCliTiming;
    // These two commands run without the timing option just added: {"ports", "--timing", ...} is
    // cut back to {"ports"}.
    if (args.first() == u"ports" || args.first() == u"history") args = args.mid(0, 1);
    QVERIFY(RunCli({"defaults", "--out", path("job.ini")}).status == 0);
    // One record in the history: what the module holds.
    const CliRun kept = RunCli({"read", "--port", m_sim->portName(), "--speed", "2400"});
    // Without this record the rows with history:1 would fail for a reason of their own, so a
    // failed preparation stops the row here.
    QVERIFY2(kept.status == 0, qPrintable(kept.err));
    // The swap comes after the preparing read, which needs a module whose settings decode; the
    // row's options may describe one whose settings do not. The new simulator can get another port
    // name, and args already holds the old one, so it is replaced once more.
    if (!module.isEmpty()) {
        const QString port = m_sim->portName();
        m_sim = std::make_unique<SimProcess>(QStringList{"--no-pace", "--com", "1"} + module);
        QVERIFY(m_sim->start());
        args.replaceInStrings(port, m_sim->portName());
    }

    const CliRun run = RunCli(args + QStringList{"--json"});
    QVERIFY(run.finished);
    QVERIFY2(run.status == status, qPrintable(run.err));
    QString problem;
    QJsonObject document = Document(run, problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The machine may have other ports, with other shapes. Only the simulator's entry is kept, it
    // must be there exactly once, and the reduced array takes the place of the full one.
    if (document.contains("ports")) {
        QJsonArray ours;
        for (const QJsonValue& port : document.value("ports").toArray()) {
            if (port["name"].toString() == m_sim->portName()) ours.append(port);
        }
        QCOMPARE(ours.size(), 1);
        QCOMPARE(ours.first()["simulator"], QJsonValue(true));
        document.insert("ports", ours);
    }
    QCOMPARE(Shape(document), shape);
    // The messages are what stderr got; a result has none.
    const QJsonObject error = document.value("error").toObject();
    // 14 is a result, "they differ", and not a failure, so it has no error either. The check of
    // same applies to the diff rows, where it is a top-level member: 0 needs true, 14 needs false.
    // In the compared read it sits inside comparison and is covered by the shape alone.
    if (status == 0 || status == 14) {
        QVERIFY(!document.contains("error"));
        if (document.contains("same")) QCOMPARE(document["same"].toBool(), status == 0);
    } else {
        QCOMPARE(error.value("status").toInt(), status);
        // Compared as whole lists, so a message missing on either side, an extra one or another
        // order fails.
        QCOMPARE(error.value("messages").toVariant().toStringList(), Lines(run.err));
    }

    // The same command for people: the same status, lines that are no JSON.
    const CliRun plain = RunCli(args);
    // This run repeats the effects of the first: the row with --out DIR/out.ini meets the file
    // that the JSON run has already written and must still end with the same status.
    QCOMPARE(plain.status, status);
    if (!plain.out.isEmpty()) QVERIFY(!plain.out.startsWith(u'{'));
}

// Each entry as the lines for people give it ("caption: value"), in their order; the ids, the
// field names and the module's words the same in English, only the captions translated.
void tst_cli_json::read_captionsAndValuesAsShown_idsInEveryLanguage() {
    const QStringList read{"read", "--port", m_sim->portName(), "--speed", "auto"};
    QString problem;
    const QJsonObject russian = Document(RunCli(read + QStringList{"--json"}), problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QJsonObject english =
        Document(RunCli(QStringList{"--ui-lang", "en"} + read + QStringList{"--json"}), problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const CliRun plain = RunCli(read);
    QCOMPARE(plain.status, 0);

    QCOMPARE(russian["generation"], QJsonValue("newer"));
    QCOMPARE(russian["speed"], QJsonValue(2400));
    QCOMPARE(russian["port"], QJsonValue(m_sim->portName()));
    const QJsonArray settings = russian["settings"].toArray();
    const QJsonArray translated = english["settings"].toArray();
    QStringList ids;
    QStringList lines;
    // Collects the ids for the comparison with the entry table and rebuilds the lines of the plain
    // output, both in the order of the document.
    for (const QJsonValue& entry : settings) {
        ids << entry["id"].toString();
        lines << entry["caption"].toString() + QStringLiteral(": ") + entry["value"].toString();
        QVERIFY(entry["index"].toInt() >= 0);
    }
    QStringList newer;
    // The expected ids come from the program's own table, filtered to what this module's
    // generation carries. A list in another order, or with an entry missing or added, fails.
    for (const SettingsEntry& entry : kSettingsEntries)
        if (entry.carriedBy(false)) newer << EntryName(entry.id);
    QCOMPARE(ids, newer);
    // After "Порт:", "Версия:" and the generation.
    QCOMPARE(Lines(plain.out).mid(3), lines);
    // Setting values are strings as shown to people, even when they look like numbers, while the
    // top-level speed above is a JSON number.
    QCOMPARE(settings.at(1)["value"], QJsonValue("2400"));

    // The sizes must agree before the loop indexes both arrays with one counter.
    QCOMPARE(translated.size(), settings.size());
    for (qsizetype i = 0; i < settings.size(); ++i) {
        QCOMPARE(translated[i]["id"], settings[i]["id"]);
        QCOMPARE(translated[i]["index"], settings[i]["index"]);
    }
    QCOMPARE(translated[0]["caption"], QJsonValue("Handshake count"));
    // Guards against an English run that passes merely because the default output is English too.
    QVERIFY(settings[0]["caption"] != translated[0]["caption"]);
    QCOMPARE(english["version"], russian["version"]);
    QCOMPARE(english["generation"], russian["generation"]);
}

// The record's own time to the millisecond, with the local offset; index N is history:N; a
// backup's event with what it was kept for.
void tst_cli_json::history_timesWithOffset_indexAsHistoryN() {
    // Two reads, so that the history has several records to number and to put in order.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(RunCli({"read", "--port", m_sim->portName(), "--speed", "2400"}).status, 0);
    const QString label = QStringLiteral("перед прошивкой");
    // The backup is dated a minute ahead, which makes it newer than both reads and puts it first
    // in the list. The test goes on only if Record returns a false value.
    QVERIFY(!SettingsHistory().Record(HistoryEvent::Backup, m_sim->portName(), "VER 02.001.033",
                                      DeviceSettings::Defaults(),
                                      QDateTime::currentDateTime().addSecs(60), label));
    QCOMPARE(RunCli({"defaults", "--out", path("job.ini")}).status, 0);
    QString problem;
    const QJsonObject document = Document(RunCli({"history", "--json"}), problem);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QList<HistoryEntry> entries = SettingsHistory().List();
    const QJsonArray history = document["history"].toArray();
    QCOMPARE(history.size(), entries.size());
    // A lower bound, two reads and one backup, because the list can also hold log records, which
    // the loop below recognises.
    QVERIFY(history.size() >= 3);
    QCOMPARE(history[0]["event"].toString(), QStringLiteral("backup"));
    // Milliseconds and a numeric offset are both required: 2001-02-03T04:05:06.789+03:00 matches,
    // the same time ending in Z or without an offset does not.
    static const QRegularExpression iso(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"));
    for (qsizetype i = 0; i < history.size(); ++i) {
        const QJsonObject record = history[i].toObject();
        // Records are counted from 1: the first element of the array is history:1.
        QCOMPARE(record["index"].toInt(), i + 1);
        const QString time = record["time"].toString();
        QVERIFY2(iso.match(time).hasMatch(), qPrintable(time));
        // Compares moments, not texts: 12:00 with +03:00 equals 09:00 UTC. A wrong offset beside a
        // right clock time would therefore fail.
        QCOMPARE(QDateTime::fromString(time, Qt::ISODateWithMs).toMSecsSinceEpoch(),
                 entries[i].time.toMSecsSinceEpoch());
        QCOMPARE(record["path"].toString(), entries[i].path);
        // A log record is told from a read by "_log_" in its path; the entry's own event decides
        // only for a backup.
        const QString event = entries[i].event == HistoryEvent::Backup ? QStringLiteral("backup")
                              : record["path"].toString().contains("_log_")
                                  ? QStringLiteral("log")
                                  : QStringLiteral("read");
        QCOMPARE(record["event"].toString(), event);
        // A record without a label has an empty string, not a missing member, as the fixed shape
        // of the history row demands.
        QCOMPARE(record["label"].toString(), event == u"backup" ? label : QString());
        QCOMPARE(record["port"].toString(), m_sim->portName());
    }
    // The newest record is the one history:1 names.
    const CliRun diff = RunCli({"diff", "history:1", "history:1", "--json"});
    QCOMPARE(diff.status, 0);
    // If the output were no proper document, a would be empty and its path undefined, so the next
    // comparison would fail.
    const QJsonObject a = Document(diff, problem)["a"].toObject();
    QCOMPARE(a["path"], history[0]["path"]);
    QCOMPARE(a["time"], history[0]["time"]);
}

// Runs with a QCoreApplication, so no display is needed. The .moc include below belongs to a
// Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_cli_json)
#include "tst_cli_json.moc"
