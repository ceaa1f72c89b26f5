/*
 * Runs the module on a pseudo-terminal from a single thread, with serial timing and faults added
 * on top of the model's replies. ReadMaster cuts the client's bytes into lines and stamps each
 * with the time its last byte would have arrived; ProcessDueLines hands them to HandleLine at that
 * time, Schedule queues the reply, and WriteDue feeds it out at the line's pace. NextWake tells
 * the poll in Run how long it may sleep. Control serves both the command-line options and the
 * lines on stdin. ParseArguments has to come before Open, which uses the names and the speed set
 * there, and Open before Run.
 */
#include "Simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "Escape.h"

namespace {

// Lets a signal end the poll in Run: the handler does nothing but write one byte, which is allowed
// in a signal handler, and the clean-up runs in the normal flow after the loop. It is global
// because a handler gets no object to work on.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

void SetNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Takes a whole decimal number from 0 up; "12x", "-1" and a number too large for long are refused,
// and value is then left alone.
bool ParseLong(const std::string& text, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < 0) return false;
    value = v;
    return true;
}

// A boolean switch: no argument means on.
bool ParseSwitch(const std::string& text, bool& value) {
    if (text.empty() || text == "1" || text == "on") {
        value = true;
        return true;
    }
    if (text == "0" || text == "off") {
        value = false;
        return true;
    }
    return false;
}

// The B constants are codes and need not equal the speed they name, hence the table. A speed
// outside it gives 0, which ByteNs treats as no pacing and SpeedMismatch as a wrong speed.
int SpeedOfTermios(speed_t s) {
    switch (s) {
        case B50:
            return 50;
        case B75:
            return 75;
        case B110:
            return 110;
        case B134:
            return 134;
        case B150:
            return 150;
        case B200:
            return 200;
        case B300:
            return 300;
        case B600:
            return 600;
        case B1200:
            return 1200;
        case B1800:
            return 1800;
        case B2400:
            return 2400;
        case B4800:
            return 4800;
        case B9600:
            return 9600;
        case B19200:
            return 19200;
        case B38400:
            return 38400;
        case B57600:
            return 57600;
        case B115200:
            return 115200;
        case B230400:
            return 230400;
        default:
            return 0;
    }
}

// What a line at the wrong speed turns a byte into: framing errors land mostly in the
// upper half, and never give the letters of "OK". Line ends survive, so the module still
// answers, with garbage.
char Garble(char c) {
    // The same byte always gives the same garbage: 'O' is 79, 79 * 37 + 11 = 2934, its low seven
    // bits are 0x76, and with the top bit set it becomes 0xF6.
    auto b = static_cast<unsigned char>(c);
    return static_cast<char>(0x80 | ((b * 37u + 11u) & 0x7F));
}

// As options these words take a value only after "=", as in "--silent=off". ParseArguments takes
// the next argument as the value of other words, so a new switch must be listed here too.
constexpr const char* kFlagWords[] = {"silent",       "split-ok",     "lower-ok", "bl-silent",
                                      "no-pace",      "ignore-speed", "stall",    "ignore-writes",
                                      "left-in-boot", "flash-resets"};

// An empty prefix matches nothing. HandleLine relies on this: clearing latePrefix_ or
// rejectPrefix_ turns that fault off.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

// A count of lines, or "every" (kEvery) for all of them.
constexpr long kEvery = -1;

// Zero is refused because the counters in HandleLine use 0 for "used up".
bool ParseTimes(const std::string& text, long& times) {
    if (text == "every") {
        times = kEvery;
        return true;
    }
    long n = 0;
    if (!ParseLong(text, n) || n == 0) return false;
    times = n;
    return true;
}

bool IsNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Runs of blanks give no empty words, so JoinWords puts a prefix back together with single blanks
// whatever the spacing was.
std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t blank = text.find(' ', at);
        const std::size_t end = blank == std::string::npos ? text.size() : blank;
        if (end > at) words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

