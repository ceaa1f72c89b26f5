/*
 * Exchanges text with a simulator through ordinary files: requests are appended to one, answers
 * are polled from a second that keeps growing, and received lines are read from a third. Control
 * and Line both go through ControlAnswer, which writes the request and then calls NewOutput until
 * an echo of it appears. outputSeen_ is the read position they share, so a complete output line is
 * handed out once, to the first call that reads it. LoadRig builds the links from a tab-separated
 * file and reports trouble in Rig::error.
 */
#include "SimLink.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <time.h>
#endif

#include <chrono>
#include <fstream>
#include <sstream>
#include <utility>

namespace {

// A trailing empty field is lost: "a\tb\t" gives two fields, while "a\t\tb" gives three. An empty
// line gives none, which LoadRig relies on to skip blank lines.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(field);
    return fields;
}

std::string StripCr(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double NowMsPrecise() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepMs(int ms) {
#ifdef _WIN32
    Sleep(static_cast<DWORD>(ms));
#else
    // 1500 ms becomes 1 s and 500000000 ns; the nanosecond part must stay below one second.
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the remaining time in t, so the next
    // turn sleeps only the rest.
    while (nanosleep(&t, &t) != 0) {
    }
#endif
}

SimLink::SimLink(std::string port, std::string device, std::string control, std::string output,
                 std::string transcript)
    : port_(std::move(port)),
      device_(std::move(device)),
      control_(std::move(control)),
      output_(std::move(output)),
      transcript_(std::move(transcript)) {
    NewOutput();  // what the simulator said before the cases began
}

std::vector<std::string> SimLink::NewOutput() {
    std::vector<std::string> lines;
    std::ifstream in(output_, std::ios::binary);
    if (!in) return lines;
    // The position counts bytes, which is why the file is opened in binary mode.
    in.seekg(static_cast<std::streamoff>(outputSeen_));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only whole lines count; a line still being written is read again next time.
    const std::size_t end = text.rfind('\n');
    if (end == std::string::npos) return lines;
    // With "OK\nAC" unread, end is 2 and the position moves by 3; "AC" is read again once its
    // newline is there.
    outputSeen_ += end + 1;
    std::istringstream whole(text.substr(0, end + 1));
    std::string line;
    while (std::getline(whole, line)) lines.push_back(StripCr(line));
    return lines;
}

bool SimLink::Control(const std::string& line, int timeoutMs) {
    return ControlAnswer(line, timeoutMs).has_value();
}

std::optional<std::vector<std::string>> SimLink::ControlAnswer(const std::string& line,
                                                               int timeoutMs) {
    {
        // The enclosing block closes the stream before the wait begins. Binary mode keeps the line
        // end a bare "\n" on Windows too.
        std::ofstream out(control_, std::ios::binary | std::ios::app);
        if (!out) return std::nullopt;
        out << line << '\n';
        out.flush();
        if (!out) return std::nullopt;
    }
    std::vector<std::string> before;
    const long long deadline = NowMs() + timeoutMs;
    while (NowMs() < deadline) {
        for (const std::string& l : NewOutput()) {
            // The answer must repeat the whole request; an ACK for a different line is collected
            // like other output.
            if (l == "ACK " + line) return before;
            if (l == "NAK " + line) return std::nullopt;
            before.push_back(l);
        }
        SleepMs(2);
    }
    return std::nullopt;
}

std::map<std::string, std::string> SimLink::Line() {
    std::map<std::string, std::string> fields;
    const auto answer = ControlAnswer("line", 5000);
    if (!answer) return fields;
    for (const std::string& l : *answer) {
        if (l.rfind("LINE ", 0) != 0) continue;
        // Each LINE report starts afresh, so the last one before the acknowledgement wins.
        fields.clear();
        std::istringstream words(l.substr(5));
        std::string word;
        while (words >> word) {
            // Only the first "=" splits: "a=b=c" gives a the value "b=c", and a word without one
            // gets an empty value.
            const auto eq = word.find('=');
            if (eq == std::string::npos) {
                fields[word] = "";
            } else {
                fields[word.substr(0, eq)] = word.substr(eq + 1);
            }
        }
    }
    return fields;
}

std::vector<std::string> SimLink::Received() const {
    std::vector<std::string> lines;
    std::ifstream in(transcript_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Only the first tab separates the time from the text; later tabs stay in the line, and a
        // row without a tab is kept whole.
        const auto tab = line.find('\t');
        lines.push_back(StripCr(tab == std::string::npos ? line : line.substr(tab + 1)));
    }
    return lines;
}

Rig LoadRig(const std::string& path) {
    Rig rig;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        rig.error = "cannot read " + path;
        return rig;
    }
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = SplitTabs(StripCr(line));
        if (f.empty()) continue;
        if (f[0] == "sim" && f.size() == 7) {
            // A role named twice keeps the later simulator.
            rig.sims[f[1]] = SimLink(f[2], f[3], f[4], f[5], f[6]);
        } else if (f[0] == "fails" && f.size() == 3) {
            rig.fails.emplace_back(f[1], f[2]);
        } else if (f[0] == "listed") {
            rig.listed.assign(f.begin() + 1, f.end());
        } else {
            // Loading stops at the first unknown or wrongly sized line; items read before it stay
            // in rig, so callers must look at error.
            rig.error = "bad line in " + path + ": " + line;
            return rig;
        }
    }
    if (!rig.sims.count("main") || !rig.sims.count("vanishing")) {
        rig.error = path + " names no main and vanishing simulator";
    }
    return rig;
}
