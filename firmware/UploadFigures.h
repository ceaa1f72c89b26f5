// Where an upload stands as numbers: blocks written of all, per cent, and the time left at the
// pace measured so far. The upload window shows them beside its status text, ulvarn-cli on its
// progress line; both take them from here.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

#include "firmware/UploadSequence.h"

class UploadFigures {
public:
    explicit UploadFigures(int blockCount);

    // Follows the upload after each of its steps: the first block handed over starts the clock,
    // each block confirmed moves the figures. nowMs counts from any fixed point; without it,
    // from this object's creation.
    void follow(const UploadSequence::Step& step, qint64 nowMs);
    void follow(const UploadSequence::Step& step);

    // The first block has been handed over.
    bool writing() const { return m_startMs >= 0; }
    int written() const { return m_written; }
    int total() const { return m_total; }
    // Rounded down: 100 only once every block is written.
    int percent() const;
    // At the pace of the blocks written so far; -1 until one is.
    qint64 remainingMs() const;

    // "Записано блоков: 120 из 286 · 42% · осталось ~0:35", in the program's language; empty
    // before the first block is handed over.
    QString text() const;
    // "120/286 42% ~0:35", for a line of its own; the time only once a pace is known.
    QString compact() const;
    // "M:SS", seconds rounded up.
    static QString Duration(qint64 ms);

private:
    int m_total;
    int m_written = 0;
    qint64 m_startMs = -1;
    qint64 m_lastMs = -1;  // when the last block was confirmed
    QElapsedTimer m_clock;
};
