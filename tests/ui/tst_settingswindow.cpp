// The settings of the main window through its real controls: reading, writing and the
// defaults against the module simulator on a pseudo-terminal, the settings files by dialog,
// and "current.ini" across closing and reopening the window.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "settings/DeviceCodec.h"
#include "settings/SettingsModel.h"
#include "support/FarSettings.h"
#include "support/SimProcess.h"
#include "support/TestFiles.h"
#include "support/TestText.h"
#include "support/window/WindowRig.h"
#include "ui/window/MainFormUnit.h"
#include "ui_MainFormUnit.h"

using Mutation = void (*)(DeviceSettings&);
// The expected column holds a plain function pointer. The lambdas in the rows are wrapped in
// Mutation(...) because a bare lambda has its own type, which would not match the column.
Q_DECLARE_METATYPE(Mutation)

namespace {

// Two adjacent versions, one on each side of the change in the module's strings: the older has
// eight characters in "+p" and no "+h" exchange, the newer has seven and sends three tone lengths
// by "+h".
const QString kOlderVersion = QStringLiteral("VER 02.001.032");
const QString kNewerVersion = QStringLiteral("VER 02.001.033");

}  // namespace

// Most tests start a simulator, connect through the window, act on the real controls, then compare
// three things: the lines the simulator received, the state it holds and the messages shown. The
// simulator is local to its test, so it ends before cleanup() destroys the window. connectTo()
// returns while the read of the settings may still be running; a test that needs a quiet line
// calls settle() next.
class tst_settingswindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showSettings_groupsWithoutChoiceAndTypedText();
    void connect_showsModuleSettings_data();
    void connect_showsModuleSettings();
    void write_moduleHoldsEncodedStrings_data();
    void write_moduleHoldsEncodedStrings();
    void write_incompleteSet_sendsNothingAndNamesEntries_data();
    void write_incompleteSet_sendsNothingAndNamesEntries();
    void requestsWhileReadAfterConnect_runInOrderAndNoneIsLost_data();
    void requestsWhileReadAfterConnect_runInOrderAndNoneIsLost();
    void requestWhileModalWindowOpen_goesOnceItCloses();
    void defaults_setControlsAndSendNothing();
    void close_writesCurrentIniAndReopenFindsIt();
    void close_currentIniCannotBeWritten_abandonsClose();
    void saveByDialog_data();
    void saveByDialog();
    void saveFailure_namesFileAndKeepsPreviousFile();
    void loadByDialog_loadsReturnedNameUnchanged();

private:
    // Connects to the started simulator through the dialog; waits until the version has been
    // read.
    bool connectTo(SimProcess& sim);
    // Waits until the worker is idle and its notifications have been handled.
    bool settle() { return m_rig->settled(15000); }
    void reopen() { m_rig->reopen(); }
    Ui::TMainForm* form() const { return m_rig->form(); }
    TMainForm* window() const { return m_rig->window.get(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WindowRig> m_rig;
    // Set by init() and valid until cleanup() resets m_rig; reopening the window keeps it usable.
    ScriptedPrompts* m_prompts = nullptr;  // m_rig's
};

// Runs before every data row as well, so each row gets an empty folder, a new window and no stored
// settings.
void tst_settingswindow::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Whatever an earlier run left must not decide this test's start.
    const QString ini = QCoreApplication::applicationDirPath() + "/current.ini";
    // QFile::remove does not delete a folder, so one standing under this name has to go first.
    if (QFileInfo(ini).isDir()) QDir(ini).removeRecursively();
    QFile::remove(ini);
    m_rig = std::make_unique<WindowRig>();
    m_prompts = &m_rig->prompts;
    // Confirms that the file removed above is the one the window uses; otherwise the clean start
    // would be an illusion.
    QCOMPARE(m_rig->probe().CurrentIniPath(), ini);
}

// Only the window goes here; the temporary folder stays until the next init() replaces it or the
// test object ends, so it outlives the window that used it.
void tst_settingswindow::cleanup() {
    m_rig.reset();
}

bool tst_settingswindow::connectTo(SimProcess& sim) {
    if (!sim.start()) return false;
    m_rig->startConnecting(sim);
    // Without a worker thread the connection has already failed, so the test returns false at once
    // instead of waiting out kConnectMs.
    return window()->Thread() != nullptr &&
           QTest::qWaitFor([this] { return m_rig->probe().ConnectTag() == 1; }, kConnectMs);
}

