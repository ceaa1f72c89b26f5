// Firmware images cut into bootloader block lines. Each input is used twice: as the text of
// an image, and as the data bytes of an image of well-formed 16-byte records (which must
// always be accepted). Either the preparation fails with nothing, or every block line is
// exactly what the image's data digits, grouped four lines to a block, make.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "firmware/FirmwareBlocks.h"

namespace {

// Returns -1 for a character that is no hex digit, so callers test the sign before using the
// result in arithmetic.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
// Digits pass and lower-case letters do not. Address and checksum of a block line are held to
// this, while the data digits may be in either case.
bool IsUpperHex(char c) {
    return HexValue(c) >= 0 && !(c >= 'a' && c <= 'f');
}

// Lines split at CR LF, CR or LF; a line end at the very end adds no empty line.
std::vector<std::string> ReferenceLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    // Tells text after the last line end from nothing at all: "a\n" gives one line, "a\n\n" gives
    // "a" and an empty line.
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            // Steps over the LF of a CR LF pair so that the pair ends one line; "\r\r\n" still
            // ends two.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.push_back(line);
            line.clear();
            open = false;
        } else {
            line += text[i];
            open = true;
        }
    }
    if (open) lines.push_back(line);
    return lines;
}

// The 43 characters are the colon, 2 digits of count, 4 of address, 2 of type, 32 of data and 2 of
// checksum. Address and checksum need only be hex digits here; their values are not compared with
// anything.
bool IsDataRecord(const std::string& line) {
    if (line.size() != 43 || line[0] != ':' || line.compare(1, 2, "10") != 0 ||
        line.compare(7, 2, "00") != 0)
        return false;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (HexValue(line[i]) < 0) return false;
    }
    return true;
}

// Drops the 9 characters before the data and the 2 of the checksum, so a 43-character record gives
// 32 digits. An end record such as ":00000001FF" has exactly 11 characters and gives none.
std::string DataDigits(const std::string& line) {
    return line.size() > 11 ? line.substr(9, line.size() - 11) : "";
}

void CheckPreparation(const std::vector<std::string>& image, bool mustSucceed) {
    QStringList lines;
    for (const std::string& line : image) lines << QString::fromLatin1(line);
    const FwPreparation r = PrepareFirmwareLines(lines);

    // Rounded up: 5 lines make 2 blocks, and an empty image makes none.
    const std::size_t blocks = (image.size() + 3) / 4;
    // Accepted exactly when every line is a record or too short to hold digits, and every
    // block but the last holds four records.
    bool acceptable = true;
    for (std::size_t i = 0; i < image.size(); ++i) {
        const bool record = IsDataRecord(image[i]);
        if (!record && image[i].size() > 11) acceptable = false;
        if (!record && i / 4 + 1 < blocks) acceptable = false;
    }
    // Checks the test itself: an image from RecordsOf must satisfy the rule above before the
    // result of the preparation is judged by it.
    FUZZ_CHECK(acceptable || !mustSucceed);
    const QString reason = QStringLiteral("line %1: %2").arg(r.line).arg(r.reason);

    if (r.fwError != kFwPrepared) {
        FUZZ_CHECK_MSG(!acceptable, reason);
        FUZZ_CHECK(r.fwError == kFwNoImage);
        FUZZ_CHECK(r.lines.isEmpty());
        // The reported line counts from 1, so an empty image could not satisfy this; it has to be
        // accepted instead.
        FUZZ_CHECK_MSG(r.line >= 1 && static_cast<std::size_t>(r.line) <= image.size(), reason);
        FUZZ_CHECK(!r.reason.isEmpty());
        return;
    }
    FUZZ_CHECK_MSG(acceptable, QString::number(image.size()));
    FUZZ_CHECK(static_cast<std::size_t>(r.lines.size()) == blocks);

    for (std::size_t k = 0; k < blocks; ++k) {
        const QByteArray latin1 = r.lines[static_cast<qsizetype>(k)].toLatin1();
        const std::string line(latin1.constData(), static_cast<std::size_t>(latin1.size()));
        const QString where = QString::fromLatin1(latin1);
        FUZZ_CHECK_MSG(line.compare(0, 2, "+W") == 0, where);
        // The colon cannot come before index 6, as "+W" and at least four address digits stand in
        // front of it.
        const std::size_t colon = line.find(':');
        FUZZ_CHECK_MSG(colon != std::string::npos && colon >= 6, where);
        const std::string address = line.substr(2, colon - 2);
        std::uint64_t value = 0;
        for (char c : address) {
            FUZZ_CHECK_MSG(IsUpperHex(c), where);
            value = value * 16 + static_cast<std::uint64_t>(HexValue(c));
        }
        // The address is the index of the block's first image line, padded to four digits: block 3
        // has "000C". It grows to five digits at block 16384 ("10000"), and then a leading zero is
        // refused.
        FUZZ_CHECK_MSG(value == 4 * k && (address.size() == 4 || address[0] != '0'), where);
        // 128 is four records of 32 digits, followed by a colon and two checksum digits. The fixed
        // length also keeps the reads of data and checksum below within the line.
        FUZZ_CHECK_MSG(line.size() == colon + 1 + 128 + 1 + 2 && line[colon + 129] == ':', where);

        const std::string data = line.substr(colon + 1, 128);
        // XOR over the 64 data bytes as sent, padding included. With one record in the block, the
        // 48 padding bytes of 0xFF cancel out.
        quint8 sum = 0;
        for (std::size_t j = 0; j < data.size(); j += 2) {
            FUZZ_CHECK_MSG(HexValue(data[j]) >= 0 && HexValue(data[j + 1]) >= 0, where);
            sum ^= static_cast<quint8>(HexValue(data[j]) * 16 + HexValue(data[j + 1]));
        }
        const char* checksum = line.c_str() + colon + 130;
        FUZZ_CHECK_MSG(IsUpperHex(checksum[0]) && IsUpperHex(checksum[1]), where);
        FUZZ_CHECK_MSG(HexValue(checksum[0]) * 16 + HexValue(checksum[1]) == sum, where);

        std::string expected;
        for (std::size_t i = 4 * k; i < 4 * k + 4 && i < image.size(); ++i)
            expected += DataDigits(image[i]);
        FUZZ_CHECK_MSG(expected.size() == 128 || k + 1 == blocks, where);
        FUZZ_CHECK_MSG(expected.size() <= 128, where);
        // The size check above must come first, because the unsigned subtraction would wrap for
        // more than 128 digits. A last block made only of short lines becomes 128 times 'F'.
        expected.append(128 - expected.size(), 'F');
        // The comparison is case-sensitive, so the data digits must keep the case they had in the
        // image.
        FUZZ_CHECK_MSG(data == expected, where + u'\n' + QString::fromLatin1(expected));
    }
}

