// Placeholder bodies until the connection controller lands.
#include "ui/ConnectFormUnit.h"
#include "ui/MainFormUnit.h"

int TMainForm::ConnectTag() const { return 0; }
void TMainForm::ConnectBtnClick() {}
void TMainForm::ConnectDevice() {}
void TMainForm::DisconnectDevice() {}
bool TMainForm::ExecConnectDialog(TConnect&) { return false; }
void TMainForm::WMDeviceEvent(int) {}
void TMainForm::mnuExitClick() {}
void TMainForm::InitConnection() {}
void TMainForm::SetConnectButton(bool) {}
