// The connection controller of the main window: creates and releases the worker, follows its
// notifications and switches the window's commands with the state of the connection.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <algorithm>

#include "ui/ConnectFormUnit.h"
#include "ui/MainFormUnit.h"
#include "ui/Pictures.h"
#include "ui/Prompts.h"
#include "ui_ConnectFormUnit.h"
#include "ui_MainFormUnit.h"

namespace {

const char kTagProperty[] = "Tag";

// Ordinal: code unit by code unit, a proper prefix counting as smaller.
bool OrdinalLess(const QString& a, const QString& b) {
    return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(),
                                        b.utf16() + b.size());
}

// What the system said and what the user can do about it, beneath the designed headline.
QString PortFailureText(const PortError& error) {
    QString text = QStringLiteral("Не удалось открыть порт");
    if (error.kind == PortErrorKind::None) return text;
    const QString device = QString::fromStdString(error.device);
    const QString reason = QString::fromStdString(error.reason);
    QString detail = device.isEmpty() ? reason : device + QStringLiteral(": ") + reason;
    QString remedy;
    switch (error.kind) {
        case PortErrorKind::AccessDenied:
            if (!error.group.empty()) {
                remedy = QStringLiteral(
                             "Нет прав на доступ к порту. Добавьте пользователя в группу "
                             "«%1», которой принадлежит устройство (например: sudo usermod "
                             "-aG %1 $USER), и войдите в систему заново.")
                             .arg(QString::fromStdString(error.group));
            } else {
                remedy = QStringLiteral("Нет прав на доступ к порту.");
            }
            break;
        case PortErrorKind::Busy:
            remedy =
                QStringLiteral("Порт занят другой программой. Закройте её и подключитесь снова.");
            break;
        case PortErrorKind::NotFound:
            remedy = QStringLiteral(
                "Устройство не найдено. Проверьте, подключён ли адаптер, и обновите список "
                "портов.");
            break;
        case PortErrorKind::Configuration:
            remedy = QStringLiteral("Порт не принял заданные параметры линии.");
            break;
        case PortErrorKind::None:
        case PortErrorKind::Other:
            break;
    }
    if (!detail.isEmpty()) text += QStringLiteral("\n\n") + detail;
    if (!remedy.isEmpty()) text += QStringLiteral("\n") + remedy;
    return text;
}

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
    FThread = std::make_unique<TCOMThread>(Handle(), rec.port, rec.speed, true);
}

void TMainForm::DisconnectDevice() {
    if (!FThread) return;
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
            DisconnectDevice();
            // A lost connection is no connection: the next click must connect again.
            FConnected = false;
            ui->ConnectBtn->setEnabled(true);
            ui->ConnectBtn->setProperty(kTagProperty, 0);
            ShowMessage(true, PortFailureText(error));
            break;
        }
        case ntExchangeError:
            DisconnectDevice();
            ui->ConnectBtn->setEnabled(true);
            ui->ConnectBtn->setProperty(kTagProperty, 0);
            FConnected = false;
            ShowMessage(true, QStringLiteral("Ошибка обмена с прибором"));
            break;
        case ntVersionRead: {
            if (!FThread) return;
            ui->ConnectBtn->setEnabled(true);
            FConnected = true;
            ui->ConnectBtn->setProperty(kTagProperty, 1);
            const QString version = FThread->DevVer();
            const QString suffix = version.right(3);
            StatusPanel(1)->setText(version);
            const bool before33 = OrdinalLess(suffix, QStringLiteral("VER 02.001.033").right(3));
            ui->GroupBox9->setVisible(!before33);
            ui->GroupBox2->setVisible(before33);
            FThread->setVerBef33(before33);
            SetConnectButton(true);
            const bool before46 = OrdinalLess(suffix, QStringLiteral("VER 02.001.046").right(3));
            ui->BtnFwLoad->setEnabled(before46);
            ui->mnuFW->setEnabled(before46);
            ui->mnuFW->menuAction()->setEnabled(before46);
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

void TMainForm::mnuExitClick() {
    m_exiting = true;
    DisconnectDevice();
    // Straight out of the message loop: the window's close, which writes "current.ini", is
    // not run on this road.
    QCoreApplication::exit(0);
}
