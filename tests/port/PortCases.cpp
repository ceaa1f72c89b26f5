// The port functions against the module simulator, through the same calls the worker makes.
// Built twice: natively over the POSIX backend and with MinGW-w64 over the Windows backend,
// which runs under Wine with the simulator's pseudo-terminal behind a COM name. The test
// script starts the simulators and says where they are in the rig file (SimLink.h).
//
// Usage: port_cases RIG-FILE [NAME-PART...]
#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "PortCheck.h"
#include "SimLink.h"
#include "device/COMUtils.h"

namespace {

#ifdef _WIN32
constexpr const char* kBackend = "win32";
#else
constexpr const char* kBackend = "posix";
#endif

Rig rig;

SimLink& Main() {
    return rig.sims["main"];
}

// Closes the port when a case ends early.
struct Port {
    PortHandle handle = INVALID_PORT_HANDLE;
    Port() = default;
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    ~Port() { ClosePort(handle); }
    bool Open(const std::string& name, int speed) { return OpenPort(name, speed, handle); }
};

// Reads with ReadPortText until done says the text is whole or timeoutMs have passed.
std::string ReadUntil(PortHandle h, int timeoutMs,
                      const std::function<bool(const std::string&)>& done) {
    std::string text;
    const long long deadline = NowMs() + timeoutMs;
    for (;;) {
        std::string chunk;
        ReadPortText(h, chunk);
        text += chunk;
        if (done(text) || NowMs() >= deadline) return text;
        WaitPortReadable(h, 20);
    }
}

bool EndsReply(const std::string& text) {
    return text.find("OK\r\n") != std::string::npos || text.find("ERROR\r\n") != std::string::npos;
}

// Sends a command and reads the module's whole reply.
std::string Exchange(PortHandle h, const std::string& command, int timeoutMs = 3000) {
    const std::string line = command + "\r";
    if (WritePortText(h, line) != static_cast<int>(line.size())) return {};
    return ReadUntil(h, timeoutMs, EndsReply);
}

std::string EscapeForSim(const std::string& bytes) {
    std::string text;
    char hex[8];
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        text += hex;
    }
    return text;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const long long deadline = NowMs() + timeoutMs;
    while (!condition()) {
        if (NowMs() >= deadline) return false;
        SleepMs(5);
    }
    return true;
}

std::string KindName(PortErrorKind kind) {
    switch (kind) {
        case PortErrorKind::None:
            return "None";
        case PortErrorKind::NotFound:
            return "NotFound";
        case PortErrorKind::AccessDenied:
            return "AccessDenied";
        case PortErrorKind::Busy:
            return "Busy";
        case PortErrorKind::Configuration:
            return "Configuration";
        case PortErrorKind::Other:
            break;
    }
    return "Other";
}

struct SpeedRow {
    const char* label;
    int speed;
    const char* moduleIndex;  // the module's own speed, so it answers at this one
};
const SpeedRow kSpeeds[] = {
    {"1200", 1200, "0"},
    {"2400", 2400, "1"},
    {"9600", 9600, "2"},
    {"19200", 19200, "3"},
};

}  // namespace

// The simulator reads the line settings from the terminal both ends share, and the module
// answers only when the line runs at its own speed: a reply with "OK" proves the speed.
PORT_CASE_ROWS(openPort_atEachSpeed_setsUp8N1RawAndTheModuleAnswers, kSpeeds) {
    REQUIRE(Main().Control(std::string("com ") + row.moduleIndex));
    Port port;
    const bool opened = port.Open(Main().port(), row.speed);
    if (!opened) ctx.Fail(__FILE__, __LINE__, "OpenPort: " + LastPortError().reason);
    if (opened) {
        CHECK(LastPortError().kind == PortErrorKind::None);
        auto line = Main().Line();
        CHECK_EQ(line["speed"], std::to_string(row.speed));
        CHECK_EQ(line["data"], std::string("8"));
        CHECK_EQ(line["parity"], std::string("none"));
        CHECK_EQ(line["stop"], std::string("1"));
        CHECK_EQ(line["flow"], std::string("none"));
        CHECK_EQ(line["changes"], std::string("none"));
        const std::string reply = Exchange(port.handle, "+v");
        CHECK(reply.find("VER ") != std::string::npos);
        CHECK(reply.find("OK\r\n") != std::string::npos);
    }
    CHECK(Main().Control("com 3"));
}

