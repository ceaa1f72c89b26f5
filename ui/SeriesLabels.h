// The labels a bench gives its modules (an object or account number): typed for each module,
// or counted on from a start, the number at the label's end counting up with its leading
// zeros kept and its text before it unchanged: "A-017", "A-018", …; "099", "100".
#pragma once

#include <QString>

class SeriesLabels {
public:
    // The label after label; the same label when it does not end in a digit.
    static QString Following(const QString& label);
    // Whether a label can be counted on: it ends in a digit.
    static bool Counts(const QString& label);

    explicit SeriesLabels(QString start) : m_next(std::move(start)) {}

    // The label the next module gets.
    const QString& peek() const { return m_next; }
    // Gives it and counts on.
    QString take();

private:
    QString m_next;
};
