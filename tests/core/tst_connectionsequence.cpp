// A connection's course as plain code: the command after each notification, the moment the
// version and the generation are known, and every way the connection is lost.
#include <QTest>

#include "device/ConnectionSequence.h"

namespace {

using State = ConnectionSequence::State;

// A notification and what the worker holds when it comes.
struct Event {
    int code;
    // Left empty for a notification that carries neither a version nor a failure, so
    // {ntSettingsRead} alone is a whole event.
    ConnectionSequence::Facts facts = {};
};

// The sum of a run's steps. Commands and counts add up, the state is the last step's, the message
// is the last one not empty, and a flag once set stays set.
struct Trace {
    QList<int> commands;  // given, in order (0 not listed)
    State state = State::Opening;
    QString message;
    int versionsRead = 0;
    int settingsRead = 0;
    bool portOpened = false;
    bool mayBeInBootloader = false;
};

// Feeds the events to a fresh sequence in the order given and folds each returned step into the
// trace. Nothing is really sent: a command is only noted, and the next event stands for whatever
// the worker would have answered.
Trace Run(bool firmwareSpeed, bool readSettings, const QList<Event>& events) {
    ConnectionSequence sequence(firmwareSpeed, readSettings);
    Trace trace;
    for (const Event& event : events) {
        const ConnectionSequence::Step step = sequence.onNotification(event.code, event.facts);
        if (step.command != 0) trace.commands << step.command;
        trace.state = step.state;
        // An empty message must not wipe an earlier one: in the course opened, silent, ntBootOk
        // the text comes with the silence, and the step after it would otherwise erase it.
        if (!step.message.isEmpty()) trace.message = step.message;
        trace.versionsRead += step.versionRead ? 1 : 0;
        trace.settingsRead += step.settingsRead ? 1 : 0;
        trace.portOpened = trace.portOpened || step.portOpened;
        // Kept once set, like portOpened, so that a later step without the hint does not hide that
        // an earlier one gave it.
        trace.mayBeInBootloader = trace.mayBeInBootloader || step.mayBeInBootloader;
    }
    return trace;
}

// The facts of a version notification; the failure keeps its default.
ConnectionSequence::Facts Version(const QString& version) {
    ConnectionSequence::Facts facts;
    facts.version = version;
    return facts;
}

// The facts of a failed exchange; the version keeps its default.
ConnectionSequence::Facts Failure(ExchangeFailure failure) {
    ConnectionSequence::Facts facts;
    facts.failure = failure;
    return facts;
}

const QString kExchangeError = QStringLiteral("Ошибка обмена с прибором");
// Compared as the very end of a message, so a changed wording in the sequence has to be changed
// here too.
const QString kBootloaderHint = QStringLiteral(
    "Возможно и другое: если прошивка была прервана, прибор может ждать в режиме загрузчика.");

}  // namespace

// State is a column of test data, and QFETCH finds its type through the meta-type system. The
// macro specialises a template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(State)

class tst_connectionsequence : public QObject {
    Q_OBJECT

private slots:
    void courses_data();
    void courses();
    void versionRead_givesGeneration_data();
    void versionRead_givesGeneration();
    void lateNotifications_changeNothing();
};

// Each row is one course: the two settings of the sequence, the events in order, and what the
// trace must hold after the last of them.
void tst_connectionsequence::courses_data() {
    QTest::addColumn<bool>("firmwareSpeed");
    QTest::addColumn<bool>("readSettings");
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("message");  // the start of the last message; empty: none
    QTest::addColumn<bool>("hint");        // the bootloader hint last beneath it

    // Building blocks shared by the rows. Two of the failures differ only in their cause, yet
    // Silent and NoVersion lead to different texts, and only Silent can lead to the hint.
    const Event opened{ntPortOpened};
    const Event version{ntVersionRead, Version("VER 02.001.033")};
    const Event silent{ntExchangeError, Failure(ExchangeFailure::Silent)};
    const Event noVersion{ntExchangeError, Failure(ExchangeFailure::NoVersion)};
    const Event gone{ntExchangeError, Failure(ExchangeFailure::DeviceGone)};
    // Three events but two commands: the finished settings read ends in Ready and asks for nothing
    // further.
    QTest::newRow("to the first read")
        << true << true << QList<Event>{opened, version, {ntSettingsRead}}
        << QList<int>{cmdReadVersion, cmdReadSettings} << State::Ready << QString() << false;
    // With readSettings off the version itself completes the connection, so Ready comes without
    // cmdReadSettings.
    QTest::newRow("version only") << false << false << QList<Event>{opened, version}
                                  << QList<int>{cmdReadVersion} << State::Ready << QString()
                                  << false;
    // The port never opened, so there is no command, and the message does not begin with the
    // exchange error.
    QTest::newRow("port failed") << true << true << QList<Event>{{ntPortFailed}} << QList<int>{}
                                 << State::Lost << "Не удалось открыть порт" << false;
    // A bootloader listens at the firmware speed only.
    QTest::newRow("silent at another speed: no hint")
        << false << true << QList<Event>{opened, silent} << QList<int>{cmdReadVersion}
        << State::Lost << kExchangeError + "\n\nПрибор не отвечает" << false;
    // Nothing is sent to find out: "+BL" would switch a module that only lost its answers
    // into its bootloader.
    QTest::newRow("silent at the firmware speed: the hint, nothing more sent")
        << true << true << QList<Event>{opened, silent, {ntBootOk}} << QList<int>{cmdReadVersion}
        << State::Lost << kExchangeError + "\n\nПрибор не отвечает" << true;
    // "+sp" confirmed: the firmware runs at this speed.
    QTest::newRow("no version after +sp: the firmware answers, no hint, no detection")
        << true << true << QList<Event>{opened, noVersion} << QList<int>{cmdReadVersion}
        << State::Lost << kExchangeError + "\n\nПрибор отвечает, но не сообщил свою версию"
        << false;
    QTest::newRow("device gone: nothing more is tried")
        << true << true << QList<Event>{opened, gone} << QList<int>{cmdReadVersion} << State::Lost
        << kExchangeError + "\n\nАдаптер отключён" << false;
    // The same silence at the same speed as in the row with the hint, but the version was read
    // first, so the hint must be absent.
    QTest::newRow("settings read fails")
        << true << true << QList<Event>{opened, version, silent}
        << QList<int>{cmdReadVersion, cmdReadSettings} << State::Lost
        << kExchangeError + "\n\nПрибор не отвечает" << false;
    // The second ntSettingsRead arrives in Ready and adds no command; a failure is still taken in
    // that state and turns it to Lost.
    QTest::newRow("a later read fails")
        << true << true << QList<Event>{opened, version, {ntSettingsRead}, {ntSettingsRead}, gone}
        << QList<int>{cmdReadVersion, cmdReadSettings} << State::Lost
        << kExchangeError + "\n\nАдаптер отключён" << false;
}

