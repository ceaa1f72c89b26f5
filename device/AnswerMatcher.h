// Which line each answer of the module belongs to. The module answers every line it takes once,
// in the order the lines came, with bytes that end in "OK" or, for a line it refuses, in
// "ERROR". A line whose wait ran out may still be answered after it was sent again, or while a
// later line waits: the bytes read are split into answers here, and each answer goes to the
// line it answers. An answer first pays what earlier lines still owe, oldest first; only an
// answer that finds nothing owed by an earlier line belongs to the line now waiting (to any of
// its sends: the module answered that very line). Plain code, so it can be checked and fuzzed.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "device/ReplyAssembly.h"

class AnswerMatcher {
public:
    using Clock = std::chrono::steady_clock;

    // maxOwed bounds what earlier lines may owe a line that begins: with fewer debts than a
    // line has sends, its last send is always answered for itself.
    explicit AnswerMatcher(std::size_t maxOwed, std::size_t limit = kMaxReplyBytes);

    // Bytes as received, up to the limit; beyond it they are counted.
    struct Bytes {
        std::string raw;
        std::size_t dropped = 0;
        bool empty() const { return raw.empty() && dropped == 0; }
        // Nothing but CR and LF, none dropped.
        bool onlyLineEnds() const;
    };

    // An answer, with its line end when that came in the same read.
    struct Answer : Bytes {
        bool ok = true;  // ended in "OK", else in "ERROR"
        // Completed after the answer "OK" of the line now waiting, in the same read.
        bool afterLineAnswer = false;
    };

    // Another line is about to go: what the line before it still owes is now owed by an
    // earlier line.
    void beginLine();
    // The line now waiting has been written (once more): one answer more is owed to it.
    void sent(Clock::time_point at = Clock::now());
    // The line now waiting is not sent again and its answer no longer matters ("+BL", "+rb",
    // a probe of the line speed): nothing more is owed to it, a part of its answer already
    // read goes with what the wait saw.
    void forgiveLine();
    // Nothing is owed any more (another line speed; a module silent for a whole transaction).
    // A part of an answer already read becomes loose bytes.
    void clear();
    // Clears when nothing was sent or read for quiet: a module silent that long owes nothing
    // more. True when it cleared anything.
    bool forgetIfQuiet(Clock::time_point now, Clock::duration quiet);

    // The bytes of one read.
    void feed(const std::string& chunk, Clock::time_point when = Clock::now());

    // Answers to earlier lines, and to sends of the line now waiting beyond the one its answer
    // "OK" went with, completed since the last call, in the order they came.
    std::vector<Answer> takeLate();
    // The line now waiting has its answer "OK".
    bool answered() const { return m_answered; }
    // That answer; when nothing more was owed, with the rest of the read it ended in.
    const ReplyAssembly& reply() const { return m_reply; }
    // Answers "ERROR" to the line now waiting.
    std::size_t refusals() const { return m_refusals; }
    // A byte of an answer to the line now waiting came since it was last sent.
    bool ownByte() const { return m_ownByte; }
    // The bytes since the last call that belong to no line, or to the line now waiting but not
    // to its answer "OK": what a wait that found no "OK" saw, or what is stale before a line.
    Bytes takeLoose();

    std::size_t owedByEarlier() const { return m_earlier; }
    std::size_t owedByLine() const { return m_line; }
    // Answers completed so far, to any line.
    std::size_t answers() const { return m_answers; }

private:
    enum class Sink { Earlier, Line, Loose };
    enum class Tail { None, Any, AfterCr };

    Sink sink() const;
    void append(std::string_view part);
    void appendLineEnd(char c);
    void complete(bool ok);
    // The answer coming in is no one's any more.
    void dropCurrent();
    void addLoose(std::string_view part);

    std::size_t m_maxOwed;
    std::size_t m_limit;
    std::size_t m_earlier = 0;  // answers owed by earlier lines
    std::size_t m_line = 0;     // sends of the line now waiting not answered yet
    std::size_t m_answers = 0;
    Clock::time_point m_lastActivity;  // the last send or byte
    std::size_t m_refusals = 0;
    bool m_answered = false;
    bool m_ownByte = false;
    ReplyAssembly m_current;        // the answer coming in, for the oldest line owed one
    bool m_currentInLoose = false;  // it began as the answer to the line then waiting
    ReplyAssembly m_reply;
    Bytes m_loose;
    // Where, in m_loose, the answer coming in for the line now waiting began: its bytes leave
    // m_loose again when it turns out to be the answer "OK".
    std::size_t m_looseAtAnswer = 0;
    std::size_t m_looseDroppedAtAnswer = 0;
    std::vector<Answer> m_late;
    // The last bytes before the next one, oldest first: an answer's end may straddle reads.
    char m_recent[4] = {};
    Tail m_tail = Tail::None;  // the line end that follows an answer's end
    // What the line end goes with while the read its answer ended in lasts: later it is dropped.
    enum class TailTo { Nothing, Late, Reply, Loose } m_tailTo = TailTo::Nothing;
};
