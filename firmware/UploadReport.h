// What the user is told beneath an upload's message when it did not succeed: which block was
// not written, whether the module now sits in its bootloader, and the way back to a working
// module. The window and ulvarn-cli give their own way back; the rest is the same for both.
#pragma once

#include <QString>
#include <QStringList>

#include "firmware/UploadSequence.h"

// Which image goes in, beside the version the module gave (empty: none known, as in a
// recovery). The images carry no version number of their own (nothing but data records), so
// the language names them.
QString UploadImageText(bool isFwRus, const QString& moduleVersion);

// The window's way back: the recovery in the connection menu; while the module is still
// connected, first a new upload, which starts again from "+BL".
QString RecoveryWayInWindow(bool connected);
// ulvarn-cli's: "ulvarn-cli flash --recover --port P --lang L"; an empty language gives
// "ru|en".
QString RecoveryCommand(const QString& port, const QString& lang = QString());

// The lines beneath the result's message, in order: the block (when one failed or the upload
// stopped among the blocks), the bootloader's state, then wayBack when the module may be left
// without its firmware. Empty after a success or when nothing was sent.
QStringList UploadFailureDetails(const UploadSequence& upload, const QString& wayBack);

// An upload that ended before "+BL": "Прошивка не начата: в прибор ничего не отправлено."
QString UploadNotStartedText();

// "+W0044": how the block's line begins.
QString BlockLineStart(int block);
