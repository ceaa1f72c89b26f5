// The settings of the main window: the controls of "Общие настройки" as a DeviceSettings
// record, the module's read, write and defaults, and the settings files.
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRadioButton>
#include <QStandardPaths>
#include <vector>

#include "settings/DeviceCodec.h"
#include "settings/SettingsExchange.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsModel.h"
#include "settings/window/SettingsRequests.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/Prompts.h"
#include "ui_MainFormUnit.h"

namespace {

const char kIniFilter[] = "Ini File|*.ini";
const char kCurrentIni[] = "current.ini";
constexpr int kCurrentIniNoteMs = 20000;

// Where "current.ini" may be kept, in the order it is tried: beside the executable, in the
// user's settings folder, in the user's private runtime folder. Never in a shared temporary
// folder, where anyone can plant a link: Qt's stand-in for a missing runtime folder is one.
QStringList CurrentIniPlaces() {
    const QString name = QString::fromLatin1(kCurrentIni);
    QStringList places{QCoreApplication::applicationDirPath() + u'/' + name};
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!config.isEmpty()) places << config + u'/' + name;
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty())
            places << runtime + u'/' + QCoreApplication::applicationName() + u'/' + name;
    }
    return places;
}

// The file and its folder are the user's to write: a save there goes through whole.
bool UsableCurrentIni(const QString& path) {
    SaveTarget target;
    return !CheckSettingsSave(path, &target) && !target.inPlace;
}

// Where the close writes "current.ini": beside the executable when that file and folder are the
// user's to write, else the first later place that is.
QString CurrentIniSavePath() {
    const QStringList places = CurrentIniPlaces();
    for (qsizetype i = 0; i < places.size(); ++i) {
        if (i > 0) QDir().mkpath(QFileInfo(places[i]).path());
        if (UsableCurrentIni(places[i])) return places[i];
    }
    // Nowhere: the save beside the executable fails and says why.
    return places.first();
}

// The "current.ini" the start reads; empty when there is none.
QString CurrentIniToLoad() {
    const QStringList places = CurrentIniPlaces();
    const QString saved = CurrentIniSavePath();
    // Where the last close wrote it; when that is not beside the executable, a copy there
    // (or in a later place) still tells where the program was left.
    QStringList order{saved};
    if (saved != places.first()) {
        for (const QString& place : places) {
            if (place != saved) order << place;
        }
    }
    for (const QString& place : std::as_const(order)) {
        if (!QFileInfo::exists(place)) continue;
        // A link someone else planted leads to no state of this user's.
        const std::optional<FileError> refused = CheckSaveTarget(place);
        if (refused && refused->kind == FileError::Kind::ForeignLink) continue;
        return place;
    }
    return {};
}

struct RadioGroup {
    RadioChoice DeviceSettings::*entry;
    std::vector<QRadioButton*> buttons;  // by choice index
};

std::vector<RadioGroup> RadioGroups(const Ui::TMainForm* f) {
    return {
        {&DeviceSettings::RBlenHS, {f->RBlenHS0, f->RBlenHS1, f->RBlenHS2, f->RBlenHS3}},
        {&DeviceSettings::RBwaitHS,
         {f->RBwaitHS0, f->RBwaitHS1, f->RBwaitHS2, f->RBwaitHS3, f->RBwaitHS4, f->RBwaitHS5}},
        {&DeviceSettings::RBlenKO,
         {f->RBlenKO0, f->RBlenKO1, f->RBlenKO2, f->RBlenKO3, f->RBlenKO4, f->RBlenKO5}},
        {&DeviceSettings::RBwaitKO, {f->RBwaitKO0, f->RBwaitKO1, f->RBwaitKO2}},
        {&DeviceSettings::RBzum, {f->RBzum0, f->RBzum1}},
        {&DeviceSettings::RBnum, {f->RBnum0, f->RBnum1}},
        {&DeviceSettings::RBup, {f->RBup0, f->RBup1}},
    };
}

std::array<QComboBox*, 3> ToneLists(const Ui::TMainForm* f) {
    return {f->CBhs0, f->CBhs1, f->CBhs2};
}

// Only the selected item counts; a typed text that names no item is none.
int ToneListIndex(const QComboBox* list) {
    return DeviceSettings::ToneLengthIndexOfText(list->currentText());
}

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

void TMainForm::InitSettings() {
    // A typed length is read as none; it must not become an item of the list either.
    for (QComboBox* list : ToneLists(ui.get())) list->setInsertPolicy(QComboBox::NoInsert);
    m_settingsRequests = new SettingsRequests(this);
    InitChangeMarks();
    connect(this, &TMainForm::WorkerReleased, m_settingsRequests, &SettingsRequests::Clear);
}

DeviceSettings TMainForm::CurrentSettings() const {
    DeviceSettings set;
    for (const RadioGroup& group : RadioGroups(ui.get())) {
        RadioChoice& entry = set.*group.entry;
        entry.clear();
        for (size_t i = 0; i < group.buttons.size(); ++i) {
            if (group.buttons[i]->isChecked()) entry.choose(static_cast<int>(i));
        }
    }
    set.HShCountCB.setIndex(ui->HShCountCB->currentIndex());
    set.SpeedCB.setIndex(ui->SpeedCB->currentIndex());
    const auto tones = ToneLists(ui.get());
    for (size_t i = 0; i < tones.size(); ++i) set.CBhs[i].setIndex(ToneListIndex(tones[i]));
    return set;
}

