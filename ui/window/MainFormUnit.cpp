// The main window's construction, how its controllers meet, its own commands, the title's
// version text, and the handlers of the designed commands, each handed to its controller.
#include "ui/window/MainFormUnit.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>

#include "device/window/ConnectionController.h"
#include "firmware/window/FirmwareController.h"
#include "settings/UserFolders.h"
#include "settings/window/SettingsController.h"
#include "ui/window/ConnectFormUnit.h"
#include "ui/window/FrmAboutUnit.h"
#include "ui/window/LanguageController.h"
#include "ui/window/LogController.h"
#include "ui/window/MainFormWidgets.h"
#include "ui/window/SeriesFormUnit.h"
#include "ui/window/WindowAids.h"
#include "ui/window/common/BarButtonPlacer.h"
#include "ui/window/common/ElidingLabel.h"
#include "ui/window/common/OpaqueGroup.h"
#include "ui/window/common/Pictures.h"
#include "ui/window/common/Prompts.h"
#include "ui_ConnectFormUnit.h"
#include "ui_MainFormUnit.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include <vector>
#endif

namespace {

// The designed client area, below the menu bar.
constexpr int kDesignedClientWidth = 509;
constexpr int kDesignedClientHeight = 530;
constexpr int kToolBarHeight = 29;
constexpr int kToolButtonWidth = 23;
constexpr int kToolButtonHeight = 22;
constexpr int kPortPanelWidth = 100;
constexpr int kStatusPanels = 4;
constexpr int kBarButtonHeight = 13;

// Qt fires a menu item's shortcut even while its menu is disabled; narrowing the context
// to the (never focused) menu keeps the shortcut quiet until the menu is enabled again.
void FollowMenuEnabled(QMenu* menu) {
    auto update = [menu] {
        const bool on = menu->isEnabled() && menu->menuAction()->isEnabled();
        for (QAction* action : menu->actions())
            action->setShortcutContext(on ? Qt::WindowShortcut : Qt::WidgetShortcut);
    };
    QObject::connect(menu->menuAction(), &QAction::changed, menu, update);
    update();
}

}  // namespace

TMainForm::TMainForm(QWidget* parent)
    : TMainForm(CurrentIniPlaces::current().readAtStart(), parent) {}

TMainForm::TMainForm(const CurrentIniStart& start, QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TMainForm>()) {
    ui->setupUi(this);
    m_settingsWidgets = SettingsWidgetsOf(ui.get());
    InitCommands();
    InitControllers();
    AttachWindowAids(this, ui.get());
    FormCreate(start);
}

TMainForm::~TMainForm() {
    // The worker logs into the log's store until it has ended, and the controllers reach the
    // window through its view, which is gone before its children would go.
    m_owner.abandon();
    delete m_language;
    delete m_firmware;
    delete m_logs;
    delete m_settings;
    delete m_connection;
}

QLabel* TMainForm::StatusPanel(int index) const {
    return ui->StatusBar1->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(index),
                                              Qt::FindDirectChildrenOnly);
}

