// Finding the line speed a module runs at, on request, as plain code: the port is opened, then
// "+sp" is tried at every speed in turn. The connection dialog and the command-line tool drive
// a worker of their own with it; it never touches the worker itself.
#pragma once

#include <QString>

#include "device/COMUtils.h"
#include "device/DeviceNotice.h"
#include "device/WorkerCommand.h"

class SpeedDetection {
public:
    enum class State {
        Opening,    // the worker opens the port
        Detecting,  // cmdDetectSpeed runs
        Done,       // the worker is to be released
    };

    struct Facts {
        QString port;
        PortError openError;                              // after ntPortFailed
        ExchangeFailure failure = ExchangeFailure::None;  // after ntSpeedDetected
        int detectedSpeed = 0;                            // after ntSpeedDetected
    };
    static Facts FactsOf(const DeviceNotice& notice);

    struct Step {
        State state = State::Opening;
        int command = 0;     // the worker command to give now, with SkipSpeed 0; 0 for none
        int speed = 0;       // Done: the speed that answered, 0 when none did
        QString message;     // Done: what to tell the user
        bool error = false;  // the message is an error (the port or the device failed), not
                             // the detection's own result
        bool portFailed = false;
    };

    // A notification of the owner. One that does not fit the state changes nothing.
    Step onNotification(int code, const Facts& facts);

private:
    Step done(const QString& message, bool error);

    State m_state = State::Opening;
};
