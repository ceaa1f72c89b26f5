/*
 * Turns one received line into one reply and keeps the state behind it, with no clock and no port.
 * HandleLine takes restart and bootloader entry first, then splits on state_.boot: the bootloader
 * knows only erase and block lines, the firmware only the setting commands. An upload has a fixed
 * order: enter the bootloader, erase, send blocks with block 0 last, restart. HandleBlock lays
 * each block into image_, which ImageHex turns back into text records.
 */
#include "ModuleModel.h"

#include <algorithm>
#include <cstdio>

namespace {

// Large enough for any image the module's flash could hold, small enough that a bad
// address cannot make the simulator allocate without bound.
constexpr std::uint32_t kMaxImageBytes = 16u * 1024u * 1024u;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Eight digits are the most that fit 32 bits, so the loop cannot overflow. After a bad digit value
// is half built; use it only on true.
bool ParseHex(const std::string& text, std::uint32_t& value) {
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (char c : text) {
        int d = HexDigit(c);
        if (d < 0) return false;
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return true;
}

void AppendRecord(std::string& out, std::uint8_t type, std::uint16_t address,
                  const std::uint8_t* data, int count) {
    char buf[16];
    unsigned sum = static_cast<unsigned>(count) + (address >> 8) + (address & 0xFF) + type;
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", count, address, type);
    out += buf;
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", data[i]);
        out += buf;
        sum += data[i];
    }
    // The checksum makes all bytes of the record add up to 0 modulo 256. Type 04 at address 0 with
    // data 00 01 sums to 2 + 4 + 1 = 7, so F9 closes it. The outer mask turns 0x100 into 00.
    std::snprintf(buf, sizeof buf, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    out += buf;
}

}  // namespace

ModuleModel::ModuleModel() {
    state_.par = DefaultPar(state_.version);
}

bool ModuleModel::IsNewerGeneration(const std::string& version) {
    // The same rule as the program's: the last three characters (all of a shorter text),
    // compared ordinally with "033".
    const std::string tail = version.size() < 3 ? version : version.substr(version.size() - 3);
    // "046" sorts above "033" and "032" below it. An empty version counts as older, a tail that
    // starts with a letter as newer.
    return tail.compare("033") >= 0;
}

std::string ModuleModel::DefaultPar(const std::string& version) {
    return IsNewerGeneration(version) ? "1020321" : "21020321";
}

int ModuleModel::SpeedOfIndex(int index) {
    static const int speeds[] = {1200, 2400, 9600, 19200};
    return index >= 0 && index < 4 ? speeds[index] : 0;
}

int ModuleModel::ParseSpeedIndex(const std::string& com) {
    if (com.size() != 1 || com[0] < '0' || com[0] > '3') return -1;
    return com[0] - '0';
}

bool ParseBlockLine(const std::string& line, std::uint32_t& address,
                    std::vector<std::uint8_t>& data) {
    if (line.size() < 2 || line.compare(0, 2, "+W") != 0) return false;
    std::size_t c1 = line.find(':', 2);
    if (c1 == std::string::npos) return false;
    std::size_t c2 = line.find(':', c1 + 1);
    if (c2 == std::string::npos) return false;
    std::string addr = line.substr(2, c1 - 2);
    std::string digits = line.substr(c1 + 1, c2 - c1 - 1);
    std::string sum = line.substr(c2 + 1);
    if (addr.size() < 4 || !ParseHex(addr, address)) return false;
    if (digits.size() != 128 || sum.size() != 2) return false;
    std::uint32_t expected = 0;
    if (!ParseHex(sum, expected)) return false;
    data.clear();
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        int hi = HexDigit(digits[i]);
        int lo = HexDigit(digits[i + 1]);
        if (hi < 0 || lo < 0) return false;
        auto byte = static_cast<std::uint8_t>(hi * 16 + lo);
        data.push_back(byte);
        // The check byte is the XOR of the 64 data bytes: 64 times FF gives 00, a single 01 among
        // zeros gives 01.
        x ^= byte;
    }
    return x == expected;
}

