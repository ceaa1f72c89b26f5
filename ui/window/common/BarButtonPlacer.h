// Keeps a bar button across a group box's inner width at its bottom edge, whatever the
// group's size.
#pragma once

#include <QObject>

class QWidget;

class BarButtonPlacer : public QObject {
    Q_OBJECT

public:
    BarButtonPlacer(QWidget* group, QWidget* button, int height);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place(QWidget* group);

    QWidget* m_button;
    int m_height;
};