PORT_CASE(openPort_portHeld_secondOpenFailsBusyAndTheHolderGoesOn) {
    Port holder;
    REQUIRE(holder.Open(Main().port(), 19200));
    PortHandle second = 12345;
    CHECK(!OpenPort(Main().port(), 19200, second));
    CHECK(second == INVALID_PORT_HANDLE);
    const PortError error = LastPortError();
    CHECK(error.kind == PortErrorKind::Busy);
    CHECK(!error.reason.empty());
    ClosePort(second);
    CHECK(Exchange(holder.handle, "+sp").find("OK\r\n") != std::string::npos);
}

PORT_CASE(readPortText_nulBecomesBlankAndEveryOtherByteArrivesUnchanged) {
    std::string bytes(256, '\0');
    for (int i = 0; i < 256; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(i);
    REQUIRE(Main().Control("garbage-before " + EscapeForSim(bytes)));
    Port port;
    REQUIRE(port.Open(Main().port(), 19200));
    const std::string reply = Exchange(port.handle, "+sp");
    CHECK(Main().Control("garbage-before"));
    std::string expected = bytes;
    expected[0] = ' ';
    expected += "\r\nOK\r\n";
    CHECK_EQ(reply.size(), expected.size());
    CHECK(reply == expected);
}

// A read takes only what has arrived, at once, and never writes past its buffer of
// kPortReadBufferSize bytes however much the module sends.
PORT_CASE(readQueued_takesWhatHasArrivedAndNeverMoreThanItsBuffer) {
    constexpr int kNoise = 40000;
    constexpr std::size_t kGuard = 64;
    Port port;
    REQUIRE(port.Open(Main().port(), 19200));
    std::vector<char> buffer(kPortReadBufferSize + kGuard, '\x5A');
    CHECK_EQ(ReadQueued(port.handle, buffer.data()), 0);
    std::string text = "left over";
    ReadPortText(port.handle, text);
    CHECK(text.empty());

    REQUIRE(Main().Control("no-pace 1"));
    REQUIRE(Main().Control("flood " + std::to_string(kNoise)));
    REQUIRE(WritePortText(port.handle, "+sp\r") == 4);
    std::string received;
    int largest = 0;
    bool guardKept = true;
    const long long deadline = NowMs() + 10000;
    while (received.find("OK\r\n") == std::string::npos && NowMs() < deadline) {
        const int n = ReadQueued(port.handle, buffer.data());
        largest = std::max(largest, n);
        if (n > 0) received.append(buffer.data(), static_cast<std::size_t>(n));
        guardKept = guardKept && std::all_of(buffer.end() - kGuard, buffer.end(),
                                             [](char c) { return c == '\x5A'; });
        if (n <= 0) WaitPortReadable(port.handle, 20);
    }
    CHECK(Main().Control("no-pace 0"));
    CHECK_EQ(received.size(), static_cast<std::size_t>(kNoise) + 6);
    CHECK(received.size() > 6 && received.compare(received.size() - 6, 6, "\r\nOK\r\n") == 0);
    CHECK(largest <= kPortReadBufferSize);
    CHECK(guardKept);
}

// How late a wait wakes after the first byte has arrived: the reply's round trip as a wait
// sees it, against the same round trip seen by reading in a tight loop. The module answers
// after 0 to 6 ms, so the arrival falls anywhere within a polling step.
PORT_CASE(waitPortReadable_wakesForTheReplyAndTimesOutOnSilence) {
    constexpr int kSamples = 28;
    Port port;
    REQUIRE(port.Open(Main().port(), 19200));
    REQUIRE(Main().Control("no-pace 1"));
    std::vector<double> spins;
    std::vector<double> lates;
    int woken = 0;
    char buffer[kPortReadBufferSize];
    for (int i = 0; i < kSamples; ++i) {
        REQUIRE(Main().Control("turnaround-ms " + std::to_string(i % 7)));
        // First the round trip read in a tight loop, then the same one through a wait.
        REQUIRE(WritePortText(port.handle, "+sp\r") == 4);
        double start = NowMsPrecise();
        std::string got;
        while (got.empty() && NowMsPrecise() - start < 1000) {
            const int n = ReadQueued(port.handle, buffer);
            if (n > 0) got.assign(buffer, static_cast<std::size_t>(n));
        }
        const double spin = NowMsPrecise() - start;
        if (!EndsReply(got)) {
            ReadUntil(port.handle, 1000, [&](const std::string& t) { return EndsReply(got + t); });
        }
        REQUIRE(WritePortText(port.handle, "+sp\r") == 4);
        start = NowMsPrecise();
        const bool ready = WaitPortReadable(port.handle, 1000);
        const double late = NowMsPrecise() - start - spin;
        ReadUntil(port.handle, 1000, EndsReply);
        if (ready) ++woken;
        spins.push_back(spin);
        lates.push_back(late);
    }
    CHECK(Main().Control("turnaround-ms 0"));
    CHECK(Main().Control("no-pace 0"));
    CHECK_EQ(woken, kSamples);
    // Medians: a spin that lost its processor for a moment says nothing about the wait.
    std::sort(spins.begin(), spins.end());
    std::sort(lates.begin(), lates.end());
    const auto at = [](const std::vector<double>& v, double share) {
        return v.empty() ? 0.0 : v[static_cast<std::size_t>(share * double(v.size() - 1))];
    };
    char figure[240];
    std::snprintf(figure, sizeof figure,
                  "WaitPortReadable on the %s backend wakes %.2f ms (median), %.2f ms (9 in 10) "
                  "after the reply could first be read; %d replies, round trip %.2f ms",
                  kBackend, at(lates, 0.5), at(lates, 0.9), kSamples, at(spins, 0.5));
    ctx.Figure(figure);

    REQUIRE(Main().Control("silent 1"));
    REQUIRE(WritePortText(port.handle, "+sp\r") == 4);
    const long long start = NowMs();
    CHECK(!WaitPortReadable(port.handle, 100));
    CHECK(NowMs() - start >= 95);
    CHECK(Main().Control("silent 0"));
}

// A module that takes nothing from the line (as behind flow control) must not hold a write
// for ever: it gives up with what went out and says so, and the close still closes.
PORT_CASE(writePortBytes_peerTakesNothing_givesUpSayingWhyAndCloseStillCloses) {
    constexpr int kCount = 32000;  // more than a terminal holds on its way to the other end
    {
        Port port;
        REQUIRE(port.Open(Main().port(), 115200));
        REQUIRE(Main().Control("stall 1"));
        const std::string bytes(kCount, 'x');
        const int written = WritePortBytes(port.handle, bytes.data(), kCount);
        CHECK(written >= 0);
        CHECK(written < kCount);
        const PortError error = LastPortError();
        CHECK(error.kind == PortErrorKind::Other);
        CHECK(error.code != 0);
        CHECK(error.reason.find(" " + std::to_string(written) + " ") != std::string::npos);
        CHECK(error.reason.find(" " + std::to_string(kCount) + " ") != std::string::npos);
        if (ctx.failed()) ctx.Fail(__FILE__, __LINE__, "reason: " + error.reason);
        const long long start = NowMs();
        CHECK(ClosePort(port.handle));
        CHECK(port.handle == INVALID_PORT_HANDLE);
        char figure[120];
        std::snprintf(figure, sizeof figure, "%d of %d bytes went out; the close took %lld ms",
                      written, kCount, NowMs() - start);
        ctx.Figure(figure);
    }
    // The module takes the backlog at once and ends the unfinished line, so the cases after
    // this one meet a quiet module.
    const std::size_t before = Main().Received().size();
    REQUIRE(Main().Control("no-pace 1"));
    REQUIRE(Main().Control("silent 1"));
    REQUIRE(Main().Control("stall 0"));
    Port port;
    REQUIRE(port.Open(Main().port(), 19200));
    REQUIRE(WritePortText(port.handle, "\r") == 1);
    CHECK(WaitFor([&] { return Main().Received().size() > before; }, 5000));
    CHECK(Main().Control("silent 0"));
    CHECK(Main().Control("no-pace 0"));
    CHECK(Exchange(port.handle, "+sp").find("OK\r\n") != std::string::npos);
}

PORT_CASE(closePort_deliversWhatWasWrittenAndFreesThePort) {
    REQUIRE(Main().Control("silent 1"));
    std::vector<std::string> lines;
    std::string bytes;
    for (int i = 0; i < 40; ++i) {
        lines.push_back("+d" + std::to_string(i));
        bytes += lines.back() + "\r";
    }
    {
        Port port;
        REQUIRE(port.Open(Main().port(), 19200));
        CHECK_EQ(WritePortText(port.handle, bytes), static_cast<int>(bytes.size()));
        CHECK(ClosePort(port.handle));
        CHECK(port.handle == INVALID_PORT_HANDLE);
    }
    std::vector<std::string> got;
    const bool arrived = WaitFor(
        [&] {
            got = Main().Received();
            return got.size() >= lines.size() && got.back() == lines.back();
        },
        5000);
    CHECK(arrived);
    if (arrived) CHECK(std::equal(lines.begin(), lines.end(), got.end() - lines.size()));
    CHECK(Main().Control("silent 0"));

    Port again;
    REQUIRE(again.Open(Main().port(), 19200));
    CHECK(Exchange(again.handle, "+sp").find("OK\r\n") != std::string::npos);
    PortHandle none = INVALID_PORT_HANDLE;
    CHECK(ClosePort(none));
    CHECK(none == INVALID_PORT_HANDLE);
}

// Each attempt fails the same way: a port that could not be set up is not left held.
PORT_CASE(openPort_portThatCannotBeUsed_failsWithItsKindAndTheSystemsReason) {
    std::vector<std::pair<std::string, std::string>> rows = rig.fails;
    rows.emplace_back("", "NotFound");
    for (const auto& [name, kind] : rows) {
        for (int attempt = 1; attempt <= 2; ++attempt) {
            PortHandle handle = 777;
            const bool opened = OpenPort(name, 19200, handle);
            const PortError error = LastPortError();
            if (opened || handle != INVALID_PORT_HANDLE || KindName(error.kind) != kind ||
                error.code == 0 || error.reason.empty()) {
                ctx.Fail(__FILE__, __LINE__,
                         "\"" + name + "\" attempt " + std::to_string(attempt) + ": opened " +
                             std::to_string(opened) + ", " + KindName(error.kind) + " (" + kind +
                             " expected), code " + std::to_string(error.code) + ", reason \"" +
                             error.reason + "\"");
            }
            ClosePort(handle);
        }
    }
}

#ifndef _WIN32
// Root opens every device, so the attempt is made by a child that has become nobody (or, for
// a user who is not root, on a file without any permission).
PORT_CASE(openPort_withoutPermission_failsAccessDenied) {
    std::string path = Main().device();
    std::string made;
    if (geteuid() != 0) {
        made = "/tmp/ulvarn-port-denied-" + std::to_string(getpid());
        const int fd = open(made.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0);
        REQUIRE(fd >= 0);
        close(fd);
        path = made;
    }
    int pipeFds[2];
    REQUIRE(pipe(pipeFds) == 0);
    std::fflush(stdout);
    const pid_t child = fork();
    REQUIRE(child >= 0);
    if (child == 0) {
        close(pipeFds[0]);
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(3);
        }
        PortHandle handle = INVALID_PORT_HANDLE;
        const bool opened = OpenPort(path, 19200, handle);
        const PortError error = LastPortError();
        const std::string report = std::to_string(opened) + " " +
                                   std::to_string(static_cast<int>(error.kind)) + " " +
                                   error.device + "\n" + error.reason;
        [[maybe_unused]] const ssize_t n = write(pipeFds[1], report.data(), report.size());
        _exit(0);
    }
    close(pipeFds[1]);
    std::string report;
    char chunk[512];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0) report.append(chunk, std::size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!made.empty()) unlink(made.c_str());
    REQUIRE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string expected =
        "0 " + std::to_string(static_cast<int>(PortErrorKind::AccessDenied)) + " " + path + "\n";
    CHECK_EQ(report.substr(0, expected.size()), expected);
    CHECK(report.size() > expected.size());
}
#endif

