// The connection controller of the main window: creates and releases the worker, follows its
// notifications and switches the window's commands with the state of the connection.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

#include "device/ExchangeMessages.h"
#include "device/VersionRules.h"
#include "ui/ConnectFormUnit.h"
#include "ui/MainFormUnit.h"
#include "ui/Pictures.h"
#include "ui/Prompts.h"
#include "ui_ConnectFormUnit.h"
#include "ui_MainFormUnit.h"

namespace {

const char kTagProperty[] = "Tag";
constexpr int kFirmwareSpeed = 19200;

}  // namespace

void TMainForm::InitConnection() {
    // The clicks of ConnectBtn, mnuConn and mnuDisc are wired with the other commands; what
    // a click does depends on the tag alone.
    ui->ConnectBtn->setProperty(kTagProperty, 0);
    SetConnectButton(false);
}

int TMainForm::ConnectTag() const {
    return ui->ConnectBtn->property(kTagProperty).toInt();
}

void TMainForm::SetConnectButton(bool connected) {
    ui->ConnectBtn->setIcon(Picture(connected ? 1 : 0));
    ui->ConnectBtn->setToolTip(connected ? QStringLiteral("Отключение")
                                         : QStringLiteral("Подключение"));
    ui->mnuConn->setEnabled(!connected);
    ui->mnuDisc->setEnabled(connected);
    for (QAction* action : {ui->BtnFromPCN, ui->BtnToPCN, ui->BtnDefSet, ui->mnuDefSet})
        action->setEnabled(connected);
    // The firmware commands depend on the version too; only the way off is common.
    if (!connected) {
        ui->BtnFwLoad->setEnabled(false);
        ui->mnuFW->setEnabled(false);
        ui->mnuFW->menuAction()->setEnabled(false);
    }
}

void TMainForm::ConnectBtnClick() {
    if (ConnectTag() == 0) {
        ConnectDevice();
        if (FConnected) ui->ConnectBtn->setProperty(kTagProperty, 1);
    } else {
        DisconnectDevice();
        FConnected = false;
        ui->ConnectBtn->setProperty(kTagProperty, 0);
    }
}

void TMainForm::ConnectDevice() {
    if (FThread) return;
    TConnect rec;
    if (!ExecConnectDialog(rec)) return;
    FThread = std::make_unique<TCOMThread>(Handle(), rec.port, rec.speed, true, m_timing);
}

void TMainForm::DisconnectDevice() {
    if (!FThread) return;
    m_phase = Phase::None;
    // Cuts a running exchange short: the user is not kept waiting for its retries.
    FThread->setCommand(cmdDisconnect);
    FThread->WaitFor();
    std::unique_ptr<TCOMThread> released = std::move(FThread);
    released.reset();
    emit WorkerReleased();
    StatusPanel(0)->clear();
    StatusPanel(1)->clear();
    SetConnectButton(false);
}

bool TMainForm::ExecConnectDialog(TConnect& rec) {
    // The parent only places the dialog over this window; it is destroyed here in every case.
    std::unique_ptr<TConnectForm> dialog = std::make_unique<TConnectForm>(this);
    dialog->setIndSpeed(ui->SpeedCB->currentIndex());
    dialog->setCOM(FPort);
    if (Prompts::current().execModal(dialog.get()) != QDialog::Accepted) return false;
    FPort = dialog->form()->PortCombo->currentText();
    bool ok = false;
    const int speed = dialog->form()->SpeedCombo->currentText().toInt(&ok, 10);
    if (!ok) return false;
    FSpeed = speed;
    rec.port = FPort;
    rec.speed = FSpeed;
    ui->SpeedCB->setCurrentIndex(dialog->IndSpeed());
    return true;
}

