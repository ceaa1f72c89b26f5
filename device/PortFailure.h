// Why a port did not open, in words an installer can act on; shown beneath
// "Не удалось открыть порт" by the window and the command-line tool alike.
#pragma once

#include <QString>

#include "device/COMUtils.h"

struct PortFailureText {
    QString explanation;  // in Russian, naming the device: understandable on its own
    QString detail;       // the system's reason, in the words of the user's locale
    QString remedy;       // what usually helps; empty when nothing is known
};

PortFailureText DescribePortFailure(const PortError& error, const QString& port);
