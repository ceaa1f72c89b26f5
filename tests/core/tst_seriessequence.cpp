// A module's course on the bench as plain code: what is given after each notification, when the
// backup is kept and the profile recorded, and every way the course ends with its cause on one
// line. Then the rule that tells, from the probes while a row waits, when the module has gone
// and the next one is there.
#include <QTest>

#include "settings/DeviceCodec.h"
#include "support/FarSettings.h"
#include "ui/NextModuleWatch.h"
#include "ui/SeriesSequence.h"

namespace {

using Outcome = SeriesSequence::Outcome;
using Stage = SeriesSequence::Stage;

// What happens to the course, in order.
struct Event {
    enum class Kind { Owner, Upload, Ended, Kept, Stop };
    Kind kind = Kind::Owner;
    DeviceNotice notice;
    QString error;  // Kept
};

Event Owner(int code) {
    Event e;
    e.notice.code = code;
    return e;
}
Event Upload(int code, bool gone = false) {
    Event e;
    e.kind = Event::Kind::Upload;
    e.notice.code = code;
    e.notice.deviceGone = gone;
    return e;
}
Event Version(const QString& version) {
    Event e = Owner(ntVersionRead);
    e.notice.version = version;
    return e;
}
Event Settings(const DeviceStrings& strings) {
    Event e = Owner(ntSettingsRead);
    e.notice.strings = strings;
    return e;
}
Event Failure(ExchangeFailure failure, int speed = 19200) {
    Event e = Owner(ntExchangeError);
    e.notice.failure = failure;
    e.notice.speed = speed;
    return e;
}
Event Detected(int speed) {
    Event e = Owner(ntSpeedDetected);
    e.notice.detectedSpeed = speed;
    return e;
}
Event Ended() {
    Event e;
    e.kind = Event::Kind::Ended;
    return e;
}
Event Kept(const QString& error = {}) {
    Event e;
    e.kind = Event::Kind::Kept;
    e.error = error;
    return e;
}
Event Stop() {
    Event e;
    e.kind = Event::Kind::Stop;
    return e;
}

struct Trace {
    QList<int> commands;     // worker and upload commands, in order
    QList<int> startSpeeds;  // workers started
    QList<int> blocks;       // block lines handed over
    QList<DeviceStrings> writes;
    int labels = 0;
    int backups = 0;
    int written = 0;
    bool finished = false;
    Outcome outcome = Outcome::None;
    QString cause;
    QString version;
};

void Take(const SeriesSequence::Step& step, Trace& trace) {
    if (step.startSpeed) trace.startSpeeds << step.startSpeed;
    if (step.command.code) trace.commands << step.command.code;
    if (step.command.code == cmdWriteSettings) trace.writes << step.command.strings;
    if (step.upload && step.upload->command) {
        trace.commands << step.upload->command;
        if (step.upload->command == cmdWriteBlock) trace.blocks << step.upload->block;
    }
    trace.labels += step.moduleFound ? 1 : 0;
    trace.backups += step.backup ? 1 : 0;
    trace.written += step.written ? 1 : 0;
    trace.finished = step.finished;
    trace.outcome = step.outcome;
    trace.cause = step.cause;
}

SeriesSequence::Plan PlanOf(int blocks = 0, bool verify = true, int speed = 19200) {
    SeriesSequence::Plan plan;
    plan.profile = FarFromDefaults();
    plan.blockCount = blocks;
    plan.verify = verify;
    plan.speed = speed;
    plan.port = QStringLiteral("ttyT");
    return plan;
}

Trace Run(const SeriesSequence::Plan& plan, const QList<Event>& events) {
    SeriesSequence sequence(plan);
    Trace trace;
    Take(sequence.start(), trace);
    for (const Event& e : events) {
        switch (e.kind) {
            case Event::Kind::Owner:
                Take(sequence.onOwnerNotification(e.notice), trace);
                break;
            case Event::Kind::Upload:
                Take(sequence.onUploadNotification(e.notice), trace);
                break;
            case Event::Kind::Ended:
                Take(sequence.onCommandEnded(), trace);
                break;
            case Event::Kind::Kept:
                Take(sequence.onBackupKept(e.error), trace);
                break;
            case Event::Kind::Stop:
                Take(sequence.stop(), trace);
                break;
        }
    }
    trace.version = sequence.version();
    return trace;
}

const QString kNewer = QStringLiteral("VER 02.001.033");
const QString kOlder = QStringLiteral("VER 02.001.032");

DeviceStrings Defaults(bool verBef33) {
    return EncodeSettings(DeviceSettings::Defaults(), verBef33);
}
DeviceStrings Profile(bool verBef33) {
    return EncodeSettings(FarFromDefaults(), verBef33);
}

// The connection and the backup of a module of the given generation.
QList<Event> Connected(const QString& version) {
    const bool older = version == kOlder;
    return {Owner(ntPortOpened), Version(version), Settings(Defaults(older)), Kept()};
}

const QString kRoad = QStringLiteral("ulvarn-cli flash --recover --port ttyT --lang ru|en");

}  // namespace