void tst_settingswindow::showSettings_groupsWithoutChoiceAndTypedText() {
    DeviceSettings none;
    // The default set has choices made, so each group and list is emptied by hand; -1 is the index
    // of a list with nothing selected.
    for (RadioChoice* g : {&none.RBlenHS, &none.RBwaitHS, &none.RBlenKO, &none.RBwaitKO,
                           &none.RBzum, &none.RBnum, &none.RBup})
        g->clear();
    none.HShCountCB.setIndex(-1);
    none.SpeedCB.setIndex(-1);
    for (ListIndex& l : none.CBhs) l.setIndex(-1);

    window()->ShowSettings(none);
    for (QRadioButton* button : form()->GroupBox1->findChildren<QRadioButton*>())
        QVERIFY2(!button->isChecked(), qPrintable(button->objectName()));
    QCOMPARE(form()->SpeedCB->currentIndex(), -1);
    QCOMPARE(form()->CBhs1->currentText(), QString());
    // The round trip must keep "no choice" as it is: reading the controls back may not turn an
    // empty group into its first button.
    QVERIFY(window()->CurrentSettings() == none);

    // The buttons are exclusive again once one is picked.
    form()->RBup0->click();
    // Showing a group without a choice means suspending Qt's exclusivity, since an exclusive group
    // refuses to uncheck its last button. If it stayed suspended, RBup0 would remain checked after
    // this click.
    form()->RBup1->click();
    QVERIFY(!form()->RBup0->isChecked());
    QCOMPARE(window()->CurrentSettings().RBup.choice(), 1);

    // A typed text counts only when it names an item.
    form()->CBhs0->setCurrentIndex(3);
    // Item 3 was selected just before, so the -1 below shows that the text decides and the earlier
    // selection does not linger.
    form()->CBhs0->setEditText("105");
    QCOMPARE(window()->CurrentSettings().CBhs[0].index(), -1);
    // An editable QComboBox by default inserts the typed text as a new item on Enter, which would
    // give the list a value the module has no code for.
    QTest::keyClick(form()->CBhs0, Qt::Key_Enter);  // confirming it adds no item
    QCOMPARE(form()->CBhs0->count(), DeviceSettings::kToneLengths);
    QCOMPARE(window()->CurrentSettings().CBhs[0].index(), -1);
    // Matching the text is enough: 120 is the item at index 4, although nothing was picked from
    // the list.
    form()->CBhs0->setEditText("120");
    QCOMPARE(window()->CurrentSettings().CBhs[0].index(), 4);

    window()->ShowSettings(DeviceSettings::Defaults());
    QVERIFY(window()->CurrentSettings() == DeviceSettings::Defaults());
    QVERIFY(form()->RBzum1->isChecked());
    QCOMPARE(form()->CBhs0->currentText(), QStringLiteral("100"));
}