std::string JoinWords(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

bool IsFlagWord(const std::string& word) {
    return std::find(std::begin(kFlagWords), std::end(kFlagWords), word) != std::end(kFlagWords);
}

void PrintUsage() {
    std::fputs(
        "Usage: ulvarn-sim [options]\n"
        "Plays the GSM module on a pseudo-terminal and announces it as\n"
        "<runtime folder>/ulvarn-ports/ttyULV<N>. Prints \"PORT <name> <device>\".\n"
        "  --name NAME               fixed port name\n"
        "  --version TEXT --par STR --com STR --hs STR   module state\n"
        "  --version                 alone: the simulator's own version\n"
        "  --transcript FILE         every received line with its time\n"
        "  --image-out FILE          written image as Intel HEX, on exit\n"
        "  --erase-ms MS (50)  --turnaround-ms MS (0)  --delay MS (0)\n"
        "  --no-pace  --ignore-speed  --no-stdin\n"
        "  --silent  --split-ok  --lower-ok  --bl-silent  --stall\n"
        "  --garbage-before TEXT  --garbage-after TEXT  --reply-to-bl-with BYTES\n"
        "  --flood N  --drop K  --vanish-after-lines K  --vanish-after-blocks K\n"
        "  --late-line \"PREFIX MS [TIMES]\"  --reject-line \"PREFIX [TIMES]\"  --ignore-writes\n"
        "                            TIMES: a count of lines or \"every\"\n"
        "  --left-in-boot            in the bootloader, image erased: an upload cut short\n"
        "  --flashed-version TEXT    the version a completed upload brings\n"
        "  --flash-resets            a completed upload starts on the default settings\n"
        "TEXT and BYTES take \\r \\n \\t \\\\ and \\xNN. The same words without \"--\" are\n"
        "control lines on stdin, plus \"dump FILE\", \"state\", \"line\" and \"quit\"; each is\n"
        "answered \"ACK <line>\" (or \"NAK <line>\" when it is wrong).\n",
        stdout);
}

}  // namespace

Simulator::Simulator() {
    // Now subtracts startNs_, so times count from this moment only if the member still holds 0
    // during this call.
    startNs_ = Now();
}

Simulator::~Simulator() {
    // The name goes first, so it never points at a pty that is already closed. After Vanish both
    // descriptors are -1 and are not closed twice.
    link_.Remove();
    if (transcript_) std::fclose(transcript_);
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

std::int64_t Simulator::Now() const {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() - startNs_;
}

bool Simulator::ParseArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage();
            std::exit(0);
        }
        if (arg.compare(0, 2, "--") != 0) {
            std::fprintf(stderr, "ulvarn-sim: unexpected argument %s\n", arg.c_str());
            return false;
        }
        std::string word = arg.substr(2);
        std::string value;
        bool hasValue = false;
        if (auto eq = word.find('='); eq != std::string::npos) {
            value = word.substr(eq + 1);
            word = word.substr(0, eq);
            hasValue = true;
        }
        if (word == "no-stdin") {
            useStdin_ = false;
            continue;
        }
        // Without "=" the next argument is the value, even when it begins with "--".
        if (!hasValue && !IsFlagWord(word)) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ulvarn-sim: --%s needs a value\n", word.c_str());
                return false;
            }
            value = argv[++i];
        }
        if (word == "name") {
            fixedName_ = value;
        } else if (word == "transcript") {
            transcriptPath_ = value;
        } else if (word == "image-out") {
            // Other options become a control line, so "--late-line" with "+W 200" arrives as
            // "late-line +W 200". An empty value leaves the bare word, which Control reads as an
            // empty argument.
            imageOut_ = value;
        } else if (!Control(value.empty() ? word : word + " " + value)) {
            std::fprintf(stderr, "ulvarn-sim: bad option --%s %s\n", word.c_str(), value.c_str());
            return false;
        }
    }
    // Done after the loop so that the order of the options does not matter and an explicit --par
    // wins. A version ending in "032" gets "21020321" here. A "version" line on stdin later
    // changes the version alone.
    if (!parGiven_) model_.state().par = ModuleModel::DefaultPar(model_.state().version);
    return true;
}

