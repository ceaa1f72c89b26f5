// The main window. Its layout lives in MainFormUnit.ui; its behaviour is that of one controller
// per subsystem, each in its folder's window/: the connection (device/window), the settings with
// their files, marks and history (settings/window), the firmware upload (firmware/window), the
// exchange log and the language (here). The window owns them and the worker's owner, wires
// them together, gives them the narrow view they reach it through (MainView), and keeps its own
// commands: the close, the exit, the About box, the title.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

#include "device/WorkerOwner.h"
#include "settings/CurrentIniPlace.h"
#include "settings/SettingsHistory.h"
#include "settings/SettingsModel.h"
#include "ui/Language.h"
#include "ui/window/common/MainView.h"

namespace Ui {
class TMainForm;
}
class ConnectionController;
class ExchangeLog;
class FirmwareController;
class LanguageController;
class LogController;
class LogPane;
class QLabel;
class SettingsController;
class TSeriesForm;

class TMainForm : public QMainWindow, private MainView {
    Q_OBJECT

public:
    // Runs FormCreate: title, initial state, then what start read of "current.ini" (read here
    // when not given).
    explicit TMainForm(QWidget* parent = nullptr);
    explicit TMainForm(const CurrentIniStart& start, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Connection.
    TCOMThread* Thread() const { return m_owner.worker(); }
    // The worker has ended the last command the window gave it, and what it posted for that
    // has been handled.
    bool Idle() const { return m_owner.idle(); }
    bool Connected() const;
    QString Port() const;
    int Speed() const;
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
    void ApplyDeviceSettings(const DeviceNotice& read);
    DeviceSettings CurrentSettings() const;          // the state of the settings controls
    void ShowSettings(const DeviceSettings& set);    // sets the controls
    bool SaveSettingsFile(const QString& FileName);  // false (and reported) when it failed
    bool LoadSettingsFile(const QString& FileName);  // false (and reported) when refused
    void BtnSaveSetClick();
    void BtnLoadSetClick();
    // A settings file named on the command line, dropped on the window or picked among the
    // recent files: loaded as "Загрузить" loads it, a missing one refused. False (and
    // reported) when refused.
    bool OpenSettingsFile(const QString& path);
    void mnuHistoryClick();
    void mnuCompareClick();
    // "Серийная настройка…": the bench of modules, a window of its own beside this one.
    void mnuSeriesClick();
    // The bench window once it has been opened; nullptr before.
    TSeriesForm* SeriesWindow() const { return m_series; }

    // Firmware upload.
    void BtnFwLoadClick();
    bool IsFwRus() const;
    void mnuRecoverFWClick();

    // Exchange log.
    void LogOn(TCOMThread* Sender, const QString& aLog, const QString& aDir);
    void BitBtn1Click();
    void mnuClearClick();
    void mnuSaveClick();

    // The language of the program's texts. The program starts in the one current.ini
    // remembers (Russian when it names none) unless its command line says otherwise; the
    // menu's choice applies at once and is remembered at once.
    static Language RememberedLanguage();
    // The choice current.ini keeps; none while no language was ever chosen.
    std::optional<Language> ChosenLanguage() const;
    void SelectLanguage(Language language);
    // The language the command line gave this run, remembered only when no choice is yet.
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
    // A message box placed as every box of the program is.
    void ShowMessage(bool error, const QString& text);
    // A note in the status bar that asks for nothing: for ms milliseconds, or until the next
    // one (ms 0). ClearNotice clears it; given a text, only when that note still shows.
    void ShowNotice(const QString& text, int ms = 0);
    void ClearNotice(const QString& text = {});

protected:
    void closeEvent(QCloseEvent* e) override;  // FormClose
    // A settings file dropped on the window.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // Tests, the benchmarks and the screenshot tool reach these through MainFormProbe
    // (tests/support/window/MainFormProbe.h).
    friend class MainFormProbe;
    Ui::TMainForm* form() const { return ui.get(); }  // the designed controls
    // Panels 0 (port) and 1 (module version) of StatusBar1; 2 the count of entries that differ
    // from the module, 3 passing notes.
    QLabel* StatusPanel(int index) const;
    const WorkerOwner& Owner() const { return m_owner; }
    // The waits of the workers the window creates; the protocol's unless a test shortens them.
    void SetExchangeTiming(const ExchangeTiming& timing) { m_owner.setTiming(timing); }
    ConnectionController& ConnectionPart() const { return *m_connection; }
    SettingsController& SettingsPart() const { return *m_settings; }
    LogController& LogPart() const { return *m_logs; }

    // MainView.
    QWidget* window() override { return this; }
    void showMessage(bool error, const QString& text) override { ShowMessage(error, text); }
    void showMessage(bool error, const QString& text, const QString& details) override;
    void showNotice(const QString& text, int ms) override { ShowNotice(text, ms); }
    void clearNotice(const QString& text) override { ClearNotice(text); }
    void setStatusPanel(StatusPanelIndex panel, const QString& text) override;
    ConnectionControls controls() override;
    const SettingsWidgets& settingsControls() override { return m_settingsWidgets; }
    bool runConnectDialog(const ConnectDialogSetup& setup, ConnectDialogChoice& choice) override;
    QString port() const override { return Port(); }
    void setPort(const QString& port) override;
    int speed() const override { return Speed(); }
    QString moduleVersion() const override;
    bool execConnectDialog(TConnect& rec, bool firmwareSpeedOnly) override {
        return ExecConnectDialog(rec, firmwareSpeedOnly);
    }
    QString fileDialogStart() const override;
    void rememberFileDialogFolder(const QString& chosen) override;

    void InitCommands();
    // The controllers, and how they meet.
    void InitControllers();
    void FormCreate(const CurrentIniStart& start);
    bool FormClose();  // false: the close is abandoned
    // The close's road when nobody is there to answer; the process then ends.
    void LeaveOnSignal();
    // Every text of the window in the current language, the designed ones and those the
    // window and its controllers set themselves.
    void RetranslateUi();
    // current.ini at the close: the settings, the port and the chosen language.
    bool WriteCurrentIni();

    std::unique_ptr<Ui::TMainForm> ui;
    SettingsWidgets m_settingsWidgets;
    // The current worker; it logs into the log's store, a child object.
    WorkerOwner m_owner;
    // Child objects, deleted first when the window goes.
    ConnectionController* m_connection = nullptr;
    SettingsController* m_settings = nullptr;
    LogController* m_logs = nullptr;
    FirmwareController* m_firmware = nullptr;
    LanguageController* m_language = nullptr;
    TSeriesForm* m_series = nullptr;  // a window of its own, a child all the same

    bool m_exiting = false;
    bool m_leaveAfterUpload = false;  // a signal waits for the upload's line in flight
    QString m_lastFileFolder;         // of the file a dialog returned last
    QTimer m_noticeTimer;
};