// Each row gives the simulator's stored strings and the changes they should make to a default set.
// Whatever a row's function leaves alone is expected to keep its default, which is how the two
// faulty rows state what was not taken over.
void tst_settingswindow::connect_showsModuleSettings_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("par");
    QTest::addColumn<QString>("com");
    QTest::addColumn<QString>("hs");
    QTest::addColumn<bool>("readError");
    QTest::addColumn<Mutation>("expected");  // onto the defaults

    // The digits of 31120150 are, in order, RBlenHS 3, RBlenKO 1, RBnum 1, RBwaitKO 2, RBup 0,
    // RBwaitHS 1, the handshake count and RBzum 0. The count is stored one higher than its index,
    // so 5 selects item 4. The "222" must leave the tone lists at their defaults, as this
    // generation does not read them.
    QTest::newRow("older") << kOlderVersion << "31120150"
                           << "1"
                           << "222" << false << Mutation([](DeviceSettings& s) {
                                  s.RBlenHS.choose(3);
                                  s.RBlenKO.choose(1);
                                  s.RBnum.choose(1);
                                  s.RBwaitKO.choose(2);
                                  s.RBup.choose(0);
                                  s.RBwaitHS.choose(1);
                                  s.HShCountCB.setIndex(4);
                                  s.RBzum.choose(0);
                                  s.SpeedCB.setIndex(1);
                              });
    // The same order without the leading RBlenHS: 5, 1, 1, 1, 4, then 9 for count index 8, then 1.
    // In A3F each character is one hexadecimal index: 10, 3 and 15.
    QTest::newRow("newer") << kNewerVersion << "5111491"
                           << "2"
                           << "A3F" << false << Mutation([](DeviceSettings& s) {
                                  s.RBlenKO.choose(5);
                                  s.RBnum.choose(1);
                                  s.RBwaitKO.choose(1);
                                  s.RBup.choose(1);
                                  s.RBwaitHS.choose(4);
                                  s.HShCountCB.setIndex(8);
                                  s.RBzum.choose(1);
                                  s.SpeedCB.setIndex(2);
                                  s.CBhs[0].setIndex(10);
                                  s.CBhs[1].setIndex(3);
                                  s.CBhs[2].setIndex(15);
                              });
    // Only the leading 4 is refused, yet the seven digits after it are dropped too. The speed
    // comes from a separate string and still arrives.
    QTest::newRow("older, bad first position: speed only")
        << kOlderVersion << "41120150"
        << "0"
        << "222" << true << Mutation([](DeviceSettings& s) { s.SpeedCB.setIndex(0); });
    // The "+p" string is the valid one of the row above, but its values are not expected here.
    // What does arrive is the speed and the single tone length that could be read, index 7.
    QTest::newRow("newer, short StrHS: speed and first list")
        << kNewerVersion << "5111491"
        << "1"
        << "7" << true << Mutation([](DeviceSettings& s) {
               s.SpeedCB.setIndex(1);
               s.CBhs[0].setIndex(7);
           });
}

void tst_settingswindow::connect_showsModuleSettings() {
    QFETCH(QString, version);
    QFETCH(QString, par);
    QFETCH(QString, com);
    QFETCH(QString, hs);
    QFETCH(bool, readError);
    QFETCH(Mutation, expected);
    SimProcess sim({"--no-pace", "--ignore-speed", "--version", version, "--par", par, "--com", com,
                    "--hs", hs});
    // connectTo() returns once the version is known; settle() then waits for the settings read
    // that follows, without which the controls could still show the defaults.
    QVERIFY(connectTo(sim));
    QVERIFY(settle());

    DeviceSettings want;
    expected(want);
    // Compared as text, so a failure shows which values differ instead of a bare false.
    QCOMPARE(Describe(window()->CurrentSettings()), Describe(want));
    // A faulty string gives exactly one message, however many values were lost with it.
    QCOMPARE(m_prompts->messages.size(), readError ? 1 : 0);
    if (readError) {
        QCOMPARE(m_prompts->lastMessage(), kReadError);
        QCOMPARE(m_prompts->messages.constLast().kind, MessageKind::Error);
        QVERIFY(window()->Thread() != nullptr);  // a bad reply does not disconnect
    }
}

// The two strings differ only in the leading 0, which is RBlenHS. After it come RBlenKO 4, RBnum
// 1, RBwaitKO 1, RBup 1, RBwaitHS 5, the count as C (12, so index 11) and RBzum 0. The speed goes
// first, then the tone lengths where the generation has them, then "+p".
void tst_settingswindow::write_moduleHoldsEncodedStrings_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("par");
    QTest::addColumn<QString>("com");
    QTest::addColumn<QString>("hs");
    QTest::addColumn<QStringList>("sent");

    // What FarFromDefaults() is in the module's strings; older firmware keeps its StrHS. Each
    // write is read back to be checked.
    QTest::newRow("older") << kOlderVersion << "041115C0"
                           << "1"
                           << "222" << QStringList{"+r=1", "+p=041115C0", "+p", "+r"};
    QTest::newRow("newer") << kNewerVersion << "41115C0"
                           << "1"
                           << "1F7"
                           << QStringList{"+r=1", "+h=1F7", "+p=41115C0", "+p", "+r", "+h"};
}