void TMainForm::WMDeviceEvent(int code) {
    switch (code) {
        case ntPortOpened: {
            if (!FThread) return;
            m_phase = Phase::ReadingVersion;
            ui->ConnectBtn->setEnabled(false);
            FPort = FThread->Port();
            StatusPanel(0)->setText(FPort);
            FThread->SetLog([this](TCOMThread* sender, const QString& text, const QString& dir) {
                LogOn(sender, text, dir);
            });
            FThread->setCommand(cmdReadVersion);
            break;
        }
        case ntPortFailed: {
            // The reason lives in the worker, which is about to be released.
            const PortError error = FThread ? FThread->OpenError() : PortError{};
            const QString port = FThread ? FThread->Port() : QString();
            DropConnection(PortFailedMessage(error, port));
            break;
        }
        case ntExchangeError:
            ExchangeFailed();
            break;
        case ntBootOk:
        case ntBootFailed:
            if (FThread && m_phase == Phase::ProbingBootloader) BootloaderProbed(code == ntBootOk);
            break;
        case ntVersionRead: {
            if (!FThread) return;
            m_phase = Phase::Connected;
            ui->ConnectBtn->setEnabled(true);
            FConnected = true;
            ui->ConnectBtn->setProperty(kTagProperty, 1);
            const QString version = FThread->DevVer();
            StatusPanel(1)->setText(version);
            const FirmwareGeneration generation = GenerationOf(version);
            ui->GroupBox9->setVisible(!generation.verBef33);
            ui->GroupBox2->setVisible(generation.verBef33);
            FThread->setVerBef33(generation.verBef33);
            SetConnectButton(true);
            ui->BtnFwLoad->setEnabled(generation.canFlash);
            ui->mnuFW->setEnabled(generation.canFlash);
            ui->mnuFW->menuAction()->setEnabled(generation.canFlash);
            FThread->setCommand(cmdReadSettings);
            break;
        }
        case ntSettingsRead:
            if (!FThread) return;
            ApplyDeviceSettings();
            break;
        default:
            break;
    }
}

void TMainForm::DropConnection(const QString& message) {
    DisconnectDevice();
    // A lost connection is no connection: the next click must connect again.
    FConnected = false;
    ui->ConnectBtn->setEnabled(true);
    ui->ConnectBtn->setProperty(kTagProperty, 0);
    ShowMessage(true, message);
}

void TMainForm::ExchangeFailed() {
    const ExchangeFailure failure = FThread ? FThread->LastFailure() : ExchangeFailure::None;
    // A module that hears the line but not "+sp" may sit in its bootloader after an upload
    // was cut short; only an upload at the firmware speed can bring it back.
    if (FThread && m_phase == Phase::ReadingVersion && failure != ExchangeFailure::DeviceGone &&
        FSpeed == kFirmwareSpeed) {
        m_phase = Phase::ProbingBootloader;
        m_versionFailure = failure;
        FThread->setCommand(cmdProbeBootloader);
        return;
    }
    DropConnection(ExchangeErrorMessage(failure));
}

void TMainForm::BootloaderProbed(bool found) {
    if (!found) {
        DropConnection(ExchangeErrorMessage(m_versionFailure));
        return;
    }
    m_phase = Phase::Bootloader;
    // Connected to the bootloader: a click disconnects, and the upload is the only command.
    ui->ConnectBtn->setEnabled(true);
    FConnected = true;
    ui->ConnectBtn->setProperty(kTagProperty, 1);
    SetConnectButton(true);
    for (QAction* action : {ui->BtnFromPCN, ui->BtnToPCN, ui->BtnDefSet, ui->mnuDefSet})
        action->setEnabled(false);
    ui->BtnFwLoad->setEnabled(true);
    ui->mnuFW->setEnabled(true);
    ui->mnuFW->menuAction()->setEnabled(true);
    ShowMessage(true, JoinMessage(QString::fromUtf16(kExchangeErrorText), {BootloaderFoundText()}));
}

void TMainForm::mnuExitClick() {
    m_exiting = true;
    DisconnectDevice();
    // Straight out of the message loop: the window's close, which writes "current.ini", is
    // not run on this road.
    QCoreApplication::exit(0);
}
