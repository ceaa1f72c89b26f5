// The bytes of one reply wait, delivered in reads of any size. Input: a byte whose low three
// bits give how many length bytes follow, those lengths, then the bytes themselves (what
// the lengths leave over is the last read).
#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "device/ReplyAssembly.h"

namespace {

// Every "ok" in any case removed, scanning once from the left: "OOKK" leaves "OK".
std::string ReferenceValue(const std::string& text) {
    std::string folded = text;
    for (char& c : folded) {
        if (c == 'O') c = 'o';
        if (c == 'K') c = 'k';
    }
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = folded.find("ok", from)) != std::string::npos; from = at + 2)
        out.append(text, from, at - from);
    out.append(text, from);
    return out;
}

QString Shown(const std::string& s) {
    return QString::fromLatin1(QByteArray::fromStdString(s).toPercentEncoding());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t count = data[0] & 7u;
    if (size < 1 + count) return 0;
    std::vector<std::string> chunks;
    std::size_t at = 1 + count;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t length = std::min<std::size_t>(data[1 + i], size - at);
        chunks.emplace_back(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    chunks.emplace_back(reinterpret_cast<const char*>(data + at), size - at);

    ReplyAssembly reply;
    std::string all;
    for (const std::string& chunk : chunks) {
        const bool done = reply.append(chunk);
        all += chunk;
        const bool hasOk = all.find("OK") != std::string::npos;
        FUZZ_CHECK_MSG(done == hasOk && reply.complete() == hasOk, Shown(all));
        FUZZ_CHECK(reply.raw() == all);
    }

    std::string logged;
    for (char c : all) {
        if (c != '\r' && c != '\n') logged += c;
    }
    FUZZ_CHECK_MSG(reply.logged() == logged, Shown(reply.logged()));
    const std::string value = ReferenceValue(logged);
    FUZZ_CHECK_MSG(reply.value() == value,
                   Shown(reply.value()) + QStringLiteral(" != ") + Shown(value));
    FUZZ_CHECK(RemoveOkAnyCase(all) == ReferenceValue(all));

    // How the bytes were cut into reads changes nothing.
    ReplyAssembly whole;
    FUZZ_CHECK(whole.append(all) == reply.complete());
    FUZZ_CHECK(whole.raw() == reply.raw() && whole.value() == reply.value());

    // Cut after the first "OK" and its line ends: nothing lost, nothing of a later answer kept.
    if (reply.complete()) {
        ReplyAssembly cut;
        cut.append(all);
        const std::string rest = cut.takeAfterFirstOk();
        FUZZ_CHECK(cut.raw() + rest == all);
        const std::size_t ok = all.find("OK");
        FUZZ_CHECK(cut.raw().size() >= ok + 2 && cut.raw().find("OK") == ok);
        FUZZ_CHECK(rest.empty() || (rest.front() != '\r' && rest.front() != '\n'));
    }

    // Beyond a limit bytes are counted, not kept, and an "OK" among them still completes.
    constexpr std::size_t kLimit = 16;
    ReplyAssembly bounded(kLimit);
    for (const std::string& chunk : chunks) bounded.append(chunk);
    FUZZ_CHECK(bounded.complete() == reply.complete());
    FUZZ_CHECK(bounded.raw() == all.substr(0, kLimit));
    FUZZ_CHECK(bounded.dropped() == all.size() - bounded.raw().size());
    return 0;
}
