// Replies that complete but carry more than the module's answer, and a port another program
// holds. Through the real main window, its worker and the module simulator on a
// pseudo-terminal.
#include <QTest>

#include "device/COMUtils.h"
#include "settings/DeviceCodec.h"
#include "settings/SettingsModel.h"
#include "support/FarSettings.h"
#include "support/TestText.h"
#include "support/WorkerRig.h"
#include "support/window/WindowRig.h"
#include "ui/ExchangeLog.h"
#include "ui/window/common/ElidingLabel.h"
#include "ui_MainFormUnit.h"

namespace {

// What the window shows once a newer module's settings are read over what it showed: the
// module's, but for the handshake length, which the newer generation's strings do not carry.
DeviceSettings ReadOver(const DeviceSettings& shown, const DeviceSettings& module) {
    DeviceSettings expected = module;
    expected.RBlenHS = shown.RBlenHS;
    return expected;
}

}  // namespace

class tst_fault_window_replies : public QObject {
    Q_OBJECT

private slots:
    void extraBytesInReplies_data();
    void extraBytesInReplies();
    void portHeldByAnotherProgram_reasonBeneath_connectsOnceReleased();
    void lateVersionAnswer_settingsReadGetsItsOwnAnswers();
    void longVersion_elidedInStatusBar_windowKeepsItsWidth();
};

void tst_fault_window_replies::extraBytesInReplies_data() {
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<QString>("version");  // as the status bar shows it
    QTest::addColumn<bool>("decoded");     // else the read-error message, nothing changed

    QTest::newRow("OK split over two reads")
        << QStringList{"--split-ok"} << kHealthyVersion << true;
    QTest::newRow("garbage before the reply")
        << QStringList{"--garbage-before", "##"} << "##" + kHealthyVersion << false;
    QTest::newRow("garbage after OK, in the same read")
        << QStringList{"--garbage-after", "XY"} << kHealthyVersion + "XY" << false;
}

// Bytes that come with a reply are part of its value: a version keeps them, and settings
// strings that carry them cannot be decoded. The connection stays.
void tst_fault_window_replies::extraBytesInReplies() {
    QFETCH(QStringList, fault);
    QFETCH(QString, version);
    QFETCH(bool, decoded);
    WindowRig rig;
    const DeviceSettings shown = FarFromDefaults();
    rig.window->ShowSettings(shown);
    SimProcess sim(QStringList{"--no-pace"} + fault);
    QVERIFY(rig.connectTo(sim));

    QCOMPARE(rig.probe().StatusPanel(1)->text(), version);
    QVERIFY(rig.window->Thread() != nullptr);
    QVERIFY(rig.window->Connected());
    QCOMPARE(rig.probe().ConnectTag(), 1);
    QVERIFY(rig.form()->BtnToPCN->isEnabled());
    // The simulator holds the program's defaults.
    const DeviceSettings read = ReadOver(shown, DeviceSettings::Defaults());
    if (decoded) {
        QVERIFY2(rig.prompts.messages.isEmpty(), qPrintable(rig.prompts.lastMessage()));
        QCOMPARE(Describe(rig.window->CurrentSettings()), Describe(read));
    } else {
        QCOMPARE(rig.prompts.messages.size(), 1);
        QCOMPARE(rig.prompts.messages.first().kind, MessageKind::Error);
        QCOMPARE(rig.prompts.lastMessage(), kReadError);
        // Only the speed the connection dialog confirmed.
        DeviceSettings expected = shown;
        expected.SpeedCB.setIndex(kSpeed19200);
        QCOMPARE(Describe(rig.window->CurrentSettings()), Describe(expected));
    }

    // Clean replies again: the next read over the same connection decodes.
    QVERIFY(sim.control("garbage-before"));
    QVERIFY(sim.control("garbage-after"));
    const qsizetype messages = rig.prompts.messages.size();
    const qsizetype linesBefore = sim.received().size();
    rig.form()->BtnFromPCN->trigger();
    QVERIFY(sim.waitForReceived(int(linesBefore + 3), 5000));
    QVERIFY(rig.settled(5000));
    QCOMPARE(rig.prompts.messages.size(), messages);
    QCOMPARE(Describe(rig.window->CurrentSettings()), Describe(read));

    QCOMPARE(rig.connectsAgain(), QString());
}

