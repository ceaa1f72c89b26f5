// The main window's connection controller against the module simulator on a real
// pseudo-terminal: connect, version read, generation switch, failures and disconnect.
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "device/COMUtils.h"
#include "support/SimProcess.h"
#include "support/TestText.h"
#include "support/window/WindowRig.h"
#include "ui/window/ConnectFormUnit.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/common/Pictures.h"
#include "ui_MainFormUnit.h"

// Clicks the main window's connect, disconnect and exit commands while a simulator process plays
// the module, then compares the lines the module received with what the window shows. init builds
// a fresh WindowRig; each test then calls startSim, which makes the simulator's port the dialog's
// answer, or connectTo, which also connects. The worker exchanges data while the test runs on, so
// states it brings about are waited for with a time limit. Tests that count releases set up their
// spy before the step that should cause one.
class tst_connection : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void versionRead_switchesGenerationAndCommands_data();
    void versionRead_switchesGenerationAndCommands();
    void whileVersionIsRead_connectDisabledAndFurtherClicksDoNothing();
    void cancel_changesNothingAndCreatesNoWorker();
    void openFailure_showsReasonBeneathAndStaysDisconnected_data();
    void openFailure_showsReasonBeneathAndStaysDisconnected();
    void silentModule_reportsExchangeErrorAndNextClickConnectsAgain();
    void disconnect_sendsRbReleasesWorkerAndFreesPort();
    void lateNotification_afterDisconnect_data();
    void lateNotification_afterDisconnect();
    void lateNotificationOfReleasedWorker_leavesNextConnectionAlone_data();
    void lateNotificationOfReleasedWorker_leavesNextConnectionAlone();
    void exitCommand_disconnectsAndEndsLoopWithoutClosingWindow();

private:
    // Starts the simulator with the options; it outlives the window, so a worker still busy
    // at the end of a test is never left waiting for a module that has gone.
    bool startSim(const QStringList& args);
    // Starts the simulator and connects to it at 19200 through the dialog.
    bool connectTo(const QStringList& args);
    // Valid only between init and cleanup, while m_rig exists.
    Ui::TMainForm* form() const { return m_rig->form(); }
    MainFormProbe probe() const { return m_rig->probe(); }

    // Declared before m_rig, so even without cleanup the members are destroyed in the same order:
    // window first, simulator last.
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<WindowRig> m_rig;
    // This and m_prompts point into the rig and own nothing; init sets them again for each test,
    // as cleanup leaves them dangling.
    TMainForm* m_window = nullptr;         // m_rig's
    ScriptedPrompts* m_prompts = nullptr;  // m_rig's
};

void tst_connection::init() {
    m_rig = std::make_unique<WindowRig>();
    m_window = m_rig->window.get();
    m_prompts = &m_rig->prompts;
}

void tst_connection::cleanup() {
    m_rig.reset();
    m_sim.reset();
}

bool tst_connection::startSim(const QStringList& args) {
    m_sim = std::make_unique<SimProcess>(args);
    if (!m_sim->start()) return false;
    // The name is asked for only after a successful start. If the start fails, the dialog's answer
    // is left as it was.
    m_rig->dialogPort = m_sim->portName();
    return true;
}

bool tst_connection::connectTo(const QStringList& args) {
    if (!startSim(args)) return false;
    const bool connected = m_rig->connectTo(*m_sim);
    // Only a warning, so that the log tells a port missing from the list apart from a connection
    // that failed.
    if (!m_rig->dialogPortListed) qWarning("the simulator's port is not in the dialog's list");
    return connected;
}

void tst_connection::versionRead_switchesGenerationAndCommands_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("older");     // GroupBox2 shown, VerBef33 set, no "+h" read
    QTest::addColumn<bool>("firmware");  // BtnFwLoad and mnuFW enabled

    // The last three characters of the version decide. 032 is below 033 and counts as older; 033
    // and 046 do not. Firmware loading is enabled below 046 and disabled from it on. The short
    // "04" is above 033, because 4 is greater than 3 in the second place, and so it is not older.
    QTest::newRow("032") << "VER 02.001.032" << true << true;
    QTest::newRow("033") << "VER 02.001.033" << false << true;
    QTest::newRow("046") << "VER 02.001.046" << false << false;
    // Shorter than three characters: compared whole, a proper prefix of 046 is below it.
    QTest::newRow("short 04") << "04" << false << true;
}

