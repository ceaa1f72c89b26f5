// One adapter's row of the bench window: its tick, port and description, the module's label,
// the step, the upload's bar, the result and its cause, and the button that starts it by hand;
// it follows the bench's row for that adapter.
#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>

#include "device/PortDetails.h"
#include "ui/SeriesRow.h"

class ElidingLabel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// One adapter's row: its tick, port and description, the module's label, the step, the
// upload's bar, the result and its cause, and the button that starts it by hand.
class SeriesRowView : public QFrame {
    Q_OBJECT

public:
    SeriesRowView(const PortDetails& port, QWidget* parent = nullptr);

    const QString& port() const { return m_port; }
    bool ticked() const;
    void setTickable(bool tickable);
    void setGone(bool gone);
    bool gone() const { return m_gone; }
    // The label typed for the next module; taken (and cleared) when the module answers.
    QString takeTypedLabel();
    void setLabelTyped(bool typed);

    // Follows the bench's row; nullptr: none (not ticked at the start, or stopped).
    void follow(SeriesRow* row);
    SeriesRow* row() const { return m_row; }
    // A row that joined a running bench waits for its own Start.
    void showAwaitingStart();
    void retranslate();

signals:
    void tickChanged();
    // Enter or the row's button.
    void startAsked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showStep(const QString& text);
    void showResult(const SeriesRecord& record);
    void refreshButton();

    const QString m_port;
    QString m_summary;
    bool m_gone = false;
    bool m_labelTyped = true;
    QPointer<SeriesRow> m_row;
    QCheckBox* m_tick;
    QLabel* m_description;
    QLineEdit* m_label;
    QLabel* m_step;
    QProgressBar* m_progress;
    QLabel* m_result;
    ElidingLabel* m_cause;
    QPushButton* m_start;
};
