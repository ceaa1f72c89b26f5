#include "settings/IniFile.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <type_traits>

#include "device/LineText.h"
#include "settings/IntegerText.h"

namespace {

bool IsQuote(QChar c) {
    return c == u'"' || c == u'\'';
}

bool PrintableAscii(QStringView text, bool name) {
    if (text.isEmpty()) return !name;
    if (text.front() == u' ' || text.back() == u' ') return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E || (name && c == u'=')) return false;
    }
    return true;
}

// A key line reads back exactly as it was written when its name and value are printable
// ASCII without blanks at their ends, the name holds no '=' and does not begin as a section
// or a comment does, and the value is not in quotes: the parse can be skipped.
bool ReadsBackAsWritten(const QString& key, const QString& value) {
    return PrintableAscii(key, true) && key.front() != u'[' && key.front() != u';' &&
           PrintableAscii(value, false) && (value.isEmpty() || !IsQuote(value.front()));
}

// A value read back loses blanks at its ends and one pair of quotes around it; in quotes it
// keeps both. The profile functions take the quotes away alike.
bool NeedsQuotes(const QString& value) {
    if (value.isEmpty()) return false;
    const QChar first = value.front(), last = value.back();
    return first.isSpace() || last.isSpace() ||
           (value.size() > 1 && IsQuote(first) && last == first);
}

// Letter case is folded one UTF-16 unit for one: names of other lengths never match. b is a
// name as the file reads it, without blanks at its ends.
bool SameName(const QString& a, QStringView b) {
    return a.size() == b.size() && (a == b || QStringView(a).compare(b, Qt::CaseInsensitive) == 0);
}

bool IsAscii(const QByteArray& line) {
    for (const char c : line) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Nothing but the ASCII blanks QByteArray::trimmed() takes away; looked at in place.
bool IsBlank(const QByteArray& line) {
    for (const char c : line) {
        if (c != ' ' && (c < '\t' || c > '\r')) return false;
    }
    return true;
}

}  // namespace

IniFile::KeyLine IniFile::MakeKeyLine(const QString& key, const QString& value) {
    KeyLine line;
    if (ReadsBackAsWritten(key, value)) {
        line.raw.resize(key.size() + 1 + value.size());
        char* out = line.raw.data();
        for (const QChar c : key) *out++ = static_cast<char>(c.unicode());
        *out++ = '=';
        for (const QChar c : value) *out++ = static_cast<char>(c.unicode());
        line.parsed = {Parsed::Kind::Key, key, value};
        return line;
    }
    const bool quoted = NeedsQuotes(value);
    QString text;
    text.reserve(key.size() + 3 + value.size());
    text += key;
    text += u'=';
    if (quoted) text += u'"';
    text += value;
    if (quoted) text += u'"';
    line.raw = text.toUtf8();
    line.parsed = Parse(line.raw);
    return line;
}

template <class View, class ToString>
IniFile::Parsed IniFile::ParseText(View text, ToString toString) {
    using Char = std::remove_cvref_t<decltype(text.front())>;
    Parsed line;
    text = text.trimmed();
    if (text.startsWith(Char(u'['))) {
        const qsizetype close = text.indexOf(Char(u']'));
        line.kind = Parsed::Kind::Section;
        line.name = toString((close < 0 ? text.sliced(1) : text.sliced(1, close - 1)).trimmed());
    } else if (!text.startsWith(Char(u';'))) {
        const qsizetype equals = text.indexOf(Char(u'='));
        if (equals >= 0) {
            line.kind = Parsed::Kind::Key;
            line.name = toString(text.first(equals).trimmed());
            View value = text.sliced(equals + 1).trimmed();
            // As the profile functions read them: one pair of quotes around the value goes.
            const qsizetype last = value.size() - 1;
            if (last > 0 && IsQuote(QChar(value[0])) && value[last] == value[0])
                value = value.sliced(1, last - 1);
            line.value = toString(value);
        }
    }
    return line;
}

