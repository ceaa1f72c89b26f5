/*
 * Shows the settings records in a list and ends with one of three results: accepted to load,
 * rejected, or kCompare. The caller then asks the closed dialog for ChosenPath or ChosenEntries,
 * depending on that result. Each row carries its file path and its index in m_entries, and the
 * selection decides which buttons are enabled.
 */
#include "settings/window/HistoryFormUnit.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kEntryRole = Qt::UserRole + 1;  // the record's place among m_entries

}  // namespace

THistoryForm::THistoryForm(const QList<HistoryEntry>& entries, QWidget* parent)
    : QDialog(parent), m_list(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("THistoryForm"));
    setWindowTitle(tr("История настроек"));
    m_list->setObjectName(QStringLiteral("HistoryList"));
    m_list->setAccessibleName(windowTitle());
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    // Two records are compared with each other.
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({tr("Время"), tr("Событие"), tr("Порт"), tr("Версия")});
    for (const HistoryEntry& entry : entries) {
        if (entry.event == HistoryEvent::Log) continue;
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, entry.time.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")));
        item->setText(1, SettingsHistory::EntryCaption(entry));
        item->setText(2, entry.port);
        item->setText(3, entry.version);
        item->setData(0, kPathRole, entry.path);
        // Taken before the append, so it is the index the entry is about to get. Logs are skipped
        // and take no index: for state, log, state the two rows get 0 and 1.
        item->setData(0, kEntryRole, static_cast<int>(m_entries.size()));
        m_entries.append(entry);
    }
    for (int column = 0; column < m_list->columnCount(); ++column)
        m_list->resizeColumnToContents(column);
    // The newest record starts out selected, so both buttons are usable at once. The selection
    // signal is not connected yet, hence the direct UpdateButtons call below.
    if (m_list->topLevelItemCount() > 0) m_list->setCurrentItem(m_list->topLevelItem(0));

    auto* buttons = new QDialogButtonBox(this);
    m_compare = buttons->addButton(tr("&Сравнить…"), QDialogButtonBox::ActionRole);
    m_compare->setObjectName(QStringLiteral("CompareButton"));
    // Otherwise Enter would press this button while it has the focus, instead of the default one.
    m_compare->setAutoDefault(false);
    m_compare->setToolTip(
        tr("Две выбранные записи — друг с другом, одна — с прибором или с окном"));
    m_load = buttons->addButton(tr("&Загрузить"), QDialogButtonBox::AcceptRole);
    m_load->setObjectName(QStringLiteral("LoadButton"));
    m_load->setDefault(true);
    buttons->addButton(tr("&Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A button with ActionRole emits neither accepted nor rejected, so it closes the dialog
    // itself. kCompare is 2, distinct from Rejected (0) and Accepted (1).
    connect(m_compare, &QPushButton::clicked, this, [this] { done(kCompare); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &THistoryForm::UpdateButtons);
    UpdateButtons();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(560, 360);
}

QString THistoryForm::ChosenPath() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // With none or several rows selected the current row counts instead. An empty list has no
    // current row and gives an empty path.
    const QTreeWidgetItem* item = selected.size() == 1 ? selected.first() : m_list->currentItem();
    return item ? item->data(0, kPathRole).toString() : QString();
}

QList<HistoryEntry> THistoryForm::ChosenEntries() const {
    QList<HistoryEntry> chosen;
    // Walks the rows from top to bottom, since selectedItems promises no order. CompareHistory
    // relies on the newest coming first to make the older record side A.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->isSelected()) chosen << m_entries[item->data(0, kEntryRole).toInt()];
    }
    return chosen;
}

// No selection disables both buttons, one row enables both, two leave only the comparison, and
// three or more disable both again.
void THistoryForm::UpdateButtons() {
    const qsizetype selected = m_list->selectedItems().size();
    m_load->setEnabled(selected == 1);
    m_compare->setEnabled(selected == 1 || selected == 2);
}
