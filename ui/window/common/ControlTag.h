// A control's Tag: the integer a control carries for the code that handles it (what
// ConnectBtn's next click does, whether the log pane is open), kept as a Qt property.
#pragma once

#include <QObject>
#include <QVariant>

inline constexpr char kTagProperty[] = "Tag";

inline int Tag(const QObject* control) {
    return control->property(kTagProperty).toInt();
}

inline void SetTag(QObject* control, int tag) {
    control->setProperty(kTagProperty, tag);
}
