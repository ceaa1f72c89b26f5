// The main window's construction, its own commands and the title's version text.
#include "ui/window/MainFormUnit.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>

#include "ui/window/BarButtonPlacer.h"
#include "ui/window/ElidingLabel.h"
#include "ui/window/FrmAboutUnit.h"
#include "ui/window/OpaqueGroup.h"
#include "ui/window/Pictures.h"
#include "ui/window/Prompts.h"
#include "ui/window/WindowAids.h"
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

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TMainForm>()) {
    ui->setupUi(this);
    InitCommands();
    InitConnection();
    InitSettings();
    InitLog();
    InitFirmware();
    InitLanguage();
    AttachWindowAids(this, ui.get());
    FormCreate();
}

TMainForm::~TMainForm() {
    // The worker logs into the window's children until it has ended.
    FThread.reset();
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

    ensurePolished();
    resize(kDesignedClientWidth,
           kDesignedClientHeight + ui->MainMenu1->heightForWidth(kDesignedClientWidth));
}

void TMainForm::FormCreate() {
    FThread.reset();
    setWindowTitle(windowTitle() + GetVersionSuffix());
    FIsFwRus = true;
    FSpeed = 0;
    FPort.clear();
    LoadCurrentIni();
}

bool TMainForm::FormClose() {
    if (!WriteCurrentIni()) return false;
    KeepHistory(HistoryEvent::Exit, CurrentSettings());
    DisconnectDevice();
    return true;
}

void TMainForm::closeEvent(QCloseEvent* e) {
    // Leaving through "Выход" has disconnected already and must not write current.ini.
    if (m_exiting || FormClose())
        e->accept();
    else
        e->ignore();
}

void TMainForm::TerminationRequested(int count) {
    // "Выход" or an earlier signal is leaving already.
    if (m_exiting) return;
    // The module is not left half-way through a block: the block on the line is answered first.
    if (m_uploading && count == 1) {
        m_leaveAfterUpload = true;
        emit UploadStopRequested(false);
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
    const bool kept = KeepHistory(HistoryEvent::Exit, CurrentSettings());
    if (!saved) {
        const QString note =
            kept ? tr("Программа завершается по сигналу: последние настройки сохранены в "
                      "истории настроек (%1)")
                       .arg(QDir::toNativeSeparators(m_history.folder()))
                 : tr("Программа завершается по сигналу: последние настройки не сохранены");
        std::fputs((note + u'\n').toLocal8Bit().constData(), stderr);
    }
    if (m_uploading) emit UploadStopRequested(true);
    DisconnectDevice();
    close();
    // Every modal loop still running ends too; none opens any more.
    QCoreApplication::exit(0);
}

bool TMainForm::event(QEvent* e) {
    if (e->type() == DeviceEvent::eventType()) {
        const auto* notification = static_cast<DeviceEvent*>(e);
        // A late notification of a released worker must not act on the connection that
        // replaced it (a failure of the old one would tear the new one down), nor bring up a
        // message about an exchange the user has already left.
        const bool fromReleasedWorker = notification->source() != 0 &&
                                        (!FThread || notification->source() != FThread->Serial());
        if (!fromReleasedWorker) WMDeviceEvent(notification->code());
        return true;
    }
    return QMainWindow::event(e);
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