// Carries out one word with its argument, which is everything after the first blank and may hold
// blanks itself. False means a wrong line; the caller turns it into "NAK" or a usage error.
bool Simulator::Control(const std::string& line) {
    std::string word = line.substr(0, line.find(' '));
    std::string arg = line.size() > word.size() ? line.substr(word.size() + 1) : std::string();
    ModuleState& st = model_.state();
    long n = 0;
    // Generic because the targets need not share one type; the INT_MAX limit keeps the value
    // within an int. On a bad number the target keeps its old value.
    auto number = [&](auto& target) {
        if (!ParseLong(arg, n) || n > INT_MAX) return false;
        target = static_cast<std::remove_reference_t<decltype(target)>>(n);
        return true;
    };
    if (word == "version") {
        st.version = arg;
    } else if (word == "par") {
        st.par = arg;
        parGiven_ = true;
    } else if (word == "com") {
        // The module was set up this way before: its port already runs at that speed.
        st.com = arg;
        // Moves only the module's side. The terminal keeps the speed the client set, so after Open
        // a change here produces a speed mismatch until the client follows. Text that is no index
        // is stored but leaves the port's speed alone.
        int index = ModuleModel::ParseSpeedIndex(arg);
        if (index >= 0) model_.setActiveSpeedIndex(index);
    } else if (word == "hs") {
        st.hs = arg;
    } else if (word == "silent") {
        return ParseSwitch(arg, silent_);
    } else if (word == "split-ok") {
        return ParseSwitch(arg, splitOk_);
    } else if (word == "lower-ok") {
        return ParseSwitch(arg, lowerOk_);
    } else if (word == "bl-silent") {
        return ParseSwitch(arg, blSilent_);
    } else if (word == "stall") {
        return ParseSwitch(arg, stall_);
    } else if (word == "ignore-speed") {
        return ParseSwitch(arg, ignoreSpeed_);
    } else if (word == "ignore-writes") {
        return ParseSwitch(arg, st.ignoreWrites);
    } else if (word == "flashed-version") {
        st.flashedVersion = arg;
    } else if (word == "flash-resets") {
        return ParseSwitch(arg, st.flashResets);
    } else if (word == "left-in-boot") {
        // As an upload cut short after its erase leaves the module; 0 brings its firmware back.
        bool left = false;
        // With imageWhole false "+rb" stays in the bootloader, and with erased false blocks are
        // refused until the client sends "+BE".
        if (!ParseSwitch(arg, left)) return false;
        st.boot = left;
        st.erased = false;
        st.imageWhole = !left;
    } else if (word == "late-line") {
        // PREFIX MS [TIMES]
        std::vector<std::string> words = SplitWords(arg);
        long times = 1;
        // The last word counts as TIMES only if it is "every" or if the word before it is a number
        // too, since MS must remain. "+W 200 3" delays three lines by 200 ms; "+W 200" delays one.
        if (words.size() >= 3 && (words.back() == "every" ||
                                  (IsNumber(words.back()) && IsNumber(words[words.size() - 2])))) {
            if (!ParseTimes(words.back(), times)) return false;
            words.pop_back();
        }
        if (words.size() < 2 || !ParseLong(words.back(), n) || n > INT_MAX) return false;
        words.pop_back();
        // The members are set only once every part has been checked, so a refused line leaves the
        // earlier setting in force.
        latePrefix_ = JoinWords(words);
        lateMs_ = n;
        lateLeft_ = times;
    } else if (word == "reject-line") {
        // [PREFIX [TIMES]]
        std::vector<std::string> words = SplitWords(arg);
        long times = kEvery;
        // A lone number is taken as the prefix, not as TIMES. With no argument the prefix becomes
        // empty and rejecting stops.
        if (words.size() >= 2 && (words.back() == "every" || IsNumber(words.back()))) {
            if (!ParseTimes(words.back(), times)) return false;
            words.pop_back();
        }
        rejectPrefix_ = JoinWords(words);
        rejectLeft_ = times;
    } else if (word == "no-pace") {
        bool off = false;
        if (!ParseSwitch(arg, off)) return false;
        pace_ = !off;
    } else if (word == "delay") {
        return number(delayMs_);
    } else if (word == "erase-ms") {
        return number(eraseMs_);
    } else if (word == "turnaround-ms") {
        return number(turnaroundMs_);
    } else if (word == "flood") {
        return number(flood_);
    } else if (word == "drop") {
        return number(drop_);
    } else if (word == "vanish-after-lines") {
        if (!number(vanishAfterLines_)) return false;
        // Zero means at once. While the options are read there is no port yet, so Open repeats
        // this test after it has announced the port.
        if (vanishAfterLines_ == 0 && master_ >= 0) Vanish();
    } else if (word == "vanish-after-blocks") {
        if (!number(vanishAfterBlocks_)) return false;
        if (vanishAfterBlocks_ == 0 && master_ >= 0) Vanish();
    } else if (word == "garbage-before") {
        return Unescape(arg, garbageBefore_);
    } else if (word == "garbage-after") {
        return Unescape(arg, garbageAfter_);
    } else if (word == "reply-to-bl-with") {
        // An empty argument switches back to the normal reply.
        replyToBl_ = !arg.empty();
        return Unescape(arg, replyToBlBytes_);
    } else if (word == "dump") {
        return !arg.empty() && WriteImage(arg);
    } else if (word == "state") {
        // Printed before Control returns, so the answer to "state" precedes its "ACK" line; "line"
        // works the same way.
        std::printf("%s\n", StateLine().c_str());
    } else if (word == "line") {
        std::printf("%s\n", LineReport().c_str());
    } else if (word == "quit") {
        // Run looks at this only after ReadStdin is done, so complete lines already in the buffer
        // after "quit" are still carried out and answered.
        quit_ = true;
    } else {
        return false;
    }
    return true;
}

