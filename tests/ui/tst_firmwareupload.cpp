// The firmware upload through the real windows, the real worker and the module simulator on
// a pseudo-terminal: full uploads of both images, the module's settings kept before and written
// back after only when the user says so, the refusal, the language dialog, the failures of the
// backup, the bootloader switch, the erase, a block and the link with what they leave beneath
// their messages, and the recovery of a module left in its bootloader.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "firmware/FirmwareBlocks.h"
#include "firmware/window/FrmFWupdateUnit.h"
#include "firmware/window/FrmSelectVersUnit.h"
#include "settings/DeviceCodec.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsHistory.h"
#include "support/CliRun.h"
#include "support/HistoryRecords.h"
#include "support/SimProcess.h"
#include "support/TestFiles.h"
#include "support/TestText.h"
#include "support/window/WindowRig.h"
#include "ui/window/ConnectFormUnit.h"
#include "ui/window/MainFormUnit.h"
#include "ui_ConnectFormUnit.h"
#include "ui_FrmFWupdateUnit.h"
#include "ui_FrmSelectVersUnit.h"
#include "ui_MainFormUnit.h"

namespace {

const QString kSuccess = QStringLiteral("Прошивка прошла успешно");
const QString kImageFailed = QStringLiteral("Не удалось получить файл прошивки");
const QString kBootFailed = QStringLiteral("Ошибка перехода к бутлоадеру");
const QString kEraseFailed = QStringLiteral("Ошибка стирания прошивки");
const QString kBlockFailed = QStringLiteral("Ошибка записи очередного блока прошивки");
const QString kWorkerLost = QStringLiteral("Прошивка прервана: связь с прибором потеряна");
const QString kNotStarted = QStringLiteral("Прошивка не начата: в прибор ничего не отправлено.");
// The backup's read before "+BL", of a module of the newer generation.
const QStringList kBackupRead{"+p", "+r", "+h"};

using Held = QMap<QString, QString>;  // what SimProcess::state() gives

// Cancel and CloseBox both have to count as no confirmation.
enum class DialogEnd { Ok, Cancel, CloseBox };

// Gives the bytes of the .hex text itself, for comparison with sim.image(). A file that cannot be
// opened yields an empty array.
QByteArray EmbeddedFile(const QString& name) {
    QFile file(QStringLiteral(ULVARN_FIRMWARE_DIR "/") + name + QStringLiteral(".hex"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Cuts a block line at its first colon, so a line starting "+W018C:" becomes "+W018C", and keeps
// other lines whole. A mistake in the order of blocks then shows without their long data.
QStringList BlockPrefixes(const QStringList& lines) {
    QStringList prefixes;
    for (const QString& line : lines)
        prefixes << (line.startsWith(u"+W") ? line.section(u':', 0, 0) : line);
    return prefixes;
}

// What the box of an upload that failed at block, the module in its bootloader, tells beneath
// its message.
QString DetailsOfFailedBlock(int block, const QString& line, int written, bool connected,
                             const QString& backupPath) {
    const QString wayBack = connected ? QStringLiteral(
                                            "«Прошивка → Загрузить» ещё раз или, после отключения, "
                                            "«Соединение → Восстановить прошивку…»")
                                      : QStringLiteral("«Соединение → Восстановить прошивку…»");
    return QStringList{QStringLiteral("Не записан блок %1 (%2); записано блоков: %3 из 286.")
                           .arg(block)
                           .arg(line)
                           .arg(written),
                       QStringLiteral("Прибор остался в режиме загрузчика: прошивка стёрта и "
                                      "записана не до конца, и после перезапуска он будет ждать "
                                      "новую."),
                       QStringLiteral("Чтобы закончить прошивку: ") + wayBack,
                       QStringLiteral("Резервная копия настроек сохранена: ") + backupPath}
        .join(u'\n');
}

// The history's backup records of one port, newest first.
QList<HistoryEntry> BackupsOf(const QString& port) {
    return HistoryOf(port, HistoryEvent::Backup);
}

}  // namespace

class tst_firmwareupload : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fullUpload_writesBlocks1To285ThenBlock0AndDisconnects_data();
    void fullUpload_writesBlocks1To285ThenBlock0AndDisconnects();
    void successfulUpload_backupWrittenBackOnlyOnYes_data();
    void successfulUpload_backupWrittenBackOnlyOnYes();
    void restoreConnectionLost_backupNamedInHistory();
    void backupNotKept_nothingMoreIsSent_data();
    void backupNotKept_nothingMoreIsSent();
    void wrongSpeed_refusesWithoutDialogOrCommand();
    void languageDialogNotConfirmed_noUploadAndNextDialogOpensOnRussian_data();
    void languageDialogNotConfirmed_noUploadAndNextDialogOpensOnRussian();
    void imageWithoutBlocks_reportsImageFailureAndSendsNothing_data();
    void imageWithoutBlocks_reportsImageFailureAndSendsNothing();
    void singleBlockImage_writesBlock0AfterErase();
    void closeRequestDuringUpload_isIgnoredAndUploadSucceeds();
    void bootFailed_showsBootloaderErrorAndKeepsConnection();
    void settingsWriteWaitingAtUpload_isDroppedNotSentAfterIt();
    void eraseFailed_showsEraseErrorAndKeepsConnection();
    void blockFailed_showsBlockErrorKeepsConnectionAndNextUploadStartsFromBootloader();
    void moduleVanishes_showsBlockErrorWithCauseAndDisconnects();
    void workerReleasedDuringUpload_endsWithLostLinkNotSuccess();
    void recoverFromMenu_asksFirstAndFlashesOnlyAModuleWithoutFirmware_data();
    void recoverFromMenu_asksFirstAndFlashesOnlyAModuleWithoutFirmware();

private:
    // Connects to the simulator through the dialog and waits until the settings read that
    // follows the version read has ended.
    bool connectTo(SimProcess& sim, int speedIndex = kSpeed19200) {
        return m_rig->connectTo(sim, speedIndex);
    }
    // Runs the upload command, the language dialog answered with the image and the end.
    void upload(bool rus = true, DialogEnd end = DialogEnd::Ok);
    bool stillConnected() const;
    Ui::TMainForm* form() const { return m_rig->form(); }

    std::unique_ptr<WindowRig> m_rig;
    TMainForm* m_window = nullptr;         // m_rig's
    ScriptedPrompts* m_prompts = nullptr;  // m_rig's
    bool m_pickRus = true;
    DialogEnd m_dialogEnd = DialogEnd::Ok;
    QList<bool> m_dialogOpenedOnRus;  // per language dialog: RB_Rus selected and fwRus set
    // What the upload window showed.
    QString m_firstLabel;
    QString m_lastLabel;
    QString m_imageLine;
    QString m_lastFigures;
    // Filled from valueChanged, which Qt emits only when the value differs, so a write that leaves
    // the bar where it was adds nothing here.
    QList<int> m_positions;
    // Stays -1 until the upload window has run to its end.
    int m_maximum = -1;
    bool m_stillShownAfterCloseRequest = false;
    // Runs inside the upload window at every progress change.
    std::function<void(TFrmFWupdate*, int)> m_onProgress;
};

void tst_firmwareupload::init() {
    m_pickRus = true;
    m_dialogEnd = DialogEnd::Ok;
    m_dialogOpenedOnRus.clear();
    m_firstLabel.clear();
    m_lastLabel.clear();
    m_imageLine.clear();
    m_lastFigures.clear();
    m_positions.clear();
    m_maximum = -1;
    m_stillShownAfterCloseRequest = false;
    m_onProgress = nullptr;

    m_rig = std::make_unique<WindowRig>();
    m_window = m_rig->window.get();
    m_prompts = &m_rig->prompts;
    m_prompts->onDialog("TFrmSelectVers", [this](QDialog* dialog) {
        auto* select = static_cast<TFrmSelectVers*>(dialog);
        select->show();
        m_dialogOpenedOnRus << (select->form()->RB_Rus->isChecked() && select->fwRus());
        (m_pickRus ? select->form()->RB_Rus : select->form()->RB_Eng)->click();
        switch (m_dialogEnd) {
            case DialogEnd::Ok:
                select->form()->Btn_OK->click();
                break;
            case DialogEnd::Cancel:
                select->form()->BtnCancel->click();
                break;
            case DialogEnd::CloseBox:
                select->close();
                break;
        }
        return select->result();
    });
    // The upload window runs for real; the test only watches it.
    m_prompts->onDialog("TFrmFWupdate", [this](QDialog* dialog) {
        auto* window = static_cast<TFrmFWupdate*>(dialog);
        m_firstLabel = window->form()->Label1->text();
        connect(window->form()->ProgressBar1, &QProgressBar::valueChanged, window,
                [this, window](int value) {
                    m_positions << value;
                    if (m_onProgress) m_onProgress(window, value);
                });
        const int result = window->exec();
        m_lastLabel = window->form()->Label1->text();
        m_imageLine = window->form()->ImageLabel->text();
        m_lastFigures = window->form()->FiguresLabel->text();
        m_maximum = window->form()->ProgressBar1->maximum();
        return result;
    });
}

void tst_firmwareupload::cleanup() {
    m_rig.reset();
    // The sources installed by tests refer to those tests' local variables, so none may stay in
    // place for the next test.
    SetFirmwareImageSource({});
}

// The command opens its dialogs while trigger() is running, so the messages, positions and labels
// are complete when this returns and callers can check them at once.
void tst_firmwareupload::upload(bool rus, DialogEnd end) {
    m_pickRus = rus;
    m_dialogEnd = end;
    // A failure here is recorded but leaves only this helper; the calling test goes on to its own
    // checks.
    QVERIFY(form()->BtnFwLoad->isEnabled());
    form()->BtnFwLoad->trigger();
}

// Tells whether the connection outlived an upload that did not succeed, waiting up to five seconds
// for the window and worker to settle.
bool tst_firmwareupload::stillConnected() const {
    // The worker marks itself idle just after posting its last notification.
    return QTest::qWaitFor(
        [this] {
            // Thread() is tested first because the last condition dereferences it. The window's
            // state, the connect tag, the upload command and the idle worker must all agree at the
            // same moment.
            return m_window->Thread() != nullptr && m_window->Connected() &&
                   m_rig->probe().ConnectTag() == 1 && form()->BtnFwLoad->isEnabled() &&
                   !m_window->Thread()->Busy();
        },
        5000);
}

void tst_firmwareupload::fullUpload_writesBlocks1To285ThenBlock0AndDisconnects_data() {
    QTest::addColumn<bool>("rus");
    QTest::newRow("FirmwareRus") << true;
    QTest::newRow("FirmwareEng") << false;
}

void tst_firmwareupload::fullUpload_writesBlocks1To285ThenBlock0AndDisconnects() {
    QFETCH(bool, rus);
    const QString name = FirmwareImageName(rus);
    SimProcess sim({"--no-pace"});
    QVERIFY(connectTo(sim));
    const qsizetype before = sim.received().size();
    m_prompts->answerQuestion(false);

    upload(rus);

    QCOMPARE(m_window->IsFwRus(), rus);
    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->messages.first().kind, MessageKind::Information);
    QCOMPARE(m_prompts->messages.first().text, kSuccess);
    QCOMPARE(m_prompts->questions.size(), 1);
    QCOMPARE(m_window->Thread(), nullptr);
    QVERIFY(!m_window->Connected());
    QCOMPARE(m_rig->probe().ConnectTag(), 0);

    const QStringList blocks = PrepareFirmware(name).lines;
    QCOMPARE(blocks.size(), 286);
    QStringList expected = kBackupRead + QStringList{"+BL", "+BE"};
    expected << blocks.mid(1) << blocks.first() << "+rb";
    QVERIFY(sim.waitForReceived(int(before + expected.size()), 5000));
    const QStringList sent = sim.received().mid(before);
    QCOMPARE(BlockPrefixes(sent), BlockPrefixes(expected));
    QCOMPARE(sent, expected);
    QCOMPARE(sim.image(), EmbeddedFile(name));

    QList<int> positions{1};
    for (int p = 3; p <= 286; ++p) positions << p;
    QCOMPARE(m_positions, positions);
    QCOMPARE(m_maximum, 286);
    QCOMPARE(m_firstLabel, QStringLiteral("ПОДГОТОВКА К ПРОШИВКЕ, ЖДИТЕ"));
    QCOMPARE(m_lastLabel, QStringLiteral("ИДЕТ ПРОШИВКА, ЖДИТЕ"));
    // Beside the specified texts: the image and the figures, block 0 on its way.
    QCOMPARE(m_imageLine, (rus ? QStringLiteral("Образ: русскоязычная версия")
                               : QStringLiteral("Образ: англоязычная версия")) +
                              QStringLiteral(", без номера версии · в приборе: VER 02.001.033"));
    QVERIFY2(m_lastFigures.startsWith(QStringLiteral("Записано блоков: 285 из 286 · 99%")),
             qPrintable(m_lastFigures));
    // The status bar tells of the upload, not of anything before it.
    QVERIFY2(m_rig->probe().StatusPanel(3)->text().startsWith(kSuccess),
             qPrintable(m_rig->probe().StatusPanel(3)->text()));
}

// The module's settings are kept before "+BL". After the upload one question: Yes connects
// again once the new firmware runs, writes them in its generation and checks them; No leaves
// the module as its new firmware starts and the window as the user had it.
void tst_firmwareupload::successfulUpload_backupWrittenBackOnlyOnYes_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("reads");        // the backup's read
    QTest::addColumn<QStringList>("afterUpload");  // what goes out after the upload's "+rb"
    QTest::addColumn<Held>("held");                // the module's settings at the end

