// Why a module is silent, told through the real main window against the module simulator:
// the note of a reply awaited long, the likely cause beneath the exchange error, and the
// speed detection after a failed connection and from the connection dialog's button.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>
#include <utility>

#include "device/LineSpeeds.h"
#include "support/SimProcess.h"
#include "support/TestText.h"
#include "support/TestTiming.h"
#include "support/WorkerRig.h"
#include "support/window/WindowRig.h"
#include "ui/ExchangeLog.h"
#include "ui/window/ConnectFormUnit.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/common/ElidingLabel.h"
#include "ui_ConnectFormUnit.h"
#include "ui_MainFormUnit.h"

namespace {

// What the connection dialog showed and did while the test answered it.
struct DialogSeen {
    int offeredSpeedIndex = -2;  // SpeedCombo as the dialog opened
    bool waitedWithCursor = false;
    bool inputLockedWhileDetecting = false;
    bool detectionEnded = false;
    bool cursorBack = false;
    int speedIndexAfter = -2;
    QString label;
};

// The window rig whose connection dialog either connects at the speed picked (or proposed) or
// has its detection button pressed, and tells what it saw.
class Rig : public WindowRig {
public:
    Rig() {
        beforeAnswer = [this](TConnectForm& dialog) { answer(dialog); };
    }

    QLabel* note() const { return probe().StatusPanel(3); }
    bool connected() { return WaitConnected(*window); }
    // Opens the dialog, presses its detection button, and confirms (or cancels) what it found.
    void detectInDialog(const QString& onPort, bool confirm) {
        detect = true;
        dialogAnswer = confirm ? QDialog::Accepted : QDialog::Rejected;
        startConnecting(onPort, -1);
    }
    // Clicks Connect with port and speedIndex in the dialog (-1: the one it proposes).
    void startConnecting(const QString& onPort, int speedIndex = -1) {
        WindowRig::startConnecting(onPort, speedIndex);
    }

    DialogSeen seen;

private:
    void answer(TConnectForm& dialog) {
        Ui::TConnectForm* ui = dialog.form();
        seen.offeredSpeedIndex = ui->SpeedCombo->currentIndex();
        // A port not listed stands for one unplugged since the list was read.
        if (!dialogPortListed) {
            ui->PortCombo->addItem(dialogPort);
            ui->PortCombo->setCurrentText(dialogPort);
        }
        if (!std::exchange(detect, false)) return;
        QTest::mouseClick(ui->DetectButton, Qt::LeftButton);
        seen.waitedWithCursor = dialog.Detecting() && QApplication::overrideCursor() &&
                                QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        seen.inputLockedWhileDetecting = !ui->ConnectButton->isEnabled() &&
                                         !ui->DetectButton->isEnabled() &&
                                         !ui->PortCombo->isEnabled();
        seen.detectionEnded = QTest::qWaitFor([&dialog] { return !dialog.Detecting(); }, 10000);
        seen.cursorBack = QApplication::overrideCursor() == nullptr &&
                          ui->ConnectButton->isEnabled() && ui->DetectButton->isEnabled();
        seen.speedIndexAfter = ui->SpeedCombo->currentIndex();
        seen.label = ui->DetectLabel->text();
    }

    bool detect = false;
};

}  // namespace

class tst_fault_detect_window : public QObject {
    Q_OBJECT

private slots:
    void waitNote_showsAttemptWhileSilent_andGoesWithTheWait();
    void waitNote_goesWhenALateReplyCompletes();
    void likelyCause_toldBeneathExchangeError_data();
    void likelyCause_toldBeneathExchangeError();
    void failedConnect_detectsSpeed_offersItAndNextDialogProposesIt_data();
    void failedConnect_detectsSpeed_offersItAndNextDialogProposesIt();
    void dialogButton_findsModuleSpeed_data();
    void dialogButton_findsModuleSpeed();
    void dialogButton_nothingFound_data();
    void dialogButton_nothingFound();
};

