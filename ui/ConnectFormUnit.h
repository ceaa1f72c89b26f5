#pragma once
#include <QString>
// Placeholder until the connection dialog lands.
struct TConnect {
    QString port;
    int speed = 0;
};
