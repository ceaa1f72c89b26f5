#include "ui/ExchangeLog.h"

#include <QList>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "device/LineText.h"
#include "ui/TimeFuncs.h"

namespace {

// Large enough that a chunk holds thousands of lines, small enough that the unused end of
// the last one does not matter.
constexpr quint32 kChunkBytes = 256 * 1024;

// What ends every line of a saved log and of copied lines.
constexpr char kLineEnd[] = "\r\n";

bool IsAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

QByteArray Utf8(char32_t c) {
    return QString::fromUcs4(&c, 1).toUtf8();
}

// A text looked for in the stored UTF-8 bytes, letters of either case alike, without making
// a string of each line. Each character stands as its two cases where their UTF-8 forms are
// equally long (as itself otherwise), so a match is as long in bytes as the text: a
// Horspool search over the bytes each place may hold skips ahead, and where the place's last
// byte fits, the window is compared character by character.
class CaselessText {
public:
    explicit CaselessText(QStringView text) {
        for (const char32_t c : text.toUcs4()) {
            QByteArray one = Utf8(QChar::toLower(c));
            QByteArray other = Utf8(QChar::toUpper(c));
            if (one.size() != other.size()) one = other = Utf8(c);
            Unit unit;
            unit.size = static_cast<int>(one.size());
            std::memcpy(unit.forms[0], one.constData(), unit.size);
            std::memcpy(unit.forms[1], other.constData(), unit.size);
            m_units.push_back(unit);
            m_size += unit.size;
        }
        m_skip.fill(m_size);
        qsizetype at = 0;
        for (const Unit& unit : m_units) {
            for (int k = 0; k < unit.size; ++k, ++at) {
                for (const char* form : unit.forms) {
                    const auto byte = static_cast<uchar>(form[k]);
                    if (at < m_size - 1)
                        m_skip[byte] = m_size - 1 - at;
                    else
                        m_last[byte] = true;
                }
            }
        }
    }

    bool In(QByteArrayView bytes) const {
        const auto* data = reinterpret_cast<const uchar*>(bytes.data());
        for (qsizetype end = m_size - 1; end < bytes.size(); end += m_skip[data[end]]) {
            if (m_last[data[end]] && At(data + end - m_size + 1)) return true;
        }
        return false;
    }

private:
    struct Unit {
        int size = 0;
        char forms[2][4] = {};
    };

    bool At(const uchar* place) const {
        for (const Unit& unit : m_units) {
            if (std::memcmp(place, unit.forms[0], unit.size) != 0 &&
                std::memcmp(place, unit.forms[1], unit.size) != 0)
                return false;
            place += unit.size;
        }
        return true;
    }

    std::vector<Unit> m_units;
    qsizetype m_size = 0;
    std::array<qsizetype, 256> m_skip{};
    std::array<bool, 256> m_last{};
};

}  // namespace

ExchangeLog::ExchangeLog(QObject* parent) : QObject(parent) {}

ExchangeLog::~ExchangeLog() = default;

QString ExchangeLog::FormLine(const QString& stamp, const QString& aDir, const QString& aLog) {
    const QStringView text = TrimControls(aLog);
    QString line;
    line.reserve(stamp.size() + aDir.size() + text.size() + 3);
    line += stamp;
    line += u' ';
    line += aDir;
    line += u": ";
    line += text;
    return line;
}

void ExchangeLog::Log(const QString& aLog, const QString& aDir) {
    Post(FormLine(GetTimeStamp(), aDir, aLog));
}

void ExchangeLog::Post(QString line) {
    bool wake = false;
    {
        std::lock_guard lock(m_pendingLock);
        m_pending.append(std::move(line));
        wake = !m_drainPosted;
        m_drainPosted = true;
    }
    // One posted call per batch: lines that come while it waits join the batch.
    if (wake) QMetaObject::invokeMethod(this, &ExchangeLog::Drain, Qt::QueuedConnection);
}

void ExchangeLog::Drain() {
    QList<QString> batch;
    {
        std::lock_guard lock(m_pendingLock);
        batch.swap(m_pending);
        m_drainPosted = false;
    }
    if (batch.isEmpty()) return;
    const int first = Count();
    for (const QString& line : std::as_const(batch)) Store(line);
    emit Appended(first, Count() - 1);
}