void tst_settingswindow::write_moduleHoldsEncodedStrings() {
    QFETCH(QString, version);
    QFETCH(QString, par);
    QFETCH(QString, com);
    QFETCH(QString, hs);
    QFETCH(QStringList, sent);
    SimProcess sim({"--no-pace", "--ignore-speed", "--version", version});
    QVERIFY(connectTo(sim));
    QVERIFY(settle());

    DeviceSettings edited = FarFromDefaults();
    // Moved away from the value the strings expect, so the 4 in them can only come from the click
    // below.
    edited.RBlenKO.choose(0);
    window()->ShowSettings(edited);
    form()->RBlenKO4->click();  // as the user picks
    // The connection has already exchanged lines; counting from here leaves just those of this
    // write.
    const int before = sim.received().size();
    form()->BtnToPCN->trigger();

    // Waits for the checking read as well as the write; by then the module holds the new values
    // and its state can be compared.
    QTRY_COMPARE_WITH_TIMEOUT(sim.received().mid(before), sent, 10000);
    const QMap<QString, QString> state = sim.state();
    QCOMPARE(state.value("par"), par);
    QCOMPARE(state.value("com"), com);
    QCOMPARE(state.value("hs"), hs);
    QVERIFY(m_prompts->messages.isEmpty());
}

// A field without a value would shift the fields after it: "+h=FFFFFFFF22" leaves the module
// with 230 in all three tone lengths. Such a set is never sent; only the generation's own
// entries count.
void tst_settingswindow::write_incompleteSet_sendsNothingAndNamesEntries_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QByteArray>("ini");  // loaded before the write; empty: none
    QTest::addColumn<QString>("typed");   // typed into CBhs0; empty: nothing typed
    QTest::addColumn<QString>("message");

    // 155 lies in no item of the list, so CBhs0 has no index although text is visible in it.
    QTest::newRow("typed tone length") << kNewerVersion << QByteArray() << "155"
                                       << "Не выбрано значение: Длительность тона 1400 Гц";
    // The file sets the three tone lengths alone. The seven entries named are joined by
    // semicolons; RBlenHS is not among them, since this generation does not have it.
    QTest::newRow("file without choices, newer")
        << kNewerVersion << QByteArray("[formCommon]\r\ncbDHS1=2\r\ncbDHS2=2\r\ncbDHS3=2\r\n")
        << QString()
        << "Не выбрано значение: Количество Handshake; Длительность паузы перед Handshake, "
           "сек; Длительность Kissoff, сек; Длительность паузы перед Kissoff, мс; Внутренний "
           "зуммер; Передача номеров телефонов на PCN; Поднимать трубку при переполненной "
           "внутренней памяти";
    // Every entry of the older generation is set but the one only it has.
    QTest::newRow("older, handshake length unset")
        << kOlderVersion
        << QByteArray(
               "[formCommon]\r\ncbHSCount=2\r\ncbSpeed=3\r\nrbDKO2=1\r\nrbTrOff=1\r\n"
               "rbPCNOff=1\r\nrbDPHS4=1\r\nrbZOn=1\r\nrbDPKO3=1\r\n")
        << QString() << "Не выбрано значение: Длительность Handshake, мс";
    // The newer generation does not carry that entry: the same file is written.
    QTest::newRow("newer, older entry unset")
        << kNewerVersion
        << QByteArray(
               "[formCommon]\r\ncbHSCount=2\r\ncbSpeed=3\r\nrbDKO2=1\r\nrbTrOff=1\r\n"
               "rbPCNOff=1\r\nrbDPHS4=1\r\nrbZOn=1\r\nrbDPKO3=1\r\ncbDHS1=2\r\n"
               "cbDHS2=2\r\ncbDHS3=2\r\n")
        << QString() << QString();
}

