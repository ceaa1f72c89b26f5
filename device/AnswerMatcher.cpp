#include "device/AnswerMatcher.h"

#include <algorithm>
#include <cstring>
#include <utility>

bool AnswerMatcher::Bytes::onlyLineEnds() const {
    return !raw.empty() && dropped == 0 && raw.find_first_not_of("\r\n") == std::string::npos;
}

AnswerMatcher::AnswerMatcher(std::size_t maxOwed, std::size_t limit)
    : m_maxOwed(maxOwed), m_limit(limit), m_current(limit), m_reply(limit) {}

void AnswerMatcher::beginLine() {
    m_earlier = std::min(m_maxOwed, m_earlier + m_line);
    m_line = 0;
    m_answered = false;
    m_refusals = 0;
    m_ownByte = false;
    m_reply = ReplyAssembly(m_limit);
    // An answer coming in for the line before now answers an earlier line, if one is owed.
    if (m_earlier == 0) dropCurrent();
}

void AnswerMatcher::sent(Clock::time_point at) {
    m_lastActivity = at;
    // Bytes before the line went out are no part of its answer, nor is the end they lead to.
    if (sink() == Sink::Loose) std::memset(m_recent, 0, sizeof m_recent);
    ++m_line;
    m_ownByte = false;
}

void AnswerMatcher::forgiveLine() {
    m_line = 0;
    if (m_earlier == 0) dropCurrent();
}

void AnswerMatcher::clear() {
    m_earlier = 0;
    m_line = 0;
    dropCurrent();
    m_tail = Tail::None;
}

bool AnswerMatcher::forgetIfQuiet(Clock::time_point now, Clock::duration quiet) {
    if (m_earlier + m_line == 0 || now - m_lastActivity < quiet) return false;
    clear();
    return true;
}

void AnswerMatcher::dropCurrent() {
    // The bytes of an answer to the line then waiting are among the loose ones already.
    if (!m_currentInLoose) {
        addLoose(m_current.raw());
        m_loose.dropped += m_current.dropped();
    }
    m_current = ReplyAssembly(m_limit);
    m_currentInLoose = false;
    std::memset(m_recent, 0, sizeof m_recent);
}

AnswerMatcher::Sink AnswerMatcher::sink() const {
    // Once the line has its answer, what its other sends still owe comes as late as an earlier
    // line's answer.
    if (m_earlier > 0 || (m_answered && m_line > 0)) return Sink::Earlier;
    if (m_line > 0) return Sink::Line;
    return Sink::Loose;
}

void AnswerMatcher::addLoose(std::string_view part) {
    const std::size_t room = m_limit - std::min(m_limit, m_loose.raw.size());
    const std::size_t kept = std::min(room, part.size());
    m_loose.raw.append(part.substr(0, kept));
    m_loose.dropped += part.size() - kept;
}

void AnswerMatcher::append(std::string_view part) {
    if (part.empty()) return;
    switch (sink()) {
        case Sink::Earlier:
            m_current.append(std::string(part));
            break;
        case Sink::Line:
            if (m_current.empty()) {
                m_looseAtAnswer = m_loose.raw.size();
                m_looseDroppedAtAnswer = m_loose.dropped;
                m_currentInLoose = true;
            }
            m_current.append(std::string(part));
            addLoose(part);
            m_ownByte = true;
            break;
        case Sink::Loose:
            addLoose(part);
            break;
    }
}

void AnswerMatcher::appendLineEnd(char c) {
    const std::string_view part(&c, 1);
    switch (m_tailTo) {
        case TailTo::Late: {
            Answer& last = m_late.back();
            if (last.raw.size() < m_limit) {
                last.raw += c;
            } else {
                ++last.dropped;
            }
            break;
        }
        case TailTo::Reply:
            m_reply.append(std::string(part));
            break;
        case TailTo::Loose:
            addLoose(part);
            break;
        case TailTo::Nothing:
            break;
    }
}

void AnswerMatcher::complete(bool ok) {
    ++m_answers;
    std::memset(m_recent, 0, sizeof m_recent);
    m_tail = Tail::Any;
    const Sink to = sink();
    const auto late = [&](bool afterLineAnswer) {
        Answer answer;
        answer.raw = m_current.raw();
        answer.dropped = m_current.dropped();
        answer.ok = ok;
        answer.afterLineAnswer = afterLineAnswer;
        m_late.push_back(std::move(answer));
        m_tailTo = TailTo::Late;
    };
    switch (to) {
        case Sink::Earlier:
            if (m_earlier > 0) {
                --m_earlier;
            } else {
                --m_line;
            }
            late(m_answered);
            break;
        case Sink::Line:
            --m_line;
            if (ok) {
                m_answered = true;
                m_reply = m_current;
                // The answer is the reply, not one of the loose bytes.
                m_loose.raw.resize(std::min(m_loose.raw.size(), m_looseAtAnswer));
                m_loose.dropped = m_looseDroppedAtAnswer;
                m_tailTo = TailTo::Reply;
            } else {
                ++m_refusals;
                m_tailTo = TailTo::Loose;
            }
            break;
        case Sink::Loose:
            m_tailTo = TailTo::Loose;
            break;
    }
    m_current = ReplyAssembly(m_limit);
    m_currentInLoose = false;
}

void AnswerMatcher::feed(const std::string& chunk, Clock::time_point when) {
    if (!chunk.empty()) m_lastActivity = when;
    // A line end that comes in a later read than its answer's end goes with nothing.
    m_tailTo = TailTo::Nothing;
    // The answer "OK" of the line now waiting, with nothing owed after it: the rest of its
    // read belongs to it.
    bool restToReply = false;
    std::size_t at = 0;
    while (at < chunk.size()) {
        if (m_tail != Tail::None) {
            const char c = chunk[at];
            if ((c == '\r' && m_tail == Tail::Any) || c == '\n') {
                appendLineEnd(c);
                m_tail = c == '\r' ? Tail::AfterCr : Tail::None;
                ++at;
                continue;
            }
            m_tail = Tail::None;
        }
        if (restToReply) {
            m_reply.append(chunk.substr(at));
            break;
        }
        std::size_t end = at;
        bool ended = false;
        bool ok = false;
        while (end < chunk.size() && !ended) {
            const char c = chunk[end++];
            if (c == 'K' && m_recent[3] == 'O') {
                ended = ok = true;
            } else if (c == 'R' && std::memcmp(m_recent, "ERRO", 4) == 0) {
                ended = true;
            }
            std::memmove(m_recent, m_recent + 1, 3);
            m_recent[3] = c;
        }
        append(std::string_view(chunk).substr(at, end - at));
        at = end;
        if (!ended) continue;
        const bool wasAnswered = m_answered;
        complete(ok);
        restToReply = m_answered && !wasAnswered && m_line == 0;
    }
}

std::vector<AnswerMatcher::Answer> AnswerMatcher::takeLate() {
    return std::exchange(m_late, {});
}

AnswerMatcher::Bytes AnswerMatcher::takeLoose() {
    m_looseAtAnswer = 0;
    m_looseDroppedAtAnswer = 0;
    return std::exchange(m_loose, {});
}