void TMainForm::InitCommands() {
    const struct {
        QAction* action;
        void (TMainForm::*handler)();
        int picture;  // -1: none
    } commands[] = {
        {ui->ConnectBtn, &TMainForm::ConnectBtnClick, 0},
        {ui->BtnFromPCN, &TMainForm::BtnFromPCNClick, 2},
        {ui->BtnToPCN, &TMainForm::BtnToPCNClick, 3},
        {ui->BtnSaveSet, &TMainForm::BtnSaveSetClick, 5},
        {ui->BtnLoadSet, &TMainForm::BtnLoadSetClick, 7},
        {ui->BtnDefSet, &TMainForm::BtnDefSetClick, 4},
        {ui->BtnFwLoad, &TMainForm::BtnFwLoadClick, 8},
        {ui->mnuExit, &TMainForm::mnuExitClick, -1},
        {ui->mnuConn, &TMainForm::ConnectBtnClick, 0},
        {ui->mnuDisc, &TMainForm::ConnectBtnClick, 1},
        {ui->mnuRecoverFW, &TMainForm::mnuRecoverFWClick, -1},
        {ui->mnuSaveSet, &TMainForm::BtnSaveSetClick, 5},
        {ui->mnuLoadSet, &TMainForm::BtnLoadSetClick, 7},
        {ui->mnuDefSet, &TMainForm::BtnDefSetClick, 4},
        {ui->mnuHistory, &TMainForm::mnuHistoryClick, -1},
        {ui->mnuCompare, &TMainForm::mnuCompareClick, -1},
        {ui->mnuSeries, &TMainForm::mnuSeriesClick, -1},
        {ui->mnuLoadFW, &TMainForm::BtnFwLoadClick, 8},
        {ui->mnuAbout, &TMainForm::mnuAboutClick, 9},
    };
    for (const auto& command : commands) {
        if (command.picture >= 0) command.action->setIcon(Picture(command.picture));
        connect(command.action, &QAction::triggered, this, command.handler);
    }
    for (QMenu* menu : {ui->mnuFile, ui->mnuConnectiion, ui->mnuSetting, ui->mnuFW, ui->mnuHelp})
        FollowMenuEnabled(menu);

    for (QAction* action : ui->ToolBar1->actions()) {
        if (QWidget* button = ui->ToolBar1->widgetForAction(action);
            button && !action->isSeparator())
            button->setFixedSize(kToolButtonWidth, kToolButtonHeight);
    }
    ui->ToolBar1->setStyleSheet(
        QStringLiteral("QToolBar { border: none; } QToolBar::separator { width: 8px; }"));
    // After the style sheet, which resets the designed minimum.
    ui->ToolBar1->setFixedHeight(kToolBarHeight);

    ui->Splitter1->setStretchFactor(0, 0);
    ui->Splitter1->setStretchFactor(1, 1);
    ui->Splitter1->handle(1)->setCursor(Qt::SizeVerCursor);
    new BarButtonPlacer(ui->GroupBox1, ui->BitBtn1, kBarButtonHeight);
    new OpaqueGroup(ui->GroupBox9);

    ui->StatusBar1->setSizeGripEnabled(false);
    // 0 the port, 1 the module's version (of any length), 2 what differs from the module,
    // 3 passing notes; a note of its own panel never hides the others, as the status bar's
    // temporary message would.
    for (int i = 0; i < kStatusPanels; ++i) {
        // The version and the notes may be of any length; the port and the count are short.
        QLabel* panel =
            i == 1 || i == 3 ? new ElidingLabel(ui->StatusBar1) : new QLabel(ui->StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        switch (i) {
            case 0:
                panel->setFixedWidth(kPortPanelWidth);
                ui->StatusBar1->addWidget(panel);
                break;
            case 1:
                ui->StatusBar1->addWidget(panel, 1);
                break;
            default:
                // Shown only while they have something to say: panel 1 runs to the bar's end.
                // A note is longer than a version ("Нет ответа от прибора: попытка 2 из 4"):
                // it takes the larger share.
                panel->hide();
                ui->StatusBar1->addWidget(panel, i == 3 ? 2 : 0);
                break;
        }
    }
    m_noticeTimer.setSingleShot(true);
    connect(&m_noticeTimer, &QTimer::timeout, this, [this] { ClearNotice(); });

    // A settings file dropped anywhere on the window is loaded.
    setAcceptDrops(true);

    ensurePolished();
    resize(kDesignedClientWidth,
           kDesignedClientHeight + ui->MainMenu1->heightForWidth(kDesignedClientWidth));
}

void TMainForm::InitControllers() {
    m_connection = new ConnectionController(*this, m_owner, this);
    m_connection->setLog([this](TCOMThread* sender, const QString& text, const QString& dir) {
        LogOn(sender, text, dir);
    });
    m_settings = new SettingsController(*this, m_owner, this);
    m_settings->setRecentMenu(ui->mnuRecent, ui->mnuClearRecent);
    m_logs = new LogController(*this, {ui->ListBoxLog, ui->BitBtn1, ui->StatusBar1}, this);
    m_firmware = new FirmwareController(
        *this, m_owner,
        [this](const DeviceNotice& read) {
            const BackupResult kept = m_settings->keepUploadBackup(read);
            UploadBackupNote note;
            note.kept = kept.kept();
            note.lines = note.kept ? QStringList{BackupKeptText(*kept.backup)} : kept.error;
            return note;
        },
        this);
    m_language = new LanguageController(ui->mnuLangRus, ui->mnuLangEng, this);

    connect(m_connection, &ConnectionController::portOpened, m_logs,
            &LogController::beginConnection);
    // The read an upload keeps as its backup is not shown: the controls keep what the user has.
    connect(m_connection, &ConnectionController::settingsRead, this,
            [this](const DeviceNotice& read) {
                if (!m_firmware->takesSettingsRead()) m_settings->ApplyDeviceSettings(read);
            });
    connect(m_connection, &ConnectionController::recoveryRequested, m_firmware,
            &FirmwareController::recoverFirmware);
    // Every line of a connection, its "+rb" included, has been handed over once its worker
    // has gone; the history keeps them.
    connect(&m_owner, &WorkerOwner::released, this, [this] {
        if (const std::optional<QByteArray> log = m_logs->takeConnectionLog())
            m_settings->keepConnectionLog(*log);
    });
    connect(m_firmware, &FirmwareController::uploadStarting, m_settings,
            &SettingsController::dropRequests);
    connect(m_firmware, &FirmwareController::disconnectRequested, m_connection,
            &ConnectionController::endConnection);
    connect(m_firmware, &FirmwareController::connectionLost, this,
            [this](const QString& message, const QString& details) {
                m_connection->endConnection();
                showMessage(true, message, details);
            });
    // The backup goes back over a new connection once the new firmware runs.
    connect(m_firmware, &FirmwareController::restoreRequested, this, [this](const QString& port) {
        m_settings->restoreBackupOnNextRead();
        m_connection->connectTo(port, Speed());
    });
    // A signal came during the upload and waited for its line in flight; the outcome is then
    // told on standard error.
    connect(m_firmware, &FirmwareController::uploadWindowClosed, this, [this] {
        if (m_leaveAfterUpload) LeaveOnSignal();
    });
    connect(m_language, &LanguageController::languageChosen, this, [this](Language language) {
        RetranslateUi();
        m_settings->rememberLanguage(LanguageName(language));
    });
}

void TMainForm::FormCreate(const CurrentIniStart& start) {
    setWindowTitle(windowTitle() + GetVersionSuffix());
    m_firmware->FormCreate();
    m_settings->loadCurrentIni(start);
    m_language->takeRemembered(LanguageOfName(start.languageName()));
}

bool TMainForm::FormClose() {
    if (!WriteCurrentIni()) return false;
    m_settings->keepHistory(HistoryEvent::Exit, CurrentSettings());
    DisconnectDevice();
    return true;
}

bool TMainForm::WriteCurrentIni() {
    const std::optional<Language> language = m_language->chosenLanguage();
    return m_settings->writeCurrentIni(language ? LanguageName(*language) : QString());
}

void TMainForm::closeEvent(QCloseEvent* e) {
    // The bench window asks first while a row works, and closes once its rows have stopped.
    if (!m_exiting && m_series && m_series->isVisible() && !m_series->close()) {
        e->ignore();
        return;
    }
    // Leaving through "Выход" has disconnected already and must not write current.ini.
    if (m_exiting || FormClose())
        e->accept();
    else
        e->ignore();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* e) {
    if (!SettingsController::DroppedSettingsFile(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void TMainForm::dragMoveEvent(QDragMoveEvent* e) {
    if (!SettingsController::DroppedSettingsFile(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* e) {
    const QString path = SettingsController::DroppedSettingsFile(e->mimeData());
    if (path.isEmpty()) return;
    e->acceptProposedAction();
    // Once the drop has ended: the source waits for it, and a refusal's box would hold it.
    QMetaObject::invokeMethod(
        this, [this, path] { OpenSettingsFile(path); }, Qt::QueuedConnection);
}

void TMainForm::TerminationRequested(int count) {
    // "Выход" or an earlier signal is leaving already.
    if (m_exiting) return;
    // The bench's rows stop as its Stop does (the line in flight, the block on the line, "+rb"),
    // then the program leaves; a second signal does not wait for the block on the line.
    if (m_series && m_series->bench()) {
        m_series->stopForExit([this] { LeaveOnSignal(); });
        if (count == 1) return;
    }
    // The module is not left half-way through a block: the block on the line is answered first.
    if (m_firmware->uploading() && count == 1) {
        m_leaveAfterUpload = true;
        m_firmware->stopUpload(false);
        return;
    }
    LeaveOnSignal();
}

void TMainForm::LeaveOnSignal() {
    if (m_exiting) return;
    m_exiting = true;
    // A logout waits for nobody: what a box would say now goes to standard error.
    Prompts::endWaiting();
    const bool saved = WriteCurrentIni();
    const bool kept = m_settings->keepHistory(HistoryEvent::Exit, CurrentSettings());
    if (!saved) {
        const QString note =
            kept ? tr("Программа завершается по сигналу: последние настройки сохранены в "
                      "истории настроек (%1)")
                       .arg(QDir::toNativeSeparators(m_settings->history().folder()))
                 : tr("Программа завершается по сигналу: последние настройки не сохранены");
        std::fputs((note + u'\n').toLocal8Bit().constData(), stderr);
    }
    if (m_firmware->uploading()) m_firmware->stopUpload(true);
    DisconnectDevice();
    close();
    // Every modal loop still running ends too; none opens any more.
    QCoreApplication::exit(0);
}

void TMainForm::mnuAboutClick() {
    auto box = std::make_unique<TFrmAbout>(this);
    Prompts::current().execModal(box.get());
}

QString TMainForm::GetVersionSuffix() {
    QString version;
#ifdef Q_OS_WIN
    const std::wstring path =
        QDir::toNativeSeparators(QCoreApplication::applicationFilePath()).toStdWString();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<unsigned char> buffer(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, buffer.data())) return {};
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(buffer.data(), L"\\StringFileInfo\\041904E3\\FileVersion", &value,
                        &length) ||
        value == nullptr || length == 0)
        return {};
    version = QString::fromWCharArray(static_cast<const wchar_t*>(value));
#else
    version = QStringLiteral(ULVARN_VERSION);
#endif
    if (version.isEmpty()) return {};
    return tr(". Версия: v.") + version;
}

void TMainForm::ShowNotice(const QString& text, int ms) {
    StatusPanel(3)->setText(text);
    StatusPanel(3)->setVisible(!text.isEmpty());
    if (ms > 0)
        m_noticeTimer.start(ms);
    else
        m_noticeTimer.stop();
}

void TMainForm::ClearNotice(const QString& text) {
    if (!text.isEmpty() && StatusPanel(3)->text() != text) return;
    m_noticeTimer.stop();
    StatusPanel(3)->clear();
    StatusPanel(3)->hide();
}

void TMainForm::ShowMessage(bool error, const QString& text) {
    Prompts::current().message(this, error ? MessageKind::Error : MessageKind::Information, text);
}

void TMainForm::showMessage(bool error, const QString& text, const QString& details) {
    if (details.isEmpty()) {
        ShowMessage(error, text);
        return;
    }
    Prompts::current().messageWithDetails(
        this, error ? MessageKind::Error : MessageKind::Information, text, details);
}

void TMainForm::setStatusPanel(StatusPanelIndex panel, const QString& text) {
    QLabel* label = StatusPanel(panel);
    label->setText(text);
    // The count of what differs is shown only while there is one.
    if (panel == kChangedPanel) label->setVisible(!text.isEmpty());
}

ConnectionControls TMainForm::controls() {
    ConnectionControls c;
    c.ConnectBtn = ui->ConnectBtn;
    c.mnuConn = ui->mnuConn;
    c.mnuDisc = ui->mnuDisc;
    c.mnuRecoverFW = ui->mnuRecoverFW;
    c.BtnFromPCN = ui->BtnFromPCN;
    c.BtnToPCN = ui->BtnToPCN;
    c.BtnDefSet = ui->BtnDefSet;
    c.mnuDefSet = ui->mnuDefSet;
    c.BtnFwLoad = ui->BtnFwLoad;
    c.mnuFW = ui->mnuFW;
    c.GroupBox2 = ui->GroupBox2;
    c.GroupBox9 = ui->GroupBox9;
    return c;
}

bool TMainForm::runConnectDialog(const ConnectDialogSetup& setup, ConnectDialogChoice& choice) {
    // The parent only places the dialog over this window; it is destroyed here in every case.
    auto dialog = std::make_unique<TConnectForm>(this);
    dialog->setIndSpeed(setup.IndSpeed);
    dialog->setCOM(setup.COM);
    if (setup.firmwareSpeedOnly) dialog->setFirmwareSpeedOnly();
    dialog->setTiming(setup.timing);
    dialog->setLog(setup.log);
    if (Prompts::current().execModal(dialog.get()) != QDialog::Accepted) return false;
    choice.port = dialog->form()->PortCombo->currentText();
    choice.speedText = dialog->form()->SpeedCombo->currentText();
    choice.IndSpeed = dialog->IndSpeed();
    return true;
}

QString TMainForm::fileDialogStart() const {
    return FileDialogFolder(ProgramFolder::current(), m_lastFileFolder);
}

void TMainForm::rememberFileDialogFolder(const QString& chosen) {
    m_lastFileFolder = QFileInfo(chosen).absolutePath();
}

void TMainForm::RetranslateUi() {
    ui->retranslateUi(this);
    setWindowTitle(windowTitle() + GetVersionSuffix());
    m_language->retranslate();
    m_connection->retranslate();
    m_logs->retranslate();
    m_settings->retranslate();
}

Language TMainForm::RememberedLanguage() {
    return LanguageOfName(CurrentIniPlaces::current().readAtStart().languageName())
        .value_or(Language::Russian);
}

void TMainForm::mnuExitClick() {
    // The bench's rows end cleanly first, each module with its "+rb".
    if (!m_exiting && m_series && m_series->bench()) {
        m_series->stopForExit([this] { mnuExitClick(); });
        return;
    }
    m_exiting = true;
    m_settings->keepHistory(HistoryEvent::Exit, CurrentSettings());
    DisconnectDevice();
    // Straight out of the message loop: the window's close, which writes "current.ini", is
    // not run on this road.
    QCoreApplication::exit(0);
}

// The designed commands' handlers, each its controller's.

bool TMainForm::Connected() const {
    return m_connection->connected();
}
QString TMainForm::Port() const {
    return m_connection->port();
}
void TMainForm::setPort(const QString& port) {
    m_connection->setPort(port);
}
int TMainForm::Speed() const {
    return m_connection->speed();
}
QString TMainForm::moduleVersion() const {
    return m_connection->moduleVersion();
}
void TMainForm::ConnectBtnClick() {
    m_connection->ConnectBtnClick();
}
void TMainForm::ConnectDevice() {
    m_connection->ConnectDevice();
}
void TMainForm::DisconnectDevice() {
    m_connection->DisconnectDevice();
}
bool TMainForm::ExecConnectDialog(TConnect& rec, bool firmwareSpeedOnly) {
    return m_connection->ExecConnectDialog(rec, firmwareSpeedOnly);
}
void TMainForm::WMDeviceEvent(const DeviceNotice& notice) {
    m_connection->WMDeviceEvent(notice);
}

void TMainForm::BtnFromPCNClick() {
    m_settings->BtnFromPCNClick();
}
void TMainForm::BtnToPCNClick() {
    m_settings->BtnToPCNClick();
}
void TMainForm::BtnDefSetClick() {
    m_settings->BtnDefSetClick();
}
void TMainForm::ApplyDeviceSettings(const DeviceNotice& read) {
    m_settings->ApplyDeviceSettings(read);
}
DeviceSettings TMainForm::CurrentSettings() const {
    return m_settings->currentSettings();
}
void TMainForm::ShowSettings(const DeviceSettings& set) {
    m_settings->showSettings(set);
}
bool TMainForm::SaveSettingsFile(const QString& FileName) {
    return m_settings->SaveSettingsFile(FileName);
}
bool TMainForm::LoadSettingsFile(const QString& FileName) {
    return m_settings->LoadSettingsFile(FileName);
}
void TMainForm::BtnSaveSetClick() {
    m_settings->BtnSaveSetClick();
}
void TMainForm::BtnLoadSetClick() {
    m_settings->BtnLoadSetClick();
}
bool TMainForm::OpenSettingsFile(const QString& path) {
    return m_settings->openSettingsFile(path, SettingsFileOrigin::Named);
}
void TMainForm::mnuHistoryClick() {
    m_settings->mnuHistoryClick();
}
void TMainForm::mnuCompareClick() {
    m_settings->mnuCompareClick();
}
void TMainForm::mnuSeriesClick() {
    if (!m_series) {
        m_series = new TSeriesForm([this] { return CurrentSettings(); }, this);
        m_series->setExchangeTiming(m_owner.timing());
    }
    m_series->show();
    m_series->raise();
    m_series->activateWindow();
}

void TMainForm::BtnFwLoadClick() {
    m_firmware->BtnFwLoadClick();
}
bool TMainForm::IsFwRus() const {
    return m_firmware->IsFwRus();
}
void TMainForm::mnuRecoverFWClick() {
    m_firmware->mnuRecoverFWClick();
}

void TMainForm::LogOn(TCOMThread* Sender, const QString& aLog, const QString& aDir) {
    m_logs->LogOn(Sender, aLog, aDir);
}
void TMainForm::BitBtn1Click() {
    m_logs->BitBtn1Click();
}
void TMainForm::mnuClearClick() {
    m_logs->mnuClearClick();
}
void TMainForm::mnuSaveClick() {
    m_logs->mnuSaveClick();
}

std::optional<Language> TMainForm::ChosenLanguage() const {
    return m_language->chosenLanguage();
}
void TMainForm::SelectLanguage(Language language) {
    m_language->selectLanguage(language);
}
void TMainForm::TakeStartLanguage(Language language) {
    m_language->takeStartLanguage(language);
}