void tst_connection::versionRead_switchesGenerationAndCommands() {
    QFETCH(QString, version);
    QFETCH(bool, older);
    QFETCH(bool, firmware);

    QVERIFY(connectTo({"--no-pace", "--version", version}));
    SimProcess& sim = *m_sim;
    QVERIFY(m_rig->dialogPortListed);
    QStringList sent{"+sp", "+v", "+p", "+r"};
    // Four lines are expected from an older module and five from a newer one.
    if (!older) sent << "+h";
    QVERIFY(sim.waitForReceived(sent.size(), 5000));
    // The lines having arrived does not mean the last answer has been dealt with, so the window is
    // looked at only once the worker is idle.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->Thread()->Busy(), 8000);
    // A newer module may be sent more after these lines, so only the beginning is compared. For an
    // older one the next check takes the whole list, which would expose a stray "+h".
    QCOMPARE(sim.received().mid(0, sent.size()), sent);
    if (older) QCOMPARE(sim.received(), sent);

    QVERIFY(m_window->Connected());
    QCOMPARE(m_window->Port(), sim.portName());
    QCOMPARE(m_window->Speed(), 19200);
    QCOMPARE(probe().StatusPanel(0)->text(), sim.portName());
    QCOMPARE(probe().StatusPanel(1)->text(), version);
    QVERIFY(form()->ConnectBtn->isEnabled());
    QCOMPARE(form()->ConnectBtn->toolTip(), QStringLiteral("Отключение"));
    QVERIFY(SamePicture(form()->ConnectBtn->icon(), Picture(1)));
    QVERIFY(!form()->mnuConn->isEnabled());
    QVERIFY(form()->mnuDisc->isEnabled());
    // The recovery needs the port to itself.
    QVERIFY(!form()->mnuRecoverFW->isEnabled());
    for (QAction* action :
         {form()->BtnFromPCN, form()->BtnToPCN, form()->BtnDefSet, form()->mnuDefSet})
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));

    // The two boxes exclude each other. isHidden reads the box's own flag, while isVisible would
    // also be false when a parent is not shown.
    QCOMPARE(!form()->GroupBox2->isHidden(), older);
    QCOMPARE(!form()->GroupBox9->isHidden(), !older);
    QCOMPARE(m_window->Thread()->VerBef33(), older);
    QCOMPARE(form()->BtnFwLoad->isEnabled(), firmware);
    // A submenu is greyed out in its parent menu through its menuAction.
    QCOMPARE(form()->mnuFW->menuAction()->isEnabled(), firmware);
    QVERIFY2(m_prompts->messages.isEmpty(), qPrintable(m_prompts->lastMessage()));
}

