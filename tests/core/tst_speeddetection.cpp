// The speed detection's course as plain code: when a failed connection goes on to a detection
// and what it then offers, a connection that detects first (ulvarn-cli's --speed auto), the
// detection the dialog and the command-line tool run on request, and the note of a reply
// awaited long.
#include <QTest>

#include "device/ConnectionSequence.h"
#include "device/ExchangeMessages.h"
#include "device/SpeedDetection.h"
#include "support/TestText.h"

namespace {

using State = ConnectionSequence::State;

// A notification and what the worker holds when it comes.
struct Event {
    // The defaults let a plain notification be written with its code alone: no failure, and no
    // speed detected.
    int code;
    ExchangeFailure failure = ExchangeFailure::None;
    int detectedSpeed = 0;
};

// What a whole run of the sequence left behind. The commands are gathered in order and the state
// is that of the last step, while the message and the speeds keep their last non-empty value, so a
// later step without one does not wipe them.
struct Trace {
    QList<int> commands;
    State state = State::Opening;
    QString message;
    // Zero is a real value here, a detection that leaves out no speed, so the absence of a
    // detection needs another mark.
    int skipSpeed = -1;  // given with cmdDetectSpeed; -1: no detection
    int foundSpeed = 0;
    int lineSpeed = 0;  // the last a detection chose
    bool hint = false;  // the module may wait in its bootloader
};

// speed: the one the port is opened at.
Trace Run(int speed, const QList<Event>& events,
          ConnectionSequence::SpeedChoice choice = ConnectionSequence::SpeedChoice::Given) {
    // The sequence is driven without port or worker: the events stand in for the notifications,
    // and the commands it gives are recorded but not carried out. All events are delivered, even
    // after the connection is lost, which lets a row test what a late one does.
    ConnectionSequence sequence(speed == 19200, true, choice);
    Trace trace;
    for (const Event& event : events) {
        ConnectionSequence::Facts facts;
        // The speed in the facts stays the opening one throughout, also after a detection has
        // moved the line elsewhere.
        facts.speed = speed;
        facts.failure = event.failure;
        facts.detectedSpeed = event.detectedSpeed;
        const ConnectionSequence::Step step = sequence.onNotification(event.code, facts);
        if (step.command != 0) trace.commands << step.command;
        // A later detection overwrites the skipped speed, so the trace shows that of the last one.
        if (step.command == cmdDetectSpeed) trace.skipSpeed = step.skipSpeed;
        trace.state = step.state;
        if (!step.message.isEmpty()) trace.message = step.message;
        if (step.foundSpeed != 0) trace.foundSpeed = step.foundSpeed;
        if (step.lineSpeed != 0) trace.lineSpeed = step.lineSpeed;
        // Once raised, the hint stays raised for the whole run.
        trace.hint = trace.hint || step.mayBeInBootloader;
    }
    return trace;
}

}  // namespace

// The State columns of the tables below are stored and fetched through Qt's meta-type system,
// which needs the type declared.
Q_DECLARE_METATYPE(State)

class tst_speeddetection : public QObject {
    Q_OBJECT

private slots:
    void failedConnection_detectsOnlyAfterBytesWithoutOk_data();
    void failedConnection_detectsOnlyAfterBytesWithoutOk();
    void detectedFirst_data();
    void detectedFirst();
    void onRequest_data();
    void onRequest();
    void waitNote_onlyAfterASecond_data();
    void waitNote_onlyAfterASecond();
};