void Simulator::ControlLine(const std::string& line) {
    if (line.empty()) return;
    bool ok = Control(line);
    std::printf("%s %s\n", ok ? "ACK" : "NAK", line.c_str());
    // Output to a pipe is held back in a buffer; without the flush a program that waits for the
    // answer could wait forever.
    std::fflush(stdout);
}

std::string Simulator::StateLine() const {
    const ModuleState& st = model_.state();
    return "STATE par=" + st.par + " com=" + st.com + " hs=" + st.hs + " version=" + st.version +
           " mode=" + (st.boot ? "boot" : "normal") + " blocks=" + std::to_string(st.blocks);
}

// What the client made of the line, read from the terminal both ends share: its speed and
// framing, its flow control, and every setting that would change bytes on their way.
std::string Simulator::LineReport() const {
    termios tio{};
    // Vanish sets slave_ to -1, which is how a port that is gone shows here.
    if (slave_ < 0 || ::tcgetattr(slave_, &tio) != 0) return "LINE gone";
    const char* parity = !(tio.c_cflag & PARENB) ? "none" : (tio.c_cflag & PARODD) ? "odd" : "even";
    int data = 8;
    switch (tio.c_cflag & CSIZE) {
        case CS5:
            data = 5;
            break;
        case CS6:
            data = 6;
            break;
        case CS7:
            data = 7;
            break;
        default:
            break;
    }
    std::string flow;
    if (tio.c_cflag & CRTSCTS) flow += "rtscts,";
    if (tio.c_iflag & IXON) flow += "xon,";
    if (tio.c_iflag & IXOFF) flow += "xoff,";
    struct Flag {
        tcflag_t termios::*field;
        tcflag_t bit;
        const char* name;
    };
    // The member pointers let one loop test bits from three different fields of the settings.
    static const Flag kChanging[] = {
        {&termios::c_lflag, ICANON, "icanon"}, {&termios::c_lflag, ECHO, "echo"},
        {&termios::c_lflag, ISIG, "isig"},     {&termios::c_oflag, OPOST, "opost"},
        {&termios::c_iflag, ICRNL, "icrnl"},   {&termios::c_iflag, INLCR, "inlcr"},
        {&termios::c_iflag, IGNCR, "igncr"},   {&termios::c_iflag, ISTRIP, "istrip"},
        {&termios::c_iflag, PARMRK, "parmrk"},
    };
    std::string changes;
    for (const Flag& f : kChanging) {
        if (tio.*(f.field) & f.bit) changes += std::string(f.name) + ",";
    }
    // Drops the trailing comma: "rtscts,xon," becomes "rtscts,xon", and an empty list becomes
    // "none".
    auto list = [](std::string text) {
        if (text.empty()) return std::string("none");
        text.pop_back();
        return text;
    };
    return "LINE speed=" + std::to_string(PortSpeed()) + " data=" + std::to_string(data) +
           " parity=" + parity + " stop=" + ((tio.c_cflag & CSTOPB) ? "2" : "1") +
           " flow=" + list(flow) + " changes=" + list(changes);
}

