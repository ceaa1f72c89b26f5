// A status bar label that shows a text too long for it cut short with "…" and the whole text
// as its tooltip, instead of widening the window to fit it.
#pragma once

#include <QLabel>

class ElidingLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    // What is drawn now: the text, or its beginning and "…".
    QString shownText() const;

protected:
    // The tooltip follows what is drawn, so it is set where the text is drawn.
    void paintEvent(QPaintEvent* event) override;
};
