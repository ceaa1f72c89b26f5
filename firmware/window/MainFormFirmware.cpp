// The main window's firmware upload command: speed check, language dialog, upload window,
// result message and, after a success, the disconnect.
#include <QLabel>
#include <memory>

#include "device/ExchangeMessages.h"
#include "device/LineSpeeds.h"
#include "firmware/window/FrmFWupdateUnit.h"
#include "firmware/window/FrmSelectVersUnit.h"
#include "settings/window/SettingsRequests.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/Prompts.h"
#include "ui_FrmFWupdateUnit.h"

// BtnFwLoad and mnuLoadFW are wired with the other commands.
void TMainForm::InitFirmware() {}

void TMainForm::BtnFwLoadClick() {
    if (FSpeed != kFirmwareSpeed) {
        ShowMessage(false, UploadSequence::SpeedRefusedMessage());
        return;
    }
    // The commands are disabled without a connection; a stray call has nothing to flash.
    if (!FThread) return;

    int choice = QDialog::Rejected;
    {
        auto dialog = std::make_unique<TFrmSelectVers>(this);
        choice = Prompts::current().execModal(dialog.get());
        FIsFwRus = dialog->fwRus();
    }
    if (choice != QDialog::Accepted) return;

    auto upload = std::make_unique<TFrmFWupdate>(this, this);
    // An image without lines gives no block to write: nothing goes to the module either.
    if (upload->fwError() == kFwImageFailed || upload->BlockCount() == 0) {
        ShowMessage(true, UploadSequence::Message(kFwImageFailed));
        return;
    }
    // The dialog may have let a notification in that released the worker.
    if (!FThread) {
        ShowMessage(true, UploadSequence::Message(kFwWorkerLost));
        return;
    }

    // A settings request still waiting would reach a module left in its bootloader by a
    // failed upload; the upload replaces what the user asked for before it.
    m_settingsRequests->Clear();
    FThread->setHfwUpgrade(upload->Handle());
    FThread->setCommand(upload->UploadStarted());
    upload->form()->Label1->setText(tr("ПОДГОТОВКА К ПРОШИВКЕ, ЖДИТЕ"));
    m_uploading = true;
    Prompts::current().execModal(upload.get());
    m_uploading = false;
    // A signal came during the upload and waited for its line in flight; the outcome is then
    // told on standard error.
    if (m_leaveAfterUpload) LeaveOnSignal();

    const int result = upload->fwError();
    const QString message = UploadSequence::Message(result);
    if (result == kFwOk) {
        DisconnectDevice();
        SetConnectedState(false);
        ShowMessage(false, message);
    } else if (FThread && FThread->DeviceGone()) {
        // Nothing more can go through a port whose adapter has gone.
        DropConnection(JoinMessage(message, {FailureCauseText(ExchangeFailure::DeviceGone)}));
    } else if (!message.isEmpty()) {
        ShowMessage(true, message);
    }
}