void TMainForm::ShowSettings(const DeviceSettings& set) {
    const DeviceSettings shown = CurrentSettings();
    for (const RadioGroup& group : RadioGroups(ui.get())) {
        if (!(shown.*group.entry == set.*group.entry)) ShowChoice(group.buttons, set.*group.entry);
    }
    ui->HShCountCB->setCurrentIndex(set.HShCountCB.index());
    ui->SpeedCB->setCurrentIndex(set.SpeedCB.index());
    const auto tones = ToneLists(ui.get());
    for (size_t i = 0; i < tones.size(); ++i) {
        // A typed text that names no item stays while the list is to stay without one.
        if (ToneListIndex(tones[i]) == set.CBhs[i].index()) continue;
        tones[i]->setCurrentIndex(set.CBhs[i].index());
        if (!set.CBhs[i].hasItem()) tones[i]->setEditText(QString());
    }
}

void TMainForm::BtnFromPCNClick() {
    m_settingsRequests->Read();
}

void TMainForm::BtnToPCNClick() {
    if (!FThread) return;
    const DeviceSettings set = CurrentSettings();
    const bool verBef33 = FThread->VerBef33();
    const WritePlan plan = PlanWrite(set, verBef33);
    if (!plan.ok()) {
        ShowMessage(true, plan.refusal());
        return;
    }
    m_settingsRequests->Write(plan.strings, {set, verBef33});
}

void TMainForm::BtnDefSetClick() {
    ShowSettings(DeviceSettings::Defaults());
}

void TMainForm::ApplyDeviceSettings() {
    if (!FThread) return;
    if (m_settingsRequests->WriteWaiting()) return;
    // The read-back of a write is checked against what was written, not shown.
    if (const std::optional<SettingsRequests::WriteCheck> check = m_settingsRequests->TakeCheck()) {
        CheckWrite(*check);
        return;
    }
    DeviceSettings set = CurrentSettings();
    const DeviceStrings strings{FThread->StrCom(), FThread->StrPar(), FThread->StrHS()};
    const DecodeResult result = DecodeSettings(strings, FThread->VerBef33(), set);
    ShowSettings(set);
    if (!result.ok()) {
        ShowMessage(true, ReadErrorText());
        return;
    }
    KeepHistory(HistoryEvent::Read, set);
    SetModuleSettings(set, FThread->VerBef33());
}

void TMainForm::SetHistory(const QString& folder, int limit) {
    m_history = SettingsHistory(folder, limit);
    m_historyReported = false;
}

bool TMainForm::SaveSettingsFile(const QString& FileName) {
    const std::optional<FileError> error = SaveSettings(FileName, FPort, CurrentSettings());
    if (!error) return true;
    ShowMessage(true, SettingsSaveFailure(*error));
    return false;
}

bool TMainForm::LoadSettingsFile(const QString& FileName) {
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

void TMainForm::BtnSaveSetClick() {
    FileDialogSpec spec;
    spec.folder = QCoreApplication::applicationDirPath();
    spec.filter = QString::fromLatin1(kIniFilter);
    const QString name = Prompts::current().saveFileName(this, spec);
    if (name.isEmpty()) return;
    // Asked about the file that is written, with its extension.
    const QString path = WithIniExtension(name);
    SaveTarget target;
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
    spec.folder = QCoreApplication::applicationDirPath();
    spec.filter = QString::fromLatin1(kIniFilter);
    const QString name = Prompts::current().openFileName(this, spec);
    if (!name.isEmpty() && LoadSettingsFile(name))
        KeepHistory(HistoryEvent::Load, CurrentSettings());
}

QString TMainForm::CurrentIniPath() const {
    return CurrentIniSavePath();
}

Language TMainForm::RememberedLanguage() {
    const QString file = CurrentIniToLoad();
    if (file.isEmpty()) return Language::Russian;
    return LanguageOfName(ReadLanguageName(file)).value_or(Language::Russian);
}

bool TMainForm::WriteCurrentIni() {
    const std::optional<FileError> error =
        SaveCurrentIni(CurrentIniPath(), FPort, CurrentSettings(),
                       m_language ? LanguageName(*m_language) : QString());
    if (!error) return true;
    ShowMessage(true, SettingsSaveFailure(*error));
    return false;
}

void TMainForm::LoadCurrentIni() {
    const QStringList places = CurrentIniPlaces();
    const QString saved = CurrentIniPath();
    // One that cannot be read is reported here, once; the window keeps the defaults.
    if (const QString file = CurrentIniToLoad(); !file.isEmpty()) {
        LoadSettingsFile(file);
        m_language = LanguageOfName(ReadLanguageName(file));
    }
    if (saved != places.first()) {
        ShowNotice(tr("Файл current.ini хранится в папке %1")
                       .arg(QDir::toNativeSeparators(QFileInfo(saved).path())),
                   kCurrentIniNoteMs);
    }
}