    // Far from the defaults, at the firmware speed.
    QTest::newRow("Yes: newer module, new firmware on its defaults")
        << QStringList{"--par", "41115C0", "--hs", "1F7", "--flash-resets"} << true << kBackupRead
        << QStringList{"+sp",    "+v",         "+p", "+r", "+h", "+r=3",
                       "+h=1F7", "+p=41115C0", "+p", "+r", "+h"}
        << Held{{"par", "41115C0"}, {"com", "3"}, {"hs", "1F7"}, {"version", "VER 02.001.033"}};
    // The older read carries no tone lengths: the newer firmware gets the program's defaults.
    QTest::newRow("Yes: older module flashed to the newer generation")
        << QStringList{"--version",         "VER 02.001.032", "--par",         "041115C0",
                       "--flashed-version", "VER 02.001.033", "--flash-resets"}
        << true << QStringList{"+p", "+r"}
        << QStringList{"+sp",    "+v",         "+p", "+r", "+h", "+r=3",
                       "+h=222", "+p=41115C0", "+p", "+r", "+h"}
        << Held{{"par", "41115C0"}, {"com", "3"}, {"hs", "222"}, {"version", "VER 02.001.033"}};
    QTest::newRow("No: left on the new firmware's defaults")
        << QStringList{"--par", "41115C0", "--hs", "1F7", "--flash-resets"} << false << kBackupRead
        << QStringList{}
        << Held{{"par", "1020321"}, {"com", "3"}, {"hs", "222"}, {"version", "VER 02.001.033"}};
}