IniFile::Parsed IniFile::Parse(const QByteArray& raw) {
    if (IsBlank(raw)) return Parsed();
    // ASCII blanks are all the blanks an ASCII line has: it is read in place, without a
    // conversion of the whole line.
    if (IsAscii(raw)) {
        return ParseText(QByteArrayView(raw),
                         [](QByteArrayView part) { return QString::fromLatin1(part); });
    }
    // A line that is not UTF-8 comes from the profile functions of a Russian system, which
    // write its ANSI code page.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString whole = utf8.decode(raw);
    if (utf8.hasError()) whole = FromWindows1251(raw);
    return ParseText(QStringView(whole), [](QStringView part) { return part.toString(); });
}

IniFile IniFile::FromBytes(const QByteArray& data) {
    IniFile file;
    QByteArray text = data;
    // Read past a byte order mark so the first section is found, and keep it.
    if (text.startsWith("\xEF\xBB\xBF")) {
        file.m_encoding = Encoding::Utf8Mark;
        text.remove(0, 3);
    } else if (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF")) {
        file.m_encoding = text.startsWith("\xFF") ? Encoding::Utf16LE : Encoding::Utf16BE;
        // A second mark is a character of the text: it stays.
        QStringDecoder decoder(file.m_encoding == Encoding::Utf16LE ? QStringConverter::Utf16LE
                                                                    : QStringConverter::Utf16BE,
                               QStringConverter::Flag::ConvertInitialBom);
        const QString decoded = decoder.decode(QByteArrayView(text).sliced(2));
        text = decoded.toUtf8();
    }
    if (text.isEmpty()) return file;
    // The lines read stay in the file's bytes; a line written anew has bytes of its own.
    file.m_text = text;
    const char* const bytes = file.m_text.constData();
    const qsizetype size = file.m_text.size();
    const qsizetype lines = file.m_text.count('\n') + 1;
    file.m_lines.reserve(lines);
    file.m_parsed.reserve(lines);
    for (qsizetype start = 0; start < size;) {
        qsizetype end = file.m_text.indexOf('\n', start);
        if (end < 0) end = size;
        const qsizetype length = end - start - (end > start && bytes[end - 1] == '\r');
        file.m_lines.append(QByteArray::fromRawData(bytes + start, length));
        file.m_parsed.append(Parse(file.m_lines.constLast()));
        if (file.m_parsed.constLast().kind == Parsed::Kind::Section)
            file.m_headers.append(file.m_parsed.size() - 1);
        start = end + 1;
    }
    return file;
}

QByteArray IniFile::ToBytes() const {
    qsizetype size = 0;
    for (const QByteArray& line : m_lines) size += line.size() + 2;
    QByteArray out;
    out.reserve(size);
    for (const QByteArray& line : m_lines) {
        out += line;
        out += "\r\n";
    }
    switch (m_encoding) {
        case Encoding::Plain:
            return out;
        case Encoding::Utf8Mark:
            return "\xEF\xBB\xBF" + out;
        case Encoding::Utf16LE:
        case Encoding::Utf16BE:
            break;
    }
    const bool little = m_encoding == Encoding::Utf16LE;
    // QString::fromUtf8 would drop a mark that is the text's first character.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QStringEncoder encoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    return QByteArray(little ? "\xFF\xFE" : "\xFE\xFF") + encoder.encode(decoder.decode(out));
}

std::optional<FileError> IniFile::Load(const QString& path) {
    *this = IniFile();
    QByteArray bytes;
    if (std::optional<FileError> error = ReadWholeFile(path, bytes)) return error;
    *this = FromBytes(bytes);
    return std::nullopt;
}

std::optional<FileError> IniFile::Save(const QString& path) const {
    return SaveWholeFile(path, ToBytes());
}

IniFile::Spans IniFile::SectionSpans(const QString& section) const {
    const QStringView name = QStringView(section).trimmed();
    Spans spans;
    for (qsizetype h = 0; h < m_headers.size(); ++h) {
        const qsizetype header = m_headers[h];
        if (!SameName(m_parsed[header].name, name)) continue;
        spans.append({header, h + 1 < m_headers.size() ? m_headers[h + 1] : m_parsed.size()});
    }
    return spans;
}

