#include "ui/ExchangeLog.h"

#include <QSize>
#include <QStringEncoder>
#include <algorithm>
#include <cstring>
#include <optional>

#include "ui/TimeFuncs.h"

namespace {

// Large enough that a chunk holds thousands of lines, small enough that the unused end of
// the last one does not matter.
constexpr quint32 kChunkBytes = 256 * 1024;

// Built in place: a moved QStringEncoder stops reporting unmappable characters with ICU.
QByteArray EncodeAnsi(const QString& text, bool& failed) {
    std::optional<QStringEncoder> encoder;
    encoder.emplace("windows-1251", QStringConverter::Flag::Stateless);
    if (!encoder->isValid())
        encoder.emplace(QStringConverter::System, QStringConverter::Flag::Stateless);
    QByteArray bytes = encoder->encode(text);
    failed = encoder->hasError();
    return bytes;
}

bool IsAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Characters the code page lacks become '?', as the system's conversion does.
void AppendAnsi(QByteArray& out, const QString& text) {
    bool failed = false;
    const QByteArray whole = EncodeAnsi(text, failed);
    if (!failed) {
        out += whole;
        return;
    }
    for (char32_t ucs4 : text.toUcs4()) {
        const QByteArray one = EncodeAnsi(QString::fromUcs4(&ucs4, 1), failed);
        if (failed || one.isEmpty())
            out += '?';
        else
            out += one;
    }
}

}  // namespace

ExchangeLog::ExchangeLog(QObject* parent) : QAbstractListModel(parent) {}

ExchangeLog::~ExchangeLog() = default;

QString ExchangeLog::FormLine(const QString& stamp, const QString& aDir, const QString& aLog) {
    qsizetype begin = 0;
    qsizetype end = aLog.size();
    while (begin < end && aLog[begin].unicode() <= 32) ++begin;
    while (end > begin && aLog[end - 1].unicode() <= 32) --end;
    QString line;
    line.reserve(stamp.size() + aDir.size() + (end - begin) + 3);
    line += stamp;
    line += u' ';
    line += aDir;
    line += u": ";
    line += QStringView(aLog).sliced(begin, end - begin);
    return line;
}

QString ExchangeLog::ShownText(const QString& line) {
    const auto isControl = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; };
    if (std::none_of(line.begin(), line.end(), isControl)) return line;
    QString shown = line;
    for (QChar& c : shown) {
        const char16_t code = c.unicode();
        if (code == u'\r' || code == u'\n')
            c = QChar(0x21B5);
        else if (code < 0x20)
            c = QChar(0x2400 + code);
        else if (code == 0x7F)
            c = QChar(0x2421);
    }
    return shown;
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
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(batch.size()) - 1);
    for (const QString& line : std::as_const(batch)) Store(line);
    endInsertRows();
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
    beginResetModel();
    m_lines.clear();
    m_lines.shrink_to_fit();
    m_chunks.clear();
    m_current = -1;
    m_used = 0;
    endResetModel();
}

void ExchangeLog::RaiseExtent(int width) {
    if (width <= m_extent) return;
    m_extent = width;
    emit extentChanged(m_extent);
}

std::optional<FileError> ExchangeLog::SaveToFile(const QString& fileName) const {
    qsizetype size = 0;
    for (const LineRef& ref : m_lines) size += qsizetype(ref.size) + 2;
    QByteArray bytes;
    bytes.reserve(size);
    for (int row = 0; row < Count(); ++row) {
        const QByteArrayView line = Bytes(row);
        // ASCII is the same in UTF-8 and in the code page.
        if (IsAscii(line))
            bytes += line;
        else
            AppendAnsi(bytes, QString::fromUtf8(line));
        bytes += "\r\n";
    }
    return SaveWholeFile(fileName, bytes);
}

int ExchangeLog::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

QVariant ExchangeLog::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return {};
    switch (role) {
        case Qt::DisplayRole:
            return Line(index.row());
        case Qt::SizeHintRole:
            return QSize(m_extent, kItemHeight);
        default:
            return {};
    }
}

ExchangeLogWindow::ExchangeLogWindow(ExchangeLog* log, QObject* parent)
    : QAbstractListModel(parent), m_log(log) {
    connect(log, &QAbstractItemModel::modelAboutToBeReset, this,
            &ExchangeLogWindow::beginResetModel);
    connect(log, &QAbstractItemModel::modelReset, this, [this] {
        m_first = 0;
        m_count = 0;
        endResetModel();
    });
    // The view takes one item's size for all: it must ask again when the width grows.
    connect(log, &ExchangeLog::extentChanged, this, [this] {
        emit layoutAboutToBeChanged();
        emit layoutChanged();
    });
}

void ExchangeLogWindow::SetWindow(int first, int count) {
    const int total = m_log->Count();
    first = std::clamp(first, 0, total);
    count = std::clamp(count, 0, total - first);
    const bool moved = first != m_first;
    if (count < m_count) {
        beginRemoveRows(QModelIndex(), count, m_count - 1);
        m_count = count;
        endRemoveRows();
    }
    m_first = first;
    const int kept = m_count;
    if (count > m_count) {
        beginInsertRows(QModelIndex(), m_count, count - 1);
        m_count = count;
        endInsertRows();
    }
    if (moved && kept > 0) emit dataChanged(index(0), index(kept - 1), {Qt::DisplayRole});
}

int ExchangeLogWindow::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_count;
}

QVariant ExchangeLogWindow::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_count) return {};
    const int row = m_first + index.row();
    if (role == Qt::DisplayRole) return ExchangeLog::ShownText(m_log->Line(row));
    return m_log->data(m_log->index(row), role);
}
