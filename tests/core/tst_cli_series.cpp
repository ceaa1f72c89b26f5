// ulvarn-cli series as an installer runs it: the real binary against several simulators at once,
// judged by its exit status, its lines, the reports and history it keeps and what each
// simulated module received and holds.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "settings/SettingsFile.h"
#include "settings/SettingsHistory.h"
#include "support/CliRun.h"
#include "support/DefaultsFile.h"
#include "support/FarSettings.h"
#include "support/HistoryRecords.h"
#include "support/SeriesRig.h"
#include "support/SimProcess.h"
#include "support/TestFiles.h"
#include "ui/SeriesReport.h"

namespace {

// Reads what the tool says until text is among it; what was read goes into seen.
bool WaitForOutput(QProcess& process, const QString& text, QString& seen, int timeoutMs) {
    // What was read in earlier calls stays in seen, so a text that has already gone by is found at
    // once, without a read. To wait for a new occurrence, the caller needs wording that the
    // earlier output can't contain. The limit is checked between reads of up to 100 ms, so a
    // failing wait may run slightly over timeoutMs.
    QElapsedTimer clock;
    clock.start();
    while (!seen.contains(text)) {
        if (clock.elapsed() > timeoutMs) return false;
        process.waitForReadyRead(100);
        seen += QString::fromUtf8(process.readAllStandardOutput());
    }
    return true;
}

// A shorter prefix takes in the longer ones: "+W" also counts a line starting with "+W0000:".
int CountPrefix(const QStringList& lines, const QString& prefix) {
    int count = 0;
    for (const QString& line : lines) count += line.startsWith(prefix) ? 1 : 0;
    return count;
}

}  // namespace

