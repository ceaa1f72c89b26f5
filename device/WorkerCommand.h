// A command for the exchange worker's single slot: its code together with every parameter it
// uses, so that the worker takes them in one step.
//
//     owner.give(WorkerCommand::writeSettings(strings));
#pragma once

#include <QString>

#include "device/DeviceEvents.h"
#include "device/DeviceStrings.h"

// Command codes; 0 is the empty slot.
enum : int {
    cmdOpen = 1,
    cmdDisconnect = 2,
    cmdReadVersion = 3,
    cmdBootloader = 5,
    cmdErase = 6,
    cmdWriteBlock = 7,
    cmdReadSettings = 8,
    cmdWriteSettings = 9,
    // "+sp" at each line speed in turn, but the one skipped, until one is confirmed; the port
    // is left at the speed that answered. ntSpeedDetected to the owner says which.
    cmdDetectSpeed = 11,
};

struct WorkerCommand {
    int code = 0;
    DeviceStrings strings;                // cmdWriteSettings: what goes to the module
    QString line;                         // cmdWriteBlock: the block line, sent as it is
    ReceiverHandle upload = kNoReceiver;  // the upload commands: who gets their notifications
    int skipSpeed = 0;                    // cmdDetectSpeed: the speed left out; 0 tries all

    // The lines it sends, each a transaction of its own: what bounds how long it may take.
    int transactions() const {
        switch (code) {
            case cmdReadVersion:
                return 2;  // "+sp", "+v"
            case cmdReadSettings:
            case cmdWriteSettings:
                return 3;  // "+p", "+r", "+h"
            default:
                return 1;
        }
    }

    static WorkerCommand of(int code) {
        WorkerCommand c;
        c.code = code;
        return c;
    }
    static WorkerCommand readVersion() { return of(cmdReadVersion); }
    static WorkerCommand readSettings() { return of(cmdReadSettings); }
    static WorkerCommand writeSettings(const DeviceStrings& strings) {
        WorkerCommand c = of(cmdWriteSettings);
        c.strings = strings;
        return c;
    }
    static WorkerCommand bootloader(ReceiverHandle upload) {
        WorkerCommand c = of(cmdBootloader);
        c.upload = upload;
        return c;
    }
    static WorkerCommand erase(ReceiverHandle upload) {
        WorkerCommand c = of(cmdErase);
        c.upload = upload;
        return c;
    }
    static WorkerCommand writeBlock(const QString& line, ReceiverHandle upload) {
        WorkerCommand c = of(cmdWriteBlock);
        c.line = line;
        c.upload = upload;
        return c;
    }
    static WorkerCommand detectSpeed(int skipSpeed) {
        WorkerCommand c = of(cmdDetectSpeed);
        c.skipSpeed = skipSpeed;
        return c;
    }
    static WorkerCommand disconnect() { return of(cmdDisconnect); }
};