void tst_fault_detect_window::waitNote_showsAttemptWhileSilent_andGoesWithTheWait() {
    Rig rig;
    SimProcess sim({"--no-pace", "--silent", "--com", "2"});
    QVERIFY(sim.start());
    // At 9600 there is no look for a bootloader: the version read's waits are all there is.
    rig.startConnecting(sim.portName(), 2);
    QVERIFY(rig.window->Thread() != nullptr);
    // Each attempt waits a second: from the second on the wait is longer than that.
    QTRY_COMPARE_WITH_TIMEOUT(rig.note()->text(), AttemptNote(2, 4), 5000);
    QVERIFY(rig.note()->isVisible());
    // Whole at the window's designed size, not cut short.
    QTRY_COMPARE(static_cast<ElidingLabel*>(rig.note())->shownText(), AttemptNote(2, 4));
    QTRY_COMPARE_WITH_TIMEOUT(rig.note()->text(), AttemptNote(4, 4), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.messages.size(), 1, 5000);
    QCOMPARE(rig.prompts.lastMessage(), WithCause(kExchangeError, kCauseSilent));
    QVERIFY(rig.note()->text().isEmpty());
    QVERIFY(!rig.note()->isVisible());
}

void tst_fault_detect_window::waitNote_goesWhenALateReplyCompletes() {
    Rig rig;
    rig.probe().SetExchangeTiming({4, 4000, 200, 100, 50});
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    rig.startConnecting(sim.portName(), 3);
    QVERIFY(rig.connected());
    QVERIFY(rig.note()->text().isEmpty());

    // The first attempt of "+p" is answered after two seconds.
    QVERIFY(sim.control("delay 2000"));
    rig.form()->BtnFromPCN->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(rig.note()->text(), AttemptNote(1, 4), 3000);
    QVERIFY(sim.control("delay 0"));
    QTRY_VERIFY_WITH_TIMEOUT(!rig.note()->isVisible(), 10000);
    QVERIFY(rig.connected());
    QVERIFY(rig.note()->text().isEmpty());
    QCOMPARE(rig.prompts.messages.size(), 0);
    QCOMPARE(rig.probe().ConnectTag(), 1);
}

void tst_fault_detect_window::likelyCause_toldBeneathExchangeError_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("whileIdle");  // pulled out once connected, with no exchange running
    QTest::addColumn<QString>("details");
    QTest::addColumn<bool>("hint");  // the bootloader hint beneath, the recovery's button

    // At 9600 no bootloader listens.
    QTest::newRow("nothing came back")
        << QStringList{"--no-pace", "--silent", "--com", "2"} << false << kCauseSilent << false;
    // "ok" at the module's own speed, garbage at every other: no speed is offered, and one
    // that confirms nothing may be a bootloader.
    QTest::newRow("bytes without OK at every speed")
        << QStringList{"--no-pace", "--lower-ok", "--com", "2"} << false
        << kCauseNoReply + u'\n' + kNoneAnswered << true;
    QTest::newRow("adapter pulled out during the version read")
        << QStringList{"--no-pace", "--com", "2", "--vanish-after-lines", "1"} << false
        << kCauseGone << false;
    QTest::newRow("adapter pulled out while idle")
        << QStringList{"--no-pace", "--com", "2"} << true << kCauseGone << false;
}