// Rows with a message expect a refusal that leaves line, module and connection untouched; the row
// without one expects a normal write.
void tst_settingswindow::write_incompleteSet_sendsNothingAndNamesEntries() {
    QFETCH(QString, version);
    QFETCH(QByteArray, ini);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    SimProcess sim({"--no-pace", "--ignore-speed", "--version", version});
    QVERIFY(connectTo(sim));
    QVERIFY(settle());
    // Taken after settle(), so it is the module's state with no request pending.
    const QMap<QString, QString> held = sim.state();
    // Loaded only after the connection's own read is over, which would otherwise replace the
    // file's values in the controls.
    if (!ini.isEmpty()) {
        const QString file = m_dir->filePath(QStringLiteral("job.ini"));
        QVERIFY(WriteAll(file, ini));
        window()->LoadSettingsFile(file);
    }
    if (!typed.isEmpty()) form()->CBhs0->setEditText(typed);
    const int before = sim.received().size();
    form()->BtnToPCN->trigger();

    // Six lines: "+r=", "+h=" and "+p=", then "+p", "+r" and "+h" to check them.
    if (message.isEmpty()) {
        // The write and the read that checks it.
        QTRY_COMPARE_WITH_TIMEOUT(sim.received().size(), before + 6, 10000);
        QVERIFY(m_prompts->messages.isEmpty());
        return;
    }
    // No waiting is needed: the set is refused within the trigger itself, before anything reaches
    // the worker.
    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->messages.constFirst().kind, MessageKind::Error);
    QCOMPARE(m_prompts->lastMessage(), message);
    // Gives a line sent by mistake the time to arrive before the count is compared.
    QVERIFY(settle());
    QCOMPARE(sim.received().size(), before);
    QCOMPARE(sim.state(), held);
    QVERIFY(window()->Thread() != nullptr);  // the connection stays
}

// Each expected list begins with the read that follows the connection, which no click asked for.
// So "rwr" gives four parts: that read, then the clicked read, write and read.
void tst_settingswindow::requestsWhileReadAfterConnect_runInOrderAndNoneIsLost_data() {
    QTest::addColumn<QString>("clicks");  // r: read, w: write
    QTest::addColumn<QStringList>("sent");

    const QStringList read{"+p", "+r", "+h"};
    // FarFromDefaults(), written, and the read that checks it.
    const QStringList write{"+r=1", "+h=1F7", "+p=41115C0", "+p", "+r", "+h"};
    QTest::newRow("write") << "w" << QStringList(read + write);
    QTest::newRow("read, write, read") << "rwr" << QStringList(read + read + write + read);
    QTest::newRow("write twice") << "ww" << QStringList(read + write + write);
}

void tst_settingswindow::requestsWhileReadAfterConnect_runInOrderAndNoneIsLost() {
    QFETCH(QString, clicks);
    QFETCH(QStringList, sent);
    // Slow answers keep the read that follows the connection running while the user clicks.
    SimProcess sim({"--no-pace", "--ignore-speed", "--delay", "150", "--version", kNewerVersion,
                    "--par", "5111491", "--com", "2", "--hs", "A3F"});
    QVERIFY(connectTo(sim));
    // The read that follows may already be under way: count from the version's line.
    const int afterVersion = int(sim.received().indexOf(QStringLiteral("+v"))) + 1;
    QVERIFY(afterVersion > 0);

    // Precondition: if the read had already ended, the clicks would not have to wait and the row
    // would prove nothing.
    QVERIFY(window()->Thread()->Busy());
    QVERIFY(form()->BtnToPCN->isEnabled());
    const DeviceSettings edited = FarFromDefaults();
    window()->ShowSettings(edited);
    // The actions are triggered back to back, without returning to the event loop, so all of them
    // are requested while the first read is running. The write must carry the set shown now, even
    // though earlier reads bring the module's old values before it is sent.
    for (QChar click : clicks) (click == u'w' ? form()->BtnToPCN : form()->BtnFromPCN)->trigger();

    QTRY_COMPARE_WITH_TIMEOUT(sim.received().mid(afterVersion), sent, 20000);
    QVERIFY(settle());
    const QMap<QString, QString> state = sim.state();
    // The simulator started with other values in all three strings, so these can only come from
    // the write.
    QCOMPARE(state.value("par"), QStringLiteral("41115C0"));
    QCOMPARE(state.value("com"), QStringLiteral("1"));
    QCOMPARE(state.value("hs"), QStringLiteral("1F7"));
    // The window shows what the module now holds, not the read overtaken by the write.
    QCOMPARE(Describe(window()->CurrentSettings()), Describe(edited));
    QVERIFY(m_prompts->messages.isEmpty());
}

