#include "ui/SeriesLabels.h"

bool SeriesLabels::Counts(const QString& label) {
    return !label.isEmpty() && label.back() >= u'0' && label.back() <= u'9';
}

QString SeriesLabels::Following(const QString& label) {
    if (!Counts(label)) return label;
    QString next = label;
    qsizetype i = next.size() - 1;
    // Carries over the digits at the end; a carry out of the first one adds a digit.
    for (; i >= 0 && next[i] >= u'0' && next[i] <= u'9'; --i) {
        if (next[i] != u'9') {
            next[i] = QChar(next[i].unicode() + 1);
            return next;
        }
        next[i] = u'0';
    }
    next.insert(i + 1, u'1');
    return next;
}

QString SeriesLabels::take() {
    QString given = m_next;
    m_next = Following(m_next);
    return given;
}
