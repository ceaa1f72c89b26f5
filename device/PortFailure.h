// Why a port did not open, in words an installer can act on; shown beneath
// "Не удалось открыть порт" by the window and the command-line tool alike.
#pragma once

#include <QString>

#include "device/COMUtils.h"

struct PortFailureText {
    QString detail;  // the device and the system's reason
    QString remedy;  // what usually helps; empty when nothing is known
};

PortFailureText DescribePortFailure(const PortError& error, const QString& port);