// Each slot starts its own simulators and leaves nothing in the folder for the next one. The slot
// ending in _data feeds its rows to the slot of the same name without that ending.
class tst_cli_series : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test and again before every data row, so a job or report
    // written for one row is not there for the next.
    void init();
    void everyPortAtOnce_eachModulePasses_aLinePerStep_reports();
    void someModuleFails_ownStatus_othersUnchanged();
    void refusedBeforeAnyPortOpens_sendsNothing_data();
    void refusedBeforeAnyPortOpens_sendsNothing();
    void signal_stopsEveryPort_reportsAndLogs_sayHowFar();
    void json_anObjectPerStep_thenTheDocument();
    void loop_nextModuleOnThePort_untilStopped();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    // Written on the first call and reused within the same test. The port saved in it, COM1, is
    // not a simulator's; the tests name the real ports with --port.
    QString jobFile() {
        const QString job = path("job.ini");
        if (!QFileInfo::exists(job)) SaveSettings(job, "COM1", FarFromDefaults());
        return job;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_cli_series::init() {
    // The assignment destroys the previous QTemporaryDir, which removes its folder; that is why no
    // cleanup slot is needed.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_cli_series::everyPortAtOnce_eachModulePasses_aLinePerStep_reports() {
    SimProcess newer({"--no-pace"});
    // The second module reports another version, so one run has to handle both. ProfileState is
    // later asked for the matching expected state by the same distinction.
    SimProcess older({"--no-pace", "--version", "VER 02.001.032"});
    QVERIFY(newer.start());
    QVERIFY(older.start());
    // One label is given for two modules: the tool counts on from its trailing digits, so A-017 is
    // followed by A-018.
    const CliRun run =
        RunCli({"series", "--port", newer.portName(), "--port", older.portName(), "--label",
                "A-017", "--report", path("run.csv"), "--timing", kShortCliTiming, jobFile()});
    QVERIFY(run.finished);
    QVERIFY2(run.status == 0, qPrintable(run.err + run.out));
    const QStringList out = Lines(run.out);
    QStringList labels;
    for (SimProcess* sim : {&newer, &older}) {
        const QString port = sim->portName();
        QVERIFY2(out.contains(port + ": Подключение"), qPrintable(run.out));
        // Which port gets which label is not fixed, so either is accepted here and the pair is
        // compared after the loop. The connection line carries no label yet and is therefore not
        // among the six.
        const QStringList own = out.filter(QRegularExpression("^" + port + R"( \[A-01[78]\]: )"));
        QVERIFY2(own.size() == 6, qPrintable(run.out));
        QVERIFY(own[0].endsWith("Версия: " + sim->state().value("version")));
        QVERIFY(own[2].contains("Резервная копия: "));
        QVERIFY(own.last().endsWith(": Успешно"));
        // Cuts the label out of the brackets: from "PORT [A-017]: ..." the first section leaves
        // "A-017]: ..." and the second "A-017". The history check below compares with
        // labels.last(), so this has to come before it.
        labels << own.first().section(u'[', 1).section(u']', 0, 0);
        // Compared key by key from the wanted side: whatever else the simulator's state holds does
        // not matter.
        const QMap<QString, QString> wanted = ProfileState(sim == &older);
        const QMap<QString, QString> state = sim->state();
        for (auto it = wanted.begin(); it != wanted.end(); ++it)
            QCOMPARE(state.value(it.key()), it.value());
        QCOMPARE(sim->received().last(), QStringLiteral("+rb"));
        // The backup and the write, labelled, and the module's log.
        const QList<HistoryEntry> kept = HistoryOf(port);
        // The newest entry comes first: the backup, taken before anything is written, is at index
        // 2, and the log, kept last, at index 0.
        QCOMPARE(kept.size(), 3);
        QCOMPARE(kept[2].event, HistoryEvent::Backup);
        QCOMPARE(kept[2].label, labels.last());
        QCOMPARE(kept[1].event, HistoryEvent::Write);
        QCOMPARE(kept[0].event, HistoryEvent::Log);
        QVERIFY(out.contains(QStringLiteral("%1: приборов 1, успешно 1; завершён").arg(port)));
    }
    // Sorted because the ports were visited in the test's order, not in the order the labels were
    // handed out.
    labels.sort();
    QCOMPARE(labels, (QStringList{"A-017", "A-018"}));
    QVERIFY(out.contains("Успешно: 2, с ошибками: 0"));
    const QByteArray report = ReadAll(path("run.csv"));
    // The report opens with the UTF-8 byte order mark. Three line ends for two modules mean one
    // line besides their rows, and the empty field after "Успешно" is where a failed or stopped
    // module has its cause.
    QVERIFY(report.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(report.count("\r\n"), 3);
    QCOMPARE(report.count(";Успешно;;"), 2);
    // The path is worked out in this process, so the test and the tool must agree on where the
    // daily reports are kept.
    const QString day = SeriesDayReport().pathOf(QDate::currentDate());
    QVERIFY(out.contains("Отчёт за день: " + day));
    QVERIFY(QFileInfo::exists(day));
}

// The silent module fails with its cause, on its own line; the other module is configured all
// the same, and the status says that not all were.
void tst_cli_series::someModuleFails_ownStatus_othersUnchanged() {
    SimProcess healthy({"--no-pace"});
    SimProcess silent({"--no-pace", "--silent"});
    QVERIFY(healthy.start());
    QVERIFY(silent.start());
    // The silent port is named first, so a tool that gave up at the first failure would leave the
    // healthy module unconfigured. With no --label, the result lines start with the bare port.
    const CliRun run = RunCli({"series", "--port", silent.portName(), "--port", healthy.portName(),
                               "--timing", kShortCliTiming, jobFile()});
    QVERIFY(run.finished);
    QCOMPARE(run.status, 17);
    const QStringList out = Lines(run.out);
    // QStringList::contains compares whole elements, so this must be the complete line, with the
    // port repeated inside the recovery command.
    QVERIFY2(out.contains(silent.portName() +
                          ": Ошибка — Подключение: Ошибка обмена с прибором — Прибор не "
                          "отвечает: проверьте питание и кабель — Возможно и другое: если "
                          "прошивка была прервана, прибор может ждать в режиме загрузчика. — "
                          "Восстановление прошивки: меню «Соединение → Восстановить прошивку…» "
                          "или ulvarn-cli flash --recover --port " +
                          silent.portName() + " --lang ru|en"),
             qPrintable(run.out));
    QVERIFY(out.contains(healthy.portName() + ": Успешно"));
    QCOMPARE(healthy.state().value("par"), ProfileState(false).value("par"));
    QVERIFY(out.contains("Успешно: 1, с ошибками: 1"));
    // The silent module got nothing but the connection's "+sp" and the disconnect.
    for (const QString& line : silent.received()) QVERIFY(line == u"+sp" || line == u"+rb");
}

void tst_cli_series::refusedBeforeAnyPortOpens_sendsNothing_data() {
    QTest::addColumn<QByteArray>("job");  // empty: none there
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told");

    // Both files are made from copies of the defaults. The first keeps the key but turns its
    // choice off, leaving none selected; the second loses the whole line with its line end, so the
    // key itself is missing. The two are told apart in the message, though the status is 6 for
    // both.
    QByteArray noKissoff = kDefaultsFile;
    noKissoff.replace("rbDKO2=1", "rbDKO2=0");
    QByteArray cut = kDefaultsFile;
    cut.replace("cbSpeed=3\r\n", "");
    QTest::newRow("entry without a choice")
        << noKissoff << QStringList{} << 6 << "Не выбрано значение: Длительность Kissoff, сек";
    QTest::newRow("key missing") << cut << QStringList{} << 6
                                 << "нет значений или они не читаются: cbSpeed";
    QTest::newRow("no job file") << QByteArray() << QStringList{} << 2 << "Файл настроек не найден";
    QTest::newRow("flash at another speed")
        << kDefaultsFile << QStringList{"--flash", "ru", "--speed", "9600"} << 8
        << "Прошивка возможна только на скорости 19200";
    QTest::newRow("bad image language")
        << kDefaultsFile << QStringList{"--flash", "de"} << 2 << "Недопустимый язык прошивки: de";
    // With --loop one label has to serve several modules, and a label that doesn't end in a digit
    // can't be counted on.
    QTest::newRow("one label for several modules")
        << kDefaultsFile << QStringList{"--label", "склад", "--loop"} << 2
        << "Метка склад не оканчивается цифрой";
    QTest::newRow("report into no folder")
        << kDefaultsFile << QStringList{"--report", "/nonexistent/x.csv"} << 6
        << "папка не существует";
    // A series keeps a log for each module in the history, so it does not take the single-module
    // option.
    QTest::newRow("log of one module") << kDefaultsFile << QStringList{"--log", "x.log"} << 2
                                       << "Неизвестный параметр команды series: --log";
}

void tst_cli_series::refusedBeforeAnyPortOpens_sendsNothing() {
    QFETCH(QByteArray, job);
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QString, told);
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    const QString file = path("job.ini");
    // For the row with an empty job nothing is written, yet the path is still passed, which makes
    // it the missing file of that case.
    if (!job.isEmpty()) QVERIFY(WriteAll(file, job));
    const CliRun run =
        RunCli(QStringList{"series", "--port", sim.portName()} + options + QStringList{file});
    QVERIFY(run.finished);
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(told), qPrintable(run.err));
    // The "+v" is the mark's own line. Finding it alone shows that the run sent nothing; an empty
    // list could also mean that its lines had not arrived yet.
    QVERIFY(MarkAfterRun(sim));
    QCOMPARE(sim.received(), QStringList{"+v"});
}