void ExchangeLog::Store(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    const auto size = static_cast<quint32>(bytes.size());
    if (size > kChunkBytes) {
        m_chunks.emplace_back(new char[size]);
        std::memcpy(m_chunks.back().get(), bytes.constData(), size);
        m_lines.push_back({static_cast<quint32>(m_chunks.size() - 1), 0, size});
        return;
    }
    if (m_current < 0 || m_used + size > kChunkBytes) {
        // Left uninitialised, so untouched pages of the chunk take no memory.
        m_chunks.emplace_back(new char[kChunkBytes]);
        m_current = static_cast<qsizetype>(m_chunks.size()) - 1;
        m_used = 0;
    }
    std::memcpy(m_chunks[m_current].get() + m_used, bytes.constData(), size);
    m_lines.push_back({static_cast<quint32>(m_current), m_used, size});
    m_used += size;
}

QByteArrayView ExchangeLog::Bytes(int row) const {
    const LineRef& ref = m_lines[static_cast<std::size_t>(row)];
    return QByteArrayView(m_chunks[ref.chunk].get() + ref.offset, ref.size);
}

QString ExchangeLog::Line(int row) const {
    if (row < 0 || row >= Count()) return {};
    return QString::fromUtf8(Bytes(row));
}

void ExchangeLog::Clear() {
    m_lines.clear();
    m_lines.shrink_to_fit();
    m_chunks.clear();
    m_current = -1;
    m_used = 0;
    emit Cleared();
}

QByteArray ExchangeLog::FileBytes(int first, int last) const {
    first = std::max(first, 0);
    last = std::min(last, Count() - 1);
    qsizetype size = 0;
    for (int row = first; row <= last; ++row) size += qsizetype(m_lines[row].size) + 2;
    QByteArray bytes;
    bytes.reserve(size);
    for (int row = first; row <= last; ++row) {
        const QByteArrayView line = Bytes(row);
        // ASCII is the same in UTF-8 and in the code page.
        if (IsAscii(line))
            bytes += line;
        else
            bytes += ToWindows1251(QString::fromUtf8(line));
        bytes += kLineEnd;
    }
    return bytes;
}

std::optional<FileError> ExchangeLog::SaveToFile(const QString& fileName) const {
    return SaveWholeFile(fileName, FileBytes(0, Count() - 1));
}

QString ExchangeLog::Text(int first, int last) const {
    first = std::max(first, 0);
    last = std::min(last, Count() - 1);
    QString text;
    if (first > last) return text;
    qsizetype size = 0;  // UTF-8 takes at least as many bytes as UTF-16 takes units
    for (int row = first; row <= last; ++row) size += qsizetype(Bytes(row).size()) + 2;
    text.reserve(size);
    for (int row = first; row <= last; ++row) {
        text += QString::fromUtf8(Bytes(row));
        text += QLatin1StringView(kLineEnd);
    }
    return text;
}

int ExchangeLog::Find(QStringView text, int fromRow, bool forward) const {
    const int count = Count();
    if (text.isEmpty() || count == 0) return -1;
    if (fromRow < 0 || fromRow >= count) fromRow = forward ? 0 : count - 1;
    const CaselessText wanted(text);
    const auto holds = [&](const LineRef& ref) {
        return wanted.In(QByteArrayView(m_chunks[ref.chunk].get() + ref.offset, ref.size));
    };
    // Rows [first, end), walked in the search's direction.
    const auto scan = [&](int first, int end) {
        if (forward) {
            auto line = m_lines.begin() + first;
            for (int row = first; row < end; ++row, ++line)
                if (holds(*line)) return row;
        } else {
            auto line = m_lines.begin() + end;
            for (int row = end - 1; row >= first; --row)
                if (holds(*--line)) return row;
        }
        return -1;
    };
    const int found = forward ? scan(fromRow, count) : scan(0, fromRow + 1);
    if (found >= 0) return found;
    return forward ? scan(0, fromRow) : scan(fromRow + 1, count);
}
