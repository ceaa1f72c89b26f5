// What the main window's controllers reach of the window: its boxes and notes, its status
// panels, the controls they switch, the settings controls, the connection dialog, and the
// few fields of the window that more than one of them reads. The main window implements it;
// a controller never sees the window's other parts, nor another controller.
#pragma once

#include <QString>

#include "device/COMThreadUnit.h"
#include "ui/window/common/SettingsWidgets.h"

class QAction;
class QMenu;
class QWidget;

// The connection dialog's result.
struct TConnect {
    QString port;   // the port name as listed
    int speed = 0;  // baud
};

// How the connection dialog is preset, and what it held when it was confirmed.
struct ConnectDialogSetup {
    int IndSpeed = 0;  // the speed list's index, as SpeedCB holds it
    QString COM;       // the port to preselect
    // The speed is the firmware's and cannot be changed (nor detected): for a recovery.
    bool firmwareSpeedOnly = false;
    ExchangeTiming timing;  // of the detection's worker
    TLogNotify log;         // where the detection's lines are logged
};
struct ConnectDialogChoice {
    QString port;       // the text of PortCombo
    QString speedText;  // the text of SpeedCombo
    int IndSpeed = -1;
};

// The controls the connection switches, as designed.
struct ConnectionControls {
    QAction* ConnectBtn = nullptr;
    QAction* mnuConn = nullptr;
    QAction* mnuDisc = nullptr;
    QAction* mnuRecoverFW = nullptr;
    QAction* BtnFromPCN = nullptr;
    QAction* BtnToPCN = nullptr;
    QAction* BtnDefSet = nullptr;
    QAction* mnuDefSet = nullptr;
    QAction* BtnFwLoad = nullptr;
    QMenu* mnuFW = nullptr;
    QWidget* GroupBox2 = nullptr;
    QWidget* GroupBox9 = nullptr;
};

// Panels of StatusBar1.
enum StatusPanelIndex : int {
    kPortPanel = 0,
    kVersionPanel = 1,
    kChangedPanel = 2,  // shown only while it says something
};

class MainView {
public:
    virtual ~MainView() = default;

    // The window: the parent that places dialogs over it; boxes stand 100, 100 from its corner.
    virtual QWidget* window() = 0;
    // A message box placed as every box of the program is.
    virtual void showMessage(bool error, const QString& text) = 0;
    // The same box with details beneath the text (a specified message stays as it is).
    virtual void showMessage(bool error, const QString& text, const QString& details) = 0;
    // A note in the status bar that asks for nothing: for ms milliseconds, or until the next
    // one (ms 0). ClearNotice clears it; given a text, only when that note still shows.
    virtual void showNotice(const QString& text, int ms = 0) = 0;
    virtual void clearNotice(const QString& text = {}) = 0;
    virtual void setStatusPanel(StatusPanelIndex panel, const QString& text) = 0;

    virtual ConnectionControls controls() = 0;
    virtual const SettingsWidgets& settingsControls() = 0;
    // Runs the connection dialog; true when the user confirmed it.
    virtual bool runConnectDialog(const ConnectDialogSetup& setup, ConnectDialogChoice& choice) = 0;

    // The window's fields the connection keeps and others read: the last port, the link's
    // speed, the version of the module connected now or last.
    virtual QString port() const = 0;
    virtual void setPort(const QString& port) = 0;
    virtual int speed() const = 0;
    virtual QString moduleVersion() const = 0;
    virtual bool execConnectDialog(TConnect& rec, bool firmwareSpeedOnly = false) = 0;

    // Where the file dialogs open, and the folder they remember of the file one returned.
    virtual QString fileDialogStart() const = 0;
    virtual void rememberFileDialogFolder(const QString& chosen) = 0;
};
