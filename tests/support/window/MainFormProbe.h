// What tests and the benchmarks look at or set inside the main window beyond what a user does
// with it: its designed controls, the status panels, the worker's owner and the state of the
// connection, the log, where "current.ini" is kept, the waits of its next worker, where its
// history goes and what differs from the module; through the window's controllers.
//
//     MainFormProbe(window).StatusPanel(1)->text()
#pragma once

#include "device/window/ConnectionController.h"
#include "settings/window/SettingsController.h"
#include "ui/window/LogController.h"
#include "ui/window/MainFormUnit.h"

class MainFormProbe {
public:
    explicit MainFormProbe(TMainForm& window) : m_window(window) {}

    Ui::TMainForm* form() const { return m_window.form(); }
    QLabel* StatusPanel(int index) const { return m_window.StatusPanel(index); }
    // Holds the window's worker; says when it has released one.
    const WorkerOwner& Owner() const { return m_window.Owner(); }
    // Where the window's workers post their notifications.
    ReceiverHandle Handle() const { return m_window.Owner().handle(); }
    // The window's worker has ended the last command it was given, and what it posted for it
    // has been handled.
    bool Idle() const { return m_window.Idle(); }
    int ConnectTag() const { return m_window.ConnectionPart().connectTag(); }
    QString CurrentIniPath() const { return m_window.SettingsPart().currentIniPath(); }
    ExchangeLog* LogStore() const { return m_window.LogPart().store(); }
    LogPane* LogView() const { return m_window.LogPart().pane(); }
    void SetExchangeTiming(const ExchangeTiming& timing) const {
        m_window.SetExchangeTiming(timing);
    }
    void SetHistory(const QString& folder, int limit) const {
        m_window.SettingsPart().setHistory(folder, limit);
    }
    int ChangedEntries() const { return m_window.SettingsPart().changedEntries(); }

private:
    TMainForm& m_window;
};