bool Simulator::WriteImage(const std::string& path) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << model_.ImageHex();
    // Closing before the check brings out errors that show up only when the buffered rest is
    // written, such as a full disk.
    f.close();
    return static_cast<bool>(f);
}

// Sets the port up in the order the client depends on: terminal, raw mode and speed first, then
// the link, and the PORT line last. Whoever waits for that line finds a port that is ready. On
// failure the destructor releases what was opened so far.
bool Simulator::Open() {
    if (!transcriptPath_.empty()) {
        transcript_ = std::fopen(transcriptPath_.c_str(), "w");
        if (!transcript_) {
            std::fprintf(stderr, "ulvarn-sim: cannot write %s: %s\n", transcriptPath_.c_str(),
                         std::strerror(errno));
            return false;
        }
    }
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        std::fprintf(stderr, "ulvarn-sim: no pty: %s\n", std::strerror(errno));
        return false;
    }
    const char* name = ::ptsname(master_);
    if (!name) return false;
    slavePath_ = name;
    // Held open for the whole run: the client's close never hangs up the master, and the
    // line settings the client makes can be read here.
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        std::fprintf(stderr, "ulvarn-sim: cannot open %s: %s\n", slavePath_.c_str(),
                     std::strerror(errno));
        return false;
    }
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    // The line starts at the module's own speed, so there is no mismatch until the client or a
    // control line changes one side. Index 3 takes the preset 19200.
    speed_t speed = B19200;
    switch (ModuleModel::SpeedOfIndex(model_.activeSpeedIndex())) {
        case 1200:
            speed = B1200;
            break;
        case 2400:
            speed = B2400;
            break;
        case 9600:
            speed = B9600;
            break;
        default:
            break;
    }
    ::cfsetspeed(&tio, speed);
    ::tcsetattr(slave_, TCSANOW, &tio);
    // ReadMaster reads until nothing is left, and WriteDue must not wait for a client that does
    // not read; both need calls that return at once.
    SetNonBlocking(master_);

    std::string error;
    if (!link_.Create(slavePath_, fixedName_, error)) {
        std::fprintf(stderr, "ulvarn-sim: %s\n", error.c_str());
        return false;
    }
    std::printf("PORT %s %s\n", link_.name().c_str(), slavePath_.c_str());
    std::fflush(stdout);
    if (vanishAfterLines_ == 0 || vanishAfterBlocks_ == 0) Vanish();
    return true;
}

int Simulator::PortSpeed() const {
    termios tio{};
    if (slave_ < 0 || ::tcgetattr(slave_, &tio) != 0) return 0;
    return SpeedOfTermios(::cfgetospeed(&tio));
}

// Time one byte takes, counted as 10 bits (start, eight data, stop) whatever framing is set:
// 520833 ns at 19200, 1041666 ns at 9600. Zero means that bytes take no time.
std::int64_t Simulator::ByteNs() const {
    int speed = PortSpeed();
    if (!pace_ || speed <= 0) return 0;
    return 10'000'000'000LL / speed;
}

bool Simulator::SpeedMismatch() const {
    return !ignoreSpeed_ && PortSpeed() != ModuleModel::SpeedOfIndex(model_.activeSpeedIndex());
}

