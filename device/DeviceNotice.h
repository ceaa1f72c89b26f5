// What the exchange worker reports with each notification: its code and the results the
// receiver acts on, as they stood when it was posted. A receiver reads its results here, on its
// own thread, and never from the worker.
#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include "device/COMUtils.h"
#include "device/DeviceStrings.h"

// Notification codes (the event's wParam).
enum : int {
    ntPortOpened = 0,
    ntPortFailed = 1,
    ntExchangeError = 2,
    ntVersionRead = 3,
    ntBootOk = 4,
    ntBootFailed = 5,
    ntEraseOk = 6,
    ntEraseFailed = 7,
    ntSettingsRead = 8,  // at the main window
    ntBlockOk = 8,       // at the upload window
    ntBlockFailed = 9,
    ntSpeedDetected = 10,  // at the owner: cmdDetectSpeed has ended
};

// What the last failed transaction heard, for telling the user the likely cause.
enum class ExchangeFailure {
    None,
    Silent,          // not a single byte came back
    NoConfirmation,  // bytes came, but never "OK": a wrong line speed, most likely
    NoVersion,       // "+sp" was confirmed, but "+v" gave no version: the speed is right
    DeviceGone,      // the device behind the port vanished
};

// Where a transaction's wait for "OK" stands, so the user can be told while it lasts.
struct WaitProgress {
    quint64 transaction = 0;  // counts the worker's transactions; 0: none is running
    int attempt = 0;          // the send being answered, 1 to attempts
    int attempts = 0;
    int waitedMs = 0;  // since the transaction's first send
};

// A transaction that has waited longer than this is shown to the user, with its attempt; the
// worker reports its progress from then on.
inline constexpr int kWaitNoticeAfterMs = 1000;

struct DeviceNotice {
    int code = 0;        // the notification code
    quint64 source = 0;  // the serial number of the worker that posted it; 0: not known
    QString port;
    int speed = 0;  // the speed the port was opened at
    QString version;
    bool verBef33 = false;
    // What the last settings read left: the replies as received, as far as they came.
    DeviceStrings strings;
    int detectedSpeed = 0;  // after ntSpeedDetected: the speed that confirmed "+sp", 0: none
    ExchangeFailure failure = ExchangeFailure::None;  // why the last failed transaction failed
    PortError openError;                              // why cmdOpen failed
    bool deviceGone = false;                          // the device behind the port has gone
};
Q_DECLARE_METATYPE(DeviceNotice)
Q_DECLARE_METATYPE(WaitProgress)