void tst_firmwareupload::successfulUpload_backupWrittenBackOnlyOnYes() {
    QFETCH(QStringList, simArgs);
    QFETCH(bool, yes);
    QFETCH(QStringList, reads);
    QFETCH(QStringList, afterUpload);
    QFETCH(Held, held);
    SimProcess sim(QStringList{"--no-pace", "--erase-ms", "0"} + simArgs);
    QVERIFY(connectTo(sim));
    const QMap<QString, QString> before = sim.state();
    const bool verBef33 = before.value("version").endsWith(u"032");
    // An edit of the user's since the connection: the backup's read must not replace it.
    form()->CBhs2->setCurrentIndex(form()->CBhs2->currentIndex() == 3 ? 4 : 3);
    const DeviceSettings edited = m_window->CurrentSettings();
    const qsizetype sentBefore = sim.received().size();
    m_prompts->answerQuestion(yes);

    upload();

    QCOMPARE(m_prompts->questions.size(), 1);
    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->lastMessage(), kSuccess);
    // The backup: what the module held, kept before "+BL" went out.
    const QList<HistoryEntry> backups = BackupsOf(sim.portName());
    QCOMPARE(backups.size(), 1);
    QCOMPARE(backups.first().label, QStringLiteral("перед прошивкой"));
    QCOMPARE(backups.first().version, before.value("version"));
    QCOMPARE(StringsOfFile(backups.first().path, verBef33),
             (DeviceStrings{before.value("com"), before.value("par"),
                            verBef33 ? QString() : before.value("hs")}));

    if (yes) {
        QTRY_VERIFY_WITH_TIMEOUT(m_rig->probe().StatusPanel(3)->text().startsWith(
                                     QStringLiteral("Настройки записаны и проверены")),
                                 kConnectMs);
        QVERIFY(stillConnected());
        QCOMPARE(m_rig->probe().ChangedEntries(), 0);
    } else {
        // Without a worker nothing more can go to the module.
        QCOMPARE(m_window->Thread(), nullptr);
        QCOMPARE(m_window->CurrentSettings(), edited);
        QVERIFY(m_rig->probe().StatusPanel(3)->text().startsWith(kSuccess));
    }
    QCOMPARE(m_prompts->messages.size(), 1);
    const QStringList sent = sim.received().mid(sentBefore);
    QCOMPARE(sent.mid(0, reads.size() + 2), (reads + QStringList{"+BL", "+BE"}));
    const qsizetype uploadEnd = sent.indexOf(QStringLiteral("+rb"));
    QVERIFY(sent.at(uploadEnd - 1).startsWith(QStringLiteral("+W0000:")));
    QCOMPARE(sent.mid(uploadEnd + 1), afterUpload);
    const QMap<QString, QString> after = sim.state();
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
}

