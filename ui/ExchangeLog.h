// The exchange log: every line sent to and received from the module, time-stamped, oldest
// first. Nothing is ever dropped, so the store keeps each line once in a compact byte store
// and appends in constant time however long the log gets.
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "settings/SafeFile.h"

class ExchangeLog : public QObject {
    Q_OBJECT

public:
    explicit ExchangeLog(QObject* parent = nullptr);
    ~ExchangeLog() override;

    // stamp + " " + mark + ": " + text, the text without the characters of code 32 or less
    // at its ends; the mark as it is.
    static QString FormLine(const QString& stamp, const QString& aDir, const QString& aLog);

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

    // Lines first … last as the saved file holds them: each followed by CR LF.
    QString Text(int first, int last) const;

    // The first row holding text, letters of either case alike (ASCII, Cyrillic and every
    // other letter whose two cases are as long in UTF-8), met going from fromRow towards the
    // end (forward) or the start and on round the other end, each row once; a fromRow outside
    // the log starts at its first row (forward) or its last. -1 when no row holds it, or the
    // text is empty.
    int Find(QStringView text, int fromRow, bool forward) const;

    // Writes every line followed by CR LF in the system's ANSI code page (Windows-1251),
    // without byte order mark, as SaveWholeFile saves: the file is replaced only when
    // everything was written.
    std::optional<FileError> SaveToFile(const QString& fileName) const;
    // Lines first … last (clipped to the log) as the saved file holds them.
    QByteArray FileBytes(int first, int last) const;

signals:
    // Lines first … last (rows) have been appended.
    void Appended(int first, int last);
    // Every line has gone.
    void Cleared();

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

    std::mutex m_pendingLock;  // guards the two below
    QList<QString> m_pending;
    bool m_drainPosted = false;
};
