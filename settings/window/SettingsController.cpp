#include "settings/window/SettingsController.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>
#include <QTime>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <vector>

#include "settings/DeviceCodec.h"
#include "settings/SettingsCaptions.h"
#include "settings/SettingsEntries.h"
#include "settings/SettingsExchange.h"
#include "settings/SettingsFile.h"
#include "settings/window/CompareFormUnit.h"
#include "settings/window/HistoryFormUnit.h"
#include "ui/window/common/Prompts.h"

namespace {

const char kIniFilter[] = "Ini File|*.ini";
constexpr int kCurrentIniNoteMs = 20000;
// A recent file's item shows about this many characters of its path, the middle left out.
constexpr int kRecentItemChars = 60;

// Only the selected item counts; a typed text that names no item is none.
int ShownIndex(const SettingsEntry& entry, const QComboBox* list) {
    return entry.typed ? IndexOfValueText(entry, list->currentText()) : list->currentIndex();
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

void SetBold(QWidget* widget, bool bold) {
    QFont font = widget->font();
    if (font.bold() == bold) return;
    font.setBold(bold);
    widget->setFont(font);
}

}  // namespace

SettingsController::SettingsController(MainView& view, WorkerOwner& owner, QObject* parent)
    : QObject(parent), m_view(view), m_owner(owner) {
    for (const SettingsEntry& entry : kSettingsEntries) {
        if (!entry.typed) continue;
        QComboBox* list = WidgetsOf(m_view.settingsControls(), entry.id).list;
        // A typed value is read as none; it must not become an item of the list either.
        list->setInsertPolicy(QComboBox::NoInsert);
        // A settings file dropped over the list is the window's to load, not text to take.
        list->lineEdit()->setAcceptDrops(false);
    }
    initChangeMarks();
    connect(&m_owner, &WorkerOwner::commandEnded, this, &SettingsController::pumpRequests);
    connect(&m_owner, &WorkerOwner::released, this, [this] {
        m_requests.clear();
        if (m_restoreBackup) restoreNotReached();
    });
    // A request held back by a modal window goes once the window has closed.
    m_view.window()->installEventFilter(this);
}

bool SettingsController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view.window() && event->type() == QEvent::WindowUnblocked &&
        m_requests.pending())
        QMetaObject::invokeMethod(this, &SettingsController::pumpRequests, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void SettingsController::pumpRequests() {
    TCOMThread* worker = m_owner.worker();
    if (worker == nullptr) {
        m_requests.clear();
        return;
    }
    // A modal window (the firmware upload) owns the worker meanwhile.
    if (!m_owner.idle() || QApplication::activeModalWidget() != nullptr) return;
    // The code with its strings in one step: the worker takes both together.
    if (const std::optional<WorkerCommand> next = m_requests.next(worker->Serial()))
        m_owner.give(*next);
}

DeviceSettings SettingsController::currentSettings() const {
    DeviceSettings set;
    const SettingsWidgets& widgets = m_view.settingsControls();
    for (const SettingsEntry& entry : kSettingsEntries) {
        const EntryWidgets& shown = WidgetsOf(widgets, entry.id);
        if (!entry.isGroup()) {
            entry.listOf(set).setIndex(ShownIndex(entry, shown.list));
            continue;
        }
        RadioChoice& group = entry.groupOf(set);
        group.clear();
        for (size_t i = 0; i < shown.buttons.size(); ++i) {
            if (shown.buttons[i]->isChecked()) group.choose(static_cast<int>(i));
        }
    }
    return set;
}

void SettingsController::showSettings(const DeviceSettings& set) {
    const DeviceSettings shown = currentSettings();
    const SettingsWidgets& widgets = m_view.settingsControls();
    for (const SettingsEntry& entry : kSettingsEntries) {
        const EntryWidgets& controls = WidgetsOf(widgets, entry.id);
        if (entry.isGroup()) {
            if (!(entry.groupOf(shown) == entry.groupOf(set)))
                ShowChoice(controls.buttons, entry.groupOf(set));
            continue;
        }
        const ListIndex& list = entry.listOf(set);
        // A typed text that names no item stays while the list is to stay without one.
        if (entry.typed && ShownIndex(entry, controls.list) == list.index()) continue;
        controls.list->setCurrentIndex(list.index());
        if (entry.typed && !list.hasItem()) controls.list->setEditText(QString());
    }
}

void SettingsController::BtnFromPCNClick() {
    TCOMThread* worker = m_owner.worker();
    if (worker == nullptr) return;
    m_requests.read(worker->Serial());
    pumpRequests();
}

void SettingsController::BtnToPCNClick() {
    TCOMThread* worker = m_owner.worker();
    if (worker == nullptr) return;
    const DeviceSettings set = currentSettings();
    const bool verBef33 = worker->VerBef33();
    const WritePlan plan = PlanWrite(set, verBef33);
    if (!plan.ok()) {
        m_view.showMessage(true, plan.refusal());
        return;
    }
    m_requests.write(worker->Serial(), plan.strings, {set, verBef33});
    pumpRequests();
}

void SettingsController::BtnDefSetClick() {
    showSettings(DeviceSettings::Defaults());
}

void SettingsController::ApplyDeviceSettings(const DeviceNotice& read) {
    if (!m_owner.worker()) return;
    if (m_requests.writeWaiting()) return;
    // The read-back of a write is checked against what was written, not shown.
    if (const std::optional<SettingsRequestQueue::WriteCheck> check = m_requests.takeCheck()) {
        checkWrite(*check, read);
        return;
    }
    DeviceSettings set = currentSettings();
    const DecodeResult result = DecodeSettings(read.strings, read.verBef33, set);
    showSettings(set);
    if (!result.ok()) {
        m_view.showMessage(true, ReadErrorText());
    } else {
        keepHistory(HistoryEvent::Read, set);
        setModuleSettings(set, read.verBef33);
    }
    // The generation of the firmware now running is known: the backup goes back in it.
    if (m_restoreBackup) writeUploadBackup();
}

BackupResult SettingsController::keepUploadBackup(const DeviceNotice& read) {
    BackupResult result = KeepBackup(m_history, read, BackupBeforeUploadLabel());
    m_uploadBackup = result.kept() ? result.backup : std::nullopt;
    return result;
}

void SettingsController::writeUploadBackup() {
    m_restoreBackup = false;
    if (!m_uploadBackup) return;
    showSettings(m_uploadBackup->settings);
    BtnToPCNClick();
}

void SettingsController::restoreNotReached() {
    m_restoreBackup = false;
    m_view.showMessage(true, tr("Резервная копия настроек не записана в прибор. Она хранится в "
                                "истории настроек: %1")
                                 .arg(QDir::toNativeSeparators(m_uploadBackup->path)));
}

bool SettingsController::SaveSettingsFile(const QString& FileName) {
    const std::optional<FileError> error = SaveSettings(FileName, m_view.port(), currentSettings());
    if (!error) return true;
    m_view.showMessage(true, SettingsSaveFailure(*error));
    return false;
}

bool SettingsController::LoadSettingsFile(const QString& FileName) {
    return loadFile(FileName, false);
}

bool SettingsController::loadFile(const QString& path, bool mustExist) {
    DeviceSettings set = currentSettings();
    QString port = m_view.port();
    const std::optional<FileError> error =
        mustExist ? LoadExistingSettings(path, port, set) : LoadSettings(path, port, set);
    if (error) {
        m_view.showMessage(true, SettingsLoadFailure(*error));
        return false;
    }
    m_view.setPort(port);
    showSettings(set);
    return true;
}

void SettingsController::BtnSaveSetClick() {
    FileDialogSpec spec;
    spec.folder = m_view.fileDialogStart();
    spec.filter = QString::fromLatin1(kIniFilter);
    const QString name = Prompts::current().saveFileName(m_view.window(), spec);
    if (name.isEmpty()) return;
    m_view.rememberFileDialogFolder(name);
    // Asked about the file that is written, with its extension.
    const QString path = WithIniExtension(name);
    SaveTarget target;
    if (const std::optional<FileError> error = CheckSettingsSave(path, &target)) {
        m_view.showMessage(true, SettingsSaveFailure(*error));
        return;
    }
    if (target.exists &&
        !Prompts::current().askYesNo(m_view.window(), tr("Файл существует. Заменить?")))
        return;
    if (SaveSettingsFile(path)) rememberRecent(path);
}

void SettingsController::BtnLoadSetClick() {
    FileDialogSpec spec;
    spec.folder = m_view.fileDialogStart();
    spec.filter = QString::fromLatin1(kIniFilter);
    const QString name = Prompts::current().openFileName(m_view.window(), spec);
    if (name.isEmpty()) return;
    m_view.rememberFileDialogFolder(name);
    openSettingsFile(name, SettingsFileOrigin::OpenDialog);
}

bool SettingsController::openSettingsFile(const QString& path, SettingsFileOrigin origin) {
    if (!loadFile(path, origin == SettingsFileOrigin::Named)) return false;
    keepHistory(HistoryEvent::Load, currentSettings());
    if (origin != SettingsFileOrigin::History) {
        // The next dialog opens where the user's files are.
        m_view.rememberFileDialogFolder(path);
        rememberRecent(path);
    }
    return true;
}

QString SettingsController::DroppedSettingsFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return {};
    const QString path = urls.first().toLocalFile();
    return path.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive) ? path : QString();
}