void tst_fault_detect_window::likelyCause_toldBeneathExchangeError() {
    QFETCH(QStringList, simArgs);
    QFETCH(bool, whileIdle);
    QFETCH(QString, details);
    QFETCH(bool, hint);
    Rig rig;
    SimProcess sim(simArgs);
    QVERIFY(sim.start());
    rig.startConnecting(sim.portName(), 2);
    if (whileIdle) {
        QVERIFY(rig.connected());
        QVERIFY(sim.control("vanish-after-lines 0"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.messages.size(), 1, 15000);
    QCOMPARE(rig.prompts.messages.first().kind, MessageKind::Error);
    if (hint) {
        QVERIFY2(rig.prompts.lastMessage().startsWith(WithCause(kExchangeError, details) + u'\n' +
                                                      kBootloaderHint + u'\n'),
                 qPrintable(rig.prompts.lastMessage()));
        QCOMPARE(rig.prompts.messages.first().action, QStringLiteral("Восстановить прошивку…"));
    } else {
        QCOMPARE(rig.prompts.lastMessage(), WithCause(kExchangeError, details));
        QCOMPARE(rig.prompts.messages.first().action, QString());
    }
    QVERIFY(rig.window->Thread() == nullptr);
    QCOMPARE(rig.probe().ConnectTag(), 0);
    // Nothing found: the speed list keeps the speed the dialog gave it.
    QCOMPARE(rig.form()->SpeedCB->currentIndex(), 2);
    QVERIFY(!rig.note()->isVisible());
}

void tst_fault_detect_window::failedConnect_detectsSpeed_offersItAndNextDialogProposesIt_data() {
    QTest::addColumn<int>("moduleIndex");
    QTest::addColumn<int>("programIndex");
    QTest::newRow("module 1200, program 2400") << 0 << 1;
    QTest::newRow("module 2400, program 1200") << 1 << 0;
    // After the look for a bootloader that the firmware speed brings.
    QTest::newRow("module 9600, program 19200") << 2 << 3;
    QTest::newRow("module 19200, program 9600") << 3 << 2;
}

void tst_fault_detect_window::failedConnect_detectsSpeed_offersItAndNextDialogProposesIt() {
    QFETCH(int, moduleIndex);
    QFETCH(int, programIndex);
    const int moduleSpeed = LineSpeedAt(moduleIndex);
    Rig rig;
    SimProcess sim({"--no-pace", "--com", QString::number(moduleIndex)});
    QVERIFY(sim.start());
    rig.startConnecting(sim.portName(), programIndex);
    QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.messages.size(), 1, 15000);
    QCOMPARE(rig.prompts.messages.first().kind, MessageKind::Error);
    QCOMPARE(rig.prompts.lastMessage(),
             WithCause(kExchangeError, kCauseNoReply + u'\n' + SpeedOffer(moduleSpeed)));
    QVERIFY(rig.window->Thread() == nullptr);
    QCOMPARE(rig.probe().ConnectTag(), 0);
    QVERIFY(rig.form()->ConnectBtn->isEnabled());
    QVERIFY(!rig.note()->isVisible());
    QCOMPARE(rig.form()->SpeedCB->currentIndex(), moduleIndex);
    // The module heard the detection's "+sp" at its speed, and the "+rb" that followed.
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 2000));
    const QStringList lines = sim.received();
    QCOMPARE(lines.mid(lines.size() - 2), (QStringList{"+sp", "+rb"}));

    // The next dialog proposes that speed, and it connects.
    const qsizetype heard = lines.size();
    rig.startConnecting(sim.portName());
    QCOMPARE(rig.seen.offeredSpeedIndex, moduleIndex);
    QVERIFY(rig.connected());
    QCOMPARE(rig.window->Speed(), moduleSpeed);
    QCOMPARE(rig.probe().StatusPanel(1)->text(), kHealthyVersion);
    QCOMPARE(sim.received().mid(heard, 2), (QStringList{"+sp", "+v"}));
    QCOMPARE(rig.prompts.messages.size(), 1);
}

void tst_fault_detect_window::dialogButton_findsModuleSpeed_data() {
    QTest::addColumn<int>("moduleIndex");
    for (int i = 0; i < 4; ++i) QTest::addRow("module at %d", LineSpeedAt(i)) << i;
}

