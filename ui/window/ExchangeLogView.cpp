#include "ui/window/ExchangeLogView.h"

#include <QSize>
#include <algorithm>

#include "ui/ExchangeLog.h"

QString ExchangeLogWindow::ShownText(const QString& line) {
    const auto isControl = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; };
    if (std::none_of(line.begin(), line.end(), isControl)) return line;
    QString shown = line;
    // One character replaces one, so the length stays: a tab (0x09) becomes U+2409, and CR LF
    // shows as two marks.
    for (QChar& c : shown) {
        const char16_t code = c.unicode();
        if (code == u'\r' || code == u'\n')
            c = QChar(0x21B5);
        else if (code < 0x20)
            c = QChar(0x2400 + code);
        else if (code == 0x7F)
            c = QChar(0x2421);
    }
    return shown;
}

ExchangeLogWindow::ExchangeLogWindow(ExchangeLog* log, QObject* parent)
    : QAbstractListModel(parent), m_log(log) {
    connect(log, &ExchangeLog::Cleared, this, [this] {
        beginResetModel();
        // The width stays as it was; the position and the count start again from nothing.
        m_first = 0;
        m_count = 0;
        endResetModel();
    });
}

void ExchangeLogWindow::RaiseExtent(int width) {
    if (width <= m_extent) return;
    m_extent = width;
    // The view takes one item's size for all: it must ask again when the width grows.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

void ExchangeLogWindow::SetWindow(int first, int count) {
    const int total = m_log->Count();
    first = std::clamp(first, 0, total);
    count = std::clamp(count, 0, total - first);
    // Example: going from first 0, count 10 to first 3, count 12 inserts rows 10 and 11 and
    // reports rows 0 to 9 as changed.
    const bool moved = first != m_first;
    if (count < m_count) {
        beginRemoveRows(QModelIndex(), count, m_count - 1);
        m_count = count;
        endRemoveRows();
    }
    // Set before the insertion, so that a view reading the new rows at once gets the lines of the
    // new position.
    m_first = first;
    const int kept = m_count;
    if (count > m_count) {
        beginInsertRows(QModelIndex(), m_count, count - 1);
        m_count = count;
        endInsertRows();
    }
    if (moved && kept > 0)
        emit dataChanged(index(0), index(kept - 1),
                         {Qt::DisplayRole, Qt::BackgroundRole, Qt::ForegroundRole});
}

void ExchangeLogWindow::SetSelection(int first, int last) {
    // Every empty range is stored as 0, -1, so the comparison below sees two empty selections as
    // equal.
    if (first > last) {
        first = 0;
        last = -1;
    }
    if (first == m_selectedFirst && last == m_selectedLast) return;
    m_selectedFirst = first;
    m_selectedLast = last;
    RowsInSightChanged({Qt::BackgroundRole, Qt::ForegroundRole});
}

void ExchangeLogWindow::SetSelectionColours(const QBrush& base, const QBrush& text) {
    m_selectedBase = base;
    m_selectedText = text;
    RowsInSightChanged({Qt::BackgroundRole, Qt::ForegroundRole});
}

void ExchangeLogWindow::RowsInSightChanged(const QList<int>& roles) {
    if (m_count > 0) emit dataChanged(index(0), index(m_count - 1), roles);
}

int ExchangeLogWindow::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_count;
}

QVariant ExchangeLogWindow::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_count) return {};
    switch (role) {
        case Qt::DisplayRole:
            return ShownText(m_log->Line(m_first + index.row()));
        case Qt::AccessibleTextRole:
            // Read out as the log holds it, line ends and all.
            return m_log->Line(m_first + index.row());
        case Qt::SizeHintRole:
            return QSize(m_extent, kItemHeight);
        case Qt::BackgroundRole:
            return Selected(m_first + index.row()) ? QVariant(m_selectedBase) : QVariant();
        case Qt::ForegroundRole:
            return Selected(m_first + index.row()) ? QVariant(m_selectedText) : QVariant();
        default:
            return {};
    }
}