// A modal window (the upload's, a message box) holds the program: a write waiting behind the
// read that follows the connection goes only once it has closed, and goes then without any
// further click.
void tst_settingswindow::requestWhileModalWindowOpen_goesOnceItCloses() {
    SimProcess sim({"--no-pace", "--ignore-speed", "--delay", "150", "--version", kNewerVersion});
    QVERIFY(connectTo(sim));
    // The write has to be queued behind a running read; with an idle worker it could go out before
    // the dialog opens.
    QVERIFY(window()->Thread()->Busy());
    window()->ShowSettings(FarFromDefaults());
    form()->BtnToPCN->trigger();
    // A child of the window but on the stack: it is destroyed when the test returns, before
    // cleanup() destroys its parent, so it is not deleted twice.
    QDialog modal(window());
    modal.setModal(true);
    // show() returns at once, unlike exec(), so the test can go on while the dialog blocks the
    // window.
    modal.show();
    // Without an active modal widget the check for a held-back write would pass for the wrong
    // reason.
    QCOMPARE(QApplication::activeModalWidget(), &modal);

    // The read has ended and the worker waits; the write does not go meanwhile.
    QVERIFY(QTest::qWaitFor([this] { return m_rig->probe().Idle(); }, 15000));
    // "+r=" is the first line of a write, so its absence shows that no part of one was sent; the
    // read's "+r" has no equals sign and does not match.
    QVERIFY2(!sim.received().join(u' ').contains(QStringLiteral("+r=")),
             qPrintable(sim.received().join(u' ')));
    // From here nothing is clicked; the waiting write has to start by itself.
    modal.hide();
    QTRY_VERIFY_WITH_TIMEOUT(sim.received().contains(QStringLiteral("+p=41115C0")), 10000);
    QVERIFY(settle());
    QCOMPARE(sim.state().value("par"), QStringLiteral("41115C0"));
    QVERIFY2(m_prompts->messages.isEmpty(), qPrintable(m_prompts->lastMessage()));
}

void tst_settingswindow::defaults_setControlsAndSendNothing() {
    SimProcess sim({"--no-pace", "--ignore-speed", "--version", kOlderVersion, "--par", "31120150",
                    "--com", "1"});
    QVERIFY(connectTo(sim));
    QVERIFY(settle());
    const DeviceSettings module = window()->CurrentSettings();
    // If the module held the defaults, setting them would change nothing and the test could not
    // tell.
    QVERIFY(!(module == DeviceSettings::Defaults()));
    const int before = sim.received().size();

    form()->BtnDefSet->trigger();
    QVERIFY(window()->CurrentSettings() == DeviceSettings::Defaults());
    // Checked straight after the trigger: the defaults start no work on the connection.
    QVERIFY(!window()->Thread()->Busy());

    // The next lines on the line are the read's: the defaults sent nothing before them.
    form()->BtnFromPCN->trigger();
    // A read of the older generation is two lines, "+p" and "+r".
    QTRY_COMPARE_WITH_TIMEOUT(sim.received().size(), before + 2, 10000);
    QVERIFY(settle());
    QCOMPARE(sim.received().mid(before), (QStringList{"+p", "+r"}));
    QCOMPARE(sim.state().value("par"), QStringLiteral("31120150"));
    // The read brings back the module's own values over the defaults, which shows that the module
    // kept them.
    QCOMPARE(Describe(window()->CurrentSettings()), Describe(module));
}

void tst_settingswindow::close_writesCurrentIniAndReopenFindsIt() {
    SimProcess sim({"--no-pace", "--ignore-speed", "--version", kNewerVersion});
    QVERIFY(connectTo(sim));
    QVERIFY(settle());
    DeviceSettings edited = FarFromDefaults();
    // One group without a choice and, below, one text that names no item: the file must bring
    // unset values back as unset, not as defaults.
    edited.RBwaitKO.clear();
    window()->ShowSettings(edited);
    form()->CBhs1->setEditText("95");
    // 95 is no item, so the expected set holds no index for this list; the typed text itself is
    // not expected back.
    edited.CBhs[1].setIndex(-1);

    QVERIFY(window()->close());
    // Closing also ends the connection: the worker is gone and "+rb" has been sent to the module.
    QVERIFY(window()->Thread() == nullptr);
    QVERIFY(sim.waitForReceivedLine("+rb", 5000));
    QVERIFY(QFileInfo::exists(m_rig->probe().CurrentIniPath()));

    reopen();
    // The file carries the port as well as the settings, so the reopened window knows it without a
    // new connection.
    QCOMPARE(window()->Port(), sim.portName());
    QCOMPARE(Describe(window()->CurrentSettings()), Describe(edited));
    QVERIFY(m_prompts->messages.isEmpty());
}

