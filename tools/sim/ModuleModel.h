// What the module knows and says, without any I/O: one received line in, the reply out.
// The simulator's event loop adds the line's pace, the speed model and the faults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ModuleState {
    std::string version = "VER 02.001.033";
    std::string par;  // StrPar; empty until set, then never empty by default
    std::string com = "3";
    std::string hs = "222";
    bool boot = false;
    bool erased = false;  // "+BE" seen since the bootloader was entered
    // The firmware can start: no erase since block 0 (the last one an upload writes) went in.
    // Without it "+rb" restarts the bootloader, as a module whose upload was cut short does.
    bool imageWhole = true;
    int blocks = 0;             // good block lines since the last erase
    bool ignoreWrites = false;  // "+p=", "+r=" and "+h=" are confirmed but not stored
    // What a completed upload (block 0 written after an erase) brings: the new firmware's
    // version (empty: the version stays) and, with flashResets, its default settings.
    std::string flashedVersion;
    bool flashResets = false;
};

// The reply to one line. value is empty for commands that only confirm.
struct ModuleReply {
    bool ok = true;  // "OK", else "ERROR"
    bool hasValue = false;
    std::string value;
    bool erase = false;  // the reply waits for the erase time first
};

class ModuleModel {
public:
    ModuleModel();

    ModuleState& state() { return state_; }
    const ModuleState& state() const { return state_; }

    // The speed index (StrCom) the module's port runs at; "+rb" makes a stored StrCom take
    // effect, after the reply to it, which still goes out at the old speed.
    int activeSpeedIndex() const { return activeSpeedIndex_; }
    void setActiveSpeedIndex(int index) { activeSpeedIndex_ = index; }

    // Versions ending in "033" or "046" carry the newer parameter layout and StrHS.
    static bool IsNewerGeneration(const std::string& version);
    static std::string DefaultPar(const std::string& version);
    // 1200, 2400, 9600 or 19200 for indexes 0..3, else 0.
    static int SpeedOfIndex(int index);
    // StrCom read as the module does: a decimal index 0..3, else -1.
    static int ParseSpeedIndex(const std::string& com);

    // Acts on one line (without CR and LF) and says what to answer.
    ModuleReply HandleLine(const std::string& line);

    const std::vector<std::uint8_t>& image() const { return image_; }
    // The held image as Intel HEX data records of 16 bytes, CR LF after each.
    std::string ImageHex() const;

private:
    ModuleReply HandleBlock(const std::string& line);

    ModuleState state_;
    int activeSpeedIndex_ = 3;
    std::vector<std::uint8_t> image_;
};

// Block line parts, checked; false when the line is not a well-formed block line.
bool ParseBlockLine(const std::string& line, std::uint32_t& address,
                    std::vector<std::uint8_t>& data);
