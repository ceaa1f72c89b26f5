#include "ui/ExchangeLog.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "device/LineText.h"
#include "ui/TimeFuncs.h"

namespace {

// Large enough that a chunk holds thousands of lines, small enough that the unused end of
// the last one does not matter.
constexpr quint32 kChunkBytes = 256 * 1024;

bool IsAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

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
        bytes += "\r\n";
    }
    return bytes;
}

std::optional<FileError> ExchangeLog::SaveToFile(const QString& fileName) const {
    return SaveWholeFile(fileName, FileBytes(0, Count() - 1));
}
