// The real main window with its message boxes and dialogs answered by script, connected to
// the module simulator through its connection dialog as a user connects it. A test that
// reaches the designed controls (form()) includes the generated ui_MainFormUnit.h itself, so
// that it is generated for it.
//
//     WindowRig rig;
//     SimProcess sim({"--no-pace"});
//     QVERIFY(rig.connectTo(sim));
//     QCOMPARE(rig.probe().StatusPanel(1)->text(), kHealthyVersion);
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "support/SimProcess.h"
#include "support/TestTiming.h"
#include "support/window/MainFormProbe.h"
#include "support/window/ScriptedPrompts.h"
#include "ui/window/MainFormUnit.h"

class QIcon;
class TConnectForm;

inline constexpr int kSpeed9600 = 2;  // indexes in the connection dialog's speed list
inline constexpr int kSpeed19200 = 3;
// Long enough for a connection (version and settings read) on a loaded machine.
inline constexpr int kConnectMs = 10000;

// True when both icons draw the same 16 × 16 picture.
bool SamePicture(const QIcon& a, const QIcon& b);
// Picks port and speed in the connection dialog as a user does; speedIndex -1 keeps the speed
// the dialog proposes. The dialog fills its lists when it is shown: show it first.
void PickConnection(TConnectForm& dialog, const QString& port, int speedIndex);
// Waits until window has connected (ConnectBtn's tag 1) and its worker is idle, with what
// the worker posted handled; true when it has within timeoutMs.
bool WaitConnected(TMainForm& window, int timeoutMs = kConnectMs);
// Empty when window shows the disconnected state (no worker, Connect offered and ready,
// commands off, status panels empty), else what differs.
QString DisconnectedState(TMainForm& window);

class WindowRig {
public:
    // Every worker the window creates gets timing: short unless the test measures the
    // protocol's schedule.
    explicit WindowRig(const ExchangeTiming& timing = kShortTiming);
    ~WindowRig();
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    Ui::TMainForm* form() const { return probe().form(); }
    MainFormProbe probe() const { return MainFormProbe(*window); }
    const ExchangeTiming& timing() const { return m_timing; }

    // Starts the simulator unless it runs, connects through the dialog and waits until the
    // settings read that follows the version read has ended.
    bool connectTo(SimProcess& sim, int speedIndex = kSpeed19200);
    bool connectTo(const QString& port, int speedIndex = kSpeed19200);
    // Clicks Connect with port and speed to be picked in the dialog and returns at once.
    void startConnecting(const SimProcess& sim, int speedIndex = kSpeed19200);
    void startConnecting(const QString& port, int speedIndex = kSpeed19200);
    // The worker exists and is idle, and what it posted has been handled.
    bool settled(int timeoutMs = kConnectMs);

    QString disconnectedState() const { return DisconnectedState(*window); }
    // Disconnects if need be, then connects to a new healthy simulator and reads its version
    // and settings without a message. Empty when it did, else what went wrong.
    QString connectsAgain();
    // Replaces the window by a new one, as the next start of the program finds it.
    void reopen();

    ScriptedPrompts prompts;              // outlives the window
    std::unique_ptr<SimProcess> healthy;  // outlives the worker that talks to it
    std::unique_ptr<TMainForm> window;

    // How the connection dialog is answered: dialogPort and dialogSpeed picked, beforeAnswer
    // run with it (when set; it may still change dialogAnswer), then closed with dialogAnswer.
    QString dialogPort;
    int dialogSpeed = kSpeed19200;
    int dialogAnswer = QDialog::Accepted;
    std::function<void(TConnectForm&)> beforeAnswer;
    bool dialogPortListed = false;  // the last dialog listed dialogPort

private:
    void createWindow();

    ExchangeTiming m_timing;
};