// Only a version read that got bytes without OK leads to a detection: such bytes may come from a
// module at another speed, while silence says nothing about speed. The detection leaves out the
// connection's own speed, already tried. A speed found is offered in the message and in
// foundSpeed, but the connection still ends as lost.
void tst_speeddetection::failedConnection_detectsOnlyAfterBytesWithoutOk_data() {
    QTest::addColumn<int>("speed");  // the connection's
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<int>("skipSpeed");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("foundSpeed");

    const Event opened{ntPortOpened};
    // The two failures that decide the course: bytes came but no OK, or nothing came at all.
    const Event garbage{ntExchangeError, ExchangeFailure::NoConfirmation};
    const Event silent{ntExchangeError, ExchangeFailure::Silent};
    const QString noReply = kExchangeError + "\n\n" + kCauseNoReply;
    QTest::newRow("9600: found at 2400")
        << 9600 << QList<Event>{opened, garbage, {ntSpeedDetected, {}, 2400}}
        << QList<int>{cmdReadVersion, cmdDetectSpeed} << 9600 << State::Lost
        << noReply + "\n" + SpeedOffer(2400) << 2400;
    QTest::newRow("19200: found at 1200")
        << 19200 << QList<Event>{opened, garbage, {ntSpeedDetected, {}, 1200}}
        << QList<int>{cmdReadVersion, cmdDetectSpeed} << 19200 << State::Lost
        << noReply + "\n" + SpeedOffer(1200) << 1200;
    // No speed confirmed "+sp", 19200 among those tried: a bootloader may be there, which
    // answers the firmware's lines without "OK"; nothing is sent to find out.
    QTest::newRow("19200: none answers, the bootloader hint")
        << 19200 << QList<Event>{opened, garbage, {ntSpeedDetected, {}, 0}}
        << QList<int>{cmdReadVersion, cmdDetectSpeed} << 19200 << State::Lost
        << noReply + "\n" + kNoneAnswered + "\n" + kBootloaderHint << 0;
    QTest::newRow("none answers") << 2400 << QList<Event>{opened, garbage, {ntSpeedDetected, {}, 0}}
                                  << QList<int>{cmdReadVersion, cmdDetectSpeed} << 2400
                                  << State::Lost
                                  << noReply + "\n" + kNoneAnswered + "\n" + kBootloaderHint << 0;
    // A failure that comes with the detection's result outranks its speed of 0. The message names
    // the adapter and neither says that no speed answered nor hints at a bootloader.
    QTest::newRow("adapter pulled out during the detection")
        << 1200 << QList<Event>{opened, garbage, {ntSpeedDetected, ExchangeFailure::DeviceGone, 0}}
        << QList<int>{cmdReadVersion, cmdDetectSpeed} << 1200 << State::Lost
        << kExchangeError + "\n\nАдаптер отключён" << 0;
    // The same loss may arrive as an exchange error while the detection is running; it has to end
    // in the same state and text.
    QTest::newRow("adapter pulled out before it")
        << 1200 << QList<Event>{opened, garbage, {ntExchangeError, ExchangeFailure::DeviceGone}}
        << QList<int>{cmdReadVersion, cmdDetectSpeed} << 1200 << State::Lost
        << kExchangeError + "\n\nАдаптер отключён" << 0;
    QTest::newRow("silent: no detection")
        << 9600 << QList<Event>{opened, silent} << QList<int>{cmdReadVersion} << -1 << State::Lost
        << kExchangeError + "\n\nПрибор не отвечает: проверьте питание и кабель" << 0;
    // Once the version has been read, the speed is known to be right, so the same garbage is no
    // reason to look for another. The connection is lost with the cause but without an offer.
    QTest::newRow("garbage in a later read: no detection")
        << 9600 << QList<Event>{opened, {ntVersionRead}, {ntSettingsRead}, garbage}
        << QList<int>{cmdReadVersion, cmdReadSettings} << -1 << State::Lost << noReply << 0;
    QTest::newRow("a late detection result changes nothing once lost")
        << 9600 << QList<Event>{opened, silent, {ntSpeedDetected, {}, 2400}}
        << QList<int>{cmdReadVersion} << -1 << State::Lost
        << kExchangeError + "\n\nПрибор не отвечает: проверьте питание и кабель" << 0;
}

// No speed choice is passed, so the sequence runs as for a speed given by the user.
void tst_speeddetection::failedConnection_detectsOnlyAfterBytesWithoutOk() {
    QFETCH(int, speed);
    QFETCH(QList<Event>, events);
    QFETCH(QList<int>, commands);
    QFETCH(int, skipSpeed);
    QFETCH(State, state);
    QFETCH(QString, message);
    QFETCH(int, foundSpeed);

    const Trace trace = Run(speed, events);
    QCOMPARE(trace.commands, commands);
    QCOMPARE(trace.skipSpeed, skipSpeed);
    QCOMPARE(trace.state, state);
    QCOMPARE(trace.message, message);
    QCOMPARE(trace.foundSpeed, foundSpeed);
}