PORT_CASE(listPorts_holdsTheAnnouncedPortsInNumberOrder) {
    std::vector<std::string> list{"left over"};
    ListPorts(list);
    std::string shown;
    for (const std::string& name : list) shown += " " + name;
    ctx.Figure("ListPorts:" + shown);
    CHECK(std::find(list.begin(), list.end(), "left over") == list.end());
    auto at = list.begin();
    for (const std::string& name : rig.listed) {
        const auto found = std::find(at, list.end(), name);
        if (found == list.end()) {
            ctx.Fail(__FILE__, __LINE__, name + " missing or out of order");
        } else {
            at = found;
        }
    }
    for (std::size_t i = 1; i < list.size(); ++i) {
        CHECK(ComparePortNames(list, static_cast<int>(i - 1), static_cast<int>(i)) <= 0);
    }
}

// Runs last on its own simulator: the port it pulls is gone for good.
PORT_CASE(portGone_falseWhileTheDeviceIsThere_trueOnceItIsPulled) {
    CHECK(PortGone(INVALID_PORT_HANDLE));
    SimLink& sim = rig.sims["vanishing"];
    Port port;
    REQUIRE(port.Open(sim.port(), 19200));
    CHECK(!PortGone(port.handle));
    REQUIRE(WritePortText(port.handle, "+sp\r") == 4);
    // Bytes waiting to be read do not make a port gone, and looking does not take them.
    REQUIRE(WaitFor([&] { return WaitPortReadable(port.handle, 50); }, 3000));
    CHECK(!PortGone(port.handle));
    std::string text = ReadUntil(port.handle, 3000, EndsReply);
    CHECK_EQ(text, std::string("\r\nOK\r\n"));

    REQUIRE(sim.Control("vanish-after-lines 0"));
    CHECK(WaitFor([&] { return PortGone(port.handle); }, 2000));
    CHECK(PortGone(port.handle));
    const long long start = NowMs();
    CHECK(!WaitPortReadable(port.handle, 100));
    CHECK(NowMs() - start >= 95);
    ReadPortText(port.handle, text);
    CHECK(text.empty());
    CHECK(WritePortText(port.handle, "+sp\r") <= 0);
    CHECK(ClosePort(port.handle));
    CHECK(port.handle == INVALID_PORT_HANDLE);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s RIG-FILE [NAME-PART...]\n", argv[0]);
        return 2;
    }
    rig = LoadRig(argv[1]);
    if (!rig.error.empty()) {
        std::fprintf(stderr, "%s\n", rig.error.c_str());
        return 2;
    }
    std::printf("port cases on the %s backend\n", kBackend);
    return portcheck::RunCases(std::vector<std::string>(argv + 2, argv + argc));
}