// Yes, but the module is gone before the new connection reads it: the backup is not written,
// and the message says where it is kept.
void tst_firmwareupload::restoreConnectionLost_backupNamedInHistory() {
    SimProcess sim({"--no-pace", "--erase-ms", "0"});
    QVERIFY(connectTo(sim));
    // The backup's read, "+BL", "+BE", 286 blocks and "+rb" go; the next line pulls the port.
    QVERIFY(sim.control(QStringLiteral("vanish-after-lines %1").arg(3 + 2 + 286 + 1 + 1)));
    const qsizetype before = sim.received().size();
    m_prompts->answerQuestion(true);

    upload();

    QTRY_COMPARE_WITH_TIMEOUT(m_prompts->messages.size(), 3, kConnectMs);
    QCOMPARE(m_prompts->messages.at(0).text, kSuccess);
    // Told as the connection ends, before the connection's own message.
    QCOMPARE(m_prompts->messages.at(2).text, WithCause(kExchangeError, kCauseGone));
    const QList<HistoryEntry> backups = BackupsOf(sim.portName());
    QCOMPARE(backups.size(), 1);
    QCOMPARE(m_prompts->messages.at(1).kind, MessageKind::Error);
    QCOMPARE(m_prompts->messages.at(1).text,
             QStringLiteral("Резервная копия настроек не записана в прибор. Она хранится в "
                            "истории настроек: ") +
                 backups.first().path);
    QCOMPARE(m_window->Thread(), nullptr);
    const QStringList sent = sim.received().mid(before);
    QCOMPARE(sent.mid(sent.indexOf(QStringLiteral("+rb"))), (QStringList{"+rb", "+sp"}));
}

// Without a backup there is no upload: a reply that does not decode, or a history that cannot
// be written. The message says so and the module gets nothing but the read.
void tst_firmwareupload::backupNotKept_nothingMoreIsSent_data() {
    QTest::addColumn<bool>("historyBlocked");
    QTest::addColumn<QString>("first");  // the message's first line
    QTest::addColumn<QString>("details");
    QTest::newRow("settings reply not decodable")
        << false << "Резервная копия настроек не сохранена: ответ прибора не читается."
        << "Ошибка считывания информации из прибора";
    QTest::newRow("history folder cannot be made")
        << true << "Резервная копия настроек не сохранена (" << QString();
}