void tst_fault_detect_window::dialogButton_findsModuleSpeed() {
    QFETCH(int, moduleIndex);
    const int moduleSpeed = LineSpeedAt(moduleIndex);
    Rig rig;
    SimProcess sim({"--no-pace", "--com", QString::number(moduleIndex)});
    QVERIFY(sim.start());
    rig.detectInDialog(sim.portName(), true);
    QVERIFY(rig.seen.waitedWithCursor);
    QVERIFY(rig.seen.inputLockedWhileDetecting);
    QVERIFY(rig.seen.detectionEnded);
    QVERIFY(rig.seen.cursorBack);
    QCOMPARE(rig.seen.speedIndexAfter, moduleIndex);
    QCOMPARE(rig.seen.label, QStringLiteral("Прибор отвечает на скорости %1").arg(moduleSpeed));
    QCOMPARE(rig.prompts.messages.size(), 0);
    // The detection's lines are in the window's exchange log, each speed it set among them.
    rig.probe().LogStore()->Drain();
    QStringList logged;
    for (int row = 0; row < rig.probe().LogStore()->Count(); ++row)
        logged << Unstamped(rig.probe().LogStore()->Line(row));
    QVERIFY2(logged.contains(QStringLiteral("$$$ baud: %1").arg(moduleSpeed)),
             qPrintable(logged.join(u'\n')));
    QVERIFY(logged.contains(QStringLiteral("#com<<-: +rb")));

    // The speed found is the one confirmed: the connection is made at it.
    QVERIFY(rig.connected());
    QCOMPARE(rig.window->Speed(), moduleSpeed);
    QCOMPARE(rig.form()->SpeedCB->currentIndex(), moduleIndex);
    QCOMPARE(rig.probe().StatusPanel(1)->text(), kHealthyVersion);
    // The dialog's own worker had said "+rb" before the connection began.
    const QStringList lines = sim.received();
    const qsizetype rb = lines.indexOf(QStringLiteral("+rb"));
    QVERIFY(rb > 0);
    QCOMPARE(lines[rb - 1], QStringLiteral("+sp"));
    QCOMPARE(lines.mid(rb + 1, 2), (QStringList{"+sp", "+v"}));
}

void tst_fault_detect_window::dialogButton_nothingFound_data() {
    QTest::addColumn<QStringList>("simArgs");  // empty: a port that does not exist
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("message");  // the error box; empty: none
    QTest::newRow("silent module")
        << QStringList{"--no-pace", "--silent"} << kNoneAnswered << QString();
    QTest::newRow("no such port") << QStringList{} << QString()
                                  << QStringLiteral("Не удалось открыть порт");
    QTest::newRow("adapter pulled out")
        << QStringList{"--no-pace", "--com", "0", "--vanish-after-lines", "1"} << QString()
        << WithCause(kExchangeError, kCauseGone);
}

void tst_fault_detect_window::dialogButton_nothingFound() {
    QFETCH(QStringList, simArgs);
    QFETCH(QString, label);
    QFETCH(QString, message);
    Rig rig;
    rig.form()->SpeedCB->setCurrentIndex(1);
    std::unique_ptr<SimProcess> sim;
    QString port = QStringLiteral("ttyULVnone%1").arg(QCoreApplication::applicationPid());
    if (!simArgs.isEmpty()) {
        sim = std::make_unique<SimProcess>(simArgs);
        QVERIFY(sim->start());
        port = sim->portName();
    }
    rig.detectInDialog(port, false);
    QVERIFY(rig.seen.detectionEnded);
    QVERIFY(rig.seen.cursorBack);
    QCOMPARE(rig.seen.speedIndexAfter, 1);
    QCOMPARE(rig.seen.label, label);
    if (message.isEmpty()) {
        QCOMPARE(rig.prompts.messages.size(), 0);
    } else {
        QCOMPARE(rig.prompts.messages.size(), 1);
        QCOMPARE(rig.prompts.messages.first().kind, MessageKind::Error);
        QVERIFY2(rig.prompts.lastMessage().startsWith(message),
                 qPrintable(rig.prompts.lastMessage()));
        // Placed as every box of the program is, from the main window.
        QCOMPARE(rig.prompts.messages.first().position,
                 rig.window->frameGeometry().topLeft() + QPoint(100, 100));
    }
    // Cancelled: nothing connects and the speed list is as it was.
    QVERIFY(rig.window->Thread() == nullptr);
    QCOMPARE(rig.form()->SpeedCB->currentIndex(), 1);
}

QTEST_MAIN(tst_fault_detect_window)
#include "tst_fault_detect_window.moc"
