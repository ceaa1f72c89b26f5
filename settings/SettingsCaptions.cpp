#include "settings/SettingsCaptions.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

QString Translated(const char* text) {
    return QCoreApplication::translate("SettingsCaptions", text);
}

}  // namespace

// No translation of this text may equal a choice's caption: MissingEntries would then report an
// entry that has a value.
QString NoChoiceText() {
    return QCoreApplication::translate("SettingsCaptions", "не выбрано");
}

QString EntryCaption(const SettingsEntry& entry) {
    return Translated(entry.caption);
}

QString ValueText(const SettingsEntry& entry, int index) {
    if (index < 0 || index >= entry.count()) return NoChoiceText();
    const ValueCaptions& values = entry.values;
    const auto at = static_cast<std::size_t>(index);
    // In the program's language at each call: it may change while the program runs.
    if (values.listed[0] != nullptr)
        return values.translated ? Translated(values.listed[at])
                                 : QString::fromLatin1(values.listed[at]);
    if (!values.numbers.empty()) return QString::number(values.numbers[at]);
    return QString::number(values.first + values.step * index);
}

int IndexOfValueText(const SettingsEntry& entry, const QString& text) {
    for (int i = 0; i < entry.count(); ++i) {
        if (text == ValueText(entry, i)) return i;
    }
    return -1;
}

QList<EntryText> DescribeSettings(const DeviceSettings& set, bool verBef33) {
    QList<EntryText> out;
    for (const SettingsEntry& entry : kSettingsEntries) {
        if (entry.carriedBy(verBef33))
            out.append({entry.id, EntryCaption(entry), ValueText(entry, entry.indexIn(set))});
    }
    return out;
}

QString EntryLine(const EntryText& entry) {
    return entry.caption + QStringLiteral(": ") + entry.value;
}

QStringList MissingEntries(const DeviceSettings& set, bool verBef33) {
    QStringList missing;
    for (const SettingsEntry& entry : kSettingsEntries) {
        if (entry.carriedBy(verBef33) && entry.indexIn(set) < 0) missing << EntryCaption(entry);
    }
    return missing;
}

QString MissingEntriesMessage(const QStringList& captions) {
    if (captions.isEmpty()) return {};
    // Captions hold commas themselves ("Длительность Kissoff, сек").
    return QCoreApplication::translate("SettingsCaptions", "Не выбрано значение: ") +
           captions.join(QStringLiteral("; "));
}