Q_DECLARE_METATYPE(SeriesSequence::Plan)
Q_DECLARE_METATYPE(Event)
Q_DECLARE_METATYPE(NextModuleWatch::Heard)

class tst_seriessequence : public QObject {
    Q_OBJECT

private slots:
    void course_commandsAndOutcome_data();
    void course_commandsAndOutcome();
    void upload_thenConnectionAgain_writesInTheNewGeneration();
    void nextModule_goneAfterSilence_arrivesAtAnswer_data();
    void nextModule_goneAfterSilence_arrivesAtAnswer();
};

void tst_seriessequence::course_commandsAndOutcome_data() {
    QTest::addColumn<SeriesSequence::Plan>("plan");
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<QList<int>>("startSpeeds");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QStringList>("causeHolds");  // the cause starts with the first

    const QList<int> connect{cmdReadVersion, cmdReadSettings};
    const QList<int> write = connect + QList<int>{cmdWriteSettings, cmdReadSettings};
    const int passed = int(Outcome::Passed);
    const int failed = int(Outcome::Failed);
    const int stopped = int(Outcome::Stopped);

    QTest::newRow("newer module: backup, write, read back")
        << PlanOf() << Connected(kNewer) + QList<Event>{Ended(), Settings(Profile(false))} << write
        << QList<int>{19200} << passed << QStringList();
    QTest::newRow("older module: its own layout")
        << PlanOf() << Connected(kOlder) + QList<Event>{Ended(), Settings(Profile(true))} << write
        << QList<int>{19200} << passed << QStringList();
    QTest::newRow("without verify the write ends it")
        << PlanOf(0, false) << Connected(kNewer) + QList<Event>{Ended()}
        << connect + QList<int>{cmdWriteSettings} << QList<int>{19200} << passed << QStringList();
    QTest::newRow("bytes without OK: detection, then on at the speed found")
        << PlanOf()
        << QList<Event>{Owner(ntPortOpened), Failure(ExchangeFailure::NoConfirmation),
                        Detected(9600)} +
               Connected(kNewer) + QList<Event>{Ended(), Settings(Profile(false))}
        << QList<int>{cmdReadVersion, cmdDetectSpeed} + write << QList<int>{19200, 9600} << passed
        << QStringList();
    QTest::newRow("no speed answers: the recovery's road")
        << PlanOf()
        << QList<Event>{Owner(ntPortOpened), Failure(ExchangeFailure::NoConfirmation), Detected(0)}
        << QList<int>{cmdReadVersion, cmdDetectSpeed} << QList<int>{19200} << failed
        << QStringList{"Определение скорости: Ошибка обмена с прибором — ", kRoad};
    QTest::newRow("silent module")
        << PlanOf() << QList<Event>{Owner(ntPortOpened), Failure(ExchangeFailure::Silent)}
        << QList<int>{cmdReadVersion} << QList<int>{19200} << failed
        << QStringList{"Подключение: Ошибка обмена с прибором — Прибор не отвечает", kRoad};
    QTest::newRow("port cannot be opened")
        << PlanOf() << QList<Event>{Owner(ntPortFailed)} << QList<int>{} << QList<int>{19200}
        << failed << QStringList{"Подключение: Не удалось открыть порт"};
    QTest::newRow("backup not kept: nothing goes to the module")
        << PlanOf(3)
        << QList<Event>{Owner(ntPortOpened), Version(kNewer), Settings(Defaults(false)),
                        Kept("Резервная копия не сохранена (x): нет места")}
        << connect << QList<int>{19200} << failed
        << QStringList{"Чтение настроек прибора: Резервная копия не сохранена (x): нет места"};
    QTest::newRow("settings that do not decode: no backup, nothing sent")
        << PlanOf()
        << QList<Event>{Owner(ntPortOpened), Version(kNewer), Settings({"3", "1x", "222"})}
        << connect << QList<int>{19200} << failed
        << QStringList{"Чтение настроек прибора: Ошибка считывания информации из прибора"};
    QTest::newRow("write not confirmed")
        << PlanOf() << Connected(kNewer) + QList<Event>{Failure(ExchangeFailure::Silent)}
        << connect + QList<int>{cmdWriteSettings} << QList<int>{19200} << failed
        << QStringList{"Запись настроек: Ошибка обмена с прибором — Прибор не отвечает"};
    QTest::newRow("read back differs")
        << PlanOf() << Connected(kNewer) + QList<Event>{Ended(), Settings(Defaults(false))} << write
        << QList<int>{19200} << failed
        << QStringList{
               "Проверка записанных настроек: Считанные настройки отличаются от "
               "записанных: Количество Handshake: записано 12, считано 2; "};
    QTest::newRow("flash refused from version 046 on, nothing changed")
        << PlanOf(3) << Connected("VER 02.001.046") << connect << QList<int>{19200} << failed
        << QStringList{"Прошивка: Прошивка невозможна: версия прибора VER 02.001.046"};
    QTest::newRow("flash refused at another speed")
        << PlanOf(3)
        << QList<Event>{Owner(ntPortOpened), Failure(ExchangeFailure::NoConfirmation),
                        Detected(9600)} +
               Connected(kOlder)
        << QList<int>{cmdReadVersion, cmdDetectSpeed} + connect << QList<int>{19200, 9600} << failed
        << QStringList{
               "Прошивка: Прошивка возможна только на скорости 19200 — Прибор отвечает "
               "на скорости 9600"};
    QTest::newRow("adapter pulled mid-flash: the recovery's road")
        << PlanOf(3)
        << Connected(kOlder) +
               QList<Event>{Upload(ntBootOk), Upload(ntEraseOk), Upload(ntBlockFailed, true)}
        << connect + QList<int>{cmdBootloader, cmdErase, cmdWriteBlock} << QList<int>{19200}
        << failed
        << QStringList{
               "Прошивка: Ошибка записи очередного блока прошивки — Адаптер отключён — "
               "Прибор может остаться в режиме загрузчика",
               kRoad};
    QTest::newRow("stop during the upload: the block on the line is answered first")
        << PlanOf(3)
        << Connected(kOlder) +
               QList<Event>{Upload(ntBootOk), Upload(ntEraseOk), Stop(), Upload(ntBlockOk)}
        << connect + QList<int>{cmdBootloader, cmdErase, cmdWriteBlock} << QList<int>{19200}
        << stopped
        << QStringList{
               "Прошивка: Остановлено по запросу пользователя — Прошивка остановлена: "
               "записано блоков 1 из 3, блок 0 не записан.",
               kRoad};
    QTest::newRow("a second stop does not wait for the block")
        << PlanOf(3)
        << Connected(kOlder) + QList<Event>{Upload(ntBootOk), Upload(ntEraseOk), Stop(), Stop()}
        << connect + QList<int>{cmdBootloader, cmdErase, cmdWriteBlock} << QList<int>{19200}
        << stopped << QStringList{"Прошивка: Остановлено по запросу пользователя", kRoad};
    QTest::newRow("stop while writing: a mix may be held")
        << PlanOf() << Connected(kNewer) + QList<Event>{Stop()}
        << connect + QList<int>{cmdWriteSettings} << QList<int>{19200} << stopped
        << QStringList{
               "Запись настроек: Остановлено по запросу пользователя — в приборе может "
               "быть смесь"};
    QTest::newRow("what comes after the end changes nothing")
        << PlanOf()
        << QList<Event>{Owner(ntPortFailed), Owner(ntPortOpened), Version(kNewer), Ended()}
        << QList<int>{} << QList<int>{19200} << failed
        << QStringList{"Подключение: Не удалось открыть порт"};
}

