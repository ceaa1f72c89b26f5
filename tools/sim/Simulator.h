// The simulated module on a pty: the line's pace in both directions, the module's own port
// speed, faults on demand, control lines on stdin and the transcript of received lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "ModuleModel.h"
#include "PortLink.h"

class Simulator {
public:
    Simulator();
    ~Simulator();

    // Parses the command line; false with a message on stderr when it is wrong.
    bool ParseArguments(int argc, char** argv);
    // Creates the pty and the link and announces them; false when that failed.
    bool Open();
    // Runs until SIGTERM, SIGINT, stdin's end or "quit". Returns the exit code.
    int Run();

private:
    struct PendingLine {
        std::int64_t due;  // ns since start: when its last byte has arrived
        std::string bytes;
    };
    struct Segment {
        std::string bytes;
        std::int64_t start = 0;
        std::int64_t byteNs = 0;
        std::size_t written = 0;
    };

    // Applies one control command (a stdin line or an option); false when it is unknown
    // or its argument is wrong.
    bool Control(const std::string& line);
    void ControlLine(const std::string& line);

    std::int64_t Now() const;
    int PortSpeed() const;
    std::int64_t ByteNs() const;
    bool SpeedMismatch() const;

    void ReadMaster();
    void ReadStdin();
    void ProcessDueLines();
    void HandleLine(const PendingLine& line);
    void Schedule(std::string bytes, std::int64_t notBefore);
    void WriteDue();
    std::int64_t NextWake() const;

    void Record(std::int64_t at, const std::string& line);
    void Vanish();
    bool WriteImage(const std::string& path);
    std::string StateLine() const;
    std::string LineReport() const;

    ModuleModel model_;
    bool parGiven_ = false;

    // Settings from options and control lines.
    std::string fixedName_;
    std::string transcriptPath_;
    std::string imageOut_;
    bool useStdin_ = true;
    bool pace_ = true;
    bool ignoreSpeed_ = false;
    int eraseMs_ = 50;
    int turnaroundMs_ = 0;
    int delayMs_ = 0;
    bool silent_ = false;
    bool splitOk_ = false;
    bool lowerOk_ = false;
    bool blSilent_ = false;
    bool stall_ = false;
    bool replyToBl_ = false;
    std::string replyToBlBytes_;
    std::string garbageBefore_;
    std::string garbageAfter_;
    long flood_ = 0;
    long drop_ = 0;
    long vanishAfterLines_ = -1;
    long vanishAfterBlocks_ = -1;
    // The next lateLeft_ lines starting so (every one while it is negative) get their reply
    // lateMs_ later.
    std::string latePrefix_;
    long lateMs_ = 0;
    long lateLeft_ = 0;
    // The next rejectLeft_ lines starting so (every one while it is negative) are answered
    // ERROR and not acted on.
    std::string rejectPrefix_;
    long rejectLeft_ = 0;

    // The line.
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    PortLink link_;
    bool vanished_ = false;
    std::string rxLine_;
    std::int64_t rxClock_ = 0;
    std::deque<PendingLine> pending_;
    std::deque<Segment> out_;
    std::int64_t txClock_ = 0;
    bool outBlocked_ = false;
    std::uint32_t noiseSeed_ = 12345;

    std::string stdinBuffer_;
    bool stdinOpen_ = true;
    bool quit_ = false;
    std::FILE* transcript_ = nullptr;
    std::int64_t startNs_ = 0;
};