void tst_firmwareupload::backupNotKept_nothingMoreIsSent() {
    QFETCH(bool, historyBlocked);
    QFETCH(QString, first);
    QFETCH(QString, details);
    SimProcess sim({"--no-pace"});
    QVERIFY(connectTo(sim));
    QTemporaryDir files;
    const QString blocked = files.filePath(QStringLiteral("history"));
    if (historyBlocked) {
        // A file where the folder would be: nobody, root included, makes a folder inside it.
        QVERIFY(WriteAll(blocked, "not a folder"));
        m_rig->probe().SetHistory(blocked, 100);
    } else {
        QVERIFY(sim.control(QStringLiteral("par 1Z20321")));
    }
    const qsizetype before = sim.received().size();

    upload();

    QCOMPARE(m_prompts->messages.size(), 1);
    const ScriptedPrompts::Shown told = m_prompts->messages.first();
    QCOMPARE(told.kind, MessageKind::Error);
    QVERIFY2(told.text.startsWith(first), qPrintable(told.text));
    QVERIFY2(told.text.endsWith(kNotStarted), qPrintable(told.text));
    QVERIFY2(told.details.startsWith(details), qPrintable(told.details));
    QVERIFY(m_prompts->questions.isEmpty());
    QVERIFY(stillConnected());
    QCOMPARE(sim.received().mid(before), kBackupRead);
    QCOMPARE(sim.state().value(QStringLiteral("mode")), QStringLiteral("normal"));
}

void tst_firmwareupload::wrongSpeed_refusesWithoutDialogOrCommand() {
    // With this option the connection at 9600 succeeds, so the refusal comes from the upload
    // command and not from a failed connect.
    SimProcess sim({"--no-pace", "--ignore-speed"});
    QVERIFY(connectTo(sim, kSpeed9600));
    QCOMPARE(m_window->Speed(), 9600);
    const qsizetype before = sim.received().size();

    upload();

    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->messages.first().kind, MessageKind::Information);
    QCOMPARE(m_prompts->lastMessage(),
             QStringLiteral("Прошивка возможна только на скорости 19200"));
    QVERIFY(!m_prompts->dialogsRun.contains("TFrmSelectVers"));
    QVERIFY(!m_prompts->dialogsRun.contains("TFrmFWupdate"));
    // No command was handed to the worker, and the received count below confirms that nothing went
    // out on the line either.
    QCOMPARE(m_window->Thread()->Command(), 0);
    QVERIFY(stillConnected());
    QCOMPARE(sim.received().size(), before);
}

void tst_firmwareupload::languageDialogNotConfirmed_noUploadAndNextDialogOpensOnRussian_data() {
    QTest::addColumn<bool>("rus");
    QTest::addColumn<DialogEnd>("end");
    QTest::newRow("Англоязычная, Отмена") << false << DialogEnd::Cancel;
    QTest::newRow("Англоязычная, close box") << false << DialogEnd::CloseBox;
    QTest::newRow("Русcкоязычная, Отмена") << true << DialogEnd::Cancel;
}

void tst_firmwareupload::languageDialogNotConfirmed_noUploadAndNextDialogOpensOnRussian() {
    QFETCH(bool, rus);
    QFETCH(DialogEnd, end);
    SimProcess sim({"--no-pace"});
    QVERIFY(connectTo(sim));
    const qsizetype before = sim.received().size();

    upload(rus, end);
    // The window takes over the selection even from a dialog that was not confirmed, so a row with
    // false leaves IsFwRus() false here.
    QCOMPARE(m_window->IsFwRus(), rus);
    upload(true, DialogEnd::Cancel);

    // The second dialog opens on Russian although the first may have been left on English: the
    // earlier selection is not carried into it.
    QCOMPARE(m_dialogOpenedOnRus, (QList<bool>{true, true}));
    QCOMPARE(m_window->IsFwRus(), true);
    QVERIFY(!m_prompts->dialogsRun.contains("TFrmFWupdate"));
    QVERIFY(m_prompts->messages.isEmpty());
    QCOMPARE(m_window->Thread()->Command(), 0);
    QVERIFY(stillConnected());
    QCOMPARE(sim.received().size(), before);
}

void tst_firmwareupload::imageWithoutBlocks_reportsImageFailureAndSendsNothing_data() {
    QTest::addColumn<bool>("found");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("missing image") << false << QStringList();
    QTest::newRow("image without lines") << true << QStringList();
    // The record has the full length, 9 + 32 + 2 = 43 characters, so only its digits can cause the
    // rejection.
    QTest::newRow("a non-hex pair")
        << true
        << QStringList{QStringLiteral(":10000000") + QString(32, u'Z') + QStringLiteral("00")};
    // The digits are valid hex, but the line has 17 characters where a 16-byte record has 43.
    QTest::newRow("a line of another length") << true << QStringList{":1000000000112233"};
}

