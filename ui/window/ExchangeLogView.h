// The exchange log as the pane's list shows it: the rows in sight, their text with control
// characters drawn as marks, and one width for every row that only ever grows.
#pragma once

#include <QAbstractListModel>
#include <QBrush>

class ExchangeLog;

// The rows [First(), First() + rowCount()) of a log, for a list view: Qt's list view lays out
// all of its rows again on every insertion, so it is given only the rows in sight.
class ExchangeLogWindow : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int kItemHeight = 13;
    static constexpr int kInitialExtent = 500;

    explicit ExchangeLogWindow(ExchangeLog* log, QObject* parent = nullptr);

    // A line as the pane shows it: CR and LF as "↵", the other control characters as their
    // pictures (U+2400 …, DEL U+2421), so a reply with line ends inside stays on its one row.
    // Only the shown text changes; the store and the saved file keep the characters.
    static QString ShownText(const QString& line);

    // Clipped to the log's lines.
    void SetWindow(int first, int count);
    int First() const { return m_first; }

    // Width of every item in pixels; starts at kInitialExtent and never shrinks.
    int HorizontalExtent() const { return m_extent; }
    void RaiseExtent(int width);

    // Log rows first … last (none when first > last) are drawn as selected, in these colours.
    void SetSelection(int first, int last);
    void SetSelectionColours(const QBrush& base, const QBrush& text);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    ExchangeLog* m_log;
    int m_first = 0;
    int m_count = 0;
    int m_extent = kInitialExtent;
    int m_selectedFirst = 0;
    int m_selectedLast = -1;
    QBrush m_selectedBase;
    QBrush m_selectedText;

    bool Selected(int row) const { return row >= m_selectedFirst && row <= m_selectedLast; }
    void RowsInSightChanged(const QList<int>& roles);
};
