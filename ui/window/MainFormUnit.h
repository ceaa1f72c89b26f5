// The main window. Its layout lives in MainFormUnit.ui; its behaviour is spread over the
// subsystem that performs it: connection (device/window/MainFormConnection.cpp), settings
// (settings/window/MainFormSettings.cpp), firmware upload
// (firmware/window/MainFormFirmware.cpp), the exchange log (ui/window/MainFormLog.cpp) and the
// window's own commands (ui/window/MainFormUnit.cpp).
#pragma once

#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "device/COMThreadUnit.h"
#include "device/ConnectionSequence.h"
#include "device/WorkerOwner.h"
#include "settings/SettingsCompare.h"
#include "settings/SettingsHistory.h"
#include "settings/SettingsModel.h"
#include "settings/window/SettingsRequests.h"
#include "ui/Language.h"

namespace Ui {
class TMainForm;
}
struct CompareChoices;
struct TConnect;
class ExchangeLog;
class LogPane;
class QLabel;

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    // Runs FormCreate: title, initial state, then "current.ini" when it exists.
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Connection.
    TCOMThread* Thread() const { return m_owner.worker(); }
    bool Connected() const { return FConnected; }
    QString Port() const { return FPort; }
    int Speed() const { return FSpeed; }
    void ConnectBtnClick();
    void ConnectDevice();
    void DisconnectDevice();
    // firmwareSpeedOnly: the dialog of a recovery, at the speed of uploads only; the settings
    // speed list and FSpeed stay as they are.
    bool ExecConnectDialog(TConnect& rec, bool firmwareSpeedOnly = false);
    void WMDeviceEvent(const DeviceNotice& notice);
    void mnuExitClick();

    // Settings and settings files.
    void BtnFromPCNClick();
    void BtnToPCNClick();
    void BtnDefSetClick();
    // The strings and generation of the notification that announced them.
    void ApplyDeviceSettings(const DeviceNotice& read);
    DeviceSettings CurrentSettings() const;          // the state of the settings controls
    void ShowSettings(const DeviceSettings& set);    // sets the controls
    bool SaveSettingsFile(const QString& FileName);  // false (and reported) when it failed
    bool LoadSettingsFile(const QString& FileName);  // false (and reported) when refused
    void BtnSaveSetClick();
    void BtnLoadSetClick();
    // "История настроек…": the kept states, one of which is loaded as "Загрузить" would, or
    // one or two of which are compared.
    void mnuHistoryClick();
    // "Сравнить…": the window's controls against the module, a file or a history record.
    void mnuCompareClick();

    // Firmware upload.
    void BtnFwLoadClick();
    bool IsFwRus() const { return FIsFwRus; }
    // "Восстановить прошивку…": a module left in its bootloader, on a port from the connection
    // dialog; only while no worker exists.
    void mnuRecoverFWClick();

    // Exchange log.
    void LogOn(TCOMThread* Sender, const QString& aLog, const QString& aDir);
    void BitBtn1Click();
    void mnuClearClick();
    void mnuSaveClick();

    // The language of the program's texts. The program starts in the one current.ini
    // remembers (Russian when it names none) unless its command line says otherwise; the
    // menu's choice applies at once and is remembered at the close.
    static Language RememberedLanguage();
    // The choice current.ini keeps; none while no language was ever chosen, and then the
    // file gets no language section.
    std::optional<Language> ChosenLanguage() const { return m_language; }
    void SelectLanguage(Language language);
    // The language the command line gave this run (the start has installed it): remembered
    // only when no choice is yet, so that a choice made in the menu holds.
    void TakeStartLanguage(Language language);

    // A termination signal (a logout, a shutdown, a closed terminal, Ctrl+C where the program
    // was started); count says how many have come. The program leaves by the road of the
    // window's close without waiting for anybody: a current.ini that cannot be written is told
    // on standard error and the history's exit record still keeps the state. The first one
    // during an upload lets the line in flight finish; a second one leaves at once.
    void TerminationRequested(int count);

    // The window's own.
    void mnuAboutClick();
    static QString GetVersionSuffix();
    // Shows a message box placed as every box of the program is.
    void ShowMessage(bool error, const QString& text);
    // A note in the status bar that asks for nothing: for ms milliseconds, or until the next
    // one (ms 0). ClearNotice clears it; given a text, only when that note still shows.
    void ShowNotice(const QString& text, int ms = 0);
    void ClearNotice(const QString& text = {});

signals:
    // DisconnectDevice has released the worker (for whatever reason).
    void WorkerReleased();
    // The program is to end: the upload stops after the line in flight, or at once.
    void UploadStopRequested(bool atOnce);

protected:
    void closeEvent(QCloseEvent* e) override;  // FormClose

