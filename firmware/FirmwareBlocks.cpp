/*
 * Turns the text of a firmware image into the block lines for the bootloader. PrepareFirmware
 * reads the image lines, CutBlocks checks the records and joins their data digits, and
 * BuildFwLines then wraps each block with its address and checksum. A failure comes back as an
 * FwPreparation built by Failed, and the stages after it are skipped. The one thing kept between
 * calls is the image source, which ReadImageLines asks before it turns to the Qt resource.
 */
#include "firmware/FirmwareBlocks.h"

#include <QFile>

#include "device/LineText.h"

namespace {

// Returned by reference, so that SetFirmwareImageSource replaces the very object ReadImageLines
// tests. It is built on first use and starts empty, which selects the resource file.
FirmwareImageSource& ImageSource() {
    static FirmwareImageSource source;
    return source;
}

// Why a line is not a 16-byte data record; empty when it is one.
QString RecordFault(const QString& line) {
    // The length goes first: the checks below index fixed columns and rely on all 43 characters
    // being there.
    if (line.size() != kRecordLength)
        return QStringLiteral("a line of %1 characters, not a data record").arg(line.size());
    if (line.at(0) != u':') return QStringLiteral("the record does not start with ':'");
    for (qsizetype i = 1; i < line.size(); ++i) {
        if (HexDigitValue(line.at(i)) < 0)
            return QStringLiteral("a character that is not a hex digit at position %1").arg(i + 1);
    }
    if (line.mid(1, 2) != u"10") return QStringLiteral("a byte count other than 10");
    if (line.mid(7, 2) != u"00") return QStringLiteral("a record type other than 00 (data)");
    return {};
}

// Starts from a fresh result, so blocks already cut before the fault are dropped and lines stays
// empty.
FwPreparation Failed(int line, const QString& reason) {
    FwPreparation result;
    result.fwError = kFwNoImage;
    result.line = line;
    result.reason = reason;
    return result;
}

}  // namespace

QString FirmwareImageName(bool isFwRus) {
    return isFwRus ? QStringLiteral("FirmwareRus") : QStringLiteral("FirmwareEng");
}

QString FirmwareResourcePath(const QString& imageName) {
    return QStringLiteral(":/firmware/") + imageName;
}

QStringList SplitImageLines(QByteArrayView text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.append(QString::fromLatin1(text.sliced(start, i - start)));
        // Steps over the LF of a CR LF pair. Otherwise each pair would add an empty line, and
        // empty lines count towards a block in CutBlocks.
        if (c == '\r' && i + 1 < size && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Keeps a last line that has no line end; after a final line end start equals size and nothing
    // is added.
    if (start < size) lines.append(QString::fromLatin1(text.sliced(start)));
    return lines;
}

bool ReadImageLines(const QString& imageName, QStringList& lines) {
    lines.clear();
    // A source that is set answers alone: its result is returned as it is, with no fallback to the
    // resource.
    if (const FirmwareImageSource& source = ImageSource()) return source(imageName, lines);
    if (imageName.isEmpty()) return false;
    QFile file(FirmwareResourcePath(imageName));
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) return false;
    lines = SplitImageLines(text);
    return true;
}

void SetFirmwareImageSource(FirmwareImageSource source) {
    ImageSource() = std::move(source);
}

// An empty list gives kFwPrepared with no lines, so the caller has to look at the number of blocks
// as well as at fwError.
FwPreparation CutBlocks(const QStringList& imageLines) {
    FwPreparation result;
    QString buffer;
    int lineInBlock = 0;
    int firstLineOfBlock = 1;
    const qsizetype count = imageLines.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString& line = imageLines.at(i);
        if (line.size() > kEmptyLineMaxLength) {
            const QString fault = RecordFault(line);
            if (!fault.isEmpty()) return Failed(static_cast<int>(i + 1), fault);
            // Skips ':', count, address and type (9 characters) and leaves off the 2 checksum
            // digits: 43 - 11 = 32 digits, so four records give 128.
            buffer += QStringView(line).sliced(9, line.size() - 11);
        }
        ++lineInBlock;
        // The last line closes its block however few lines it has. Five records leave 32 digits
        // here, filled up with 96 "F"; four records and a short closing line give a second block
        // of 128 "F".
        if (i == count - 1) {
            if (buffer.size() < kBlockDigits)
                buffer.append(QString(kBlockDigits - buffer.size(), u'F'));
            result.lines.append(buffer);
        } else if (lineInBlock == kRecordsPerBlock) {
            // Only the last block may be short: a shorter one would shift every block after it.
            if (buffer.size() != kBlockDigits) {
                return Failed(firstLineOfBlock,
                              QStringLiteral("block %1 holds %2 data digits, not 128")
                                  .arg(result.lines.size())
                                  .arg(buffer.size()));
            }
            result.lines.append(buffer);
            buffer.clear();
            lineInBlock = 0;
            firstLineOfBlock = static_cast<int>(i + 2);
        }
    }
    return result;
}

quint8 BlockChecksum(QStringView block) {
    quint8 sum = 0;
    // Clearing the lowest bit drops an odd last digit, so block[j + 1] stays within the view. The
    // digits must be hex, which CutBlocks has checked for its own blocks.
    const qsizetype digits = qMin<qsizetype>(block.size(), kBlockDigits) & ~qsizetype(1);
    for (qsizetype j = 0; j < digits; j += 2)
        sum ^= static_cast<quint8>(HexDigitValue(block[j]) * 16 + HexDigitValue(block[j + 1]));
    return sum;
}

QString BlockLine(qint64 k, QStringView block) {
    // Block 1 gets "0004" and block 10 "0028". rightJustified only pads, so from k = 16384 on the
    // address has five digits.
    const QString address = QString::number(4 * k, 16).toUpper().rightJustified(4, u'0');
    const QString checksum =
        QString::number(BlockChecksum(block), 16).toUpper().rightJustified(2, u'0');
    QString line;
    line.reserve(2 + address.size() + 1 + block.size() + 1 + 2);
    line.append(u"+W").append(address).append(u':').append(block).append(u':').append(checksum);
    return line;
}

void BuildFwLines(QStringList& list) {
    // The list index becomes the address, so the list must be complete and in order. Run it once
    // per list: a second run would wrap lines that are already wrapped.
    for (qsizetype k = 0; k < list.size(); ++k) list[k] = BlockLine(k, list.at(k));
}

FwPreparation PrepareFirmwareLines(const QStringList& imageLines) {
    FwPreparation result = CutBlocks(imageLines);
    if (result.fwError == kFwPrepared) BuildFwLines(result.lines);
    return result;
}

FwPreparation PrepareFirmware(const QString& imageName) {
    QStringList imageLines;
    if (!ReadImageLines(imageName, imageLines))
        return Failed(0, QStringLiteral("the program carries no image \"%1\"").arg(imageName));
    return PrepareFirmwareLines(imageLines);
}