// A full disk is the one failure no other folder gets round: the close stays abandoned.
void tst_settingswindow::close_currentIniCannotBeWritten_abandonsClose() {
    const QString ini = m_rig->probe().CurrentIniPath();
    {
        FileSizeLimit full(16);
        QVERIFY(!window()->close());
    }
    // The refused close leaves the window open, so the settings in it are not lost.
    QVERIFY(window()->isVisible());
    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->messages[0].kind, MessageKind::Error);
    QVERIFY2(m_prompts->lastMessage().contains(QDir::toNativeSeparators(ini)),
             qPrintable(m_prompts->lastMessage()));
    // The failed attempt leaves no partial file for a later start to read.
    QVERIFY(!QFileInfo::exists(ini));

    // The same window closes normally once the file can be written, so a refused close does not
    // block later ones.
    QVERIFY(window()->close());
    QVERIFY(QFileInfo(ini).isFile());
}

// The suffix counts in any letter case, so "set.Ini" keeps its name. Another one is kept and
// ".ini" added after it: "set.txt" becomes "set.txt.ini", and that is the file the question is
// about.
void tst_settingswindow::saveByDialog_data() {
    QTest::addColumn<QString>("returned");
    QTest::addColumn<QStringList>("existing");  // files there before, all holding "old"
    QTest::addColumn<int>("answer");            // -1: no question expected
    QTest::addColumn<QString>("written");       // empty: nothing written

    QTest::newRow("no extension") << "set" << QStringList{} << -1 << "set.ini";
    // Asked about the file written, after ".ini" is added.
    QTest::newRow("no extension, set.ini exists, Yes")
        << "set" << QStringList{"set.ini"} << 1 << "set.ini";
    QTest::newRow("no extension, set.ini exists, No") << "set" << QStringList{"set.ini"} << 0 << "";
    QTest::newRow("no extension, only set exists: no question")
        << "set" << QStringList{"set"} << -1 << "set.ini";
    QTest::newRow(".Ini exists, Yes") << "set.Ini" << QStringList{"set.Ini"} << 1 << "set.Ini";
    QTest::newRow(".ini exists, No") << "set.ini" << QStringList{"set.ini"} << 0 << "";
    QTest::newRow(".txt") << "set.txt" << QStringList{} << -1 << "set.txt.ini";
    // Both names exist, but only one question is expected, about "set.txt.ini"; after No, both
    // still hold "old".
    QTest::newRow(".txt, set.txt.ini exists, No")
        << "set.txt" << QStringList{"set.txt", "set.txt.ini"} << 0 << "";
    QTest::newRow("cancelled") << "" << QStringList{} << -1 << "";
}

void tst_settingswindow::saveByDialog() {
    QFETCH(QString, returned);
    QFETCH(QStringList, existing);
    QFETCH(int, answer);
    QFETCH(QString, written);
    for (const QString& name : existing) QVERIFY(WriteAll(m_dir->filePath(name), "old"));
    // A cancelled dialog returns an empty name. It is passed as it is, because filePath() of an
    // empty name would give the folder's path.
    m_prompts->answerSave(returned.isEmpty() ? QString() : m_dir->filePath(returned));
    // The answer is scripted before the save starts, because the question comes up during the
    // trigger.
    if (answer >= 0) m_prompts->answerQuestion(answer == 1);
    const DeviceSettings edited = FarFromDefaults();
    window()->ShowSettings(edited);

    form()->BtnSaveSet->trigger();

    QCOMPARE(m_prompts->saveDialogs.size(), 1);
    const FileDialogSpec& spec = m_prompts->saveDialogs[0];
    QCOMPARE(spec.title, QString());
    QCOMPARE(spec.folder, QCoreApplication::applicationDirPath());
    QCOMPARE(spec.filter, QStringLiteral("Ini File|*.ini"));
    QCOMPARE(spec.defaultSuffix, QString());
    // Compares the whole list, so a second question or an unexpected one fails as well.
    QCOMPARE(m_prompts->questions,
             answer >= 0 ? QStringList{"Файл существует. Заменить?"} : QStringList{});
    QVERIFY(m_prompts->messages.isEmpty());

    // A replaced file is already listed and must not be added twice. Comparing the complete folder
    // also catches a leftover temporary file or one saved under the wrong name.
    QStringList expectedFiles = existing;
    if (!written.isEmpty() && !expectedFiles.contains(written)) expectedFiles << written;
    expectedFiles.sort();
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files, QDir::Name), expectedFiles);
    for (const QString& name : existing) {
        // Covers a refused replacement and a neighbour such as "set", which must survive when
        // "set.ini" is written.
        if (name != written) QCOMPARE(ReadAll(m_dir->filePath(name)), QByteArray("old"));
    }
    if (!written.isEmpty()) {
        // The controls still show the edited set, so a default one is shown first; the match below
        // can then only come from the file.
        DeviceSettings loaded;
        window()->ShowSettings(loaded);
        window()->LoadSettingsFile(m_dir->filePath(written));
        QCOMPARE(Describe(window()->CurrentSettings()), Describe(edited));
    }
}

