// The settings controller of the main window: the controls of "Общие настройки" as a
// DeviceSettings record, the module's read, write and defaults (requests queued while the
// worker is busy), the marks on the entries that differ from the module, the history of every
// state the window passed through, the settings files and their comparison, and current.ini.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

#include "device/WorkerOwner.h"
#include "settings/ChangeMarks.h"
#include "settings/CurrentIniPlace.h"
#include "settings/SettingsCompare.h"
#include "settings/SettingsHistory.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsRequestQueue.h"
#include "ui/window/common/MainView.h"

struct CompareChoices;

class SettingsController : public QObject {
    Q_OBJECT

public:
    SettingsController(MainView& view, WorkerOwner& owner, QObject* parent = nullptr);

    // The state of the settings controls, and setting them.
    DeviceSettings currentSettings() const;
    void showSettings(const DeviceSettings& set);

    void BtnFromPCNClick();
    void BtnToPCNClick();
    void BtnDefSetClick();
    // The strings and generation of the notification that announced them.
    void ApplyDeviceSettings(const DeviceNotice& read);
    bool SaveSettingsFile(const QString& FileName);  // false (and reported) when it failed
    bool LoadSettingsFile(const QString& FileName);  // false (and reported) when refused
    void BtnSaveSetClick();
    void BtnLoadSetClick();
    // "История настроек…": the kept states, one of which is loaded as "Загрузить" would, or
    // one or two of which are compared.
    void mnuHistoryClick();
    // "Сравнить…": the window's controls against the module, a file or a history record.
    void mnuCompareClick();
    // A request still waiting would reach a module an upload leaves in its bootloader.
    void dropRequests() { m_requests.clear(); }

    // current.ini: what the start read goes into the controls and the port; where a close
    // writes it; the close's save, with the language's name when one was chosen (empty:
    // none); a chosen language at once.
    void loadCurrentIni(const CurrentIniStart& start);
    QString currentIniPath() const;
    bool writeCurrentIni(const QString& languageName);
    void rememberLanguage(const QString& languageName);

    // Where the history is kept and how many records; the user's data folder's by default.
    void setHistory(const QString& folder, int limit);
    const SettingsHistory& history() const { return m_history; }
    bool keepHistory(HistoryEvent event, const DeviceSettings& set);  // false: not kept
    // A connection's lines, once its worker has gone.
    void keepConnectionLog(const QByteArray& log);
    // Entries whose control differs from what the module holds (as last read or written).
    int changedEntries() const;
    // The marks' tooltips and the count, in the current language.
    void retranslate() { updateChangeMarks(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Hands the next request over once the worker has ended its last command and no modal
    // window holds the program.
    void pumpRequests();
    void initChangeMarks();
    void setModuleSettings(const DeviceSettings& held, bool verBef33);
    void updateChangeMarks();
    void checkWrite(const SettingsRequestQueue::WriteCheck& check, const DeviceNotice& read);
    void reportHistory(const std::optional<FileError>& error);
    // The comparison of two sides: what they can be switched to, the dialog, and one side
    // loaded into the controls as "Загрузить" would.
    CompareChoices compareOffer() const;
    void openCompare(const CompareSide& a, const CompareSide& b);
    void compareHistory(const QList<HistoryEntry>& chosen);
    void loadComparedSide(const CompareSide& side);

    MainView& m_view;
    WorkerOwner& m_owner;
    SettingsRequestQueue m_requests;
    ChangeMarks m_marks;
    SettingsHistory m_history;
    bool m_historyReported = false;
};
