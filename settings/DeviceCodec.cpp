/*
 * Converts the settings to and from the strings StrCom, StrHS and StrPar. Encoding and decoding
 * walk the same Layout table, so the order of the StrPar positions is fixed in one place, and
 * verBef33 has to be the same for both directions. Decoding stops at the first thing that does not
 * fit and returns where it was.
 */
#include "settings/DeviceCodec.h"

#include <span>

#include "device/LineText.h"
#include "settings/IntegerText.h"

namespace {

// A group without a choice adds no character, not even a filler, so StrPar comes out one shorter.
void AppendChoice(QString& out, const RadioChoice& group) {
    if (group.hasChoice()) out += QString::number(group.choice());
}

QString UpperHex(quint32 value) {
    return QString::number(value, 16).toUpper();
}

// One StrPar position: either a radio group or the handshake count.
struct Field {
    // A pointer to member lets one table serve both a const set when encoding and a writable one
    // when decoding.
    RadioChoice DeviceSettings::*group = nullptr;  // nullptr: the handshake count
};

// The order of the entries is the order of the characters in StrPar; moving one changes the
// format.
constexpr Field kOlderLayout[] = {
    {&DeviceSettings::RBlenHS},
    {&DeviceSettings::RBlenKO},
    {&DeviceSettings::RBnum},
    {&DeviceSettings::RBwaitKO},
    {&DeviceSettings::RBup},
    {&DeviceSettings::RBwaitHS},
    {nullptr},
    {&DeviceSettings::RBzum},
};

// The older layout without its first position.
constexpr std::span<const Field> Layout(bool verBef33) {
    // Eight positions with verBef33, otherwise seven, beginning with RBlenKO.
    return verBef33 ? std::span<const Field>(kOlderLayout)
                    : std::span<const Field>(kOlderLayout).subspan(1);
}

}  // namespace

DeviceStrings EncodeSettings(const DeviceSettings& set, bool verBef33) {
    DeviceStrings out;
    out.StrCom = QString::number(set.SpeedCB.index());
    if (!verBef33) {
        for (const ListIndex& list : set.CBhs)
            out.StrHS += UpperHex(static_cast<quint32>(list.index()));
    }
    // The handshake count is written as its list index plus 1 in hex: index 0 gives "1", index 9
    // gives "A".
    for (const Field& field : Layout(verBef33)) {
        if (field.group != nullptr)
            AppendChoice(out.StrPar, set.*field.group);
        else
            out.StrPar += UpperHex(static_cast<quint32>(set.HShCountCB.index() + 1));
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

// Writes into set as it goes: when StrPar fails, the speed and the groups before the fault already
// hold new values. A caller that needs all or nothing should decode into a copy.
DecodeResult DecodeSettings(const DeviceStrings& strings, bool verBef33, DeviceSettings& set) {
    const auto failed = [](DecodeResult::Step step, const QString& string, int position) {
        return DecodeResult{step, position, string};
    };

    const std::optional<int> speed = ParseInteger(TrimControls(strings.StrCom), true);
    if (!speed) return failed(DecodeResult::Step::StrCom, strings.StrCom, 0);
    set.SpeedCB.setIndex(*speed);

    if (!verBef33) {
        for (int i = 0; i < 3; ++i) {
            // A missing character and one that is not a hex digit both become -1, so "1A" fails at
            // position 3.
            const int digit = i < strings.StrHS.size() ? HexDigitValue(strings.StrHS[i]) : -1;
            if (digit < 0) return failed(DecodeResult::Step::StrHS, strings.StrHS, i + 1);
            set.CBhs[i].setIndex(digit);
        }
    }

    int position = 0;
    // The layout sets the length: characters of StrPar beyond its last position are not looked at.
    for (const Field& field : Layout(verBef33)) {
        ++position;
        if (position > strings.StrPar.size())
            return failed(DecodeResult::Step::StrPar, strings.StrPar, position);
        const QChar c = strings.StrPar[position - 1];
        if (field.group != nullptr) {
            RadioChoice& group = set.*field.group;
            // Group choices are decimal digits below the group's count: with two buttons "1" is
            // accepted and "2" is a failure.
            const int digit = c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1;
            if (digit < 0 || digit >= group.count())
                return failed(DecodeResult::Step::StrPar, strings.StrPar, position);
            group.choose(digit);
        } else {
            const int digit = HexDigitValue(c);
            if (digit < 0) return failed(DecodeResult::Step::StrPar, strings.StrPar, position);
            // Undoes the plus 1 of the encoding: "A" is 10 and gives index 9, while "0" gives -1.
            set.HShCountCB.setIndex(digit - 1);
        }
    }
    return {};
}
