/*
 * Runs the registered cases in turn, giving each a fresh Context that gathers its failures and
 * figures, then prints the result line before those messages and turns the totals into the exit
 * status.
 */
#include "PortCheck.h"

#include <chrono>
#include <cstdio>

namespace portcheck {

bool Context::Check(bool ok, const char* expression, const char* file, int line) {
    if (!ok) Fail(file, line, expression);
    return ok;
}

void Context::Fail(const char* file, int line, const std::string& what) {
    failed_ = true;
    std::string where = file;
    // Cuts at the last separator of either style: "tests/port/PortCases.cpp" becomes
    // "PortCases.cpp".
    const auto slash = where.find_last_of("/\\");
    if (slash != std::string::npos) where = where.substr(slash + 1);
    messages_.push_back("  " + where + ":" + std::to_string(line) + ": " + what);
}

void Context::Figure(const std::string& text) {
    messages_.push_back("  figure: " + text);
}

std::vector<Case>& Cases() {
    // Built on the first call, so registrars that run during static initialization in another
    // source file never push into an unconstructed vector.
    static std::vector<Case> cases;
    return cases;
}

int RunCases(const std::vector<std::string>& filters) {
    int passed = 0;
    int failed = 0;
    for (const Case& c : Cases()) {
        bool wanted = filters.empty();
        for (const std::string& f : filters) wanted = wanted || c.name.find(f) != std::string::npos;
        if (!wanted) continue;
        Context ctx;
        const auto start = std::chrono::steady_clock::now();
        c.run(ctx);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        std::printf("%s %s (%lld ms)\n", ctx.failed() ? "FAIL" : "ok  ", c.name.c_str(),
                    static_cast<long long>(ms));
        for (const std::string& m : ctx.messages()) std::printf("%s\n", m.c_str());
        // Gets finished results out even if a later case crashes or hangs.
        std::fflush(stdout);
        (ctx.failed() ? failed : passed) += 1;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    // Filters that match no case leave passed at 0, which counts as failure, so a mistyped name
    // cannot look like success.
    return failed == 0 && passed > 0 ? 0 : 1;
}

}  // namespace portcheck