// Records of 16 data bytes each, address and checksum right, digits in either case.
std::vector<std::string> RecordsOf(const std::uint8_t* data, std::size_t size) {
    static constexpr char kUpper[] = "0123456789ABCDEF";
    static constexpr char kLower[] = "0123456789abcdef";
    std::vector<std::string> image;
    const std::uint64_t cases = InputHash(data, size);
    // Up to 15 bytes left at the end are dropped. An input shorter than 16 bytes gives an empty
    // image, which must be accepted with no block lines.
    for (std::size_t r = 0; r + 16 <= size; r += 16) {
        // One hash bit per record picks the case of its data digits; the bits repeat after 64
        // records.
        const char* digits = (cases >> ((r / 16) % 64)) & 1 ? kLower : kUpper;
        const unsigned address = static_cast<unsigned>(r) & 0xFFFF;
        std::uint8_t bytes[20] = {0x10, static_cast<std::uint8_t>(address >> 8),
                                  static_cast<std::uint8_t>(address), 0x00};
        for (int i = 0; i < 16; ++i) bytes[4 + i] = data[r + static_cast<std::size_t>(i)];
        std::uint8_t sum = 0;
        std::string line = ":";
        for (int i = 0; i < 20; ++i) {
            const char* set = i >= 4 ? digits : kUpper;
            line += set[bytes[i] >> 4];
            line += set[bytes[i] & 15];
            sum = static_cast<std::uint8_t>(sum + bytes[i]);
        }
        // Makes the record's bytes, checksum included, add up to 0 modulo 256. For a sum of 0 the
        // cast turns 0x100 into 0x00.
        const std::uint8_t check = static_cast<std::uint8_t>(0x100 - sum);
        line += kUpper[check >> 4];
        line += kUpper[check & 15];
        image.push_back(line);
    }
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const QStringList split =
        SplitImageLines(QByteArrayView(text.data(), static_cast<qsizetype>(size)));
    const std::vector<std::string> image = ReferenceLines(text);
    // The counts must agree before the loop below indexes both lists with the same i.
    FUZZ_CHECK(static_cast<std::size_t>(split.size()) == image.size());
    for (std::size_t i = 0; i < image.size(); ++i)
        FUZZ_CHECK(split[static_cast<qsizetype>(i)] == QString::fromLatin1(image[i]));
    CheckPreparation(image, false);
    CheckPreparation(RecordsOf(data, size), true);
    return 0;
}