void tst_firmwareupload::imageWithoutBlocks_reportsImageFailureAndSendsNothing() {
    QFETCH(bool, found);
    QFETCH(QStringList, lines);
    // Captures by reference, which holds because the upload runs while this function's variables
    // are alive.
    SetFirmwareImageSource([&](const QString&, QStringList& out) {
        out = lines;
        return found;
    });
    SimProcess sim({"--no-pace"});
    QVERIFY(connectTo(sim));
    const qsizetype before = sim.received().size();

    upload();

    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->messages.first().kind, MessageKind::Error);
    QCOMPARE(m_prompts->lastMessage(), kImageFailed);
    QVERIFY(!m_prompts->dialogsRun.contains("TFrmFWupdate"));
    QCOMPARE(m_window->Thread()->Command(), 0);
    QVERIFY(stillConnected());
    // The image is checked before the module is touched: not even "+BL" may have been sent.
    QCOMPARE(sim.received().size(), before);
}

void tst_firmwareupload::singleBlockImage_writesBlock0AfterErase() {
    const QString record = QStringLiteral(":100000000102030405060708090A0B0C0D0E0F1068");
    SetFirmwareImageSource([&](const QString& name, QStringList& out) {
        out = {record};
        return name == QStringLiteral("FirmwareRus");
    });
    SimProcess sim({"--no-pace"});
    QVERIFY(connectTo(sim));
    const qsizetype before = sim.received().size();
    m_prompts->answerQuestion(false);

    upload();

    QCOMPARE(m_prompts->lastMessage(), kSuccess);
    const QString block0 = QStringLiteral("+W0000:0102030405060708090A0B0C0D0E0F10") +
                           QString(96, u'F') + QStringLiteral(":10");
    QVERIFY(sim.waitForReceived(int(before + 7), 5000));
    QCOMPARE(sim.received().mid(before), (kBackupRead + QStringList{"+BL", "+BE", block0, "+rb"}));
    QCOMPARE(m_positions, QList<int>{1});
    QCOMPARE(m_maximum, 1);
}

// Alt+F4 and Escape reach the window as a close event and a key press (Escape rejects a
// dialog); while the upload runs neither may end it.
void tst_firmwareupload::closeRequestDuringUpload_isIgnoredAndUploadSucceeds() {
    SimProcess sim({"--no-pace"});
    QVERIFY(connectTo(sim));
    m_onProgress = [this](TFrmFWupdate* window, int value) {
        if (value != 100) return;
        window->close();
        QTest::keyClick(window, Qt::Key_Escape);
        window->reject();
        m_stillShownAfterCloseRequest = window->isVisible() && window->Running();
    };
    m_prompts->answerQuestion(false);

    upload();

    QVERIFY(m_stillShownAfterCloseRequest);
    QCOMPARE(m_positions.last(), 286);
    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->lastMessage(), kSuccess);
    QCOMPARE(sim.image(), EmbeddedFile(QStringLiteral("FirmwareRus")));
}

void tst_firmwareupload::bootFailed_showsBootloaderErrorAndKeepsConnection() {
    SimProcess sim({"--no-pace", "--bl-silent"});
    QVERIFY(connectTo(sim));
    const qsizetype before = sim.received().size();

    upload();

    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->messages.first().kind, MessageKind::Error);
    QCOMPARE(m_prompts->lastMessage(), kBootFailed);
    QVERIFY(stillConnected());
    QVERIFY(sim.waitForReceived(int(before + 4), 5000));
    QCOMPARE(sim.received().mid(before), kBackupRead + QStringList{"+BL"});
    QVERIFY(m_positions.isEmpty());
    QCOMPARE(m_lastLabel, QStringLiteral("ПОДГОТОВКА К ПРОШИВКЕ, ЖДИТЕ"));
}

// A write the user asked for while the worker was busy must not reach a module that a failed
// upload left in its bootloader.
void tst_firmwareupload::settingsWriteWaitingAtUpload_isDroppedNotSentAfterIt() {
    SimProcess sim({"--no-pace", "--bl-silent"});
    QVERIFY(connectTo(sim));
    form()->BtnFromPCN->trigger();
    // The write below is only left waiting if the read still occupies the worker, so this is a
    // precondition of the test.
    QVERIFY(m_window->Thread()->Busy());
    form()->BtnToPCN->trigger();  // waits behind the read

    upload();
    QCOMPARE(m_prompts->lastMessage(), kBootFailed);

    // A read asked for now comes after anything still waiting.
    const qsizetype before = sim.received().size();
    form()->BtnFromPCN->trigger();
    // Counted from after the upload, so the "+p" of the earlier read cannot satisfy the wait.
    QTRY_VERIFY_WITH_TIMEOUT(sim.received().mid(before).contains(QStringLiteral("+p")), 10000);
    // Begins at the upload's own "+BL", leaving out lines from before it.
    const QStringList afterUpload =
        sim.received().mid(sim.received().indexOf(QStringLiteral("+BL")));
    for (const QString& line : afterUpload)
        QVERIFY2(!line.startsWith(QStringLiteral("+r=")), qPrintable(afterUpload.join(u' ')));
}

