// Preparation of a firmware image for the module's bootloader: the image's data digits cut
// into blocks of four records (64 bytes) and each block turned into one block line
// "+W<address>:<128 digits>:<XOR checksum>". Plain code, no windows.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>
#include <functional>

inline constexpr int kRecordsPerBlock = 4;
inline constexpr int kBlockDigits = 128;
// Lines this short carry no data digits; they still count as a line of their block.
inline constexpr int kEmptyLineMaxLength = 11;
inline constexpr int kRecordLength = 43;

// fwError values of the preparation.
enum : int {
    kFwPrepared = 0,
    kFwNoImage = 1,
};

// The outcome of a preparation. On failure, lines is empty and line (1-based; 0 when the
// whole image is concerned) and reason tell what was wrong.
struct FwPreparation {
    int fwError = kFwPrepared;
    QStringList lines;
    int line = 0;
    QString reason;
};

// "FirmwareRus" or "FirmwareEng".
QString FirmwareImageName(bool isFwRus);
// Where the image of that name is carried in the program.
QString FirmwareResourcePath(const QString& imageName);

// Lines of a text as a string list reads them: split at CR LF, CR or LF; a final line end
// adds no empty line.
QStringList SplitImageLines(QByteArrayView text);
// False when the program carries no image of that name.
bool ReadImageLines(const QString& imageName, QStringList& lines);
// Replaces where ReadImageLines takes images from, for tests of the windows; an empty
// function brings back the program's own.
using FirmwareImageSource = std::function<bool(const QString& imageName, QStringList& lines)>;
void SetFirmwareImageSource(FirmwareImageSource source);

// Cuts the image lines into blocks of 128 data digits, the last one filled with "F".
// Accepted lines: a data record ':' '10' <4 hex> '00' <32 hex> <2 hex> of 43 characters
// (hex in either case), or a line of 11 characters or fewer, which gives no digits.
FwPreparation CutBlocks(const QStringList& imageLines);
// XOR of the 64 bytes of the first 128 digits (either case); a shorter block gives the
// XOR of the pairs it has.
quint8 BlockChecksum(QStringView block);
// Block line of block index k: address 4·k, at least four upper-case hex digits.
QString BlockLine(qint64 k, QStringView block);
// Replaces every block of the list, in place, by its block line.
void BuildFwLines(QStringList& list);

// The whole preparation of image lines, or of the image the program carries by that name.
FwPreparation PrepareFirmwareLines(const QStringList& imageLines);
FwPreparation PrepareFirmware(const QString& imageName);
