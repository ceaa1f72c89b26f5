// The firmware upload through the real windows, the real worker and the module simulator on
// a pseudo-terminal: full uploads of both images, the refusal, the language dialog, the
// failures of the bootloader switch, the erase, a block and the link, and the recovery of a
// module left in its bootloader.
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>

#include "firmware/FirmwareBlocks.h"
#include "firmware/window/FrmFWupdateUnit.h"
#include "firmware/window/FrmSelectVersUnit.h"
#include "support/CliRun.h"
#include "support/SimProcess.h"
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

enum class DialogEnd { Ok, Cancel, CloseBox };

QByteArray EmbeddedFile(const QString& name) {
    QFile file(QStringLiteral(ULVARN_FIRMWARE_DIR "/") + name + QStringLiteral(".hex"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList BlockPrefixes(const QStringList& lines) {
    QStringList prefixes;
    for (const QString& line : lines)
        prefixes << (line.startsWith(u"+W") ? line.section(u':', 0, 0) : line);
    return prefixes;
}

}  // namespace

class tst_firmwareupload : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fullUpload_writesBlocks1To285ThenBlock0AndDisconnects_data();
    void fullUpload_writesBlocks1To285ThenBlock0AndDisconnects();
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
    QList<int> m_positions;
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
        m_maximum = window->form()->ProgressBar1->maximum();
        return result;
    });
}

void tst_firmwareupload::cleanup() {
    m_rig.reset();
    SetFirmwareImageSource({});
}

void tst_firmwareupload::upload(bool rus, DialogEnd end) {
    m_pickRus = rus;
    m_dialogEnd = end;
    QVERIFY(form()->BtnFwLoad->isEnabled());
    form()->BtnFwLoad->trigger();
}

bool tst_firmwareupload::stillConnected() const {
    // The worker marks itself idle just after posting its last notification.
    return QTest::qWaitFor(
        [this] {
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

    upload(rus);

    QCOMPARE(m_window->IsFwRus(), rus);
    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->messages.first().kind, MessageKind::Information);
    QCOMPARE(m_prompts->messages.first().text, kSuccess);
    QCOMPARE(m_window->Thread(), nullptr);
    QVERIFY(!m_window->Connected());
    QCOMPARE(m_rig->probe().ConnectTag(), 0);

    const QStringList blocks = PrepareFirmware(name).lines;
    QCOMPARE(blocks.size(), 286);
    QStringList expected{"+BL", "+BE"};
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
}

void tst_firmwareupload::wrongSpeed_refusesWithoutDialogOrCommand() {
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
    QCOMPARE(m_window->IsFwRus(), rus);
    upload(true, DialogEnd::Cancel);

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
    QTest::newRow("a non-hex pair")
        << true
        << QStringList{QStringLiteral(":10000000") + QString(32, u'Z') + QStringLiteral("00")};
    QTest::newRow("a line of another length") << true << QStringList{":1000000000112233"};
}

void tst_firmwareupload::imageWithoutBlocks_reportsImageFailureAndSendsNothing() {
    QFETCH(bool, found);
    QFETCH(QStringList, lines);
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

    upload();

    QCOMPARE(m_prompts->lastMessage(), kSuccess);
    const QString block0 = QStringLiteral("+W0000:0102030405060708090A0B0C0D0E0F10") +
                           QString(96, u'F') + QStringLiteral(":10");
    QVERIFY(sim.waitForReceived(int(before + 4), 5000));
    QCOMPARE(sim.received().mid(before), (QStringList{"+BL", "+BE", block0, "+rb"}));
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
    QVERIFY(sim.waitForReceived(int(before + 1), 5000));
    QCOMPARE(sim.received().mid(before), QStringList{"+BL"});
    QVERIFY(m_positions.isEmpty());
    QCOMPARE(m_lastLabel, QStringLiteral("ПОДГОТОВКА К ПРОШИВКЕ, ЖДИТЕ"));
}

// A write the user asked for while the worker was busy must not reach a module that a failed
// upload left in its bootloader.
void tst_firmwareupload::settingsWriteWaitingAtUpload_isDroppedNotSentAfterIt() {
    SimProcess sim({"--no-pace", "--bl-silent"});
    QVERIFY(connectTo(sim));
    form()->BtnFromPCN->trigger();
    QVERIFY(m_window->Thread()->Busy());
    form()->BtnToPCN->trigger();  // waits behind the read

    upload();
    QCOMPARE(m_prompts->lastMessage(), kBootFailed);

    // A read asked for now comes after anything still waiting.
    const qsizetype before = sim.received().size();
    form()->BtnFromPCN->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(sim.received().mid(before).contains(QStringLiteral("+p")), 10000);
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
    QVERIFY(sim.waitForReceived(int(before + 1 + attempts), 5000));
    QCOMPARE(sim.received().mid(before),
             QStringList{"+BL"} + QStringList(attempts, QStringLiteral("+BE")));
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

    m_prompts->clear();
    m_positions.clear();
    m_onProgress = nullptr;
    const qsizetype retry = sim.received().size();
    upload();

    QCOMPARE(m_prompts->lastMessage(), kSuccess);
    QVERIFY(sim.waitForReceived(int(retry + 289), 5000));
    QCOMPARE(sim.received().mid(retry, 2), (QStringList{"+BL", "+BE"}));
    QCOMPARE(sim.image(), EmbeddedFile(QStringLiteral("FirmwareRus")));
}

void tst_firmwareupload::moduleVanishes_showsBlockErrorWithCauseAndDisconnects() {
    SimProcess sim({"--no-pace", "--vanish-after-blocks", "50"});
    QVERIFY(connectTo(sim));

    upload();

    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->lastMessage(), WithCause(kBlockFailed, kCauseGone));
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
