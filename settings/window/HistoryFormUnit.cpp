/*
 * Shows the settings records as a table and hands back the file path of the current row. The rows
 * are filled once, in the constructor, from the list passed in, and the dialog itself loads
 * nothing: the caller runs it, checks that it was accepted, and then asks ChosenPath.
 */
#include "settings/window/HistoryFormUnit.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kPathRole = Qt::UserRole;

}  // namespace

THistoryForm::THistoryForm(const QList<HistoryEntry>& entries, QWidget* parent)
    : QDialog(parent), m_list(new QTreeWidget(this)) {
    setObjectName(QStringLiteral("THistoryForm"));
    setWindowTitle(tr("История настроек"));
    m_list->setObjectName(QStringLiteral("HistoryList"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({tr("Время"), tr("Событие"), tr("Порт"), tr("Версия")});
    for (const HistoryEntry& entry : entries) {
        if (entry.event == HistoryEvent::Log) continue;
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, entry.time.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")));
        item->setText(1, SettingsHistory::EventCaption(entry.event));
        item->setText(2, entry.port);
        item->setText(3, entry.version);
        item->setData(0, kPathRole, entry.path);
    }
    // Done after the rows are in, because the widths come from their contents.
    for (int column = 0; column < m_list->columnCount(); ++column)
        m_list->resizeColumnToContents(column);
    // SettingsHistory::List gives the newest first, so the newest settings record is preselected
    // and the default button takes it.
    if (m_list->topLevelItemCount() > 0) m_list->setCurrentItem(m_list->topLevelItem(0));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* load = buttons->addButton(tr("Загрузить"), QDialogButtonBox::AcceptRole);
    load->setObjectName(QStringLiteral("LoadButton"));
    load->setDefault(true);
    load->setEnabled(m_list->topLevelItemCount() > 0);
    buttons->addButton(tr("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(560, 360);
}

// Goes by the current row, which is still there after a cancel, so a path alone does not mean the
// user agreed. An empty table has no current row and gives an empty path.
QString THistoryForm::ChosenPath() const {
    const QTreeWidgetItem* item = m_list->currentItem();
    return item ? item->data(0, kPathRole).toString() : QString();
}