void SettingsController::setRecentMenu(QMenu* menu, QAction* clear) {
    m_recentMenu = menu;
    m_clearRecent = clear;
    m_recentMenu->setToolTipsVisible(true);
    // Read afresh as it opens: another copy of the program may have added a file, and a
    // file may have gone or come back (a stick plugged in).
    connect(m_recentMenu, &QMenu::aboutToShow, this, [this] {
        m_recent.reload();
        fillRecentMenu();
    });
    connect(m_clearRecent, &QAction::triggered, this, &SettingsController::clearRecent);
    m_recent.reload();
    fillRecentMenu();
}

void SettingsController::rememberRecent(const QString& path) {
    const std::optional<FileError> error = m_recent.add(path);
    fillRecentMenu();
    // Said once, as for the history: the list must never stand in the way of the work.
    if (!error || m_recentReported) return;
    m_recentReported = true;
    m_view.showNotice(recentFailure(*error));
}

void SettingsController::clearRecent() {
    // Asked for: told in a box if the list stays in its store.
    if (const std::optional<FileError> error = m_recent.clear())
        m_view.showMessage(true, recentFailure(*error));
    fillRecentMenu();
}

QString SettingsController::recentFailure(const FileError& error) {
    return tr("Список недавних файлов не записан (%1): %2")
        .arg(QDir::toNativeSeparators(error.path), error.reason);
}