void tst_connection::whileVersionIsRead_connectDisabledAndFurtherClicksDoNothing() {
    // Slow replies keep the window in the reading state long enough to look at it.
    QVERIFY(startSim({"--no-pace", "--delay", "400"}));
    SimProcess& sim = *m_sim;
    // trigger() runs the handler before it returns, so the worker is expected at once, without
    // waiting.
    form()->ConnectBtn->trigger();
    QVERIFY(m_window->Thread() != nullptr);
    // A click before any notification arrived finds the worker and opens no second dialog.
    form()->mnuConn->trigger();
    QCOMPARE(m_prompts->dialogsRun.size(), 1);

    // From here the port is open and the version not yet read: the first panel is filled, the
    // second empty and the tag still 0.
    QTRY_VERIFY_WITH_TIMEOUT(!form()->ConnectBtn->isEnabled(), 5000);
    QCOMPARE(probe().StatusPanel(0)->text(), sim.portName());
    QVERIFY(probe().StatusPanel(1)->text().isEmpty());
    QCOMPARE(probe().ConnectTag(), 0);
    // The menu item stays enabled in this state, so the handler itself has to ignore the click
    // below; the dialog count stays at 1.
    QVERIFY(form()->mnuConn->isEnabled());
    QVERIFY(!form()->mnuDisc->isEnabled());
    QVERIFY(!form()->BtnFromPCN->isEnabled());
    form()->mnuConn->trigger();
    QCOMPARE(m_prompts->dialogsRun.size(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(probe().ConnectTag(), 1, kConnectMs);
    QVERIFY(form()->ConnectBtn->isEnabled());
}

void tst_connection::cancel_changesNothingAndCreatesNoWorker() {
    QVERIFY(startSim({"--no-pace"}));
    SimProcess& sim = *m_sim;
    // A speed is picked in the dialog as well, to show that a cancelled choice does not reach
    // SpeedCB.
    m_rig->dialogSpeed = 1;
    m_rig->dialogAnswer = QDialog::Rejected;
    const int speedCB = form()->SpeedCB->currentIndex();

    form()->ConnectBtn->trigger();
    QCOMPARE(m_prompts->dialogsRun, QStringList{"TConnectForm"});
    QVERIFY(m_window->Port().isEmpty());
    QCOMPARE(m_window->Speed(), 0);
    QCOMPARE(form()->SpeedCB->currentIndex(), speedCB);
    QCOMPARE(m_rig->disconnectedState(), QString());
    QVERIFY(m_prompts->messages.isEmpty());
    // Gives the module 300 ms to receive a line that must not come.
    QVERIFY(!sim.waitForReceived(1, 300));
}

void tst_connection::openFailure_showsReasonBeneathAndStaysDisconnected_data() {
    QTest::addColumn<bool>("holdPort");  // else the port goes away before it is opened
    QTest::addColumn<QString>("explanation");
    QTest::addColumn<QString>("remedy");
    QTest::newRow("busy") << true << "Порт "
                          << "Закройте её";
    QTest::newRow("device gone") << false << "Устройство "
                                 << "Проверьте, подключён ли адаптер";
}

void tst_connection::openFailure_showsReasonBeneathAndStaysDisconnected() {
    QFETCH(bool, holdPort);
    QFETCH(QString, explanation);
    QFETCH(QString, remedy);
    QVERIFY(startSim({"--no-pace"}));
    SimProcess& sim = *m_sim;
    PortHandle held = INVALID_PORT_HANDLE;
    if (holdPort) {
        // The test itself holds the port open, so the worker's own attempt finds it busy.
        QVERIFY(OpenPort(sim.portName().toStdString(), 19200, held));
    } else {
        // Runs while the dialog is open: the port could still be listed and chosen, but is gone by
        // the time the worker opens it.
        m_rig->beforeAnswer = [&sim](TConnectForm&) { sim.stop(); };
    }
    QSignalSpy released(&probe().Owner(), &WorkerOwner::released);

    form()->ConnectBtn->trigger();
    QVERIFY(m_rig->dialogPortListed);
    QTRY_COMPARE_WITH_TIMEOUT(m_prompts->messages.size(), 1, 5000);
    const ScriptedPrompts::Shown shown = m_prompts->messages.constFirst();
    QCOMPARE(shown.kind, MessageKind::Error);
    // Blank lines between the parts are dropped, which leaves four: the failure, its explanation,
    // the system's message and the remedy.
    const QStringList lines = shown.text.split(u'\n', Qt::SkipEmptyParts);
    // Has to come before the at() calls, which must not be given an index past the end; a failed
    // comparison leaves the test here.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("Не удалось открыть порт"));
    // In Russian and naming the device; then the system's own words; then what helps.
    QVERIFY2(lines.at(1).startsWith(explanation) && lines.at(1).contains(sim.portName()),
             qPrintable(shown.text));
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("Сообщение системы: ")), qPrintable(shown.text));
    QVERIFY2(lines.at(3).startsWith(remedy), qPrintable(shown.text));
    QCOMPARE(released.size(), 1);
    QCOMPARE(m_rig->disconnectedState(), QString());
    QCOMPARE(m_window->Port(), sim.portName());  // offered again next time
    // Set only in the busy row; in the other one the handle was never opened.
    if (held != INVALID_PORT_HANDLE) QVERIFY(ClosePort(held));
}