// Here the detection comes before the first read and chooses the speed of the line. lineSpeed is
// the speed chosen for going on, and foundSpeed one the user is told about; the first two rows
// have only the former, as nothing had to be corrected.
void tst_speeddetection::detectedFirst_data() {
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<QList<int>>("commands");
    QTest::addColumn<int>("skipSpeed");  // of the last detection
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("foundSpeed");
    QTest::addColumn<int>("lineSpeed");
    QTest::addColumn<bool>("hint");

    const Event opened{ntPortOpened};
    const Event garbage{ntExchangeError, ExchangeFailure::NoConfirmation};
    const Event silent{ntExchangeError, ExchangeFailure::Silent};
    const Event version{ntVersionRead};
    const QString noReply = kExchangeError + "\n\n" + kCauseNoReply;
    const QString silentText = kExchangeError + "\n\n" + kCauseSilent;
    const QList<int> detectThenRead{cmdDetectSpeed, cmdReadVersion, cmdReadSettings};
    // The first detection skips 0, that is nothing, because no speed has been tried yet. The
    // result 2400 sets the line and brings the version read, and the version brings the settings
    // read, where the row stops.
    QTest::newRow("found at 2400: the version read there")
        << QList<Event>{opened, {ntSpeedDetected, {}, 2400}, version} << detectThenRead << 0
        << State::ReadingSettings << QString() << 0 << 2400 << false;
    QTest::newRow("found at 19200")
        << QList<Event>{opened, {ntSpeedDetected, {}, 19200}, version} << detectThenRead << 0
        << State::ReadingSettings << QString() << 0 << 19200 << false;
    // Every speed tried, the firmware speed among them.
    QTest::newRow("none answers: lost with the hint, no version read")
        << QList<Event>{opened, {ntSpeedDetected, {}, 0}} << QList<int>{cmdDetectSpeed} << 0
        << State::Lost << kExchangeError + "\n\n" + kNoneAnswered + "\n" + kBootloaderHint << 0 << 0
        << true;
    // The event carries 2400 along with the failure. The speed must be ignored: no line speed is
    // chosen and no version is read.
    QTest::newRow("adapter pulled out during the detection")
        << QList<Event>{opened, {ntSpeedDetected, ExchangeFailure::DeviceGone, 2400}}
        << QList<int>{cmdDetectSpeed} << 0 << State::Lost << kExchangeError + "\n\n" + kCauseGone
        << 0 << 0 << false;
    // The bootloader hint follows the speed the line runs at, not the one the port opened at.
    QTest::newRow("silent at 2400 after the detection: no hint")
        << QList<Event>{opened, {ntSpeedDetected, {}, 2400}, silent}
        << QList<int>{cmdDetectSpeed, cmdReadVersion} << 0 << State::Lost << silentText << 0 << 2400
        << false;
    // Same course as the row before except for the speed found. Silence at 19200 may be a
    // bootloader, so the hint is added to the cause; at 2400 it is not.
    QTest::newRow("silent at 19200 after the detection: the hint")
        << QList<Event>{opened, {ntSpeedDetected, {}, 19200}, silent}
        << QList<int>{cmdDetectSpeed, cmdReadVersion} << 0 << State::Lost
        << silentText + "\n" + kBootloaderHint << 0 << 19200 << true;
    // The version read's own detection leaves out the speed the line runs at, and finding the
    // module elsewhere goes on there instead of being lost.
    QTest::newRow("moved to 9600: told, and the version read at 9600")
        << QList<Event>{opened, {ntSpeedDetected, {}, 2400}, garbage, {ntSpeedDetected, {}, 9600}}
        << QList<int>{cmdDetectSpeed, cmdReadVersion, cmdDetectSpeed, cmdReadVersion} << 2400
        << State::ReadingVersion << noReply + "\n" + SpeedOffer(9600) << 9600 << 9600 << false;
    // The line moves from 2400 to 9600 once. When garbage comes again, the third detection skips
    // 9600, and its 1200 is only offered: foundSpeed becomes 1200, lineSpeed stays 9600 and the
    // connection is lost. This bound keeps a connection from moving around without end.
    QTest::newRow("moved twice: lost the second time, the speed offered")
        << QList<Event>{opened,  {ntSpeedDetected, {}, 2400}, garbage, {ntSpeedDetected, {}, 9600},
                        garbage, {ntSpeedDetected, {}, 1200}}
        << QList<int>{cmdDetectSpeed, cmdReadVersion, cmdDetectSpeed, cmdReadVersion,
                      cmdDetectSpeed}
        << 9600 << State::Lost << noReply + "\n" + SpeedOffer(1200) << 1200 << 9600 << false;
    // The hint appears although the line runs at 2400, because the detection that found nothing
    // had 19200 among the speeds it tried.
    QTest::newRow("moved, then no speed answers")
        << QList<Event>{opened, {ntSpeedDetected, {}, 2400}, garbage, {ntSpeedDetected, {}, 0}}
        << QList<int>{cmdDetectSpeed, cmdReadVersion, cmdDetectSpeed} << 2400 << State::Lost
        << noReply + "\n" + kNoneAnswered + "\n" + kBootloaderHint << 0 << 2400 << true;
}

// The facts keep saying 19200, so a skipped speed of 2400 or 9600 can only come from what the
// sequence itself remembers of the last detection.
void tst_speeddetection::detectedFirst() {
    QFETCH(QList<Event>, events);
    QFETCH(QList<int>, commands);
    QFETCH(int, skipSpeed);
    QFETCH(State, state);
    QFETCH(QString, message);
    QFETCH(int, foundSpeed);
    QFETCH(int, lineSpeed);
    QFETCH(bool, hint);

    // The port opens at the firmware speed; the facts say so all along.
    const Trace trace = Run(19200, events, ConnectionSequence::SpeedChoice::Detected);
    QCOMPARE(trace.commands, commands);
    QCOMPARE(trace.skipSpeed, skipSpeed);
    QCOMPARE(trace.state, state);
    QCOMPARE(trace.message, message);
    QCOMPARE(trace.foundSpeed, foundSpeed);
    QCOMPARE(trace.lineSpeed, lineSpeed);
    QCOMPARE(trace.hint, hint);
}