// Empties the terminal and rebuilds the timing a serial line would have had, since a pty hands
// over a whole burst at once. Speed and mismatch are looked up once per read and hold for all
// bytes of that chunk.
void Simulator::ReadMaster() {
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return;
        std::int64_t now = Now();
        std::int64_t byteNs = ByteNs();
        bool garble = SpeedMismatch();
        for (ssize_t i = 0; i < n; ++i) {
            // Each byte starts when the one before it has ended, or now if the line was idle. "+v"
            // and its CR read together at 9600 are due about 3.1 ms after the read.
            rxClock_ = std::max(rxClock_, now) + byteNs;
            char c = buf[i];
            // Skipped so that CR LF ends a line once; the LF still costs its time on the line.
            if (c == '\n') continue;
            if (c == '\r') {
                // Empty lines are dropped here, so HandleLine gets at least one byte.
                if (!rxLine_.empty()) pending_.push_back({rxClock_, rxLine_});
                rxLine_.clear();
                continue;
            }
            // A line that never ends is not a command; keep memory bounded.
            if (rxLine_.size() < 65536) rxLine_ += garble ? Garble(c) : c;
        }
    }
}

void Simulator::ProcessDueLines() {
    std::int64_t now = Now();
    while (!pending_.empty() && pending_.front().due <= now && !vanished_) {
        // Taken out of the queue before it is handled, because HandleLine may call Vanish, which
        // clears pending_.
        PendingLine line = std::move(pending_.front());
        pending_.pop_front();
        HandleLine(line);
    }
}

// Lets the model act, then bends the reply with the configured faults and schedules it. The order
// of the steps decides what a fault means: before the model call it keeps the command from
// happening, after it only the answer suffers.
void Simulator::HandleLine(const PendingLine& line) {
    Record(line.due, line.bytes);
    // Counts down before the model sees the line, so the line that reaches zero is in the
    // transcript but has no effect. With 3, two lines are handled and the third takes the port
    // away.
    if (vanishAfterLines_ > 0 && --vanishAfterLines_ == 0) return Vanish();
    if (line.bytes.compare(0, 2, "+W") == 0 && vanishAfterBlocks_ > 0 && --vanishAfterBlocks_ == 0)
        return Vanish();

    // The reply goes out at the module's speed before the command changes it.
    bool garble = SpeedMismatch();
    bool bootRequest = line.bytes == "+BL";
    ModuleReply reply;
    // A rejected line never reaches the model, so its state stays as it was. A negative
    // rejectLeft_ is kEvery and is not counted down.
    if (StartsWith(line.bytes, rejectPrefix_) && rejectLeft_ != 0) {
        reply.ok = false;
        if (rejectLeft_ > 0 && --rejectLeft_ == 0) rejectPrefix_.clear();
    } else {
        reply = model_.HandleLine(line.bytes);
    }
    long lateMs = 0;
    if (StartsWith(line.bytes, latePrefix_) && lateLeft_ != 0) {
        lateMs = lateMs_;
        if (lateLeft_ > 0 && --lateLeft_ == 0) latePrefix_.clear();
    }
    // The command has already taken effect; only its reply is lost. A flood still waiting is kept
    // for the next reply that goes out.
    if (drop_ > 0) {
        --drop_;
        return;
    }
    if (silent_ || (bootRequest && blSilent_)) return;

    const std::string ok = lowerOk_ ? "ok" : "OK";
    std::string body;
    if (bootRequest && replyToBl_) {
        body = replyToBlBytes_;
    } else {
        body = "\r\n";
        if (reply.hasValue) body += reply.value + "\r\n";
        body += reply.ok ? ok : "ERROR";
        body += "\r\n";
    }
    std::string first;
    if (flood_ > 0) {
        // Noise without the letters of "OK" in either case, so it can never complete a reply.
        static const char alphabet[] = "0123456789ABCDEFGHIJLMNPQRSTUVWXYZabcdefghijlmnpqrstuvwxyz";
        first.reserve(static_cast<std::size_t>(flood_));
        for (long i = 0; i < flood_; ++i) {
            // A fixed generator instead of real randomness: the same seed gives the same noise.
            // The upper bits pick the letter because the low bits of such a generator repeat
            // quickly.
            noiseSeed_ = noiseSeed_ * 1103515245u + 12345u;
            first += alphabet[(noiseSeed_ >> 16) % (sizeof alphabet - 1)];
        }
        // One flood serves one reply; the control word has to be given again for another.
        flood_ = 0;
    }
    first += garbageBefore_;
    std::string second;
    // Searched from the end, so an "OK" inside the value is not mistaken for the final one.
    std::size_t okAt = body.rfind(ok);
    if (splitOk_ && reply.ok && okAt != std::string::npos && !(bootRequest && replyToBl_)) {
        // Cuts between the two letters: a plain reply goes out as CR LF "O", and "K" CR LF follows
        // in a segment of its own.
        first += body.substr(0, okAt + 1);
        second = body.substr(okAt + 1) + garbageAfter_;
    } else {
        first += body + garbageAfter_;
    }
    // Unlike on the way in, line ends are changed too: CR becomes 0xEC, so the client sees no line
    // end at all.
    if (garble) {
        std::transform(first.begin(), first.end(), first.begin(), Garble);
        std::transform(second.begin(), second.end(), second.begin(), Garble);
    }
    // Counted from the time the line was due, not from now, so a late wake-up of the loop adds
    // nothing to the delay. With an erase time of 50 ms and the other delays at 0, the reply to
    // "+BE" starts 50 ms after the line's end.
    std::int64_t start = line.due + (static_cast<std::int64_t>(turnaroundMs_) + delayMs_ + lateMs +
                                     (reply.erase ? eraseMs_ : 0)) *
                                        1'000'000;
    Schedule(std::move(first), start);
    // Schedule has just moved txClock_ to the end of the first part, so the pause is 40 ms after
    // its last byte.
    if (!second.empty()) Schedule(std::move(second), txClock_ + 40'000'000);
}

