// The firmware upload as plain code: which worker command follows each notification, where
// the progress stands and how the upload ends. The upload window and the command-line tool
// drive the worker with it; it never touches the worker itself.
//
// Order: "+BL", "+BE", blocks 1 … n−1, block 0 last (its line completes the image, so a
// failed upload never writes it). Progress maximum n from the erase on, positions 1, 3,
// 4, …, n.
#pragma once

#include <QString>
#include <QStringList>

#include "device/WorkerCommand.h"

class UploadSequence {
public:
    // The result codes, as the upload window's fwError gives them.
    enum Result : int {
        Ok = 0,
        ImageFailed = 1,  // no block to write
        BootFailed = 2,
        EraseFailed = 3,
        BlockFailed = 4,
        WorkerLost = 5,   // the connection was released while the upload ran
        Interrupted = 6,  // the upload was stopped before its end
    };

    // What the user is told of a result, in the window and by the command-line tool.
    static QString Message(int result);
    // Uploads run at the firmware speed only.
    static QString SpeedRefusedMessage();
    // The embedded images fit versions below 046 only.
    static QString VersionRefusedMessage(const QString& version);
    // An upload stopped on request after written of count blocks: block 0 is never among them.
    static QString StoppedMessage(int written, int count);

    // What to do after start() or a notification.
    struct Step {
        int command = 0;  // the worker command to give; 0 for none
        int block = -1;   // cmdWriteBlock: the block whose line goes into StrFw first
        int position = 0;
        int maximum = 0;       // 0 until the erase has succeeded
        bool writing = false;  // the first block has just been handed over
        bool finished = false;
        int result = Ok;  // when finished
        int written = 0;  // blocks the module has confirmed so far
    };

    // Whether the module sits in its bootloader after what it was given and answered.
    enum class Bootloader {
        No,     // nothing that switches it was sent, or the upload was completed
        Maybe,  // "+BL" went out, but the erase was not confirmed: it may be there, its firmware
                // still whole or not
        Yes,    // the erase was confirmed and block 0 is not written: it waits there, also after
                // a restart, until an upload is completed
    };

    explicit UploadSequence(int blockCount);

    // The worker command of a step that gives one, its notifications to upload; a block's line
    // is taken from lines (by block number).
    static WorkerCommand commandOf(const Step& step, const QStringList& lines,
                                   ReceiverHandle upload);

    // The bootloader command; with no blocks, no command at all and ImageFailed.
    Step start();
    // A notification of the upload's receiver. A code that is not the answer to the command
    // in flight (codes 0–3 among them) changes nothing and gives no command.
    Step onNotification(int code);

    int blockCount() const { return m_count; }
    bool finished() const { return m_state == State::Done; }
    int result() const { return m_result; }
    int written() const { return m_written; }
    // The block whose write failed; -1 when none did.
    int failedBlock() const { return m_failedBlock; }
    // Whether the module's bootloader confirmed "+BL".
    bool bootConfirmed() const { return m_bootConfirmed; }
    Bootloader bootloader() const;

private:
    enum class State { Idle, Boot, Erase, Blocks, LastBlock, Done };

    Step current() const;
    Step finish(int result);
    Step writeBlock(int block);
    Step blockFailed();

    int m_count;
    State m_state = State::Idle;
    int m_next = 0;  // the block to hand over after the one in flight
    int m_position = 0;
    int m_maximum = 0;
    int m_result = Ok;
    int m_written = 0;
    int m_inFlight = -1;  // the block whose line the worker has
    int m_failedBlock = -1;
    bool m_bootGiven = false;
    bool m_bootConfirmed = false;
    bool m_erased = false;
};
