// Placeholder bodies until the exchange log lands.
#include "ui/MainFormUnit.h"

void TMainForm::LogOn(TCOMThread*, const QString&, const QString&) {}
void TMainForm::BitBtn1Click() {}
void TMainForm::mnuClearClick() {}
void TMainForm::mnuSaveClick() {}
void TMainForm::InitLog() {}