void tst_settingswindow::saveFailure_namesFileAndKeepsPreviousFile() {
    // The parent "plain" is made an ordinary file, so nothing can be created beneath it, whatever
    // rights the test runs with.
    const QString path = m_dir->filePath("plain/set.ini");
    QVERIFY(WriteAll(m_dir->filePath("plain"), "a file, not a folder"));
    m_prompts->answerSave(path);
    const DeviceSettings before = window()->CurrentSettings();

    form()->BtnSaveSet->trigger();

    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->messages[0].kind, MessageKind::Error);
    QVERIFY2(m_prompts->lastMessage().contains(QDir::toNativeSeparators(path)),
             qPrintable(m_prompts->lastMessage()));
    QCOMPARE(ReadAll(m_dir->filePath("plain")), QByteArray("a file, not a folder"));
    // A failed save leaves the controls as they were, so the user can try again elsewhere.
    QVERIFY(window()->CurrentSettings() == before);
    // The direct call reports the failure to its caller too, not just by a message. It comes after
    // the message checks so that it cannot affect their count.
    QVERIFY(!window()->SaveSettingsFile(path));
}

void tst_settingswindow::loadByDialog_loadsReturnedNameUnchanged() {
    // Loading takes the name as returned, while saving would have added ".ini" to this one.
    const QString path = m_dir->filePath("saved.txt");
    QVERIFY(
        WriteAll(path, "[Connect]\r\nComPort=COM9\r\n[formCommon]\r\nrbTrOn=1\r\ncbSpeed=9\r\n"));

    // The cancelled dialog comes first, while the window still holds its defaults and no port, so
    // any change would show.
    m_prompts->answerOpen(QString());
    form()->BtnLoadSet->trigger();  // cancelled: nothing changes
    QVERIFY(window()->CurrentSettings() == DeviceSettings::Defaults());
    QCOMPARE(window()->Port(), QString());

    m_prompts->answerOpen(path);
    form()->BtnLoadSet->trigger();
    // Both dialogs count, the cancelled one too; index 1 is the one that returned the file.
    QCOMPARE(m_prompts->openDialogs.size(), 2);
    QCOMPARE(m_prompts->openDialogs[1].folder, QCoreApplication::applicationDirPath());
    QCOMPARE(m_prompts->openDialogs[1].filter, QStringLiteral("Ini File|*.ini"));
    QCOMPARE(window()->Port(), QStringLiteral("COM9"));
    const DeviceSettings loaded = window()->CurrentSettings();
    QCOMPARE(loaded.RBup.choice(), 1);
    QVERIFY(form()->RBup1->isChecked());
    // The list has no item 9: the speed ends up unset rather than at the nearest item or the
    // previous one.
    QCOMPARE(loaded.SpeedCB.index(), -1);
    // The file says nothing about this entry, and loading clears it instead of keeping the default
    // shown before; the same holds for the handshake count below.
    QCOMPARE(loaded.RBzum.choice(), -1);
    QVERIFY(!form()->RBzum0->isChecked() && !form()->RBzum1->isChecked());
    QCOMPARE(loaded.HShCountCB.index(), -1);
    // Values that are absent or out of range are not reported on loading; they show as unset
    // controls.
    QVERIFY(m_prompts->messages.isEmpty());
}

QTEST_MAIN(tst_settingswindow)
#include "tst_settingswindow.moc"
