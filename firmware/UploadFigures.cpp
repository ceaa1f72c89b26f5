#include "firmware/UploadFigures.h"

#include <QCoreApplication>

UploadFigures::UploadFigures(int blockCount) : m_total(blockCount < 0 ? 0 : blockCount) {
    m_clock.start();
}

void UploadFigures::follow(const UploadSequence::Step& step) {
    follow(step, m_clock.elapsed());
}

void UploadFigures::follow(const UploadSequence::Step& step, qint64 nowMs) {
    if (step.writing && m_startMs < 0) m_startMs = nowMs;
    if (m_startMs < 0 || step.written == m_written) return;
    m_written = qBound(0, step.written, m_total);
    m_lastMs = nowMs;
}

int UploadFigures::percent() const {
    if (m_total == 0) return 0;
    return static_cast<int>(static_cast<qint64>(m_written) * 100 / m_total);
}

qint64 UploadFigures::remainingMs() const {
    if (m_written == 0 || m_startMs < 0) return -1;
    const qint64 spent = qMax<qint64>(0, m_lastMs - m_startMs);
    return spent * (m_total - m_written) / m_written;
}

QString UploadFigures::Duration(qint64 ms) {
    const qint64 seconds = (qMax<qint64>(0, ms) + 999) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString UploadFigures::text() const {
    if (!writing()) return {};
    QString text = QCoreApplication::translate("UploadFigures", "Записано блоков: %1 из %2 · %3%")
                       .arg(m_written)
                       .arg(m_total)
                       .arg(percent());
    const qint64 left = remainingMs();
    if (left >= 0 && m_written < m_total)
        text += QCoreApplication::translate("UploadFigures", " · осталось ~%1").arg(Duration(left));
    return text;
}

QString UploadFigures::compact() const {
    QString text = QStringLiteral("%1/%2 %3%").arg(m_written).arg(m_total).arg(percent());
    const qint64 left = remainingMs();
    if (left >= 0) text += QStringLiteral(" ~") + Duration(left);
    return text;
}
