// The exchange log of the main window: the store every worker logs into, the list ListBoxLog
// with its bar button BitBtn1, its context menu PopupMenu1 and the find, the log's save, and
// which of its lines are the current connection's.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "device/COMThreadUnit.h"
#include "ui/window/common/MainView.h"

class ExchangeLog;
class LogPane;
class QListView;
class QToolButton;
class QWidget;

// The designed controls of the log pane.
struct LogControls {
    QListView* ListBoxLog = nullptr;
    QToolButton* BitBtn1 = nullptr;
    QWidget* StatusBar1 = nullptr;  // takes the focus from the bar button
};

class LogController : public QObject {
    Q_OBJECT

public:
    LogController(MainView& view, const LogControls& controls, QObject* parent = nullptr);

    // The log receiver; called on the worker's thread.
    void LogOn(TCOMThread* Sender, const QString& aLog, const QString& aDir);
    void BitBtn1Click();
    void mnuClearClick();
    void mnuSaveClick();
    // The log's texts the controller set itself, in the current language.
    void retranslate();

    ExchangeLog* store() const { return m_log; }
    LogPane* pane() const { return m_logPane; }

    // A connection's port has opened: its own lines start here.
    void beginConnection();
    // Once its worker has gone, every line of the connection, as the log's file holds them;
    // none when no connection began or it logged nothing.
    std::optional<QByteArray> takeConnectionLog();

private:
    MainView& m_view;
    const LogControls m_controls;
    ExchangeLog* m_log = nullptr;   // child of the window
    LogPane* m_logPane = nullptr;   // child of ListBoxLog
    QString m_lastLogName;          // proposed by the next log save
    int m_connectionLogStart = -1;  // the first log row of the connection; -1: none
};