void SettingsController::fillRecentMenu() {
    if (m_recentMenu == nullptr) return;
    // Later: the item being triggered may be among them.
    for (QAction* item : std::as_const(m_recentItems)) {
        m_recentMenu->removeAction(item);
        item->deleteLater();
    }
    m_recentItems.clear();
    QAction* const first = m_recentMenu->actions().value(0);  // the separator above "clear"
    const QFontMetrics metrics(m_recentMenu->font());
    int number = 0;
    for (const QString& file : m_recent.files()) {
        const QString shown = QDir::toNativeSeparators(file);
        QString caption = metrics.elidedText(shown, Qt::ElideMiddle,
                                             metrics.averageCharWidth() * kRecentItemChars);
        caption.replace(u'&', QStringLiteral("&&"));
        auto* item = new QAction(QStringLiteral("&%1 %2").arg(++number).arg(caption), m_recentMenu);
        item->setObjectName(QStringLiteral("mnuRecent%1").arg(number));
        item->setToolTip(shown);
        // One that is not there now may be again (a stick plugged in): it stays, greyed.
        item->setEnabled(QFileInfo::exists(file));
        connect(item, &QAction::triggered, this,
                [this, file] { openSettingsFile(file, SettingsFileOrigin::Named); });
        m_recentMenu->insertAction(first, item);
        m_recentItems << item;
    }
    m_clearRecent->setEnabled(!m_recentItems.isEmpty());
}

