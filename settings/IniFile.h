// An INI text file kept in memory: the behaviour of the Windows profile functions that the
// settings files rely on, without rewriting what it does not touch.
//
// Section and key names match regardless of letter case and of blanks at their ends. Writing
// a key replaces its value in place, or adds it after the last line of its section; a new
// section goes at the end. Every other line stays as it was. Files are read with CR LF or LF
// line ends and written with CR LF, in the encoding they were read in: 8-bit as they are (a
// line that is not UTF-8 reads as Windows-1251), or UTF-16 (little or big endian) when they
// begin with its byte order mark, as Notepad's "Unicode" saves them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVarLengthArray>
#include <optional>
#include <span>

#include "settings/SafeFile.h"

class IniFile {
public:
    static IniFile FromBytes(const QByteArray& data);
    QByteArray ToBytes() const;

    // Replaces the contents with the file's; a missing file reads as empty. Only a regular
    // file up to kMaxReadBytes is read (ReadWholeFile); on failure the contents are empty.
    std::optional<FileError> Load(const QString& path);
    // Writes the whole file at once (SaveWholeFile): an existing file is replaced only by a
    // complete one.
    std::optional<FileError> Save(const QString& path) const;

    // A value in double or single quotes, around the whole of it, reads without them.
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // "0x"/"0X" and hexadecimal digits (three or more characters in all), or an optional
    // sign with decimal digits or "$"/"x" and hexadecimal digits; anything else gives def.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // The same reading without a default: nothing when the key is missing or its value is
    // not an integer.
    std::optional<int> ReadIntegerValue(const QString& section, const QString& key) const;
    // An integer as ReadInteger reads it, true when not 0.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    // A value with blanks at its ends, or in quotes, is written in quotes, so it reads back
    // as it was given.
    void WriteString(const QString& section, const QString& key, const QString& value);
    struct KeyValue {
        QString key;
        QString value;
    };
    // The same as WriteString for each entry in turn, with the section looked up once: how a
    // save writes a whole section.
    void WriteStrings(const QString& section, std::span<const KeyValue> entries);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    // What WriteBool writes.
    static QString BoolText(bool value);

    // Removes the section's header and every line up to the next section.
    void EraseSection(const QString& section);
    bool SectionHasKeys(const QString& section) const;

private:
    struct Span {
        qsizetype header;
        qsizetype end;  // the next section's header, or the end of the file
    };
    // Almost every file has each section once: its spans are kept without a heap allocation.
    using Spans = QVarLengthArray<Span, 4>;
    // A line as read once: what it is, its name and a key's value.
    struct Parsed {
        enum class Kind { Other, Section, Key };
        Kind kind = Kind::Other;
        QString name;  // as written, without the blanks around it
        QString value;
    };
    static Parsed Parse(const QByteArray& raw);
    // The reading of one line, for its bytes or its text alike.
    template <class View, class ToString>
    static Parsed ParseText(View text, ToString toString);
    // "key=value" as written, and what it reads as.
    struct KeyLine {
        QByteArray raw;
        Parsed parsed;
    };
    static KeyLine MakeKeyLine(const QString& key, const QString& value);

    Spans SectionSpans(const QString& section) const;
    // The first key of that name in the section's spans; -1 when there is none.
    qsizetype FindKey(const Spans& spans, const QString& key) const;
    // Every change of lines goes through these, which keep the parsed lines in step.
    void SetLine(qsizetype at, KeyLine line);
    void InsertLine(qsizetype at, QByteArray raw);
    void InsertLine(qsizetype at, KeyLine line);
    void RemoveLines(qsizetype at, qsizetype count);

    // The byte order mark the file began with, written back with the file.
    enum class Encoding { Plain, Utf8Mark, Utf16LE, Utf16BE };

    QByteArray m_text;           // the bytes the lines as read point into
    QList<QByteArray> m_lines;   // without line ends: as read, or UTF-8 for UTF-16 files
    QList<Parsed> m_parsed;      // one for each of m_lines
    QList<qsizetype> m_headers;  // the lines that begin sections, in order
    Encoding m_encoding = Encoding::Plain;
};