void tst_firmwareupload::eraseFailed_showsEraseErrorAndKeepsConnection() {
    // The erase outlasts every attempt of the worker.
    SimProcess sim(
        {"--no-pace", "--erase-ms", QString::number(m_rig->timing().TransactionMs() + 2000)});
    QVERIFY(connectTo(sim));
    const qsizetype before = sim.received().size();

    upload();

    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->messages.first().kind, MessageKind::Error);
    QCOMPARE(m_prompts->lastMessage(), kEraseFailed);
    QVERIFY(stillConnected());
    const int attempts = m_rig->timing().attempts;
    QVERIFY(sim.waitForReceived(int(before + 4 + attempts), 5000));
    QCOMPARE(sim.received().mid(before),
             kBackupRead + QStringList{"+BL"} + QStringList(attempts, QStringLiteral("+BE")));
    QVERIFY(m_positions.isEmpty());
}

void tst_firmwareupload::
    blockFailed_showsBlockErrorKeepsConnectionAndNextUploadStartsFromBootloader() {
    SimProcess sim({"--no-pace"});
    QVERIFY(connectTo(sim));
    const qsizetype before = sim.received().size();
    const int attempts = m_rig->timing().attempts;
    // Block 100's line is never answered, whatever the worker repeats.
    m_onProgress = [&sim, attempts](TFrmFWupdate*, int value) {
        if (value == 100) QVERIFY(sim.control(QStringLiteral("drop %1").arg(attempts)));
    };

    upload();

    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->messages.first().kind, MessageKind::Error);
    QCOMPARE(m_prompts->lastMessage(), kBlockFailed);
    QVERIFY(stillConnected());
    const QStringList sent = BlockPrefixes(sim.received().mid(before));
    QCOMPARE(sent.mid(sent.size() - attempts), QStringList(attempts, QStringLiteral("+W018C")));
    QVERIFY(!sent.contains(QStringLiteral("+W0000")));
    QCOMPARE(m_positions.last(), 100);
    // Beneath the specified text: the block, the module in its bootloader, the way back and
    // the backup.
    const QList<HistoryEntry> backups = BackupsOf(sim.portName());
    QCOMPARE(backups.size(), 1);
    QCOMPARE(m_prompts->messages.first().details,
             DetailsOfFailedBlock(99, QStringLiteral("+W018C"), 98, true, backups.first().path));

    m_prompts->clear();
    m_positions.clear();
    m_onProgress = nullptr;
    m_prompts->answerQuestion(false);
    const qsizetype retry = sim.received().size();
    // The module in its bootloader gives no settings: the backup kept before stands.
    upload();

    QCOMPARE(m_prompts->lastMessage(), kSuccess);
    QVERIFY(sim.waitForReceived(int(retry + 289), 5000));
    QCOMPARE(sim.received().mid(retry, 2), (QStringList{"+BL", "+BE"}));
    QCOMPARE(sim.image(), EmbeddedFile(QStringLiteral("FirmwareRus")));
    QCOMPARE(BackupsOf(sim.portName()).size(), 1);
}

// The adapter pulled out during the upload.
void tst_firmwareupload::moduleVanishes_showsBlockErrorWithCauseAndDisconnects() {
    SimProcess sim({"--no-pace", "--vanish-after-blocks", "50"});
    QVERIFY(connectTo(sim));

    upload();

    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->lastMessage(), WithCause(kBlockFailed, kCauseGone));
    // No connection is left: the way back is the recovery alone.
    const QList<HistoryEntry> backups = BackupsOf(sim.portName());
    QCOMPARE(backups.size(), 1);
    QCOMPARE(m_prompts->messages.first().details,
             DetailsOfFailedBlock(50, QStringLiteral("+W00C8"), 49, false, backups.first().path));
    // Block 50 went out with position 51 and was never answered.
    QCOMPARE(m_positions.last(), 51);
    // The adapter has gone: the window lets the connection go with it.
    QCOMPARE(m_window->Thread(), nullptr);
    QCOMPARE(m_rig->probe().ConnectTag(), 0);
    QVERIFY(!m_window->Connected());
    SimProcess next({"--no-pace"});
    QVERIFY(connectTo(next));
    QVERIFY(stillConnected());
}

// A notification of a command given before the upload (here a settings read the module no
// longer answers) makes the main window release its worker while the upload waits.
void tst_firmwareupload::workerReleasedDuringUpload_endsWithLostLinkNotSuccess() {
    SimProcess sim({"--no-pace"});
    QVERIFY(connectTo(sim));
    QVERIFY(sim.control(QStringLiteral("silent 1")));
    m_window->Thread()->setCommand(cmdReadSettings);
    QTRY_COMPARE(m_window->Thread()->Command(), 0);

    upload();

    QCOMPARE(m_window->Thread(), nullptr);
    QStringList texts;
    for (const ScriptedPrompts::Shown& shown : m_prompts->messages) {
        QCOMPARE(shown.kind, MessageKind::Error);
        texts << shown.text;
    }
    QCOMPARE(texts, (QStringList{WithCause(kExchangeError, kCauseSilent), kWorkerLost}));
    QCOMPARE(m_prompts->messages.last().details, kNotStarted);
    QVERIFY(m_prompts->dialogsRun.contains("TFrmFWupdate"));
    QVERIFY(!sim.received().contains(QStringLiteral("+BE")));
}

