// The settings of the main window: the controls of "Общие настройки" as a DeviceSettings
// record, the module's read, write and defaults, and the settings files.
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QRadioButton>
#include <vector>

#include "settings/CurrentIniPlace.h"
#include "settings/DeviceCodec.h"
#include "settings/SettingsCaptions.h"
#include "settings/SettingsEntries.h"
#include "settings/SettingsExchange.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsModel.h"
#include "settings/UserFolders.h"
#include "settings/window/SettingsRequests.h"
#include "settings/window/SettingsWidgets.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/Prompts.h"
#include "ui_MainFormUnit.h"

namespace {

const char kIniFilter[] = "Ini File|*.ini";
constexpr int kCurrentIniNoteMs = 20000;

// Only the selected item counts; a typed text that names no item is none.
int ShownIndex(const SettingsEntry& entry, const QComboBox* list) {
    // In an editable list currentIndex need not follow what is being typed, so a typed entry is
    // looked up by its text. Other lists give their index, -1 when nothing is selected.
    return entry.typed ? IndexOfValueText(entry, list->currentText()) : list->currentIndex();
}

// The choice is an index into buttons, in the same order in which CurrentSettings numbers them.
// Checking one button relies on auto-exclusion to clear the others.
void ShowChoice(const std::vector<QRadioButton*>& buttons, const RadioChoice& group) {
    if (group.hasChoice()) {
        buttons[group.choice()]->setChecked(true);
        return;
    }
    // An exclusive button cannot be unchecked by itself.
    for (QRadioButton* button : buttons) {
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
}

}  // namespace

// Has to run before the read, write and apply methods below, which use m_settingsRequests without
// testing it.
void TMainForm::InitSettings() {
    // A typed value is read as none; it must not become an item of the list either.
    const SettingsWidgets widgets = SettingsWidgetsOf(ui.get());
    for (const SettingsEntry& entry : kSettingsEntries) {
        if (entry.typed) WidgetsOf(widgets, entry.id).list->setInsertPolicy(QComboBox::NoInsert);
    }
    m_settingsRequests = new SettingsRequests(this, m_owner);
    InitChangeMarks();
}

// Reads the controls afresh on each call; nothing is cached. A list without an item and a group
// without a checked button are both kept as "none", which ShowSettings can put back.
DeviceSettings TMainForm::CurrentSettings() const {
    DeviceSettings set;
    const SettingsWidgets widgets = SettingsWidgetsOf(ui.get());
    for (const SettingsEntry& entry : kSettingsEntries) {
        const EntryWidgets& shown = WidgetsOf(widgets, entry.id);
        if (!entry.isGroup()) {
            entry.listOf(set).setIndex(ShownIndex(entry, shown.list));
            continue;
        }
        RadioChoice& group = entry.groupOf(set);
        // Without this a group with no checked button would keep whatever choice a new record
        // starts with.
        group.clear();
        for (size_t i = 0; i < shown.buttons.size(); ++i) {
            if (shown.buttons[i]->isChecked()) group.choose(static_cast<int>(i));
        }
    }
    return set;
}

// Changes the controls only, not FPort or the module's remembered settings. Changing a control
// emits the signals connected in InitChangeMarks, so the marks are updated along the way.
void TMainForm::ShowSettings(const DeviceSettings& set) {
    const DeviceSettings shown = CurrentSettings();
    const SettingsWidgets widgets = SettingsWidgetsOf(ui.get());
    for (const SettingsEntry& entry : kSettingsEntries) {
        const EntryWidgets& controls = WidgetsOf(widgets, entry.id);
        if (entry.isGroup()) {
            // Groups that already show the wanted choice are left alone, which spares the uncheck
            // loop of ShowChoice for a group that is to stay empty.
            if (!(entry.groupOf(shown) == entry.groupOf(set)))
                ShowChoice(controls.buttons, entry.groupOf(set));
            continue;
        }
        const ListIndex& list = entry.listOf(set);
        // A typed text that names no item stays while the list is to stay without one.
        if (entry.typed && ShownIndex(entry, controls.list) == list.index()) continue;
        controls.list->setCurrentIndex(list.index());
        // ShownIndex reads a typed entry by its text, so text left behind here would count as a
        // value again.
        if (entry.typed && !list.hasItem()) controls.list->setEditText(QString());
    }
}

void TMainForm::BtnFromPCNClick() {
    m_settingsRequests->Read();
}

void TMainForm::BtnToPCNClick() {
    if (!Thread()) return;
    // One snapshot of the controls serves both the plan and the later check. The user may edit the
    // window while the write is running; CheckWrite still compares the read-back with what was
    // sent.
    const DeviceSettings set = CurrentSettings();
    const bool verBef33 = Thread()->VerBef33();
    const WritePlan plan = PlanWrite(set, verBef33);
    // A refused plan stops here, before anything is passed on for writing.
    if (!plan.ok()) {
        ShowMessage(true, plan.refusal());
        return;
    }
    m_settingsRequests->Write(plan.strings, {set, verBef33});
}

void TMainForm::BtnDefSetClick() {
    // The module is not touched: its remembered settings stay, so the marks show where the
    // defaults differ from them.
    ShowSettings(DeviceSettings::Defaults());
}

// The early exits are ordered: without a thread or with a write still waiting the data is dropped,
// then a pending check claims it, and only what remains is shown as an ordinary read.
void TMainForm::ApplyDeviceSettings(const DeviceNotice& read) {
    if (!Thread()) return;
    if (m_settingsRequests->WriteWaiting()) return;
    // The read-back of a write is checked against what was written, not shown.
    if (const std::optional<SettingsRequests::WriteCheck> check = m_settingsRequests->TakeCheck()) {
        CheckWrite(*check, read);
        return;
    }
    // Decoding starts from the current controls, so an entry that DecodeSettings leaves alone
    // keeps what the window shows.
    DeviceSettings set = CurrentSettings();
    const DecodeResult result = DecodeSettings(read.strings, read.verBef33, set);
    ShowSettings(set);
    // After a failed decoding the controls have already taken over set as it was left, but it
    // enters neither the history nor the module's remembered settings. The marks therefore go on
    // comparing with the last good state.
    if (!result.ok()) {
        ShowMessage(true, ReadErrorText());
        return;
    }
    KeepHistory(HistoryEvent::Read, set);
    SetModuleSettings(set, read.verBef33);
}

void TMainForm::SetHistory(const QString& folder, int limit) {
    m_history = SettingsHistory(folder, limit);
    // ReportHistory speaks once and then stays silent; a new history may report its own first
    // failure.
    m_historyReported = false;
}

// Overwrites without a question; BtnSaveSetClick asks before it calls this.
bool TMainForm::SaveSettingsFile(const QString& FileName) {
    const std::optional<FileError> error = SaveSettings(FileName, FPort, CurrentSettings());
    if (!error) return true;
    ShowMessage(true, SettingsSaveFailure(*error));
    return false;
}

bool TMainForm::LoadSettingsFile(const QString& FileName) {
    // Works on copies of the settings and the port. If loading fails, both the controls and FPort
    // stay as they were. Keeping the history is left to the callers: the load button and the
    // history window do it, LoadCurrentIni does not.
    DeviceSettings set = CurrentSettings();
    QString port = FPort;
    if (const std::optional<FileError> error = LoadSettings(FileName, port, set)) {
        ShowMessage(true, SettingsLoadFailure(*error));
        return false;
    }
    FPort = port;
    ShowSettings(set);
    return true;
}

QString TMainForm::FileDialogStart() const {
    return FileDialogFolder(ProgramFolder::current(), m_lastFileFolder);
}

void TMainForm::RememberFileDialogFolder(const QString& chosen) {
    m_lastFileFolder = QFileInfo(chosen).absolutePath();
}

void TMainForm::BtnSaveSetClick() {
    FileDialogSpec spec;
    spec.folder = FileDialogStart();
    spec.filter = QString::fromLatin1(kIniFilter);
    const QString name = Prompts::current().saveFileName(this, spec);
    if (name.isEmpty()) return;
    // Remembered at once, so the folder is kept even if the save fails or the user declines to
    // replace the file.
    RememberFileDialogFolder(name);
    // Asked about the file that is written, with its extension.
    const QString path = WithIniExtension(name);
    SaveTarget target;
    // Checked before the question, so the user is not asked to replace a file that cannot be saved
    // anyway.
    if (const std::optional<FileError> error = CheckSettingsSave(path, &target)) {
        ShowMessage(true, SettingsSaveFailure(*error));
        return;
    }
    if (target.exists && !Prompts::current().askYesNo(this, tr("Файл существует. Заменить?")))
        return;
    SaveSettingsFile(path);
}

void TMainForm::BtnLoadSetClick() {
    FileDialogSpec spec;
    spec.folder = FileDialogStart();
    spec.filter = QString::fromLatin1(kIniFilter);
    const QString name = Prompts::current().openFileName(this, spec);
    if (name.isEmpty()) return;
    RememberFileDialogFolder(name);
    // FPort already holds the file's port here, and KeepHistory records it with the settings.
    if (LoadSettingsFile(name)) KeepHistory(HistoryEvent::Load, CurrentSettings());
}

QString TMainForm::CurrentIniPath() const {
    return CurrentIniPlaces::current().savePath();
}

Language TMainForm::RememberedLanguage() {
    const QString file = CurrentIniPlaces::current().loadPath();
    if (file.isEmpty()) return Language::Russian;
    // Russian also stands in for a language name that LanguageOfName does not know.
    return LanguageOfName(ReadLanguageName(file)).value_or(Language::Russian);
}

bool TMainForm::WriteCurrentIni() {
    const QString path = CurrentIniPath();
    const std::optional<FileError> error =
        path.isEmpty() ? std::optional<FileError>(NoCurrentIniPlace())
                       : SaveCurrentIni(path, FPort, CurrentSettings(),
                                        m_language ? LanguageName(*m_language) : QString());
    if (!error) return true;
    // The close is abandoned: the user is told the way out that keeps nothing.
    ShowMessage(true, SettingsSaveFailure(*error) + QStringLiteral("\n\n") +
                          tr("Пункт меню «Файл → Выход» завершает программу без сохранения."));
    return false;
}

void TMainForm::LoadCurrentIni() {
    const CurrentIniPlaces places = CurrentIniPlaces::current();
    const QString saved = places.savePath();
    // One that cannot be read is reported here, once; the window keeps the defaults.
    if (const QString file = places.loadPath(); !file.isEmpty()) {
        LoadSettingsFile(file);
        // The language is read separately and is taken even when the settings themselves could not
        // be loaded. An unknown name leaves m_language empty.
        m_language = LanguageOfName(ReadLanguageName(file));
    }
    // Tells the user only when the file is going to be saved somewhere other than the first place.
    // The path for saving is compared, not the one just loaded, as the two may differ.
    if (!saved.isEmpty() && saved != places.places().first()) {
        ShowNotice(tr("Файл current.ini хранится в папке %1")
                       .arg(QDir::toNativeSeparators(QFileInfo(saved).path())),
                   kCurrentIniNoteMs);
    }
}
