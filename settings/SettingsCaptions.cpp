/*
 * Turns a parameter set into rows of id, caption and value, and picks out the rows that have no
 * value. DescribeSettings builds the rows in a fixed order, and MissingEntries filters its result
 * instead of looking at the fields again, so what is shown and what counts as missing cannot
 * differ. NoChoiceText links the two: it is the text shown for an absent choice and also the
 * marker that MissingEntries looks for.
 */
#include "settings/SettingsCaptions.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// An index on either side of the list counts as no choice. With the three captions of waitKissoff,
// 2 gives "100", while -1 and 3 both give the text of NoChoiceText.
QString ChoiceText(int index, const QStringList& captions) {
    if (index < 0 || index >= captions.size()) return NoChoiceText();
    return captions[index];
}

// The caption comes in as the untranslated literal and is translated here at each call. The
// context must stay the one used in QT_TRANSLATE_NOOP, or the lookup finds no translation.
EntryText Group(const char* id, const char* caption, const RadioChoice& group,
                const QStringList& captions) {
    return {QString::fromLatin1(id), QCoreApplication::translate("SettingsCaptions", caption),
            ChoiceText(group.choice(), captions)};
}

EntryText List(const char* id, const char* caption, const ListIndex& list,
               const QStringList& captions) {
    return {QString::fromLatin1(id), QCoreApplication::translate("SettingsCaptions", caption),
            ChoiceText(list.index(), captions)};
}

// Numbers(3, 80, 10) gives "80", "90", "100". A count of zero gives an empty list, for which
// ChoiceText finds no value at all.
QStringList Numbers(int count, int first, int step) {
    QStringList out;
    for (int i = 0; i < count; ++i) out << QString::number(first + step * i);
    return out;
}

}  // namespace

// No translation of this text may equal a choice's caption: MissingEntries would then report an
// entry that has a value.
QString NoChoiceText() {
    return QCoreApplication::translate("SettingsCaptions", "не выбрано");
}

// The number and order of rows depend on verBef33 alone, never on the values in set.
// CompareSettings relies on this to pair two results by position.
QList<EntryText> DescribeSettings(const DeviceSettings& set, bool verBef33) {
    // The static lists hold only digits and separators, so they need no translation and are built
    // once, at the first call.
    static const QStringList counts = Numbers(DeviceSettings::kHandshakeCounts, 1, 1);
    static const QStringList speeds = [] {
        QStringList out;
        for (const int baud : kLineSpeeds) out << QString::number(baud);
        return out;
    }();
    // A caption's position is the choice number: choice 2 of RBlenHS shows "100". Reordering a
    // list changes what a stored choice is shown as.
    static const QStringList handshake{"80", "90", "100", "110"};
    static const QStringList tones = Numbers(DeviceSettings::kToneLengths, 80, 10);
    static const QStringList waitHandshake{"0", "0.5", "1", "2", "5", "10"};
    static const QStringList kissoff{"0,5", "1", "1,5", "2", "2,5", "3"};
    static const QStringList waitKissoff{"0", "50", "100"};
    // In the program's language at each call: it may change while the program runs.
    const QStringList buzzer{QCoreApplication::translate("SettingsCaptions", "не включать"),
                             QCoreApplication::translate("SettingsCaptions", "включать")};
    const QStringList numbers{QCoreApplication::translate("SettingsCaptions", "не передавать"),
                              QCoreApplication::translate("SettingsCaptions", "передавать")};
    // The affirmative comes first here, unlike in the two lists above: choice 0 of RBup reads "да"
    // and choice 1 "нет".
    const QStringList offHook{QCoreApplication::translate("SettingsCaptions", "да"),
                              QCoreApplication::translate("SettingsCaptions", "нет")};

    QList<EntryText> out;
    out << List("HShCountCB", QT_TRANSLATE_NOOP("SettingsCaptions", "Количество Handshake"),
                set.HShCountCB, counts);
    out << List("SpeedCB", QT_TRANSLATE_NOOP("SettingsCaptions", "Скорость COM-порта"), set.SpeedCB,
                speeds);
    // The older generation gets one row here and the newer one three, 9 or 11 rows in all. Fields
    // of the other generation are not looked at, so an unset RBlenHS does not make a newer set
    // incomplete.
    if (verBef33) {
        out << Group("RBlenHS", QT_TRANSLATE_NOOP("SettingsCaptions", "Длительность Handshake, мс"),
                     set.RBlenHS, handshake);
    } else {
        out << List("CBhs0", QT_TRANSLATE_NOOP("SettingsCaptions", "Длительность тона 1400 Гц"),
                    set.CBhs[0], tones);
        out << List("CBhs1",
                    QT_TRANSLATE_NOOP("SettingsCaptions", "Длительность паузы между тонами"),
                    set.CBhs[1], tones);
        out << List("CBhs2", QT_TRANSLATE_NOOP("SettingsCaptions", "Длительность тона 2300 Гц"),
                    set.CBhs[2], tones);
    }
    out << Group("RBwaitHS",
                 QT_TRANSLATE_NOOP("SettingsCaptions", "Длительность паузы перед Handshake, сек"),
                 set.RBwaitHS, waitHandshake);
    out << Group("RBlenKO", QT_TRANSLATE_NOOP("SettingsCaptions", "Длительность Kissoff, сек"),
                 set.RBlenKO, kissoff);
    out << Group("RBwaitKO",
                 QT_TRANSLATE_NOOP("SettingsCaptions", "Длительность паузы перед Kissoff, мс"),
                 set.RBwaitKO, waitKissoff);
    out << Group("RBzum", QT_TRANSLATE_NOOP("SettingsCaptions", "Внутренний зуммер"), set.RBzum,
                 buzzer);
    out << Group("RBnum",
                 QT_TRANSLATE_NOOP("SettingsCaptions", "Передача номеров телефонов на PCN"),
                 set.RBnum, numbers);
    out << Group("RBup",
                 QT_TRANSLATE_NOOP("SettingsCaptions",
                                   "Поднимать трубку при переполненной внутренней памяти"),
                 set.RBup, offHook);
    return out;
}

QString EntryLine(const EntryText& entry) {
    return entry.caption + QStringLiteral(": ") + entry.value;
}

QStringList MissingEntries(const DeviceSettings& set, bool verBef33) {
    QStringList missing;
    for (const EntryText& entry : DescribeSettings(set, verBef33)) {
        if (entry.value == NoChoiceText()) missing << entry.caption;
    }
    return missing;
}

QString MissingEntriesMessage(const QStringList& captions) {
    if (captions.isEmpty()) return {};
    // Captions hold commas themselves ("Длительность Kissoff, сек").
    return QCoreApplication::translate("SettingsCaptions", "Не выбрано значение: ") +
           captions.join(QStringLiteral("; "));
}
