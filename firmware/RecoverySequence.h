// The recovery of a module left in its bootloader (an upload cut short), as plain code. It is a
// command the user gives on purpose, never a step of a connection. The upload window and the
// command-line tool drive the worker with it; it never touches the worker itself.
//
// Order: the port opens (the worker's own cmdOpen), then the check the connection makes
// ("+sp", "+v"). A module that confirms "+sp" runs its firmware: nothing more is sent, and the
// user is sent to the ordinary upload, which keeps the version rule. Only a module whose
// firmware does not answer gets the upload: "+BL", "+BE", blocks 1 … n−1, block 0 last.
#pragma once

#include <QString>

#include "device/ConnectionSequence.h"
#include "firmware/UploadSequence.h"

class RecoverySequence {
public:
    // Results beyond the upload's own (UploadSequence::Result).
    enum Result : int {
        NotNeeded = 7,    // the module answers as its firmware does: nothing was changed
        PortFailed = 8,   // the port could not be opened
        CheckFailed = 9,  // the adapter went away during the check
    };

    struct Step : UploadSequence::Step {
        bool portOpened = false;  // install the log receiver before the command
        bool uploading = false;   // the check found no firmware: this is the upload's first step
        // When finished: what to tell the user. An upload's result is told as the upload's.
        QString message;
        // NotNeeded: the module's version allows the ordinary upload.
        bool ordinaryUpload = false;
    };

    explicit RecoverySequence(int blockCount);

    // A notification of the worker's owner: the port's opening and the check. Once the upload
    // runs they change nothing.
    Step onOwnerNotification(int code, const ConnectionSequence::Facts& facts);
    // A notification of the upload's receiver, as UploadSequence takes them.
    Step onUploadNotification(int code);

    bool finished() const { return m_state == State::Done || m_upload.finished(); }
    // The upload the check started, or would have.
    const UploadSequence& upload() const { return m_upload; }
    int result() const { return m_state == State::Done ? m_result : m_upload.result(); }

    // Whether a result is told as an error (success and a refusal are not).
    static bool IsError(int result);
    // After an upload that did not end (failed, stopped, the adapter pulled).
    static QString LeftInBootloaderText();
    // The two ways to recover a module that may wait in its bootloader: the window's and
    // ulvarn-cli's.
    static QString RecoveryRoadText(const QString& port);
    // A module whose firmware answers: the refusal, with its version (empty: none was given).
    static QString NotNeededMessage(const QString& version, bool versionGiven);

private:
    enum class State { Opening, Checking, Uploading, Done };

    Step finish(int result, const QString& message);

    State m_state = State::Opening;
    UploadSequence m_upload;
    int m_result = UploadSequence::Ok;
};