void tst_connection::silentModule_reportsExchangeErrorAndNextClickConnectsAgain() {
    QVERIFY(connectTo({"--no-pace"}));
    SimProcess& sim = *m_sim;
    QVERIFY(sim.waitForReceivedLine("+h", 5000));
    // The command below is meant for an idle worker, so the reads that follow connecting have to
    // be over first.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->Thread()->Busy(), 5000);
    QVERIFY(m_window->Connected());

    // The module stops answering during a settings read: every attempt waits out its wait.
    QVERIFY(sim.control("silent 1"));
    QSignalSpy released(&probe().Owner(), &WorkerOwner::released);
    m_window->Thread()->setCommand(cmdReadSettings);
    // The limit is computed from the rig's own timing plus some slack, so it follows when those
    // waits are changed.
    QTRY_COMPARE_WITH_TIMEOUT(m_prompts->messages.size(), 1,
                              FailingTransactionMs(m_rig->timing()) + kSlackMs);
    QCOMPARE(m_prompts->messages.constFirst().kind, MessageKind::Error);
    QCOMPARE(m_prompts->lastMessage(), WithCause(kExchangeError, kCauseSilent));
    QCOMPARE(released.size(), 1);
    QCOMPARE(m_rig->disconnectedState(), QString());

    // The lost connection is forgotten: each click opens the dialog, as the button shows.
    m_rig->dialogAnswer = QDialog::Rejected;
    form()->ConnectBtn->trigger();
    QCOMPARE(probe().ConnectTag(), 0);
    form()->ConnectBtn->trigger();
    // One dialog from connectTo and one for each of the two clicks. Had a click been taken as a
    // disconnect, there would be fewer.
    QCOMPARE(m_prompts->dialogsRun.size(), 3);
    QVERIFY(m_window->Thread() == nullptr);

    QVERIFY(sim.control("silent 0"));
    m_rig->dialogAnswer = QDialog::Accepted;
    form()->ConnectBtn->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(probe().ConnectTag(), 1, kConnectMs);
    QVERIFY(m_window->Connected());
}

void tst_connection::disconnect_sendsRbReleasesWorkerAndFreesPort() {
    QVERIFY(connectTo({"--no-pace", "--version", "VER 02.001.032"}));
    SimProcess& sim = *m_sim;
    // "+r" is the last line an 032 module gets on connecting, so "+rb" can be expected as the very
    // last one below.
    QVERIFY(sim.waitForReceivedLine("+r", 5000));
    QSignalSpy released(&probe().Owner(), &WorkerOwner::released);

    form()->mnuDisc->trigger();
    // Already released when trigger() returns, without running the event loop.
    QCOMPARE(released.size(), 1);
    QCOMPARE(m_rig->disconnectedState(), QString());
    QVERIFY(sim.waitForReceivedLine("+rb", 5000));
    QCOMPARE(sim.received().constLast(), QStringLiteral("+rb"));
    // The generation shown stays until the next version read.
    QVERIFY(!form()->GroupBox2->isHidden());
    QVERIFY(form()->GroupBox9->isHidden());
    QCOMPARE(m_window->Port(), sim.portName());

    // The worker closed the port: it can be opened again at once.
    PortHandle handle = INVALID_PORT_HANDLE;
    QVERIFY(OpenPort(sim.portName().toStdString(), 19200, handle));
    QVERIFY(ClosePort(handle));

    // Disconnected, the click connects again.
    form()->ConnectBtn->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(probe().ConnectTag(), 1, kConnectMs);
    QVERIFY2(m_prompts->messages.isEmpty(), qPrintable(m_prompts->lastMessage()));
}