void tst_fault_window_replies::portHeldByAnotherProgram_reasonBeneath_connectsOnceReleased() {
    WindowRig rig;
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    PortHandle held = INVALID_PORT_HANDLE;
    QVERIFY(OpenPort(sim.portName().toStdString(), 19200, held));

    rig.startConnecting(sim);
    QTRY_COMPARE_WITH_TIMEOUT(rig.prompts.messages.size(), 1, 5000);
    QCOMPARE(rig.prompts.messages.first().kind, MessageKind::Error);
    const QStringList lines = rig.prompts.lastMessage().split(u'\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 2, qPrintable(rig.prompts.lastMessage()));
    QCOMPARE(lines.first(), QStringLiteral("Не удалось открыть порт"));
    QVERIFY2(lines.at(1).contains(sim.portName()), qPrintable(rig.prompts.lastMessage()));
    QCOMPARE(rig.disconnectedState(), QString());
    QVERIFY(sim.received().isEmpty());

    QVERIFY(ClosePort(held));
    QVERIFY(rig.connectTo(sim));
    QCOMPARE(rig.probe().StatusPanel(1)->text(), kHealthyVersion);
    QCOMPARE(rig.prompts.messages.size(), 1);
    QCOMPARE(rig.connectsAgain(), QString());
}

// The first "+v" is answered after its repetition went out, and the repetition is answered
// too: the connection's settings read right after must get the module's own strings, not the
// answers one line behind.
void tst_fault_window_replies::lateVersionAnswer_settingsReadGetsItsOwnAnswers() {
    WindowRig rig;
    const DeviceSettings module = FarFromDefaults();
    const DeviceStrings held = EncodeSettings(module, false);
    // The first answer comes 300 ms after its wait ran out, once the repetition has gone.
    SimProcess sim({"--late-line", QStringLiteral("+v %1").arg(rig.timing().replyMs + 300), "--par",
                    held.StrPar, "--com", held.StrCom, "--hs", held.StrHS, "--ignore-speed"});
    const DeviceSettings shown = rig.window->CurrentSettings();
    QVERIFY(rig.connectTo(sim));

    QVERIFY2(rig.prompts.messages.isEmpty(), qPrintable(rig.prompts.lastMessage()));
    QCOMPARE(rig.probe().StatusPanel(1)->text(), kHealthyVersion);
    QCOMPARE(sim.received(), (QStringList{"+sp", "+v", "+v", "+p", "+r", "+h"}));
    QCOMPARE(Describe(rig.window->CurrentSettings()), Describe(ReadOver(shown, module)));
    bool lateLogged = false;
    const ExchangeLog* log = rig.probe().LogStore();
    for (int i = 0; i < log->Count(); ++i)
        lateLogged =
            lateLogged || Unstamped(log->Line(i)).startsWith(QStringLiteral("@com->> late: "));
    QVERIFY(lateLogged);
    QCOMPARE(rig.connectsAgain(), QString());
}

// A version is the module's text and may be of any length: the status bar cuts it short and
// keeps the whole of it in the tooltip; the window does not grow past its designed width.
void tst_fault_window_replies::longVersion_elidedInStatusBar_windowKeepsItsWidth() {
    WindowRig rig;
    const int width = rig.window->width();
    const QString version = QString(411, u'V') + QStringLiteral("033");
    SimProcess sim({"--no-pace", "--version", version});
    QVERIFY(rig.connectTo(sim));

    auto* panel = qobject_cast<ElidingLabel*>(rig.probe().StatusPanel(1));
    QVERIFY(panel != nullptr);
    QCOMPARE(panel->text(), version);
    QVERIFY(panel->shownText().endsWith(QChar(0x2026)));
    QVERIFY(panel->shownText().size() < version.size());
    QCoreApplication::processEvents();
    QCOMPARE(rig.window->width(), width);
    QVERIFY(rig.window->minimumSizeHint().width() <= width);
    panel->repaint();
    QCOMPARE(panel->toolTip(), version);
}

QTEST_MAIN(tst_fault_window_replies)
#include "tst_fault_window_replies.moc"