void SettingsController::loadCurrentIni(const CurrentIniStart& start) {
    // One that cannot be read is reported here, once; the window keeps the defaults.
    if (!start.loadedPath.isEmpty()) {
        if (start.loadError) {
            m_view.showMessage(true, SettingsLoadFailure(*start.loadError));
        } else {
            DeviceSettings set = currentSettings();
            QString port = m_view.port();
            ReadSettings(start.file, port, set);
            m_view.setPort(port);
            showSettings(set);
        }
    }
    if (start.keptElsewhere) {
        m_view.showNotice(tr("Файл current.ini хранится в папке %1")
                              .arg(QDir::toNativeSeparators(QFileInfo(start.savePath).path())),
                          kCurrentIniNoteMs);
    }
}

QString SettingsController::currentIniPath() const {
    return CurrentIniPlaces::current().savePath();
}

bool SettingsController::writeCurrentIni(const QString& languageName) {
    const QString path = currentIniPath();
    const std::optional<FileError> error =
        path.isEmpty() ? std::optional<FileError>(NoCurrentIniPlace())
                       : SaveCurrentIni(path, m_view.port(), currentSettings(), languageName);
    if (!error) return true;
    // The close is abandoned: the user is told the way out that keeps nothing.
    m_view.showMessage(true, SettingsSaveFailure(*error) + QStringLiteral("\n\n") +
                                 tr("Пункт меню «Файл → Выход» завершает программу без "
                                    "сохранения."));
    return false;
}

void SettingsController::rememberLanguage(const QString& languageName) {
    // Remembered at once, not only at the close: "Выход" leaves without writing current.ini.
    // A file that cannot take it now is reported by the close's save.
    RememberLanguageName(currentIniPath(), languageName);
}

void SettingsController::initChangeMarks() {
    for (const EntryWidgets& entry : m_view.settingsControls()) {
        // A group's bold title must not make its buttons bold: they keep a font of their own.
        for (QAbstractButton* button : entry.caption->findChildren<QAbstractButton*>()) {
            // Set outright, so the weight is the button's own and not inherited.
            QFont font = button->font();
            font.setBold(false);
            button->setFont(font);
        }
        for (QRadioButton* button : entry.buttons)
            connect(button, &QAbstractButton::toggled, this,
                    &SettingsController::updateChangeMarks);
        if (entry.list != nullptr) {
            connect(entry.list, &QComboBox::currentIndexChanged, this,
                    &SettingsController::updateChangeMarks);
            connect(entry.list, &QComboBox::editTextChanged, this,
                    &SettingsController::updateChangeMarks);
        }
    }
}

void SettingsController::setModuleSettings(const DeviceSettings& held, bool verBef33) {
    m_marks.setHeld(held, verBef33);
    updateChangeMarks();
}

int SettingsController::changedEntries() const {
    return m_marks.of(currentSettings()).changed;
}

void SettingsController::updateChangeMarks() {
    // The caption of each entry that differs is drawn bold and, like its list, tells what the
    // module holds.
    const ChangeMarks::Marks marks = m_marks.of(currentSettings());
    for (const SettingsEntry& entry : kSettingsEntries) {
        const EntryWidgets& shown = WidgetsOf(m_view.settingsControls(), entry.id);
        const QString& held = marks.held[static_cast<std::size_t>(entry.id)];
        const QString tip = held.isEmpty() ? QString() : tr("В приборе: ") + held;
        SetBold(shown.caption, !tip.isEmpty());
        shown.caption->setToolTip(tip);
        if (shown.list != nullptr) shown.list->setToolTip(tip);
    }
    m_view.setStatusPanel(kChangedPanel, marks.changed == 0
                                             ? QString()
                                             : tr("Изменено, не записано: %1").arg(marks.changed));
}

