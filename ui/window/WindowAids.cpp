/*
 * Creates the main window's three helpers; ScreenFit gets the individual controls it works with,
 * the other two the whole form.
 */
#include "ui/window/WindowAids.h"

#include <QMainWindow>

#include "ui/window/Accessibility.h"
#include "ui/window/KeyboardNavigation.h"
#include "ui/window/ScreenFit.h"
#include "ui_MainFormUnit.h"

void AttachWindowAids(QMainWindow* window, Ui::TMainForm* form) {
    new ScreenFit(window, form->Splitter1, form->SettingsArea, form->ListBoxLog, form->BitBtn1);
    new KeyboardNavigation(window, form);
    new Accessibility(window, form);
}
