// The exchange log pane: the log in ListBoxLog. Qt's list view lays out every one of its rows
// again on each insertion, which at hundreds of thousands of lines makes every new line cost
// tens of milliseconds; so the view holds only the rows in sight (ExchangeLogWindow), and a
// scroll bar of the pane's own, standing where the view's vertical one would be, spans the
// log.
#pragma once

#include <QObject>

class ExchangeLog;
class ExchangeLogWindow;
class QListView;
class QScrollBar;

class LogPane : public QObject {
    Q_OBJECT

public:
    LogPane(ExchangeLog* log, QListView* list);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The rows' common width in pixels.
    int HorizontalExtent() const;

private:
    int FullRows() const;
    void Appended(int first, int last);
    // Fits the scroll bar to the log and the viewport; toEnd puts the last line in sight.
    void Sync(bool toEnd);
    void ShowRows();
    bool Key(int key);

    ExchangeLog* m_log;
    QListView* m_list;
    QWidget* m_viewport;
    ExchangeLogWindow* m_window;
    QScrollBar* m_bar;
    bool m_barNeeded = false;
    bool m_syncing = false;
    bool m_again = false;
    bool m_againToEnd = false;
};