void tst_seriessequence::course_commandsAndOutcome() {
    QFETCH(SeriesSequence::Plan, plan);
    QFETCH(QList<Event>, events);
    QFETCH(QList<int>, commands);
    QFETCH(QList<int>, startSpeeds);
    QFETCH(int, outcome);
    QFETCH(QStringList, causeHolds);

    const Trace trace = Run(plan, events);
    QCOMPARE(trace.commands, commands);
    QCOMPARE(trace.startSpeeds, startSpeeds);
    QVERIFY(trace.finished);
    QCOMPARE(int(trace.outcome), outcome);
    // Nothing that changes the module before its backup was kept.
    const qsizetype firstChange =
        std::min(trace.commands.indexOf(cmdWriteSettings), trace.commands.indexOf(cmdBootloader));
    QVERIFY(firstChange < 0 || trace.backups == 1);
    QCOMPARE(trace.labels, trace.commands.contains(cmdReadSettings) ? 1 : 0);
    QCOMPARE(trace.written, outcome == int(Outcome::Passed) ? 1 : trace.written);
    if (causeHolds.isEmpty()) {
        QVERIFY2(trace.cause.isEmpty(), qPrintable(trace.cause));
    } else {
        QVERIFY2(trace.cause.startsWith(causeHolds.first()), qPrintable(trace.cause));
        for (const QString& part : causeHolds)
            QVERIFY2(trace.cause.contains(part), qPrintable(trace.cause));
        QVERIFY(!trace.cause.contains(u'\n'));
    }
    // The profile goes in the generation's own layout.
    for (const DeviceStrings& strings : trace.writes)
        QVERIFY(strings == Profile(false) || strings == Profile(true));
}