void tst_connection::lateNotification_afterDisconnect_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");  // empty: ignored
    // Without a worker, reports of success are dropped, while the two failures still show their
    // message. Neither kind may change the disconnected state.
    QTest::newRow("port opened") << int(ntPortOpened) << QString();
    QTest::newRow("version read") << int(ntVersionRead) << QString();
    QTest::newRow("settings read") << int(ntSettingsRead) << QString();
    QTest::newRow("port failed") << int(ntPortFailed) << "Не удалось открыть порт";
    QTest::newRow("exchange error") << int(ntExchangeError) << "Ошибка обмена с прибором";
}

void tst_connection::lateNotification_afterDisconnect() {
    QFETCH(int, code);
    QFETCH(QString, message);
    QVERIFY(connectTo({"--no-pace"}));
    SimProcess& sim = *m_sim;
    QVERIFY(sim.waitForReceivedLine("+h", 5000));
    // While connected, the same button disconnects.
    form()->ConnectBtn->trigger();
    QVERIFY(m_window->Thread() == nullptr);

    QVERIFY(PostDeviceEvent(probe().Handle(), code));
    // Delivers the waiting device events right here, and only those, so the checks below need no
    // waiting.
    QCoreApplication::sendPostedEvents(nullptr, DeviceEvent::eventType());
    QCOMPARE(m_rig->disconnectedState(), QString());
    QCOMPARE(m_prompts->lastMessage(), message);
}

void tst_connection::lateNotificationOfReleasedWorker_leavesNextConnectionAlone_data() {
    QTest::addColumn<int>("code");
    QTest::newRow("ntPortFailed") << int(ntPortFailed);
    QTest::newRow("ntExchangeError") << int(ntExchangeError);
    QTest::newRow("ntSettingsRead") << int(ntSettingsRead);
}

// The old worker's notification is still queued when the next connection already has its
// worker (nothing ran the event loop in between).
void tst_connection::lateNotificationOfReleasedWorker_leavesNextConnectionAlone() {
    QFETCH(int, code);
    QVERIFY(connectTo({"--no-pace"}));
    // Taken while the worker still exists; after the disconnect Thread() is null.
    const quint64 oldWorker = m_window->Thread()->Serial();
    QVERIFY(m_sim->waitForReceivedLine("+h", 5000));
    QTRY_VERIFY(!m_window->Thread()->Busy());
    form()->ConnectBtn->trigger();
    QVERIFY(m_window->Thread() == nullptr);

    // Carries the old worker's serial number, by which the window can tell it from a notification
    // of the new one.
    QVERIFY(PostDeviceEvent(probe().Handle(), code, oldWorker));
    form()->ConnectBtn->trigger();
    QVERIFY(m_window->Thread() != nullptr);
    // The waiting runs the event loop, and only now is the old notification delivered. Taken for
    // the new worker's own, ntPortFailed would bring up a message and the tag would not stay at 1.
    QTRY_COMPARE_WITH_TIMEOUT(probe().ConnectTag(), 1, kConnectMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->Thread()->Busy(), kConnectMs);
    QVERIFY(m_window->Connected());
    QVERIFY2(m_prompts->messages.isEmpty(), qPrintable(m_prompts->lastMessage()));
}

void tst_connection::exitCommand_disconnectsAndEndsLoopWithoutClosingWindow() {
    QVERIFY(connectTo({"--no-pace"}));
    SimProcess& sim = *m_sim;
    QVERIFY(sim.waitForReceivedLine("+h", 5000));
    QSignalSpy released(&probe().Owner(), &WorkerOwner::released);

    // The click has to happen inside exec(), because an exit asked for before the loop runs has no
    // effect.
    QTimer::singleShot(0, form()->mnuExit, &QAction::trigger);
    QTimer guard;
    guard.setSingleShot(true);
    // Ends the loop with 1 after 15 seconds if the exit command does not, so the test fails
    // instead of hanging; the command itself gives 0.
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(15000);
    QCOMPARE(QCoreApplication::exec(), 0);
    guard.stop();

    QCOMPARE(released.size(), 1);
    QVERIFY(m_window->Thread() == nullptr);
    QVERIFY(sim.waitForReceivedLine("+rb", 5000));
    // Not closed: the close would have written "current.ini".
    QVERIFY(m_window->isVisible());
}

QTEST_MAIN(tst_connection)
#include "tst_connection.moc"