private:
    // The window's own; tests, the benchmarks and the screenshot tool reach them through
    // MainFormProbe (tests/support/window/MainFormProbe.h).
    friend class MainFormProbe;
    Ui::TMainForm* form() const { return ui.get(); }  // the designed controls
    // Panels 0 (port) and 1 (module version) of StatusBar1; 2 the count of entries that differ
    // from the module, 3 passing notes.
    QLabel* StatusPanel(int index) const;
    ReceiverHandle Handle() const { return m_owner.handle(); }
    const WorkerOwner& Owner() const { return m_owner; }
    int ConnectTag() const;
    // Where "current.ini" is kept: beside the executable of a portable copy when that file and
    // folder are the user's to write, else the user's settings folder, else the user's runtime
    // folder.
    QString CurrentIniPath() const;
    ExchangeLog* LogStore() const { return m_log; }
    LogPane* LogView() const { return m_logPane; }
    // The waits the next worker is created with; the protocol's unless a test shortens them.
    void SetExchangeTiming(const ExchangeTiming& timing) { m_timing = timing; }
    // Where the history is kept and how many records; the user's data folder's by default.
    void SetHistory(const QString& folder, int limit);
    // Entries whose control differs from what the module holds (as last read or written).
    int ChangedEntries() const;

    void FormCreate();
    bool FormClose();  // false: the close is abandoned
    // The close's road when nobody is there to answer; the process then ends.
    void LeaveOnSignal();
    // Loads "current.ini" from where it is kept, or from where an earlier run kept it; says
    // in the status bar when it is kept elsewhere than where it belongs.
    void LoadCurrentIni();

    // Per-subsystem set-up, called once from the constructor in this order.
    void InitCommands();
    void InitConnection();
    void InitSettings();
    void InitLog();
    void InitFirmware();
    void InitLanguage();
    // Every text of the window in the current language, the designed ones and those the
    // window set itself.
    void RetranslateUi();
    // The log's texts the window sets itself.
    void RetranslateLog();
    // current.ini at the close: the settings, the port and the remembered language.
    bool WriteCurrentIni();
    // Where the file dialogs open, and the folder they remember of the file a dialog returned.
    QString FileDialogStart() const;
    void RememberFileDialogFolder(const QString& chosen);

    // Enabled state, image and hint of the connection's controls.
    void SetConnectButton(bool connected);
    void SetConnectButtonTip();
    // The connection flag, ConnectBtn's tag and the commands that go with them.
    void SetConnectedState(bool connected);
    void SetFirmwareCommands(bool enabled);
    // Ends the connection after a failure and tells the user why; offerRecovery: the module
    // may wait in its bootloader, the box offers its recovery, which starts on the same port.
    void DropConnection(const QString& message, bool offerRecovery = false);
    // The connection's lines are logged from the opening of its port and kept at its end.
    void BeginConnectionLog();
    // The recovery of a module left in its bootloader: language, question, check, upload.
    void RecoverFirmware(const QString& port);

    // What the module holds: the marks of what differs, the checked write, the history.
    void InitChangeMarks();
    void SetModuleSettings(const DeviceSettings& held, bool verBef33);
    void UpdateChangeMarks();
    void CheckWrite(const SettingsRequests::WriteCheck& check, const DeviceNotice& read);
    QString ModuleVersion() const;
    bool KeepHistory(HistoryEvent event, const DeviceSettings& set);  // false: not kept
    void KeepConnectionLog();
    void ReportHistory(const std::optional<FileError>& error);
    // The comparison of two sides (settings/window/MainFormCompare.cpp): what they can be
    // switched to, the dialog, and one side loaded into the controls as "Загрузить" would.
    CompareChoices CompareOffer() const;
    void OpenCompare(const CompareSide& a, const CompareSide& b);
    void CompareHistory(const QList<HistoryEntry>& chosen);
    void LoadComparedSide(const CompareSide& side);
    // The attempt note of a reply awaited long, as the worker tells it.
    void ShowWaitProgress(const WaitProgress& progress);

    std::unique_ptr<Ui::TMainForm> ui;

    bool FConnected = false;
    QString FPort;
    int FSpeed = 0;
    bool FIsFwRus = true;
    bool m_exiting = false;
    bool m_uploading = false;         // the upload window's modal loop runs
    bool m_leaveAfterUpload = false;  // a signal waits for the upload's line in flight
    ExchangeTiming m_timing;
    // Where the connection of the current worker stands.
    std::optional<ConnectionSequence> m_connection;
    // While a recovery runs: the worker's notifications to the owner are the upload window's,
    // not the connection's course.
    bool m_recovering = false;

    ExchangeLog* m_log = nullptr;                    // child object
    LogPane* m_logPane = nullptr;                    // child of ListBoxLog
    SettingsRequests* m_settingsRequests = nullptr;  // child object
    QString m_lastLogName;                           // proposed by the next log save
    QString m_lastFileFolder;                        // of the file a dialog returned last

    std::optional<DeviceSettings> m_moduleSettings;  // none until a module was read
    bool m_moduleVerBef33 = false;
    QString m_lastVersion;  // of the module connected last
    SettingsHistory m_history;
    bool m_historyReported = false;
    int m_connectionLogStart = -1;  // the first log row of the connection; -1: none
    QTimer m_noticeTimer;
    QString m_waitNote;  // the note ShowWaitProgress put up, empty when none
    // The remembered one: written when chosen, and at the close.
    std::optional<Language> m_language;
    bool m_connectShown = false;  // ConnectBtn offers the disconnect
    // The current worker; last, so that it ends before the children it logs into.
    WorkerOwner m_owner;
};
