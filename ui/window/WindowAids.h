// What the main window offers beside its designed behaviour, for every screen, theme and way
// of working: the fit to a small or dense screen (ScreenFit.h), the keyboard's order and keys
// (KeyboardNavigation.h) and what assistive technology hears (Accessibility.h). Attached once,
// when the window has been laid out.
#pragma once

class QMainWindow;
namespace Ui {
class TMainForm;
}

void AttachWindowAids(QMainWindow* window, Ui::TMainForm* form);
