// The bytes of reply waits, delivered in reads of any size: how one answer is kept
// (ReplyAssembly) and which line each answer goes to (AnswerMatcher). Input: a byte whose low
// three bits give how many length bytes follow, those lengths, then the bytes themselves
// (what the lengths leave over is the last read). For the matching, each read's first byte
// also picks what the worker does before it: a line begins and goes out, it goes out again, it
// is forgiven, nothing owed any more.
#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "device/AnswerMatcher.h"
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

std::string WithoutLineEnds(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '\r' && c != '\n') out += c;
    }
    return out;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

constexpr std::size_t kMaxOwed = 3;

// What the matching made of the reads, leaving aside where line ends and the rest of a read
// went (those depend on how the bytes were cut into reads, by design).
struct Matched {
    bool answered = false;
    std::size_t refusals = 0;
    std::size_t earlier = 0;
    std::size_t line = 0;
    std::vector<std::string> late;  // without line ends, "+" or "-" for OK or ERROR first
    std::string reply;              // up to its "OK", without line ends

    bool operator==(const Matched&) const = default;
};

// pieces: 0 the reads as they are, 1 each cut in two, 2 byte by byte.
Matched Match(const std::vector<std::string>& reads, int pieces) {
    AnswerMatcher matcher(kMaxOwed);
    std::size_t sends = 0;
    Matched out;
    for (const std::string& read : reads) {
        switch (read.empty() ? 2 : static_cast<unsigned char>(read[0]) % 6) {
            case 0:
                matcher.beginLine();
                sends = 0;
                [[fallthrough]];
            case 1:
                // A line with its answer is not sent again.
                if (!matcher.answered()) {
                    matcher.sent();
                    ++sends;
                }
                break;
            case 3:
                matcher.forgiveLine();
                break;
            case 4:
                matcher.beginLine();
                sends = 0;
                break;
            case 5:
                matcher.clear();
                break;
            default:
                break;
        }
        std::vector<std::string> cut;
        if (pieces == 0) {
            cut.push_back(read);
        } else if (pieces == 1) {
            cut.push_back(read.substr(0, read.size() / 2));
            cut.push_back(read.substr(read.size() / 2));
        } else {
            for (char c : read) cut.emplace_back(1, c);
        }
        for (const std::string& piece : cut) {
            matcher.feed(piece);
            FUZZ_CHECK(matcher.owedByEarlier() <= kMaxOwed);
            FUZZ_CHECK(matcher.owedByLine() <= sends);
            for (const AnswerMatcher::Answer& answer : matcher.takeLate()) {
                const std::string text = WithoutLineEnds(answer.raw);
                // It ends where its "OK" or "ERROR" ends, but for its line end.
                FUZZ_CHECK_MSG(EndsWith(text, answer.ok ? "OK" : "ERROR"), Shown(answer.raw));
                out.late.push_back((answer.ok ? "+" : "-") + text);
            }
        }
        matcher.takeLoose();
    }
    out.answered = matcher.answered();
    out.refusals = matcher.refusals();
    out.earlier = matcher.owedByEarlier();
    out.line = matcher.owedByLine();
    if (out.answered) {
        const std::string& raw = matcher.reply().raw();
        const std::size_t ok = raw.find("OK");
        FUZZ_CHECK_MSG(ok != std::string::npos, Shown(raw));
        out.reply = WithoutLineEnds(raw.substr(0, ok + 2));
    }
    return out;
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

    // Which line each answer goes to does not hang on how the bytes were cut into reads.
    const Matched asRead = Match(chunks, 0);
    FUZZ_CHECK(Match(chunks, 1) == asRead);
    FUZZ_CHECK(Match(chunks, 2) == asRead);

    // Beyond a limit bytes are counted, not kept, and an "OK" among them still completes.
    constexpr std::size_t kLimit = 16;
    ReplyAssembly bounded(kLimit);
    for (const std::string& chunk : chunks) bounded.append(chunk);
    FUZZ_CHECK(bounded.complete() == reply.complete());
    FUZZ_CHECK(bounded.raw() == all.substr(0, kLimit));
    FUZZ_CHECK(bounded.dropped() == all.size() - bounded.raw().size());
    return 0;
}
