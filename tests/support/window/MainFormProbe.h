// What tests, the benchmarks and the screenshot tool look at or set inside the main window
// beyond what a user does with it: its designed controls, the status panels, the state of
// the connection, the log, where "current.ini" is kept, the waits of its next worker, where
// its history goes and what differs from the module.
//
//     MainFormProbe(window).StatusPanel(1)->text()
#pragma once

#include "ui/window/MainFormUnit.h"

class MainFormProbe {
public:
    explicit MainFormProbe(TMainForm& window) : m_window(window) {}

    Ui::TMainForm* form() const { return m_window.form(); }
    QLabel* StatusPanel(int index) const { return m_window.StatusPanel(index); }
    ReceiverHandle Handle() const { return m_window.Handle(); }
    // The window's worker has ended the last command it was given, and what it posted for it
    // has been handled.
    bool Idle() const { return m_window.Owner().idle(); }
    int ConnectTag() const { return m_window.ConnectTag(); }
    QString CurrentIniPath() const { return m_window.CurrentIniPath(); }
    ExchangeLog* LogStore() const { return m_window.LogStore(); }
    LogPane* LogView() const { return m_window.LogView(); }
    void SetExchangeTiming(const ExchangeTiming& timing) const {
        m_window.SetExchangeTiming(timing);
    }
    void SetHistory(const QString& folder, int limit) const { m_window.SetHistory(folder, limit); }
    int ChangedEntries() const { return m_window.ChangedEntries(); }

private:
    TMainForm& m_window;
};