void SettingsController::checkWrite(const SettingsRequestQueue::WriteCheck& check,
                                    const DeviceNotice& read) {
    DeviceSettings back = DeviceSettings::Defaults();
    if (!DecodeSettings(read.strings, check.verBef33, back).ok()) {
        m_view.showMessage(true, ReadErrorText());
        return;
    }
    keepHistory(HistoryEvent::Write, check.written);
    setModuleSettings(back, check.verBef33);
    const QList<SettingsDifference> differences =
        CompareSettings(check.written, back, check.verBef33);
    if (differences.isEmpty()) {
        m_view.showNotice(tr("Настройки записаны и проверены ") +
                          QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        return;
    }
    m_view.showMessage(true, DifferenceLines(differences).join(u'\n'));
}

void SettingsController::setHistory(const QString& folder, int limit) {
    m_history = SettingsHistory(folder, limit);
    m_historyReported = false;
}

bool SettingsController::keepHistory(HistoryEvent event, const DeviceSettings& set) {
    const std::optional<FileError> error =
        m_history.Record(event, m_view.port(), m_view.moduleVersion(), set);
    reportHistory(error);
    return !error;
}

void SettingsController::keepConnectionLog(const QByteArray& log) {
    reportHistory(m_history.RecordLog(m_view.port(), m_view.moduleVersion(), log));
}

void SettingsController::reportHistory(const std::optional<FileError>& error) {
    // Said once: the history must never stand in the way of the work.
    if (!error || m_historyReported) return;
    m_historyReported = true;
    m_view.showNotice(tr("История настроек не записана (%1): %2")
                          .arg(QDir::toNativeSeparators(error->path), error->reason));
}

void SettingsController::mnuHistoryClick() {
    auto dialog = std::make_unique<THistoryForm>(m_history.List(), m_view.window());
    const int result = Prompts::current().execModal(dialog.get());
    if (result == THistoryForm::kCompare) {
        compareHistory(dialog->ChosenEntries());
        return;
    }
    if (result != QDialog::Accepted) return;
    const QString chosen = dialog->ChosenPath();
    if (chosen.isEmpty()) return;
    // As "Загрузить" does; the marks then show what it would change in the module.
    openSettingsFile(chosen, SettingsFileOrigin::History);
}

CompareChoices SettingsController::compareOffer() const {
    CompareChoices offer;
    offer.window = WindowSide(currentSettings());
    // What the change marks compare with: no read is made for the comparison, which would
    // replace the controls.
    if (m_marks.held()) {
        offer.module = ModuleSide(m_view.port(), m_view.moduleVersion(), *m_marks.held(),
                                  m_marks.heldVerBef33());
        offer.module->source.remembered = true;
    }
    offer.history = m_history.List();
    offer.fileFolder = m_view.fileDialogStart();
    return offer;
}

void SettingsController::mnuCompareClick() {
    CompareChoices offer = compareOffer();
    // The window against the module when one was read; else against the newest record.
    CompareSide other = offer.window;
    if (offer.module) {
        other = *offer.module;
    } else {
        for (const HistoryEntry& entry : offer.history) {
            if (entry.event == HistoryEvent::Log) continue;
            if (const SideLoad load = LoadHistorySide(entry); load.ok()) other = *load.side;
            break;
        }
    }
    openCompare(offer.window, other);
}

void SettingsController::compareHistory(const QList<HistoryEntry>& chosen) {
    if (chosen.isEmpty()) return;
    std::vector<CompareSide> sides;
    for (const HistoryEntry& entry : chosen) {
        const SideLoad load = LoadHistorySide(entry);
        if (!load.ok()) {
            m_view.showMessage(true, load.error);
            return;
        }
        sides.push_back(*load.side);
    }
    // Two records: the older as A, so that "A → B" reads as what changed since.
    if (sides.size() >= 2) {
        openCompare(sides[1], sides[0]);
        return;
    }
    // One: against the module when one was read, else against the window.
    const CompareChoices offer = compareOffer();
    openCompare(sides[0], offer.module ? *offer.module : offer.window);
}

void SettingsController::openCompare(const CompareSide& a, const CompareSide& b) {
    auto dialog = std::make_unique<TCompareForm>(compareOffer(), a, b, m_view.window());
    const int result = Prompts::current().execModal(dialog.get());
    if (!dialog->PickedFile().isEmpty()) m_view.rememberFileDialogFolder(dialog->PickedFile());
    if (result != QDialog::Accepted || !dialog->ChosenSide()) return;
    loadComparedSide(*dialog->ChosenSide());
}

void SettingsController::loadComparedSide(const CompareSide& side) {
    showSettings(LoadedOnto(side, currentSettings()));
    // A file's port goes with it, as "Загрузить" takes it, and the load is kept.
    if (side.filePort) {
        m_view.setPort(*side.filePort);
        keepHistory(HistoryEvent::Load, currentSettings());
    }
}