qsizetype IniFile::FindKey(const Spans& spans, const QString& key) const {
    const QStringView name = QStringView(key).trimmed();
    for (const Span& span : spans) {
        for (qsizetype i = span.header + 1; i < span.end; ++i) {
            const Parsed& line = m_parsed[i];
            if (line.kind == Parsed::Kind::Key && SameName(line.name, name)) return i;
        }
    }
    return -1;
}

void IniFile::SetLine(qsizetype at, KeyLine line) {
    // A key line replaces a key line: the headers stay where they are.
    m_parsed[at] = std::move(line.parsed);
    m_lines[at] = std::move(line.raw);
}

void IniFile::InsertLine(qsizetype at, QByteArray raw) {
    Parsed parsed = Parse(raw);
    InsertLine(at, KeyLine{std::move(raw), std::move(parsed)});
}

void IniFile::InsertLine(qsizetype at, KeyLine line) {
    const auto later = std::lower_bound(m_headers.begin(), m_headers.end(), at);
    for (auto h = later; h != m_headers.end(); ++h) ++*h;
    if (line.parsed.kind == Parsed::Kind::Section) m_headers.insert(later, at);
    m_parsed.insert(at, std::move(line.parsed));
    m_lines.insert(at, std::move(line.raw));
}

void IniFile::RemoveLines(qsizetype at, qsizetype count) {
    const auto first = std::lower_bound(m_headers.begin(), m_headers.end(), at);
    const auto past = std::lower_bound(first, m_headers.end(), at + count);
    for (auto h = past; h != m_headers.end(); ++h) *h -= count;
    m_headers.erase(first, past);
    m_parsed.remove(at, count);
    m_lines.remove(at, count);
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const qsizetype at = FindKey(SectionSpans(section), key);
    return at < 0 ? def : m_parsed[at].value;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    return ReadIntegerValue(section, key).value_or(def);
}

std::optional<int> IniFile::ReadIntegerValue(const QString& section, const QString& key) const {
    const QString value = ReadString(section, key, QString());
    if (value.size() >= 3 && value.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive))
        return ParseInteger(QString(u'$' + value.mid(2)), false);
    return ParseInteger(value, false);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const KeyValue entry{key, value};
    WriteStrings(section, {&entry, 1});
}

void IniFile::WriteStrings(const QString& section, std::span<const KeyValue> entries) {
    Spans spans = SectionSpans(section);
    qsizetype insertAt = -1;
    for (const KeyValue& entry : entries) {
        if (const qsizetype at = FindKey(spans, entry.key); at >= 0) {
            SetLine(at, MakeKeyLine(m_parsed[at].name, entry.value));
            continue;
        }
        if (insertAt < 0) {
            if (spans.isEmpty()) {
                // A blank line keeps a new section apart from the one before it.
                if (!m_lines.isEmpty() && !IsBlank(m_lines.constLast()))
                    InsertLine(m_lines.size(), QByteArray());
                InsertLine(m_lines.size(), (u'[' + section.trimmed() + u']').toUtf8());
                spans.append({m_lines.size() - 1, m_lines.size()});
            }
            // After the first span's last line that is not blank; each key added then goes
            // after the one added before it.
            const Span& span = spans.front();
            insertAt = span.end;
            while (insertAt > span.header + 1 && IsBlank(m_lines[insertAt - 1])) --insertAt;
        }
        InsertLine(insertAt++, MakeKeyLine(entry.key.trimmed(), entry.value));
        // The line is in the first span; the spans after it move down.
        ++spans.front().end;
        for (qsizetype i = 1; i < spans.size(); ++i) {
            ++spans[i].header;
            ++spans[i].end;
        }
    }
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, BoolText(value));
}

QString IniFile::BoolText(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

void IniFile::EraseSection(const QString& section) {
    const Spans spans = SectionSpans(section);
    for (auto span = spans.crbegin(); span != spans.crend(); ++span)
        RemoveLines(span->header, span->end - span->header);
}

bool IniFile::SectionHasKeys(const QString& section) const {
    for (const Span& span : SectionSpans(section)) {
        for (qsizetype i = span.header + 1; i < span.end; ++i) {
            if (m_parsed[i].kind == Parsed::Kind::Key) return true;
        }
    }
    return false;
}
