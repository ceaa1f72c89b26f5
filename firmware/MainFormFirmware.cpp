// Placeholder bodies until the firmware upload lands.
#include "ui/MainFormUnit.h"

void TMainForm::BtnFwLoadClick() {}
void TMainForm::InitFirmware() {}