// The upload's image may bring the other generation: the connection after it reads the version
// again, and the write takes the new layout.
void tst_seriessequence::upload_thenConnectionAgain_writesInTheNewGeneration() {
    const Trace trace =
        Run(PlanOf(3), Connected(kOlder) +
                           QList<Event>{Upload(ntBootOk), Upload(ntEraseOk), Upload(ntBlockOk),
                                        Upload(ntBlockOk), Upload(ntBlockOk), Owner(ntPortOpened),
                                        Version(kNewer), Ended(), Settings(Profile(false))});
    QCOMPARE(trace.commands, (QList<int>{cmdReadVersion, cmdReadSettings, cmdBootloader, cmdErase,
                                         cmdWriteBlock, cmdWriteBlock, cmdWriteBlock,
                                         cmdReadVersion, cmdWriteSettings, cmdReadSettings}));
    QCOMPARE(trace.blocks, (QList<int>{1, 2, 0}));
    QCOMPARE(trace.startSpeeds, (QList<int>{19200, 19200}));
    QCOMPARE(trace.writes, QList<DeviceStrings>{Profile(false)});
    QCOMPARE(trace.labels, 1);
    QCOMPARE(trace.backups, 1);
    QCOMPARE(int(trace.outcome), int(Outcome::Passed));
    QCOMPARE(trace.version, kOlder + QStringLiteral(" → ") + kNewer);
}

void tst_seriessequence::nextModule_goneAfterSilence_arrivesAtAnswer_data() {
    using H = NextModuleWatch::Heard;
    QTest::addColumn<QList<H>>("heard");  // one probe each 100 ms
    QTest::addColumn<int>("goneAt");      // the probe after which it has gone; -1: never
    QTest::addColumn<int>("arrivedAt");

    QTest::newRow("taken off, a new one answers")
        << QList<H>{H::Answer, H::Silence, H::Silence, H::Silence, H::Silence, H::Answer} << 4 << 5;
    QTest::newRow("a restart's short silence is no removal")
        << QList<H>{H::Silence, H::Silence, H::Answer, H::Silence, H::Answer, H::Answer} << -1
        << -1;
    QTest::newRow("the adapter pulled: gone at once, back with a module")
        << QList<H>{H::NoPort, H::NoPort, H::Answer} << 0 << 2;
    QTest::newRow("the done module's new speed is still that module")
        << QList<H>{H::Noise, H::Noise, H::Noise, H::Noise} << -1 << -1;
    QTest::newRow("noise once at plugging in is none, twice is a module")
        << QList<H>{H::NoPort, H::Noise, H::Silence, H::Noise, H::Noise} << 0 << 4;
}

void tst_seriessequence::nextModule_goneAfterSilence_arrivesAtAnswer() {
    QFETCH(QList<NextModuleWatch::Heard>, heard);
    QFETCH(int, goneAt);
    QFETCH(int, arrivedAt);
    NextModuleWatch watch(250);
    int gone = -1;
    int arrived = -1;
    for (int i = 0; i < heard.size(); ++i) {
        const NextModuleWatch::State state = watch.onProbe(heard[i], 100 * i);
        if (state != NextModuleWatch::State::ModuleThere && gone < 0) gone = i;
        if (state == NextModuleWatch::State::Arrived && arrived < 0) arrived = i;
    }
    QCOMPARE(gone, goneAt);
    QCOMPARE(arrived, arrivedAt);
}

QTEST_GUILESS_MAIN(tst_seriessequence)
#include "tst_seriessequence.moc"
