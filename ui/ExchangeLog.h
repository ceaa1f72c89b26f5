// The exchange log: every line sent to and received from the module, time-stamped, oldest
// first. Nothing is ever dropped, so the store keeps each line once in a compact byte store
// and appends in constant time however long the log gets.
#pragma once

#include <QAbstractListModel>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "settings/SafeFile.h"

class ExchangeLog : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int kItemHeight = 13;
    static constexpr int kInitialExtent = 500;

    explicit ExchangeLog(QObject* parent = nullptr);
    ~ExchangeLog() override;

    // stamp + " " + mark + ": " + text, the text without the characters of code 32 or less
    // at its ends; the mark as it is.
    static QString FormLine(const QString& stamp, const QString& aDir, const QString& aLog);
    // A line as the pane shows it: CR and LF as "↵", the other control characters as their
    // pictures (U+2400 …, DEL U+2421), so a reply with line ends inside stays on its one row.
    // Only the shown text changes; the store and the saved file keep the characters.
    static QString ShownText(const QString& line);

    // From any thread, without waiting for the owner's thread: forms the line with the time
    // stamp of the call and hands it over. Lines reach the store in the order of the calls,
    // once the owner's thread runs its event loop.
    void Log(const QString& aLog, const QString& aDir);
    void Post(QString line);
    // On the owner's thread: appends what has been handed over. Runs by itself from the
    // event loop; callable directly.
    void Drain();

    int Count() const { return static_cast<int>(m_lines.size()); }
    QString Line(int row) const;
    void Clear();  // lines already handed over but not yet appended still arrive

    // Width of every item in pixels; starts at kInitialExtent and never shrinks.
    int HorizontalExtent() const { return m_extent; }
    void RaiseExtent(int width);

    // Writes every line followed by CR LF in the system's ANSI code page (Windows-1251),
    // without byte order mark, as SaveWholeFile saves: the file is replaced only when
    // everything was written.
    std::optional<FileError> SaveToFile(const QString& fileName) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    void extentChanged(int extent);

private:
    struct LineRef {
        quint32 chunk;
        quint32 offset;
        quint32 size;
    };

    void Store(const QString& line);
    QByteArrayView Bytes(int row) const;

    // The store: UTF-8 text in large chunks, and where each line lies.
    std::vector<std::unique_ptr<char[]>> m_chunks;
    std::deque<LineRef> m_lines;
    qsizetype m_current = -1;  // the chunk being filled
    quint32 m_used = 0;        // bytes used in it
    int m_extent = kInitialExtent;

    std::mutex m_pendingLock;  // guards the two below
    QList<QString> m_pending;
    bool m_drainPosted = false;
};

// The rows [First(), First() + rowCount()) of a log, for a list view: Qt's list view lays
// out all of its rows again on every insertion, so it is given only the rows in sight. Its
// display text is the line's ShownText.
class ExchangeLogWindow : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ExchangeLogWindow(ExchangeLog* log, QObject* parent = nullptr);

    // Clipped to the log's lines.
    void SetWindow(int first, int count);
    int First() const { return m_first; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    ExchangeLog* m_log;
    int m_first = 0;
    int m_count = 0;
};
