// The settings controller of the main window: the controls of "Общие настройки" as a
// DeviceSettings record, the module's read, write and defaults (requests queued while the
// worker is busy), the marks on the entries that differ from the module, the history of every
// state the window passed through, the settings files (the recent ones among them) and their
// comparison, and current.ini.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "device/WorkerOwner.h"
#include "settings/ChangeMarks.h"
#include "settings/CurrentIniPlace.h"
#include "settings/RecentFiles.h"
#include "settings/SettingsBackup.h"
#include "settings/SettingsCompare.h"
#include "settings/SettingsHistory.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsRequestQueue.h"
#include "ui/window/common/MainView.h"

struct CompareChoices;
class QAction;
class QMenu;
class QMimeData;

// Where a settings file to be loaded was named.
enum class SettingsFileOrigin {
    OpenDialog,  // picked in the open dialog: a missing one reads as all defaults
    Named,       // the command line, a drop, the recent files: a missing one is refused
    History,     // a state the history kept: a record, not one of the user's files
};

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
    // Every load of a settings file the user asks for, from wherever it was named: the file's
    // port and settings into the window as "Загрузить" takes them (refused as it refuses, with
    // the same message), the load kept in the history, and the user's own file put first in
    // the recent files. False (and reported) when refused.
    bool openSettingsFile(const QString& path, SettingsFileOrigin origin);
    // The settings file a drag carries: one local file whose name ends in ".ini" in any letter
    // case; empty for anything else.
    static QString DroppedSettingsFile(const QMimeData* data);
    // The submenu of the recent files, its item that clears the list last; kept filled here.
    void setRecentMenu(QMenu* menu, QAction* clear);
    const RecentFiles& recentFiles() const { return m_recent; }
    // "История настроек…": the kept states, one of which is loaded as "Загрузить" would, or
    // one or two of which are compared.
    void mnuHistoryClick();
    // "Сравнить…": the window's controls against the module, a file or a history record.
    void mnuCompareClick();
    // A request still waiting would reach a module an upload leaves in its bootloader.
    void dropRequests() { m_requests.clear(); }
    // The module's settings read before an upload, kept in the history as its backup.
    BackupResult keepUploadBackup(const DeviceNotice& read);
    // The next settings read (that of the connection after a successful upload) is shown as
    // any, then the upload's backup goes into the controls and is written as "Записать" writes
    // it, in that module's generation, and read back and compared.
    void restoreBackupOnNextRead() { m_restoreBackup = m_uploadBackup.has_value(); }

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
    // The port and settings of a file into the window; mustExist: a missing file is refused.
    bool loadFile(const QString& path, bool mustExist);
    void rememberRecent(const QString& path);
    void clearRecent();
    static QString recentFailure(const FileError& error);
    void fillRecentMenu();
    // The comparison of two sides: what they can be switched to, the dialog, and one side
    // loaded into the controls as "Загрузить" would.
    CompareChoices compareOffer() const;
    void openCompare(const CompareSide& a, const CompareSide& b);
    void compareHistory(const QList<HistoryEntry>& chosen);
    void loadComparedSide(const CompareSide& side);
    void writeUploadBackup();
    // The connection that was to take the backup back has ended before it did.
    void restoreNotReached();

    MainView& m_view;
    WorkerOwner& m_owner;
    SettingsRequestQueue m_requests;
    ChangeMarks m_marks;
    SettingsHistory m_history;
    bool m_historyReported = false;
    RecentFiles m_recent;
    bool m_recentReported = false;
    QMenu* m_recentMenu = nullptr;
    QAction* m_clearRecent = nullptr;
    QList<QAction*> m_recentItems;
    std::optional<SettingsBackup> m_uploadBackup;  // kept before the last upload
    bool m_restoreBackup = false;
};
