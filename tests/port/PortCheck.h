// A small table-driven runner for the port-layer cases. Plain C++ and nothing else, so the
// same cases build natively against the POSIX backend and with MinGW-w64 against the Windows
// one, which then runs under Wine.
//
//     PORT_CASE(readPortText_nothingQueued_returnsEmptyText) { ... CHECK(...); REQUIRE(...); }
//     PORT_CASE_ROWS(openPort_atSpeed, kSpeeds) { ... row.speed ... }
//
// CHECK records a failure and goes on; REQUIRE ends the case. The run prints one line per
// case and closes with "N passed, N failed"; figures a case measures go out as "  figure:"
// lines so a reader finds them in the log.
#pragma once

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace portcheck {

class Context {
public:
    bool Check(bool ok, const char* expression, const char* file, int line);
    template <typename A, typename B>
    bool CheckEqual(const A& a, const B& b, const char* ea, const char* eb, const char* file,
                    int line) {
        if (a == b) return true;
        std::ostringstream text;
        text << ea << " == " << eb << " (" << a << " vs " << b << ")";
        Fail(file, line, text.str());
        return false;
    }
    void Fail(const char* file, int line, const std::string& what);
    // A measured figure, printed with the case's result.
    void Figure(const std::string& text);

    bool failed() const { return failed_; }
    const std::vector<std::string>& messages() const { return messages_; }

private:
    bool failed_ = false;
    std::vector<std::string> messages_;
};

struct Case {
    std::string name;
    std::function<void(Context&)> run;
};

// Cases run in the order they were registered: one case may leave the simulator in a state
// a later one starts from only where that is said.
std::vector<Case>& Cases();

struct Registrar {
    Registrar(const char* name, std::function<void(Context&)> run) {
        Cases().push_back({name, std::move(run)});
    }
    // One case per row, named "name/row.label".
    template <typename Rows, typename Fn>
    Registrar(const char* name, const Rows& rows, Fn run) {
        for (const auto& row : rows) {
            Cases().push_back(
                {std::string(name) + "/" + row.label, [run, row](Context& ctx) { run(ctx, row); }});
        }
    }
};

// Runs every case whose name contains one of the filters (all when none); 0 when all passed.
int RunCases(const std::vector<std::string>& filters);

}  // namespace portcheck

#define PORT_CASE(name)                                              \
    static void name(portcheck::Context& ctx);                       \
    static const portcheck::Registrar name##_registrar(#name, name); \
    static void name([[maybe_unused]] portcheck::Context& ctx)

#define PORT_CASE_ROWS(name, rows)                                                      \
    template <typename Row>                                                             \
    static void name(portcheck::Context& ctx, const Row& row);                          \
    static const portcheck::Registrar name##_registrar(                                 \
        #name, rows, [](portcheck::Context& ctx, const auto& row) { name(ctx, row); }); \
    template <typename Row>                                                             \
    static void name([[maybe_unused]] portcheck::Context& ctx, [[maybe_unused]] const Row& row)

#define CHECK(cond) ctx.Check(static_cast<bool>(cond), #cond, __FILE__, __LINE__)
#define CHECK_EQ(a, b) ctx.CheckEqual((a), (b), #a, #b, __FILE__, __LINE__)
#define REQUIRE(cond)             \
    do {                          \
        if (!CHECK(cond)) return; \
    } while (0)
#define REQUIRE_EQ(a, b)             \
    do {                             \
        if (!CHECK_EQ(a, b)) return; \
    } while (0)
