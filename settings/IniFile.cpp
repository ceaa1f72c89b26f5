#include "settings/IniFile.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include "settings/IntegerText.h"

namespace {

struct Line {
    enum class Kind { Other, Section, Key };
    Kind kind = Kind::Other;
    QString name;
    QString value;
};

Line Classify(const QByteArray& raw) {
    const QString text = QString::fromUtf8(raw).trimmed();
    Line line;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        line.kind = Line::Kind::Section;
        line.name = text.mid(1, close < 0 ? -1 : close - 1).trimmed();
    } else if (!text.startsWith(u';')) {
        const qsizetype equals = text.indexOf(u'=');
        if (equals >= 0) {
            line.kind = Line::Kind::Key;
            line.name = text.left(equals).trimmed();
            line.value = text.mid(equals + 1).trimmed();
            // As the profile functions read them: one pair of quotes around the value goes.
            const qsizetype last = line.value.size() - 1;
            if (last > 0 && (line.value[0] == u'"' || line.value[0] == u'\'') &&
                line.value[last] == line.value[0])
                line.value = line.value.mid(1, last - 1);
        }
    }
    return line;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray KeyLine(const QString& key, const QString& value) {
    return (key + u'=' + value).toUtf8();
}

}  // namespace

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
    for (QByteArray& line : file.m_lines) {
        if (line.endsWith('\r')) line.chop(1);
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
    QList<Span> spans;
    qsizetype open = -1;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line line = Classify(m_lines[i]);
        if (line.kind != Line::Kind::Section) continue;
        if (open >= 0) spans.append({open, i});
        open = SameName(line.name, section) ? i : -1;
    }
    if (open >= 0) spans.append({open, m_lines.size()});
    return spans;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    for (const Span& span : SectionSpans(section)) {
        for (qsizetype i = span.header + 1; i < span.end; ++i) {
            const Line line = Classify(m_lines[i]);
            if (line.kind == Line::Kind::Key && SameName(line.name, key)) return line.value;
        }
    }
    return def;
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
    for (const Span& span : spans) {
        for (qsizetype i = span.header + 1; i < span.end; ++i) {
            const Line line = Classify(m_lines[i]);
            if (line.kind == Line::Kind::Key && SameName(line.name, key)) {
                m_lines[i] = KeyLine(line.name, value);
                return;
            }
        }
    }
    if (!spans.isEmpty()) {
        const Span& span = spans.constFirst();
        qsizetype last = span.header;
        for (qsizetype i = span.header + 1; i < span.end; ++i) {
            if (!m_lines[i].trimmed().isEmpty()) last = i;
        }
        m_lines.insert(last + 1, KeyLine(key, value));
        return;
    }
    // A blank line keeps a new section apart from the one before it.
    if (!m_lines.isEmpty() && !m_lines.constLast().trimmed().isEmpty())
        m_lines.append(QByteArray());
    m_lines.append((u'[' + section + u']').toUtf8());
    m_lines.append(KeyLine(key, value));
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
        m_lines.remove(span->header, span->end - span->header);
}

bool IniFile::SectionHasKeys(const QString& section) const {
    for (const Span& span : SectionSpans(section)) {
        for (qsizetype i = span.header + 1; i < span.end; ++i) {
            if (Classify(m_lines[i]).kind == Line::Kind::Key) return true;
        }
    }
    return false;
}