void tst_connectionsequence::courses() {
    QFETCH(bool, firmwareSpeed);
    QFETCH(bool, readSettings);
    QFETCH(QList<Event>, events);
    QFETCH(QList<int>, commands);
    QFETCH(State, state);
    QFETCH(QString, message);
    QFETCH(bool, hint);

    const Trace trace = Run(firmwareSpeed, readSettings, events);
    QCOMPARE(trace.commands, commands);
    QCOMPARE(trace.state, state);
    // An empty expectation needs an exact comparison, since startsWith("") holds for any text and
    // would let an unwanted message pass.
    if (message.isEmpty())
        QCOMPARE(trace.message, QString());
    else
        QVERIFY2(trace.message.startsWith(message), qPrintable(trace.message));
    QCOMPARE(trace.mayBeInBootloader, hint);
    // The hint must be the last line, set off by a line end, and the flag and the text must agree:
    // neither may come without the other.
    QCOMPARE(trace.message.endsWith(u'\n' + kBootloaderHint), hint);
    // Catches the bootloader being mentioned in any other wording when no hint is expected.
    QVERIFY2(!trace.message.contains(QStringLiteral("загрузчик")) || hint,
             qPrintable(trace.message));
    // In these rows a port that opens does so with the first event, so that event alone decides
    // the flag.
    QCOMPARE(trace.portOpened, events.first().code == ntPortOpened);
}

// The two properties change at different versions: 033 is no longer before 33 but can still be
// flashed, while 046 can not. An empty version is treated like 032.
void tst_connectionsequence::versionRead_givesGeneration_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("verBef33");
    QTest::addColumn<bool>("canFlash");
    QTest::newRow("032") << "VER 02.001.032" << true << true;
    QTest::newRow("033") << "VER 02.001.033" << false << true;
    QTest::newRow("046") << "VER 02.001.046" << false << false;
    QTest::newRow("empty") << "" << true << true;
}

void tst_connectionsequence::versionRead_givesGeneration() {
    QFETCH(QString, version);
    QFETCH(bool, verBef33);
    QFETCH(bool, canFlash);
    ConnectionSequence sequence(true, true);
    // The version is taken only while it is awaited; without this step the sequence would still be
    // in Opening and ignore it.
    sequence.onNotification(ntPortOpened, {});
    const ConnectionSequence::Step step = sequence.onNotification(ntVersionRead, Version(version));
    QVERIFY(step.versionRead);
    QCOMPARE(step.version, version);
    QCOMPARE(step.generation.verBef33, verBef33);
    QCOMPARE(step.generation.canFlash, canFlash);
    // The cast gives both sides the same type, which QCOMPARE requires.
    QCOMPARE(step.command, int(cmdReadSettings));
}

// A notification that does not belong to the state (posted before a change the window made,
// or twice) gives no command and no message.
void tst_connectionsequence::lateNotifications_changeNothing() {
    // No event has been taken yet, so the sequence stays in Opening through the whole loop, and
    // each pass tests the same state.
    ConnectionSequence sequence(true, true);
    for (const int code : {int(ntVersionRead), int(ntSettingsRead), int(ntBootOk)}) {
        const ConnectionSequence::Step step = sequence.onNotification(code, Version("VER"));
        QCOMPARE(step.command, 0);
        QCOMPARE(step.state, State::Opening);
        QVERIFY(!step.versionRead && !step.settingsRead && step.message.isEmpty());
    }
    sequence.onNotification(ntPortOpened, {});
    // The first ntPortOpened moved the sequence to ReadingVersion. Taking the second as well would
    // send the version command twice and report the opening twice.
    const ConnectionSequence::Step again = sequence.onNotification(ntPortOpened, {});
    QCOMPARE(again.command, 0);
    QVERIFY(!again.portOpened);
    QCOMPARE(again.state, State::ReadingVersion);
}

// Runs the tests with a QCoreApplication only, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_connectionsequence)
#include "tst_connectionsequence.moc"
