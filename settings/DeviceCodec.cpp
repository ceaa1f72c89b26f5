#include "settings/DeviceCodec.h"

#include "device/LineText.h"
#include "settings/IntegerText.h"
#include "settings/SettingsEntries.h"

namespace {

QString UpperHex(quint32 value) {
    return QString::number(value, 16).toUpper();
}

constexpr DeviceString kPositionalStrings[] = {DeviceString::StrHS, DeviceString::StrPar};

// By generation (older first), then by string.
constexpr EntrySequence kLayouts[2][3] = {
    {EntriesOfString(DeviceString::StrCom, true), EntriesOfString(DeviceString::StrHS, true),
     EntriesOfString(DeviceString::StrPar, true)},
    {EntriesOfString(DeviceString::StrCom, false), EntriesOfString(DeviceString::StrHS, false),
     EntriesOfString(DeviceString::StrPar, false)},
};

constexpr const EntrySequence& Layout(DeviceString string, bool verBef33) {
    return kLayouts[verBef33 ? 0 : 1][static_cast<int>(string)];
}

template <class Strings>
auto& StringOf(Strings& strings, DeviceString string) {
    switch (string) {
        case DeviceString::StrCom:
            return strings.StrCom;
        case DeviceString::StrHS:
            return strings.StrHS;
        case DeviceString::StrPar:
            break;
    }
    return strings.StrPar;
}

DecodeResult::Step StepOf(DeviceString string) {
    return string == DeviceString::StrHS ? DecodeResult::Step::StrHS : DecodeResult::Step::StrPar;
}

// A group's choice as one decimal digit, nothing for no choice (the later fields move forward);
// a list's index plus its offset as a 32-bit number in upper-case hexadecimal, so that a tone
// list without an item writes eight "F".
void AppendField(QString& out, const SettingsEntry& entry, const DeviceSettings& set) {
    if (entry.isGroup()) {
        const RadioChoice& group = entry.groupOf(set);
        if (group.hasChoice()) out += QString::number(group.choice());
        return;
    }
    out += UpperHex(static_cast<quint32>(entry.listOf(set).index() + entry.offset));
}

// Applies one character; false when it breaks the field's rule.
bool ApplyField(QChar c, const SettingsEntry& entry, DeviceSettings& set) {
    if (entry.isGroup()) {
        RadioChoice& group = entry.groupOf(set);
        const int digit = c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1;
        if (digit < 0 || digit >= group.count()) return false;
        group.choose(digit);
        return true;
    }
    const int digit = HexDigitValue(c);
    if (digit < 0) return false;
    entry.listOf(set).setIndex(digit - entry.offset);
    return true;
}

}  // namespace

DeviceStrings EncodeSettings(const DeviceSettings& set, bool verBef33) {
    DeviceStrings out;
    for (const SettingsEntry* entry : Layout(DeviceString::StrCom, verBef33))
        out.StrCom = QString::number(entry->listOf(set).index() + entry->offset);
    for (const DeviceString string : kPositionalStrings) {
        for (const SettingsEntry* entry : Layout(string, verBef33))
            AppendField(StringOf(out, string), *entry, set);
    }
    return out;
}

QString DecodeResult::describe() const {
    switch (failedAt) {
        case Step::None:
            return QStringLiteral("decoded");
        case Step::StrCom:
            return QStringLiteral("StrCom \"%1\" is not an integer").arg(string);
        case Step::StrHS:
            // One arg() call: a received "%1" must not be taken for a place holder.
            return QStringLiteral("StrHS \"%1\" breaks its layout at position %2")
                .arg(string, QString::number(position));
        case Step::StrPar:
            // One arg() call: a received "%1" must not be taken for a place holder.
            return QStringLiteral("StrPar \"%1\" breaks its layout at position %2")
                .arg(string, QString::number(position));
    }
    return {};
}

DecodeResult DecodeSettings(const DeviceStrings& strings, bool verBef33, DeviceSettings& set) {
    for (const SettingsEntry* entry : Layout(DeviceString::StrCom, verBef33)) {
        const std::optional<int> value = ParseInteger(TrimControls(strings.StrCom), true);
        if (!value) return {DecodeResult::Step::StrCom, 0, strings.StrCom};
        entry->listOf(set).setIndex(static_cast<long long>(*value) - entry->offset);
    }
    // StrHS first: what it sets stays when StrPar fails.
    for (const DeviceString string : kPositionalStrings) {
        const QString& text = StringOf(strings, string);
        int position = 0;
        for (const SettingsEntry* entry : Layout(string, verBef33)) {
            ++position;
            if (position > text.size() || !ApplyField(text[position - 1], *entry, set))
                return {StepOf(string), position, text};
        }
    }
    return {};
}