ModuleReply ModuleModel::HandleLine(const std::string& line) {
    ModuleReply reply;
    auto value = [&reply](const std::string& v) {
        reply.hasValue = true;
        reply.value = v;
        return reply;
    };
    auto error = [&reply]() {
        reply.ok = false;
        return reply;
    };
    const bool newer = IsNewerGeneration(state_.version);

    if (line == "+rb") {
        // A restart leaves the bootloader only with a whole image. The stored speed takes effect
        // here, not at "+r=": com "2" moves the port to 9600, and text that is no index leaves the
        // speed alone.
        state_.boot = state_.boot && !state_.imageWhole;
        state_.erased = false;
        int index = ParseSpeedIndex(state_.com);
        if (index >= 0) activeSpeedIndex_ = index;
        return reply;
    }
    if (line == "+BL") {
        state_.boot = true;
        // Entering again revokes an earlier erase, so HandleBlock refuses blocks until the next
        // "+BE".
        state_.erased = false;
        return reply;
    }
    if (state_.boot) {
        // The bootloader knows only its own commands.
        if (line == "+BE") {
            image_.clear();
            state_.erased = true;
            state_.imageWhole = false;
            state_.blocks = 0;
            reply.erase = true;
            return reply;
        }
        if (line.compare(0, 2, "+W") == 0) return HandleBlock(line);
        return error();
    }
    if (line == "+sp") return reply;
    if (line == "+v") return value(state_.version);
    if (line == "+p") return value(state_.par);
    if (line == "+r") return value(state_.com);
    if (line == "+h" && newer) return value(state_.hs);
    if (line.compare(0, 3, "+p=") == 0) {
        if (!state_.ignoreWrites) state_.par = line.substr(3);
        return reply;
    }
    if (line.compare(0, 3, "+r=") == 0) {
        if (!state_.ignoreWrites) state_.com = line.substr(3);
        return reply;
    }
    if (line.compare(0, 3, "+h=") == 0 && newer) {
        if (!state_.ignoreWrites) state_.hs = line.substr(3);
        return reply;
    }
    return error();
}

ModuleReply ModuleModel::HandleBlock(const std::string& line) {
    ModuleReply reply;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;
    // The checks run left to right, so data holds its 64 bytes when the limit is worked out.
    // address counts units of 16 bytes; the highest accepted is (16777216 - 64) / 16 = 1048572,
    // whose block ends exactly at the limit.
    if (!state_.erased || !ParseBlockLine(line, address, data) ||
        address > (kMaxImageBytes - data.size()) / 16) {
        reply.ok = false;
        return reply;
    }
    std::size_t offset = static_cast<std::size_t>(address) * 16;
    // Blocks may come in any order, and a gap reads as FF. A first block at address 4 starts at
    // offset 64 and makes the image 128 bytes long.
    if (image_.size() < offset + data.size()) image_.resize(offset + data.size(), 0xFF);
    std::copy(data.begin(), data.end(), image_.begin() + static_cast<std::ptrdiff_t>(offset));
    ++state_.blocks;
    if (address == 0) {
        state_.imageWhole = true;
        if (!state_.flashedVersion.empty()) state_.version = state_.flashedVersion;
        if (state_.flashResets) {
            // Needs the new version already in place, since the layout depends on it. The port's
            // speed stays as it is until "+rb".
            state_.par = DefaultPar(state_.version);
            state_.com = "3";
            state_.hs = "222";
        }
    }
    return reply;
}

std::string ModuleModel::ImageHex() const {
    std::string out;
    std::uint32_t upper = 0;
    for (std::size_t at = 0; at < image_.size(); at += 16) {
        std::uint8_t record[16];
        for (std::size_t i = 0; i < 16; ++i)
            record[i] = at + i < image_.size() ? image_[at + i] : 0xFF;
        auto high = static_cast<std::uint32_t>(at >> 16);
        // A record's address has 16 bits, so a type 04 record announces the upper half whenever it
        // changes. upper starts at 0, so the first such record comes at offset 0x10000.
        if (high != upper) {
            const std::uint8_t ext[2] = {static_cast<std::uint8_t>(high >> 8),
                                         static_cast<std::uint8_t>(high & 0xFF)};
            AppendRecord(out, 0x04, 0, ext, 2);
            upper = high;
        }
        AppendRecord(out, 0x00, static_cast<std::uint16_t>(at & 0xFFFF), record, 16);
    }
    return out;
}
