// "История настроек": the kept states, newest first, one of which the user loads into the
// window as "Загрузить" would.
#pragma once

#include <QDialog>
#include <QList>

#include "settings/SettingsHistory.h"

class QTreeWidget;

class THistoryForm : public QDialog {
    Q_OBJECT

public:
    // Lists the settings records among entries (exchange logs are kept, not loaded).
    explicit THistoryForm(const QList<HistoryEntry>& entries, QWidget* parent = nullptr);

    QTreeWidget* List() const { return m_list; }
    // The file of the chosen record; empty when none was chosen.
    QString ChosenPath() const;

private:
    QTreeWidget* m_list;
};
