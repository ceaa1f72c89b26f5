// "История настроек": the kept states, newest first, one of which the user loads into the
// window as "Загрузить" would; or one or two of which the user compares (two with each other,
// one with the module or the window).
#pragma once

#include <QDialog>
#include <QList>

#include "settings/SettingsHistory.h"

class QPushButton;
class QTreeWidget;

class THistoryForm : public QDialog {
    Q_OBJECT

public:
    // The result when "Сравнить…" closed the window (Accepted: "Загрузить").
    static constexpr int kCompare = 2;

    // Lists the settings records among entries (exchange logs are kept, not loaded).
    explicit THistoryForm(const QList<HistoryEntry>& entries, QWidget* parent = nullptr);

    QTreeWidget* List() const { return m_list; }
    // The file of the chosen record; empty when none was chosen.
    QString ChosenPath() const;
    // The records selected, newest first.
    QList<HistoryEntry> ChosenEntries() const;

private:
    void UpdateButtons();

    QList<HistoryEntry> m_entries;
    QTreeWidget* m_list;
    QPushButton* m_load = nullptr;
    QPushButton* m_compare = nullptr;
};