// "Восстановить прошивку…" works without a connection, on a port from the connection dialog
// at the speed of uploads. A question comes before anything is sent; then the module is checked
// as a connection checks it, and only one whose firmware does not answer is flashed.
void tst_firmwareupload::recoverFromMenu_asksFirstAndFlashesOnlyAModuleWithoutFirmware_data() {
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("yes");  // the answer to the question
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<QStringList>("told");  // lines of the message; empty: none shown
    QTest::addColumn<bool>("flashed");

    const QString notNeeded =
        QStringLiteral("Восстановление прошивки не нужно: прибор отвечает своей прошивкой");
    QTest::newRow("left in its bootloader, the English image")
        << QStringList{"--no-pace", "--left-in-boot"} << true << MessageKind::Information
        << QStringList{kSuccess} << true;
    QTest::newRow("No: nothing sent") << QStringList{"--no-pace", "--left-in-boot"} << false
                                      << MessageKind::Information << QStringList{} << false;
    QTest::newRow("the firmware answers, 046: no upload for it")
        << QStringList{"--no-pace", "--version", "VER 02.001.046"} << true
        << MessageKind::Information
        << QStringList{notNeeded, "", "Версия прибора: VER 02.001.046",
                       "Прошивка невозможна: прошивать можно только версии ниже 046."}
        << false;
    QTest::newRow("the firmware answers, 032: the ordinary upload")
        << QStringList{"--no-pace", "--version", "VER 02.001.032"} << true
        << MessageKind::Information
        << QStringList{notNeeded, "", "Версия прибора: VER 02.001.032",
                       "Прошейте его обычной загрузкой прошивки.",
                       "Подключитесь к прибору и выберите «Прошивка → Загрузить»."}
        << false;
}

void tst_firmwareupload::recoverFromMenu_asksFirstAndFlashesOnlyAModuleWithoutFirmware() {
    QFETCH(QStringList, simArgs);
    QFETCH(bool, yes);
    QFETCH(MessageKind, kind);
    QFETCH(QStringList, told);
    QFETCH(bool, flashed);
    SimProcess sim(simArgs);
    QVERIFY(sim.start());
    const int settingsSpeed = form()->SpeedCB->currentIndex();
    // The dialog offers the speed of uploads alone.
    bool speedFixed = false;
    m_rig->dialogPort = sim.portName();
    m_rig->dialogSpeed = -1;
    m_rig->beforeAnswer = [&](TConnectForm& dialog) {
        speedFixed =
            dialog.FirmwareSpeedOnly() && dialog.form()->SpeedCombo->currentText() == u"19200" &&
            !dialog.form()->SpeedCombo->isEnabled() && !dialog.form()->DetectButton->isEnabled();
    };
    m_pickRus = false;
    m_prompts->answerQuestion(yes);

    QVERIFY(form()->mnuRecoverFW->isEnabled());
    form()->mnuRecoverFW->trigger();

    QVERIFY(speedFixed);
    QCOMPARE(m_prompts->questions.size(), 1);
    QVERIFY2(m_prompts->questions.first().contains(sim.portName()) &&
                 m_prompts->questions.first().contains(QStringLiteral("англоязычной")),
             qPrintable(m_prompts->questions.first()));
    if (told.isEmpty()) {
        QCOMPARE(m_prompts->messages.size(), 0);
    } else {
        QCOMPARE(m_prompts->messages.size(), 1);
        QCOMPARE(m_prompts->messages.first().kind, kind);
        QCOMPARE(m_prompts->lastMessage().split(u'\n'), told);
    }
    QCOMPARE(m_rig->disconnectedState(), QString());
    // The settings' speed list and the connection's speed are the user's, not the recovery's.
    QCOMPARE(form()->SpeedCB->currentIndex(), settingsSpeed);
    QCOMPARE(m_window->Speed(), 0);

    if (!yes) {
        QVERIFY(!m_prompts->dialogsRun.contains("TFrmFWupdate"));
        QVERIFY(MarkAfterRun(sim));
        QCOMPARE(sim.received(), QStringList{"+v"});
        return;
    }
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+rb"), 5000));
    const QStringList sent = sim.received();
    QCOMPARE(m_firstLabel, QStringLiteral("ПРОВЕРКА ПРИБОРА, ЖДИТЕ"));
    if (!flashed) {
        QCOMPARE(sent, (QStringList{"+sp", "+v", "+rb"}));
        QCOMPARE(sim.image(), QByteArray());
        return;
    }
    const int checks = m_rig->timing().attempts;
    const QStringList blocks = PrepareFirmware(FirmwareImageName(false)).lines;
    QStringList expected = QStringList(checks, QStringLiteral("+sp")) + QStringList{"+BL", "+BE"};
    expected << blocks.mid(1) << blocks.first() << "+rb";
    QCOMPARE(BlockPrefixes(sent), BlockPrefixes(expected));
    QCOMPARE(sim.image(), EmbeddedFile(FirmwareImageName(false)));
    QCOMPARE(sim.state().value("mode"), QStringLiteral("normal"));
    QCOMPARE(m_lastLabel, QStringLiteral("ИДЕТ ПРОШИВКА, ЖДИТЕ"));
    QCOMPARE(m_maximum, 286);
}

QTEST_MAIN(tst_firmwareupload)
#include "tst_firmwareupload.moc"