void Simulator::Schedule(std::string bytes, std::int64_t notBefore) {
    if (bytes.empty() || vanished_) return;
    Segment s;
    // The pace is fixed when the reply is queued; a speed the client sets afterwards does not
    // change it.
    s.byteNs = ByteNs();
    // A reply never overlaps the one before it. Six bytes at 19200 move txClock_ on by 6 * 520833
    // ns, about 3.1 ms.
    s.start = std::max(txClock_, notBefore);
    s.bytes = std::move(bytes);
    txClock_ = s.start + static_cast<std::int64_t>(s.bytes.size()) * s.byteNs;
    out_.push_back(std::move(s));
}

void Simulator::WriteDue() {
    outBlocked_ = false;
    std::int64_t now = Now();
    while (!out_.empty() && !vanished_) {
        Segment& s = out_.front();
        // Segments are queued in order of their start, so nothing behind this one can be due
        // either.
        if (now < s.start) return;
        std::size_t due = s.bytes.size();
        // Only bytes whose time has fully passed may go out: 2 ms after the start at 19200 that is
        // 2000000 / 520833 = 3. Unpaced segments go out whole.
        if (s.byteNs > 0)
            due = std::min<std::size_t>(due, static_cast<std::size_t>((now - s.start) / s.byteNs));
        if (due > s.written) {
            ssize_t n = ::write(master_, s.bytes.data() + s.written, due - s.written);
            if (n < 0) {
                // The terminal is full; Run then asks for POLLOUT and NextWake leaves this segment
                // out.
                outBlocked_ = errno == EAGAIN;
                return;
            }
            s.written += static_cast<std::size_t>(n);
            if (s.written < due) {
                outBlocked_ = true;
                return;
            }
        }
        if (s.written < s.bytes.size()) return;
        out_.pop_front();
    }
}

// The earliest time at which a line falls due or more output may be written; INT64_MAX means
// nothing is timed and the poll may wait without limit.
std::int64_t Simulator::NextWake() const {
    std::int64_t wake = INT64_MAX;
    if (!pending_.empty()) wake = pending_.front().due;
    // The time of blocked output has already passed, so counting it would make the loop spin
    // instead of waiting for room.
    if (!out_.empty() && !outBlocked_) {
        const Segment& s = out_.front();
        if (s.byteNs == 0) {
            wake = std::min(wake, s.start);
        } else {
            // Chunks of about 2 ms keep the writes few; every byte still goes out when its
            // cumulative time has come, not later.
            std::size_t chunk = std::max<std::int64_t>(1, 2'000'000 / s.byteNs);
            // At 19200 a chunk is three bytes and the wake comes 1562499 ns after the start; at
            // 1200 a byte takes over 8 ms, so the lower bound of one byte applies.
            std::size_t upto = std::min(s.bytes.size(), s.written + chunk);
            wake = std::min(wake, s.start + static_cast<std::int64_t>(upto) * s.byteNs);
        }
    }
    return wake;
}

