#include "settings/IniFile.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "settings/IntegerText.h"

namespace {

QByteArray KeyLine(const QString& key, const QString& value) {
    return (key + u'=' + value).toUtf8();
}

}  // namespace

IniFile::Parsed IniFile::Parse(const QByteArray& raw) {
    const QString text = QString::fromUtf8(raw).trimmed();
    Parsed line;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        line.kind = Parsed::Kind::Section;
        line.name = text.mid(1, close < 0 ? -1 : close - 1).trimmed();
    } else if (!text.startsWith(u';')) {
        const qsizetype equals = text.indexOf(u'=');
        if (equals >= 0) {
            line.kind = Parsed::Kind::Key;
            line.name = text.left(equals).trimmed();
            line.value = text.mid(equals + 1).trimmed();
            // As the profile functions read them: one pair of quotes around the value goes.
            const qsizetype last = line.value.size() - 1;
            if (last > 0 && (line.value[0] == u'"' || line.value[0] == u'\'') &&
                line.value[last] == line.value[0])
                line.value = line.value.mid(1, last - 1);
        }
    }
    line.folded = line.name.toCaseFolded();
    return line;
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
    file.m_lines = text.split('\n');
    if (text.endsWith('\n')) file.m_lines.removeLast();
    file.m_parsed.reserve(file.m_lines.size());
    for (QByteArray& line : file.m_lines) {
        if (line.endsWith('\r')) line.chop(1);
        file.m_parsed.append(Parse(line));
    }
    return file;
}

QByteArray IniFile::ToBytes() const {
    QByteArray out;
    for (const QByteArray& line : m_lines) out += line + "\r\n";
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

QList<IniFile::Span> IniFile::SectionSpans(const QString& section) const {
    const QString folded = section.toCaseFolded();
    QList<Span> spans;
    qsizetype open = -1;
    for (qsizetype i = 0; i < m_parsed.size(); ++i) {
        const Parsed& line = m_parsed[i];
        if (line.kind != Parsed::Kind::Section) continue;
        if (open >= 0) spans.append({open, i});
        open = line.folded == folded ? i : -1;
    }
    if (open >= 0) spans.append({open, m_parsed.size()});
    return spans;
}

qsizetype IniFile::FindKey(const QList<Span>& spans, const QString& key) const {
    const QString folded = key.toCaseFolded();
    for (const Span& span : spans) {
        for (qsizetype i = span.header + 1; i < span.end; ++i) {
            const Parsed& line = m_parsed[i];
            if (line.kind == Parsed::Kind::Key && line.folded == folded) return i;
        }
    }
    return -1;
}

void IniFile::SetLine(qsizetype at, QByteArray raw) {
    m_parsed[at] = Parse(raw);
    m_lines[at] = std::move(raw);
}

void IniFile::InsertLine(qsizetype at, QByteArray raw) {
    m_parsed.insert(at, Parse(raw));
    m_lines.insert(at, std::move(raw));
}

void IniFile::RemoveLines(qsizetype at, qsizetype count) {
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
    const QList<Span> spans = SectionSpans(section);
    if (const qsizetype at = FindKey(spans, key); at >= 0) {
        SetLine(at, KeyLine(m_parsed[at].name, value));
        return;
    }
    if (!spans.isEmpty()) {
        const Span& span = spans.constFirst();
        qsizetype last = span.header;
        for (qsizetype i = span.header + 1; i < span.end; ++i) {
            if (!m_lines[i].trimmed().isEmpty()) last = i;
        }
        InsertLine(last + 1, KeyLine(key, value));
        return;
    }
    // A blank line keeps a new section apart from the one before it.
    if (!m_lines.isEmpty() && !m_lines.constLast().trimmed().isEmpty())
        InsertLine(m_lines.size(), QByteArray());
    InsertLine(m_lines.size(), (u'[' + section + u']').toUtf8());
    InsertLine(m_lines.size(), KeyLine(key, value));
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::EraseSection(const QString& section) {
    const QList<Span> spans = SectionSpans(section);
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