// A shutdown while two modules are flashed: each block on the line is answered, each module
// gets its "+rb", the reports hold both as stopped with how far the upload got and how to end
// it, and each module's log is kept.
void tst_cli_series::signal_stopsEveryPort_reportsAndLogs_sayHowFar() {
    SimProcess first;  // at the line's own pace: the uploads take long enough to stop
    SimProcess second({"--version", "VER 02.001.032"});
    QVERIFY(first.start());
    QVERIFY(second.start());
    const CliRun run =
        RunCli({"series", "--port", first.portName(), "--port", second.portName(), "--flash", "en",
                "--report", path("run.csv"), "--timing", kShortCliTiming, jobFile()},
               [&](QProcess& process) {
                   // The signal goes out only once both uploads are under way, at five blocks or
                   // more each. If the wait fails, the macro leaves just this lambda, before the
                   // signal is sent, and the test goes on after RunCli.
                   QTRY_VERIFY_WITH_TIMEOUT(CountPrefix(first.received(), "+W") >= 5 &&
                                                CountPrefix(second.received(), "+W") >= 5,
                                            30000);
                   ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
               });
    QVERIFY(run.finished);
    QCOMPARE(run.status, 13);
    QVERIFY(run.err.contains("Остановлено по запросу пользователя"));
    const QStringList out = Lines(run.out);
    for (SimProcess* sim : {&first, &second}) {
        const QString port = sim->portName();
        // The simulator may still be reading when the tool has exited, so its lines are taken only
        // after "+rb" has arrived.
        QVERIFY(sim->waitForReceivedLine("+rb", 5000));
        const QStringList sent = sim->received();
        QCOMPARE(sent.last(), QStringLiteral("+rb"));
        // Block 0 must not have been sent at all. The blocks counted next are then the ones the
        // result has to report: with 7 "+W" lines it must say 7 of 286, so a block sent but left
        // out of the count would show.
        QCOMPARE(CountPrefix(sent, "+W0000:"), 0);
        const int blocks = CountPrefix(sent, "+W");
        const QStringList result = out.filter(port + ": Остановлено — Прошивка: ");
        QVERIFY2(result.size() == 1, qPrintable(run.out));
        QVERIFY(result.first().contains(
            QStringLiteral("записано блоков %1 из 286, блок 0 не записан").arg(blocks)));
        QVERIFY(result.first().contains("ulvarn-cli flash --recover --port " + port));
        QVERIFY(out.contains(
            QStringLiteral("%1: приборов 1, успешно 0; остановлен на шаге «Прошивка»").arg(port)));
        // The unfinished upload leaves the module in its boot mode, which is why the result line
        // has to name the recovery command.
        QCOMPARE(sim->state().value("mode"), QStringLiteral("boot"));
        const QList<HistoryEntry> kept = HistoryOf(port);
        QCOMPARE(kept.first().event, HistoryEvent::Log);
        QCOMPARE(ReadAll(kept.first().path).count("#com<<-: +W"), blocks);
    }
    QCOMPARE(ReadAll(path("run.csv")).count(";Остановлено;Прошивка: "), 2);
}