// No answer at any speed is a result and not an error, so error stays false there. A lost adapter
// is an error, and a port that does not open sets portFailed as well, before any detection command
// has been given.
void tst_speeddetection::onRequest_data() {
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<bool>("detects");  // cmdDetectSpeed was given
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("portFailed");

    QTest::newRow("found") << QList<Event>{{ntPortOpened}, {ntSpeedDetected, {}, 9600}} << true
                           << 9600 << "Прибор отвечает на скорости 9600" << false << false;
    // The event keeps its default speed of 0, which stands for no speed having answered.
    QTest::newRow("none answers") << QList<Event>{{ntPortOpened}, {ntSpeedDetected}} << true << 0
                                  << kNoneAnswered << false << false;
    QTest::newRow("port failed") << QList<Event>{{ntPortFailed}} << false << 0
                                 << "Не удалось открыть порт" << true << true;
    QTest::newRow("adapter pulled out")
        << QList<Event>{{ntPortOpened}, {ntSpeedDetected, ExchangeFailure::DeviceGone}} << true << 0
        << kExchangeError + "\n\nАдаптер отключён" << true << false;
    // The loss comes as an exchange error instead of a detection result and has to end the
    // detection in the same way.
    QTest::newRow("pulled out while idle")
        << QList<Event>{{ntPortOpened}, {ntExchangeError, ExchangeFailure::DeviceGone}} << true << 0
        << kExchangeError + "\n\nАдаптер отключён" << true << false;
}

void tst_speeddetection::onRequest() {
    QFETCH(QList<Event>, events);
    QFETCH(bool, detects);
    QFETCH(int, speed);
    QFETCH(QString, message);
    QFETCH(bool, error);
    QFETCH(bool, portFailed);

    SpeedDetection detection;
    // The step is overwritten with each event, so whether the command was given is gathered over
    // all of them. The state, speed and message are those of the last step.
    bool gave = false;
    SpeedDetection::Step step;
    for (const Event& event : events) {
        SpeedDetection::Facts facts;
        facts.failure = event.failure;
        facts.detectedSpeed = event.detectedSpeed;
        step = detection.onNotification(event.code, facts);
        gave = gave || step.command == cmdDetectSpeed;
    }
    QCOMPARE(gave, detects);
    QCOMPARE(step.state, SpeedDetection::State::Done);
    QCOMPARE(step.speed, speed);
    // Only the beginning is compared, so a row may give the first words of a longer message, and a
    // mismatch prints the whole of it.
    QVERIFY2(step.message.startsWith(message), qPrintable(step.message));
    QCOMPARE(step.error, error);
    QCOMPARE(step.portFailed, portFailed);

    // Done is final: a late notification brings no second result.
    const SpeedDetection::Step late = detection.onNotification(ntSpeedDetected, {});
    // The late call carries default facts. Without this rule it would pass for a detection in
    // which no speed answered and bring a second message.
    QCOMPARE(late.command, 0);
    QVERIFY(late.message.isEmpty());
}

// The four values are the transaction, the attempt, the number of attempts and the milliseconds
// waited. A transaction of 0 gives no note however long the time, here 5000. The limit itself is
// still quiet: 1000 gives nothing and 1001 gives the note.
void tst_speeddetection::waitNote_onlyAfterASecond_data() {
    QTest::addColumn<WaitProgress>("progress");
    QTest::addColumn<QString>("note");
    QTest::newRow("no transaction") << WaitProgress{0, 0, 0, 5000} << QString();
    QTest::newRow("a second exactly") << WaitProgress{7, 1, 4, 1000} << QString();
    QTest::newRow("first attempt, longer")
        << WaitProgress{7, 1, 4, 1001} << "Нет ответа от прибора: попытка 1 из 4";
    // The note counts attempts as they are given, so the last one reads 2 of 2.
    QTest::newRow("second of two")
        << WaitProgress{8, 2, 2, 6000} << "Нет ответа от прибора: попытка 2 из 2";
}

void tst_speeddetection::waitNote_onlyAfterASecond() {
    QFETCH(WaitProgress, progress);
    QFETCH(QString, note);
    QCOMPARE(WaitProgressText(progress), note);
}

QTEST_MAIN(tst_speeddetection)
#include "tst_speeddetection.moc"
