// Placeholder bodies until the settings land.
#include "settings/SettingsModel.h"
#include "ui/MainFormUnit.h"

void TMainForm::BtnFromPCNClick() {}
void TMainForm::BtnToPCNClick() {}
void TMainForm::BtnDefSetClick() {}
void TMainForm::ApplyDeviceSettings() {}
// Value-initialized settings, independent of what the form shows.
DeviceSettings TMainForm::CurrentSettings() const { return {}; }
void TMainForm::ShowSettings(const DeviceSettings&) {}
// True for every path, with no file written.
bool TMainForm::SaveSettingsFile(const QString&) { return true; }
void TMainForm::LoadSettingsFile(const QString&) {}
void TMainForm::BtnSaveSetClick() {}
void TMainForm::BtnLoadSetClick() {}
// A null QString, so isEmpty() is true for callers that test the path.
QString TMainForm::CurrentIniPath() const { return {}; }
void TMainForm::InitSettings() {}