void tst_cli_series::json_anObjectPerStep_thenTheDocument() {
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    const CliRun run = RunCli({"series", "--port", sim.portName(), "--label", "9", "--json",
                               "--timing", kShortCliTiming, jobFile()});
    QVERIFY(run.finished);
    QCOMPARE(run.status, 0);
    // Every line of the output must parse as a JSON object by itself; a plain text line among them
    // fails the test.
    QList<QJsonObject> objects;
    for (const QString& line : Lines(run.out)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(), qPrintable(line));
        objects << document.object();
    }
    QStringList events;
    // Stops one short of the end, because the last object is the closing document and has no
    // event. With no output at all the loop doesn't run and the comparison of events fails before
    // last() is called on an empty list.
    for (qsizetype i = 0; i + 1 < objects.size(); ++i) {
        QVERIFY(objects[i].contains("event"));
        QCOMPARE(objects[i].value("port").toString(), sim.portName());
        // A stage is joined to its event, giving "stage:connecting", while an event without one
        // stays as it is, such as "module".
        events << objects[i].value("event").toString() +
                      (objects[i].contains("stage") ? ":" + objects[i].value("stage").toString()
                                                    : QString());
    }
    QCOMPARE(events, (QStringList{"stage:connecting", "module", "stage:reading-backup", "backup",
                                  "stage:writing", "stage:verifying", "result"}));
    const QJsonObject document = objects.last();
    QVERIFY(!document.contains("event"));
    QVERIFY(!document.contains("error"));
    QCOMPARE(document.value("done").toInt(), 1);
    QCOMPARE(document.value("failed").toInt(), 0);
    const QJsonObject module = document.value("modules").toArray().first().toObject();
    QCOMPARE(module.value("label").toString(), QStringLiteral("9"));
    QCOMPARE(module.value("result").toString(), QStringLiteral("passed"));
    QCOMPARE(module.value("version").toString(), QStringLiteral("VER 02.001.033"));
    QVERIFY(QFileInfo::exists(module.value("backup").toString()));
    QCOMPARE(document.value("ports").toArray().first().toObject().value("end").toString(),
             QStringLiteral("finished"));
}

// With --loop the port waits for its next module: taken off, another one plugged in, it starts
// again by itself; a stop while it waits cuts no module short.
void tst_cli_series::loop_nextModuleOnThePort_untilStopped() {
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    // The module stays at the line's speed, so that its next one is the same simulator.
    DeviceSettings profile = FarFromDefaults();
    profile.SpeedCB.setIndex(3);
    // SaveSettings returns something that tests true on failure, hence the negation.
    QVERIFY(!SaveSettings(path("loop.ini"), "COM1", profile));
    QString seen;
    const CliRun run =
        RunCli({"series", "--port", sim.portName(), "--label", "1", "--loop", "--timing",
                kShortCliTiming, path("loop.ini")},
               [&](QProcess& process) {
                   // The order matters: the module falls silent only when the port is waiting for
                   // the next one, and answers again only after the tool has noticed that it is
                   // gone. Without that second wait the silence could pass unseen and no second
                   // module would begin.
                   QVERIFY(WaitForOutput(process, "Подключите следующий прибор", seen, kModuleMs));
                   QVERIFY(sim.control("silent 1"));
                   QVERIFY(WaitForOutput(process, "Прибор отключён", seen, 10000));
                   QVERIFY(sim.control("silent 0"));
                   QVERIFY(WaitForOutput(process, "[2]: Успешно", seen, kModuleMs));
                   // The label is part of the text on purpose: the same prompt without "[2]" is
                   // already in seen from the first module and would match at once.
                   QVERIFY(WaitForOutput(process, "[2]: Подключите следующий", seen, 10000));
                   process.terminate();
               });
    QVERIFY(run.finished);
    // Stopped while waiting, the run ends with 0, unlike the 13 of a run stopped in the middle of
    // an upload.
    QCOMPARE(run.status, 0);
    // The callback has already taken most of the output from the process, so the two parts are
    // joined in the order they were read.
    const QString out = seen + run.out;
    QVERIFY2(out.contains(sim.portName() + " [1]: Успешно"), qPrintable(out));
    QVERIFY(out.contains(QStringLiteral("%1: приборов 2, успешно 2; остановлен в ожидании "
                                        "следующего прибора")
                             .arg(sim.portName())));
}

QTEST_GUILESS_MAIN(tst_cli_series)
#include "tst_cli_series.moc"
