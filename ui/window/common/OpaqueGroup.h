// Paints, under a group that stands in front of another, what its parent shows there, so the
// group hides the one behind it and still blends into its parent's frame.
#pragma once

#include <QObject>

class QWidget;

class OpaqueGroup : public QObject {
    Q_OBJECT

public:
    explicit OpaqueGroup(QWidget* group);

    bool eventFilter(QObject* watched, QEvent* event) override;
};
