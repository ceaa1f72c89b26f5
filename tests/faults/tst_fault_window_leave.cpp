// Leaving while an exchange is under way: closing the window or disconnecting never waits out
// the worker's retries, and nothing about the exchange the user left is shown afterwards.
// Through the real main window, its worker and the module simulator on a pseudo-terminal.
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include "support/window/WindowRig.h"
#include "ui_MainFormUnit.h"

namespace {

// The rig's timing.
constexpr ExchangeTiming kTiming = kShortTiming;
// Half a reply wait: a leave that waited one out, or waited for the slow module's answer,
// takes longer; one that cuts the wait short takes one poll, "+rb" and its wait.
constexpr int kLeaveMs = kTiming.replyMs / 2;
static_assert(kLeaveMs > 2 * (kTiming.pollMs + kTiming.disconnectMs));
// A slow module: it answers well within the reply wait, but later than a leave may take.
const QString kSlowModule = QStringLiteral("delay %1").arg(kTiming.replyMs * 4 / 5);

}  // namespace

class tst_fault_window_leave : public QObject {
    Q_OBJECT

private slots:
    void leaveDuringExchange_data();
    void leaveDuringExchange();
    void leaveAfterFailedUploadAndRead_isQuickAndSilent();
    void lateNotificationOfReleasedWorker_neverShown_data();
    void lateNotificationOfReleasedWorker_neverShown();
};

void tst_fault_window_leave::leaveDuringExchange_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QString>("fault");  // control line once connected; empty: none
    // What runs when the user leaves: connect (the version read, when only closing the window
    // is offered), read or write.
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("close");  // close the window, else disconnect

    const QStringList silent{"--no-pace", "--silent"};
    const QStringList healthy{"--no-pace"};
    QTest::newRow("close while the version read repeats") << silent << ""
                                                          << "connect" << true;
    QTest::newRow("close while a slow module reads settings")
        << healthy << kSlowModule << "read" << true;
    QTest::newRow("disconnect from a module gone silent") << healthy << "silent 1"
                                                          << "read" << false;
    QTest::newRow("disconnect during a failing write") << healthy << "silent 1"
                                                       << "write" << false;
    QTest::newRow("disconnect while a slow module reads settings")
        << healthy << kSlowModule << "read" << false;
}

void tst_fault_window_leave::leaveDuringExchange() {
    QFETCH(QStringList, simArgs);
    QFETCH(QString, fault);
    QFETCH(QString, command);
    QFETCH(bool, close);
    WindowRig rig(kTiming);
    SimProcess sim(simArgs);
    if (command == u"connect") {
        QVERIFY(sim.start());
        rig.startConnecting(sim);
        QVERIFY(sim.waitForReceivedLine(QStringLiteral("+sp"), 5000));
    } else {
        QVERIFY(rig.connectTo(sim));
        QVERIFY(sim.control(fault));
        (command == u"read" ? rig.form()->BtnFromPCN : rig.form()->BtnToPCN)->trigger();
        QVERIFY(sim.waitForReceivedLine(command == u"read" ? "+p" : "+r=3", 5000));
    }
    QVERIFY(rig.window->Thread() != nullptr);
    const QString ini = rig.probe().CurrentIniPath();
    QFile::remove(ini);
    const qsizetype before = sim.received().size();

    QElapsedTimer clock;
    clock.start();
    if (close) {
        QVERIFY(rig.window->close());
    } else {
        rig.form()->ConnectBtn->trigger();
    }
    const qint64 elapsed = clock.elapsed();

    QVERIFY2(elapsed < kLeaveMs, qPrintable(QString::number(elapsed)));
    QCOMPARE(rig.window->Thread(), nullptr);
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 2000));
    QCOMPARE(sim.received().mid(before).last(), QStringLiteral("+rb"));
    QCOMPARE(QFile::exists(ini), close);
    // The worker has ended: whatever it posted is queued now, and none of it may surface.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY2(rig.prompts.messages.isEmpty(), qPrintable(rig.prompts.lastMessage()));
    if (!close) QCOMPARE(rig.disconnectedState(), QString());
}

// A failed upload leaves the module in its bootloader, where it answers no settings read; the
// read runs into its retries when the user closes the window.
void tst_fault_window_leave::leaveAfterFailedUploadAndRead_isQuickAndSilent() {
    WindowRig rig(kTiming);
    rig.prompts.onDialog("TFrmSelectVers", [](QDialog*) { return int(QDialog::Accepted); });
    SimProcess sim({"--no-pace", "--reject-line", "+W0008:"});
    QVERIFY(rig.connectTo(sim));
    rig.form()->BtnFwLoad->trigger();
    QCOMPARE(rig.prompts.lastMessage(), QStringLiteral("Ошибка записи очередного блока прошивки"));
    rig.prompts.clear();
    QVERIFY(rig.window->Thread() != nullptr);

    rig.form()->BtnFromPCN->trigger();
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+p"), 5000));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(rig.window->close());
    QVERIFY2(clock.elapsed() < kLeaveMs, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(rig.window->Thread(), nullptr);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY2(rig.prompts.messages.isEmpty(), qPrintable(rig.prompts.lastMessage()));
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 2000));
}

// A worker's notification still queued when the window let it go concerns an exchange the user
// has left: it is never acted on, whether a new connection exists or not.
void tst_fault_window_leave::lateNotificationOfReleasedWorker_neverShown_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("reconnect");
    for (const int code : {int(ntPortFailed), int(ntExchangeError), int(ntVersionRead)}) {
        QTest::addRow("code %d, disconnected", code) << code << false;
        QTest::addRow("code %d, connected again", code) << code << true;
    }
}

void tst_fault_window_leave::lateNotificationOfReleasedWorker_neverShown() {
    QFETCH(int, code);
    QFETCH(bool, reconnect);
    WindowRig rig;
    SimProcess sim({"--no-pace"});
    QVERIFY(rig.connectTo(sim));
    const quint64 released = rig.window->Thread()->Serial();
    rig.form()->ConnectBtn->trigger();
    QCOMPARE(rig.window->Thread(), nullptr);
    if (reconnect) QVERIFY(rig.connectTo(sim));

    QVERIFY(PostDeviceEvent(rig.probe().Handle(), code, released));
    QCoreApplication::sendPostedEvents(nullptr, DeviceEvent::eventType());
    QVERIFY2(rig.prompts.messages.isEmpty(), qPrintable(rig.prompts.lastMessage()));
    if (reconnect) {
        QVERIFY(rig.window->Thread() != nullptr);
        QCOMPARE(rig.probe().ConnectTag(), 1);
    } else {
        QCOMPARE(rig.disconnectedState(), QString());
    }
}

QTEST_MAIN(tst_fault_window_leave)
#include "tst_fault_window_leave.moc"
