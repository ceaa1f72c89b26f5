#include "settings/SettingsCaptions.h"

#include <QStringList>

namespace {

QString ChoiceText(int index, const QStringList& captions) {
    if (index < 0 || index >= captions.size()) return QString::fromUtf16(kNoChoice);
    return captions[index];
}

EntryText Group(const char* id, const char* caption, const RadioChoice& group,
                const QStringList& captions) {
    return {QString::fromLatin1(id), QString::fromUtf8(caption),
            ChoiceText(group.choice(), captions)};
}

EntryText List(const char* id, const char* caption, const ListIndex& list,
               const QStringList& captions) {
    return {QString::fromLatin1(id), QString::fromUtf8(caption),
            ChoiceText(list.index(), captions)};
}

QStringList Numbers(int count, int first, int step) {
    QStringList out;
    for (int i = 0; i < count; ++i) out << QString::number(first + step * i);
    return out;
}

}  // namespace

QList<EntryText> DescribeSettings(const DeviceSettings& set, bool verBef33) {
    static const QStringList counts = Numbers(DeviceSettings::kHandshakeCounts, 1, 1);
    static const QStringList speeds = [] {
        QStringList out;
        for (const int baud : kLineSpeeds) out << QString::number(baud);
        return out;
    }();
    static const QStringList handshake{"80", "90", "100", "110"};
    static const QStringList tones = Numbers(DeviceSettings::kToneLengths, 80, 10);
    static const QStringList waitHandshake{"0", "0.5", "1", "2", "5", "10"};
    static const QStringList kissoff{"0,5", "1", "1,5", "2", "2,5", "3"};
    static const QStringList waitKissoff{"0", "50", "100"};
    static const QStringList buzzer{"не включать", "включать"};
    static const QStringList numbers{"не передавать", "передавать"};
    static const QStringList offHook{"да", "нет"};

    QList<EntryText> out;
    out << List("HShCountCB", "Количество Handshake", set.HShCountCB, counts);
    out << List("SpeedCB", "Скорость COM-порта", set.SpeedCB, speeds);
    if (verBef33) {
        out << Group("RBlenHS", "Длительность Handshake, мс", set.RBlenHS, handshake);
    } else {
        out << List("CBhs0", "Длительность тона 1400 Гц", set.CBhs[0], tones);
        out << List("CBhs1", "Длительность паузы между тонами", set.CBhs[1], tones);
        out << List("CBhs2", "Длительность тона 2300 Гц", set.CBhs[2], tones);
    }
    out << Group("RBwaitHS", "Длительность паузы перед Handshake, сек", set.RBwaitHS,
                 waitHandshake);
    out << Group("RBlenKO", "Длительность Kissoff, сек", set.RBlenKO, kissoff);
    out << Group("RBwaitKO", "Длительность паузы перед Kissoff, мс", set.RBwaitKO, waitKissoff);
    out << Group("RBzum", "Внутренний зуммер", set.RBzum, buzzer);
    out << Group("RBnum", "Передача номеров телефонов на PCN", set.RBnum, numbers);
    out << Group("RBup", "Поднимать трубку при переполненной внутренней памяти", set.RBup, offHook);
    return out;
}

QString EntryLine(const EntryText& entry) {
    return entry.caption + QStringLiteral(": ") + entry.value;
}

QStringList MissingEntries(const DeviceSettings& set, bool verBef33) {
    QStringList missing;
    for (const EntryText& entry : DescribeSettings(set, verBef33)) {
        if (entry.value == QString::fromUtf16(kNoChoice)) missing << entry.caption;
    }
    return missing;
}

QString MissingEntriesMessage(const QStringList& captions) {
    if (captions.isEmpty()) return {};
    // Captions hold commas themselves ("Длительность Kissoff, сек").
    return QStringLiteral("Не выбрано значение: ") + captions.join(QStringLiteral("; "));
}
