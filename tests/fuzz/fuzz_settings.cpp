// Decoding of the module's settings replies StrCom, StrPar and StrHS, both generations.
// Input: "StrCom|StrPar|StrHS" (StrHS takes the rest, '|' included), read as Latin-1 and,
// where that differs, as UTF-8. Every input is decoded with both layouts onto three start
// sets and compared with a decoder written here from the string rules.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "settings/DeviceCodec.h"

namespace {

using Step = DecodeResult::Step;

// Positions of StrPar, older layout; the newer one drops the first. 'C' is the handshake
// count, the letters name the radio groups.
constexpr char kOlderLayout[] = "LKNWUPCZ";

// The string is static because the returned views point into it. The older layout has 8 positions,
// the newer one 7, starting at 'K'.
QStringView LayoutOf(bool verBef33) {
    static const QString older = QString::fromLatin1(kOlderLayout);
    return verBef33 ? QStringView(older) : QStringView(older).sliced(1);
}

// A template so that a const set yields a const group and a mutable set one that can be changed.
// 'Z' is served by the default branch, and 'C' would land there too, so callers must sort out 'C'
// first.
template <class Settings>
auto& GroupOf(Settings& set, QChar letter) {
    switch (letter.toLatin1()) {
        case 'L':
            return set.RBlenHS;
        case 'K':
            return set.RBlenKO;
        case 'N':
            return set.RBnum;
        case 'W':
            return set.RBwaitKO;
        case 'U':
            return set.RBup;
        case 'P':
            return set.RBwaitHS;
        default:
            return set.RBzum;
    }
}

// Takes either letter case and returns -1 for anything else; callers use that as the mark of a bad
// character.
int Hex(QChar c) {
    static const QString digits = QStringLiteral("0123456789ABCDEF");
    const qsizetype upper = digits.indexOf(c);
    if (upper >= 0) return static_cast<int>(upper);
    const qsizetype lower = QStringLiteral("abcdef").indexOf(c);
    return lower >= 0 ? static_cast<int>(lower) + 10 : -1;
}

// Strips control characters as well as spaces, as everything up to 0x20 goes. Only StrCom is read
// this way; in the other strings a space counts as a position.
QStringView Trimmed(QStringView text) {
    while (!text.isEmpty() && text.front().unicode() <= 0x20) text = text.sliced(1);
    while (!text.isEmpty() && text.back().unicode() <= 0x20) text.chop(1);
    return text;
}

// The default value means a complete decode. Both members are compared with failedAt and position
// of the real result.
struct Outcome {
    Step step = Step::None;
    int position = 0;
};

// Writes each entry as soon as it is read, so after a failure the set holds the new values up to
// that point and the start values beyond it. The order StrCom, StrHS, StrPar is therefore part of
// what is compared. Positions count from 1, with 0 for StrCom.
Outcome ReferenceDecode(const DeviceStrings& s, bool verBef33, DeviceSettings& set) {
    const std::optional<int> speed = ReferenceInteger(Trimmed(s.StrCom), true);
    if (!speed) return {Step::StrCom, 0};
    set.SpeedCB.setIndex(*speed);
    if (!verBef33) {
        for (int i = 0; i < 3; ++i) {
            // A string that ends early fails at the first missing position: "12" gives StrHS at
            // position 3. Characters after the third are ignored.
            const int digit = i < s.StrHS.size() ? Hex(s.StrHS[i]) : -1;
            if (digit < 0) return {Step::StrHS, i + 1};
            set.CBhs[i].setIndex(digit);
        }
    }
    const QStringView layout = LayoutOf(verBef33);
    for (int p = 0; p < layout.size(); ++p) {
        if (p >= s.StrPar.size()) return {Step::StrPar, p + 1};
        const QChar c = s.StrPar[p];
        if (layout[p] == u'C') {
            const int digit = Hex(c);
            if (digit < 0) return {Step::StrPar, p + 1};
            // '0' stands for no item (-1) and '1' for index 0, so the digit is one above the
            // index.
            set.HShCountCB.setIndex(digit - 1);
        } else {
            RadioChoice& group = GroupOf(set, layout[p]);
            const int digit = c >= u'0' && c <= u'9' ? c.unicode() - u'0' : -1;
            // Groups take decimal digits below their own size: RBlenHS with 4 choices accepts '0'
            // to '3', and '4' fails at its position.
            if (digit < 0 || digit >= group.count()) return {Step::StrPar, p + 1};
            group.choose(digit);
        }
    }
    return {};
}

// The entries the strings of a generation carry, taken from from; the rest from onto.
DeviceSettings WithLayoutEntries(DeviceSettings onto, const DeviceSettings& from, bool verBef33) {
    onto.SpeedCB = from.SpeedCB;
    onto.HShCountCB = from.HShCountCB;
    if (!verBef33) onto.CBhs = from.CBhs;
    for (QChar letter : LayoutOf(verBef33)) {
        // 'C' is skipped because GroupOf would return RBzum for it; the count has been copied
        // above.
        if (letter != u'C') GroupOf(onto, letter) = GroupOf(from, letter);
    }
    return onto;
}

// Speed and handshake count are left out on purpose: without an item they still have a form in the
// strings, "-1" in StrCom and '0' in StrPar, and so can be decoded again.
bool CarriesEverything(const DeviceSettings& set, bool verBef33) {
    for (QChar letter : LayoutOf(verBef33)) {
        if (letter != u'C' && !GroupOf(set, letter).hasChoice()) return false;
    }
    if (!verBef33) {
        for (const ListIndex& list : set.CBhs) {
            if (!list.hasItem()) return false;
        }
    }
    return true;
}

QString Show(const DeviceStrings& s) {
    return QStringLiteral("StrCom \"%1\" StrPar \"%2\" StrHS \"%3\"")
        .arg(s.StrCom, s.StrPar, s.StrHS);
}

// Encoding never fails, and its lengths follow from which entries have a state.
void CheckEncoding(const DeviceSettings& set, bool verBef33) {
    const DeviceStrings s = EncodeSettings(set, verBef33);
    FUZZ_CHECK_MSG(s.StrCom == QString::number(set.SpeedCB.index()), Show(s));
    qsizetype chosen = 0;
    for (QChar letter : LayoutOf(verBef33)) {
        if (letter != u'C' && GroupOf(set, letter).hasChoice()) ++chosen;
    }
    // The extra character is the handshake count, which is written even without an item. A group
    // without a choice adds nothing.
    FUZZ_CHECK_MSG(s.StrPar.size() == chosen + 1, Show(s) + u' ' + Describe(set));
    qsizetype hsLength = 0;
    if (!verBef33) {
        // A list with an item takes one character, one without takes eight: two set and one empty
        // make 10.
        for (const ListIndex& list : set.CBhs) hsLength += list.hasItem() ? 1 : 8;
    }
    FUZZ_CHECK_MSG(s.StrHS.size() == hsLength, Show(s));
    for (QChar c : s.StrPar + s.StrHS) FUZZ_CHECK_MSG(Hex(c) >= 0 && !c.isLower(), Show(s));

    // A group without a choice shortens StrPar and shifts the positions after it, and an empty
    // list does the same to StrHS with its eight characters. Such strings need not decode to the
    // same set, so the round trip ends here.
    if (!CarriesEverything(set, verBef33)) return;
    DeviceSettings decoded = EmptySet();
    const DecodeResult r = DecodeSettings(s, verBef33, decoded);
    FUZZ_CHECK_MSG(r.ok(), Show(s) + u' ' + r.describe());
    FUZZ_CHECK_MSG(decoded == WithLayoutEntries(EmptySet(), set, verBef33),
                   Show(s) + u' ' + Describe(decoded));
}

void CheckDecode(const DeviceStrings& strings, bool verBef33, const DeviceSettings& start) {
    DeviceSettings set = start;
    const DecodeResult r = DecodeSettings(strings, verBef33, set);
    CheckValidSet(set);
    const QString where =
        Show(strings) + (verBef33 ? QStringLiteral(" older") : QStringLiteral(" newer"));

    // A second decode from the same start must agree in full, which shows that nothing is carried
    // over from one call to the next.
    DeviceSettings again = start;
    const DecodeResult r2 = DecodeSettings(strings, verBef33, again);
    FUZZ_CHECK_MSG(again == set && r2.failedAt == r.failedAt && r2.position == r.position, where);

    DeviceSettings expected = start;
    const Outcome o = ReferenceDecode(strings, verBef33, expected);
    FUZZ_CHECK_MSG(r.failedAt == o.step && r.position == o.position,
                   where + u' ' + r.describe() +
                       QStringLiteral(" expected step %1 at %2")
                           .arg(static_cast<int>(o.step))
                           .arg(o.position));
    FUZZ_CHECK_MSG(set == expected, where + u'\n' + Describe(set) + u'\n' + Describe(expected));
    // StrCom is read before any entry is written, so its failure must leave the start set
    // untouched.
    if (r.failedAt == Step::StrCom) FUZZ_CHECK_MSG(set == start, where);

    if (!r.ok()) {
        // The result must name the whole string as passed in, so for StrCom that is the text
        // before trimming.
        const QString& failed = r.failedAt == Step::StrCom  ? strings.StrCom
                                : r.failedAt == Step::StrHS ? strings.StrHS
                                                            : strings.StrPar;
        FUZZ_CHECK_MSG(r.string == failed, where);
        // The log shows the string as received, whatever it holds.
        FUZZ_CHECK_MSG(r.describe().contains(r.string), r.describe());
        return;
    }

    // A full decode leaves every carried entry with a state, so its encoding says it all.
    const DeviceStrings encoded = EncodeSettings(set, verBef33);
    FUZZ_CHECK_MSG(encoded.StrPar.size() == LayoutOf(verBef33).size(),
                   where + u' ' + Show(encoded));
    FUZZ_CHECK_MSG(encoded.StrHS.size() == (verBef33 ? 0 : 3), where + u' ' + Show(encoded));
    // Decoding over the set itself must change nothing. The decode onto an empty set below shows
    // in addition that the strings alone carry these entries, and that those outside the layout
    // stay empty: RBlenHS for the newer one, CBhs for the older.
    DeviceSettings redecoded = set;
    FUZZ_CHECK_MSG(DecodeSettings(encoded, verBef33, redecoded).ok() && redecoded == set,
                   where + u' ' + Show(encoded));
    DeviceSettings fresh = EmptySet();
    FUZZ_CHECK_MSG(DecodeSettings(encoded, verBef33, fresh).ok() &&
                       fresh == WithLayoutEntries(EmptySet(), set, verBef33),
                   where + u' ' + Show(encoded));
    // The two sets may differ in entries outside the layout, so equal strings show that those have
    // no influence on the encoding.
    FUZZ_CHECK_MSG(EncodeSettings(fresh, verBef33) == encoded, where + u' ' + Show(encoded));
}

// Without enough bars the remaining strings stay empty: "3|01" gives StrCom "3", StrPar "01" and
// an empty StrHS.
DeviceStrings Split(const QString& text) {
    DeviceStrings s;
    const qsizetype first = text.indexOf(u'|');
    if (first < 0) {
        s.StrCom = text;
        return s;
    }
    s.StrCom = text.left(first);
    const qsizetype second = text.indexOf(u'|', first + 1);
    if (second < 0) {
        s.StrPar = text.mid(first + 1);
        return s;
    }
    s.StrPar = text.mid(first + 1, second - first - 1);
    s.StrHS = text.mid(second + 1);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const DeviceSettings starts[] = {DeviceSettings::Defaults(), EmptySet(),
                                     ScrambledSet(InputHash(data, size))};
    const QString latin1 = QString::fromLatin1(bytes);
    const QString utf8 = QString::fromUtf8(bytes);
    for (const QString* text : {&latin1, &utf8}) {
        // Plain ASCII reads the same both ways, so the second pass would only repeat the first.
        if (text == &utf8 && utf8 == latin1) break;
        const DeviceStrings strings = Split(*text);
        for (bool verBef33 : {true, false}) {
            for (const DeviceSettings& start : starts) CheckDecode(strings, verBef33, start);
        }
    }
    // The scrambled set can have entries without a state, which a completed decode does not leave
    // among the carried ones. This covers how the encoder writes them.
    for (bool verBef33 : {true, false}) CheckEncoding(starts[2], verBef33);
    return 0;
}
