// A connection's course from the opening of the port to the first settings read, as plain
// code: which worker command follows each notification of the owner, when the version and
// the firmware generation are known, and when the connection is lost and with which message.
// The main window and the command-line tool drive the worker with it; it never touches the
// worker itself.
//
// Order: cmdOpen (the worker's own) → cmdReadVersion ("+sp", "+v") → cmdReadSettings ("+p",
// "+r", "+h" on the newer generation). A version read that heard bytes but never "OK" (a wrong
// line speed, most likely) is followed by a speed detection over the other speeds, which sends
// nothing but "+sp"; the connection is then lost with the speed that answered offered in its
// message. A connection may also find the speed first: "+sp" at every speed, then the version
// read at the speed that answered; it then goes on at a speed a later detection finds, once,
// instead of being lost. A connection never sends a line that changes the module: a module that may
// sit in its bootloader (silent at the firmware speed, or no speed confirmed "+sp") is only told
// of, and its recovery is a command of its own.
#pragma once

#include <QString>

#include "device/COMUtils.h"
#include "device/DeviceNotice.h"
#include "device/VersionRules.h"
#include "device/WorkerCommand.h"

class ConnectionSequence {
public:
    enum class State {
        Opening,          // the worker opens the port
        ReadingVersion,   // "+sp" and "+v"
        DetectingSpeed,   // "+sp" at the other speeds after bytes without "OK"
        ReadingSettings,  // the first read of the connection
        Ready,            // connected; the user's reads and writes follow
        Lost,             // the worker is to be released; message says why
    };

    // What the worker holds that the sequence decides on.
    struct Facts {
        QString port;
        PortError openError;                              // after ntPortFailed
        QString version;                                  // after ntVersionRead
        ExchangeFailure failure = ExchangeFailure::None;  // after ntExchangeError
        int speed = 0;                                    // the speed the port was opened at
        int detectedSpeed = 0;                            // after ntSpeedDetected
    };
    static Facts FactsOf(const DeviceNotice& notice);

    // How the line speed is had: the one the port was opened at, or detected first.
    enum class SpeedChoice { Given, Detected };

    struct Step {
        State state = State::Opening;
        int command = 0;           // the worker command to give now; 0 for none
        bool portOpened = false;   // install the log receiver before the command
        bool versionRead = false;  // version and generation are new: write verBef33 first
        QString version;
        FirmwareGeneration generation;
        bool settingsRead = false;  // the worker's strings hold the module's settings
        QString message;            // to show now; empty for none
        int skipSpeed = 0;          // with cmdDetectSpeed: write it into SkipSpeed first
        int foundSpeed = 0;         // a detection found the module at this speed: offer it
        // SpeedChoice::Detected: the line now runs at this speed, which a detection chose
        // (the worker's detection leaves the port there); 0 when unchanged. Not lost, message
        // tells why the connection goes on at another speed than before.
        int lineSpeed = 0;
        // Lost while the module may wait in its bootloader: the message says so, and the
        // recovery may be offered.
        bool mayBeInBootloader = false;
    };

    // firmwareSpeed: the link runs at the speed of uploads, the one a bootloader listens at.
    // readSettings: the first settings read follows the version read. With
    // SpeedChoice::Detected the port is opened at any speed and firmwareSpeed is found out.
    ConnectionSequence(bool firmwareSpeed, bool readSettings,
                       SpeedChoice speedChoice = SpeedChoice::Given);

    // A notification of the owner. One that does not fit the state (a late one) changes
    // nothing and gives no command.
    Step onNotification(int code, const Facts& facts);

    State state() const { return m_state; }

private:
    Step step() const;
    Step lose(const QString& message);
    // After a failed version read: a detection when bytes came without "OK", else lost.
    Step afterVersionFailure(ExchangeFailure failure, int speed);
    // A detection's result: the version read at the speed found, or lost.
    Step afterDetection(const Facts& facts);
    // The version read at speed, which a detection found.
    Step readVersionAt(int speed);

    bool m_firmwareSpeed;
    bool m_readSettings;
    SpeedChoice m_speedChoice;
    int m_lineSpeed = 0;           // Detected: the speed found, 0 before
    bool m_speedFollowed = false;  // Detected: a failed version read moved on to another speed
    State m_state = State::Opening;
    ExchangeFailure m_versionFailure = ExchangeFailure::None;
};