void Simulator::Record(std::int64_t at, const std::string& line) {
    if (!transcript_) return;
    // The time is in milliseconds on the same clock as Now. Escaping keeps control bytes from
    // breaking the one row per line.
    std::fprintf(transcript_, "%lld\t%s\n", static_cast<long long>(at / 1'000'000),
                 Escape(line).c_str());
    std::fflush(transcript_);
}

// Acts like an unplugged device: the name disappears, and closing the master hangs up the client.
// The loop goes on without a port, so stdin is still served and the image can still be written at
// the end.
void Simulator::Vanish() {
    if (vanished_) return;
    vanished_ = true;
    link_.Remove();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
    pending_.clear();
    out_.clear();
}

void Simulator::ReadStdin() {
    char buf[4096];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        stdinOpen_ = false;
        return;
    }
    if (n < 0) return;
    // A read may end in the middle of a line; the rest waits here for the next one.
    stdinBuffer_.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = stdinBuffer_.find('\n')) != std::string::npos) {
        std::string line = stdinBuffer_.substr(0, nl);
        stdinBuffer_.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ControlLine(line);
    }
}

int Simulator::Run() {
    // The pipe has to exist before the handlers are installed, since they write to it. It does not
    // block, so a handler cannot get stuck on a full pipe.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    // ReadStdin must return at once when there is nothing to read, or the serial timing would
    // stop.
    if (useStdin_) SetNonBlocking(STDIN_FILENO);
    stdinOpen_ = useStdin_;

    while (!quit_) {
        // Lines come before output, so a reply that is due at once leaves in the same pass.
        ProcessDueLines();
        WriteDue();
        pollfd fds[3];
        int count = 0;
        // The signal pipe is always entry 0. The others come and go, so their places are kept in
        // stdinAt and masterAt, with -1 for absent.
        fds[count++] = {g_signalPipe[0], POLLIN, 0};
        int stdinAt = -1, masterAt = -1;
        if (stdinOpen_) {
            stdinAt = count;
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        }
        if (master_ >= 0) {
            masterAt = count;
            // A stalled module takes nothing: what the client writes backs up in the terminal.
            short events = stall_ ? 0 : POLLIN;
            if (outBlocked_) events |= POLLOUT;
            fds[count++] = {master_, events, 0};
        }
        std::int64_t wake = NextWake();
        timespec ts{};
        timespec* timeout = nullptr;
        if (wake != INT64_MAX) {
            // A time already past gives 0, which makes the poll only look and return.
            std::int64_t wait = std::max<std::int64_t>(0, wake - Now());
            ts.tv_sec = wait / 1'000'000'000;
            ts.tv_nsec = wait % 1'000'000'000;
            timeout = &ts;
        }
        // An interrupted poll leaves revents at 0, so this pass does nothing and the next one
        // finds the handler's byte in the pipe.
        if (::ppoll(fds, count, timeout, nullptr) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) break;
        if (masterAt >= 0 && (fds[masterAt].revents & POLLIN)) ReadMaster();
        if (stdinAt >= 0 && (fds[stdinAt].revents & (POLLIN | POLLHUP | POLLERR))) {
            ReadStdin();
            // The end of stdin ends the run, so the simulator does not outlive the program that
            // drives it; with --no-stdin only a signal or an error of the poll does.
            if (!stdinOpen_) break;
        }
    }
    // Every way out of the loop comes through here, so the image is written after a signal too. A
    // failed write still removes the link and shows in the exit code.
    const bool imageWritten = imageOut_.empty() || WriteImage(imageOut_);
    if (!imageWritten)
        std::fprintf(stderr, "ulvarn-sim: cannot write the image to %s\n", imageOut_.c_str());
    link_.Remove();
    return imageWritten ? 0 : 1;
}
