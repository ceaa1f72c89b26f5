// What the module holds, seen from the main window: the settings last read or written, the
// marks on every entry that differs from them, the write checked by a read-back, and the
// history that keeps every state the window passed through.
#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QTime>
#include <array>

#include "settings/DeviceCodec.h"
#include "settings/SettingsCaptions.h"
#include "settings/SettingsExchange.h"
#include "settings/SettingsHistory.h"
#include "settings/window/HistoryFormUnit.h"
#include "settings/window/SettingsRequests.h"
#include "settings/window/SettingsWidgets.h"
#include "ui/ExchangeLog.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/Prompts.h"
#include "ui_MainFormUnit.h"

namespace {

void SetBold(QWidget* widget, bool bold) {
    QFont font = widget->font();
    if (font.bold() == bold) return;
    font.setBold(bold);
    widget->setFont(font);
}

QString ModuleTip(const QString& held) {
    return QCoreApplication::translate("TMainForm", "В приборе: ") + held;
}

}  // namespace

void TMainForm::InitChangeMarks() {
    // A group's bold title must not make its buttons bold: they keep a font of their own.
    for (const EntryWidgets& entry : SettingsWidgetsOf(ui.get())) {
        for (QAbstractButton* button : entry.caption->findChildren<QAbstractButton*>()) {
            // Set outright, so the weight is the button's own and not inherited.
            QFont font = button->font();
            font.setBold(false);
            button->setFont(font);
        }
    }
    for (QRadioButton* button : ui->GroupBox1->findChildren<QRadioButton*>())
        connect(button, &QAbstractButton::toggled, this, &TMainForm::UpdateChangeMarks);
    for (QComboBox* list : ui->GroupBox1->findChildren<QComboBox*>()) {
        connect(list, &QComboBox::currentIndexChanged, this, &TMainForm::UpdateChangeMarks);
        connect(list, &QComboBox::editTextChanged, this, &TMainForm::UpdateChangeMarks);
    }
}

void TMainForm::SetModuleSettings(const DeviceSettings& held, bool verBef33) {
    m_moduleSettings = held;
    m_moduleVerBef33 = verBef33;
    UpdateChangeMarks();
}

int TMainForm::ChangedEntries() const {
    if (!m_moduleSettings) return 0;
    const QList<SettingsDifference> differences =
        CompareSettings(CurrentSettings(), *m_moduleSettings, m_moduleVerBef33);
    return static_cast<int>(differences.size());
}

void TMainForm::UpdateChangeMarks() {
    // The caption of each entry that differs is drawn bold and, like its list, tells what the
    // module holds.
    std::array<QString, kEntryCount> tips;
    int changed = 0;
    if (m_moduleSettings) {
        for (const SettingsDifference& d :
             CompareSettings(CurrentSettings(), *m_moduleSettings, m_moduleVerBef33)) {
            tips[static_cast<std::size_t>(d.id)] = ModuleTip(d.read);
            ++changed;
        }
    }
    const SettingsWidgets widgets = SettingsWidgetsOf(ui.get());
    for (const SettingsEntry& entry : kSettingsEntries) {
        const EntryWidgets& shown = WidgetsOf(widgets, entry.id);
        const QString& tip = tips[static_cast<std::size_t>(entry.id)];
        SetBold(shown.caption, !tip.isEmpty());
        shown.caption->setToolTip(tip);
        if (shown.list != nullptr) shown.list->setToolTip(tip);
    }
    QLabel* panel = StatusPanel(2);
    panel->setText(changed == 0 ? QString() : tr("Изменено, не записано: %1").arg(changed));
    panel->setVisible(changed > 0);
}

void TMainForm::CheckWrite(const SettingsRequests::WriteCheck& check, const DeviceNotice& read) {
    DeviceSettings back = DeviceSettings::Defaults();
    if (!DecodeSettings(read.strings, check.verBef33, back).ok()) {
        ShowMessage(true, ReadErrorText());
        return;
    }
    KeepHistory(HistoryEvent::Write, check.written);
    SetModuleSettings(back, check.verBef33);
    const QList<SettingsDifference> differences =
        CompareSettings(check.written, back, check.verBef33);
    if (differences.isEmpty()) {
        ShowNotice(tr("Настройки записаны и проверены ") +
                   QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        return;
    }
    ShowMessage(true, DifferenceLines(differences).join(u'\n'));
}

QString TMainForm::ModuleVersion() const {
    return Thread() ? m_owner.lastNotice().version : m_lastVersion;
}

bool TMainForm::KeepHistory(HistoryEvent event, const DeviceSettings& set) {
    const std::optional<FileError> error = m_history.Record(event, FPort, ModuleVersion(), set);
    ReportHistory(error);
    return !error;
}

void TMainForm::KeepConnectionLog() {
    if (m_connectionLogStart < 0) return;
    m_log->Drain();
    const int first = m_connectionLogStart;
    m_connectionLogStart = -1;
    if (first >= m_log->Count()) return;
    ReportHistory(
        m_history.RecordLog(FPort, ModuleVersion(), m_log->FileBytes(first, m_log->Count() - 1)));
}

void TMainForm::ReportHistory(const std::optional<FileError>& error) {
    // Said once: the history must never stand in the way of the work.
    if (!error || m_historyReported) return;
    m_historyReported = true;
    ShowNotice(tr("История настроек не записана (%1): %2")
                   .arg(QDir::toNativeSeparators(error->path), error->reason));
}

void TMainForm::mnuHistoryClick() {
    auto dialog = std::make_unique<THistoryForm>(m_history.List(), this);
    const int result = Prompts::current().execModal(dialog.get());
    if (result == THistoryForm::kCompare) {
        CompareHistory(dialog->ChosenEntries());
        return;
    }
    if (result != QDialog::Accepted) return;
    const QString chosen = dialog->ChosenPath();
    if (chosen.isEmpty()) return;
    // As "Загрузить" does; the marks then show what it would change in the module.
    if (LoadSettingsFile(chosen)) KeepHistory(HistoryEvent::Load, CurrentSettings());
}
