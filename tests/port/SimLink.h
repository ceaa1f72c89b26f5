// The simulators the port-layer cases run against, as the test script started them, and the
// file that says where they are. Plain C++ file access only, so it works the same natively
// and under Wine (where the script's paths come as "Z:/...").
//
// The rig file has one item per line, fields separated by tabs:
//     sim      ROLE  PORT  DEVICE  CONTROL  OUTPUT  TRANSCRIPT
//     fails    NAME  KIND      a port OpenPort must refuse, and the PortErrorKind it reports
//                              (NotFound, Busy, AccessDenied or Configuration)
//     listed   NAME NAME ...   names ListPorts must hold, in this order
// ROLE "main" is the simulator most cases use, "vanishing" the one whose port is pulled.
// PORT is the name to open, DEVICE the pseudo-terminal behind it, CONTROL the simulator's
// standard input (a FIFO the script keeps open), OUTPUT its standard output, TRANSCRIPT the
// file of lines it received.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class SimLink {
public:
    SimLink() = default;
    SimLink(std::string port, std::string device, std::string control, std::string output,
            std::string transcript);

    const std::string& port() const { return port_; }
    const std::string& device() const { return device_; }
    bool valid() const { return !port_.empty(); }

    // Sends one control line and waits for the simulator's acknowledgement; false when it
    // refused the line or did not answer in time.
    bool Control(const std::string& line, int timeoutMs = 5000);
    // The simulator's view of the line ("line" control word): speed, data, parity, stop,
    // flow, changes. Empty when it did not answer.
    std::map<std::string, std::string> Line();
    // The lines the module received so far, without their times.
    std::vector<std::string> Received() const;

private:
    // The simulator's output lines before its acknowledgement of line; nothing when it
    // refused the line or did not answer.
    std::optional<std::vector<std::string>> ControlAnswer(const std::string& line, int timeoutMs);
    // Output lines that arrived since the last look.
    std::vector<std::string> NewOutput();

    std::string port_;
    std::string device_;
    std::string control_;
    std::string output_;
    std::string transcript_;
    std::size_t outputSeen_ = 0;
};

struct Rig {
    std::map<std::string, SimLink> sims;
    std::vector<std::pair<std::string, std::string>> fails;  // name, kind
    std::vector<std::string> listed;
    std::string error;  // why the file could not be read; empty when it was
};

Rig LoadRig(const std::string& path);

// Milliseconds on a steady clock, and a sleep; the MinGW threads of the Windows build offer
// neither through std::this_thread.
long long NowMs();
double NowMsPrecise();
void SleepMs(int ms);
