#include <QTest>

#include "settings/DeviceCodec.h"
#include "settings/IntegerText.h"
#include "settings/SettingsCaptions.h"
#include "support/TestText.h"

using Mutation = void (*)(DeviceSettings&);
// Lets a plain function pointer travel through a QTest column. Only lambdas without captures
// convert to it, and the rows wrap them in Mutation(...) because the streamed type must be the
// column's type.
Q_DECLARE_METATYPE(Mutation)
Q_DECLARE_METATYPE(DecodeResult::Step)

namespace {

// Values for verBef33. With kOlder StrPar has eight positions, RBlenHS first, and StrHS stays
// empty; with kNewer StrPar has seven, without RBlenHS, and StrHS carries the three CBhs digits.
constexpr bool kOlder = true;
constexpr bool kNewer = false;

// A state unlike the defaults in every entry, so a test sees which entries decoding set.
DeviceSettings Distinct() {
    // Each value must stay valid and differ from the default: RBlenHS is 0 here against 2, the
    // handshake index 4 against 1, CBhs 7, 8, 9 against 2, 2, 2. An entry equal to its default
    // would hide whether decoding wrote it.
    DeviceSettings s;
    s.HShCountCB.setIndex(4);
    s.SpeedCB.setIndex(0);
    s.RBlenHS.choose(0);
    s.CBhs[0].setIndex(7);
    s.CBhs[1].setIndex(8);
    s.CBhs[2].setIndex(9);
    s.RBwaitHS.choose(0);
    s.RBlenKO.choose(5);
    s.RBwaitKO.choose(0);
    s.RBzum.choose(0);
    s.RBnum.choose(1);
    s.RBup.choose(1);
    return s;
}

// Distinct() with the entries the module's defaults set on the given firmware.
void DefaultCommon(DeviceSettings& s) {
    // Takes the eight entries both layouts carry from a fresh object. RBlenHS and CBhs are left to
    // the two callers, as each belongs to one layout only.
    const DeviceSettings d;
    s.HShCountCB = d.HShCountCB;
    s.SpeedCB = d.SpeedCB;
    s.RBwaitHS = d.RBwaitHS;
    s.RBlenKO = d.RBlenKO;
    s.RBwaitKO = d.RBwaitKO;
    s.RBzum = d.RBzum;
    s.RBnum = d.RBnum;
    s.RBup = d.RBup;
}
// CBhs keeps the values of Distinct(), since decoding for the older layout must not touch them.
void DefaultOlder(DeviceSettings& s) {
    DefaultCommon(s);
    s.RBlenHS = DeviceSettings().RBlenHS;
}
// RBlenHS keeps the value of Distinct(), since the newer StrPar has no position for it.
void DefaultNewer(DeviceSettings& s) {
    DefaultCommon(s);
    s.CBhs = DeviceSettings().CBhs;
}

}  // namespace

class TestSettingsCodec : public QObject {
    Q_OBJECT

private slots:
    void model_stateOperations_keepAtMostOneChoiceAndValidIndex();
    void encode_data();
    void encode();
    void decode_data();
    void decode();
    void parseInteger_data();
    void parseInteger();
};

void TestSettingsCodec::model_stateOperations_keepAtMostOneChoiceAndValidIndex() {
    RadioChoice group(3, 1);
    group.choose(2);
    QCOMPARE(group.choice(), 2);
    group.unchoose(1);  // not the choice: nothing changes
    QCOMPARE(group.choice(), 2);
    group.unchoose(2);
    QCOMPARE(group.choice(), -1);
    group.choose(3);  // no such choice
    QCOMPARE(group.choice(), -1);

    ListIndex list(4, 3);
    list.setIndex(4);
    QCOMPARE(list.index(), -1);
    list.setIndex(0);
    QCOMPARE(list.index(), 0);
    list.setIndex(-7);
    QCOMPARE(list.index(), -1);

    // A typed tone length selects an item only by the item's caption exactly.
    for (const EntryId id : {EntryId::CBhs0, EntryId::CBhs1, EntryId::CBhs2}) {
        const SettingsEntry& tone = EntryOf(id);
        QCOMPARE(IndexOfValueText(tone, QStringLiteral("230")), 15);
        QCOMPARE(IndexOfValueText(tone, QStringLiteral("100")), 2);
        QCOMPARE(IndexOfValueText(tone, QStringLiteral("105")), -1);
        QCOMPARE(IndexOfValueText(tone, QString()), -1);
    }
}

// The older defaults 21020321 read, by position: RBlenHS 2, RBlenKO 1, RBnum 0, RBwaitKO 2, RBup
// 0, RBwaitHS 3, handshake count 2, RBzum 1. The newer string is the same without the first digit.
void TestSettingsCodec::encode_data() {
    QTest::addColumn<bool>("verBef33");
    QTest::addColumn<Mutation>("change");
    QTest::addColumn<QString>("strCom");
    QTest::addColumn<QString>("strPar");
    QTest::addColumn<QString>("strHS");

    const Mutation none = [](DeviceSettings&) {};
    QTest::newRow("older defaults") << kOlder << none << "3"
                                    << "21020321"
                                    << "";
    QTest::newRow("newer defaults") << kNewer << none << "3"
                                    << "1020321"
                                    << "222";
    // A group without choice writes no character at all, so what follows moves forward: 2, 1, 0,
    // then RBup's 1 where RBwaitKO would be, then 3, 2, 1. Such a string cannot be decoded back by
    // position.
    QTest::newRow("older, RBwaitKO without choice moves RBup to position 4")
        << kOlder << Mutation([](DeviceSettings& s) {
               s.RBwaitKO.clear();
               s.RBup.choose(1);
           })
        << "3"
        << "2101321"
        << "";
    // The count is the one StrPar entry that writes a digit even without a choice, so 2 is all
    // that remains of seven positions.
    QTest::newRow("newer, every group without choice leaves only the count")
        << kNewer << Mutation([](DeviceSettings& s) {
               for (RadioChoice* g :
                    {&s.RBlenKO, &s.RBnum, &s.RBwaitKO, &s.RBup, &s.RBwaitHS, &s.RBzum})
                   g->clear();
           })
        << "3"
        << "2"
        << "222";
    // The digit is the index plus one in hexadecimal: index 9 is ten handshakes, written A.
    QTest::newRow("ten handshakes as upper-case A")
        << kOlder << Mutation([](DeviceSettings& s) { s.HShCountCB.setIndex(9); }) << "3"
        << "210203A1"
        << "";
    QTest::newRow("fifteen handshakes as F")
        << kNewer << Mutation([](DeviceSettings& s) { s.HShCountCB.setIndex(14); }) << "3"
        << "10203F1"
        << "222";
    // Index -1 plus one gives 0, so StrPar keeps its full length, unlike with an empty radio
    // group.
    QTest::newRow("handshake count without item as 0")
        << kNewer << Mutation([](DeviceSettings& s) { s.HShCountCB.setIndex(-1); }) << "3"
        << "1020301"
        << "222";
    // The index -1 comes out as its 32-bit hexadecimal form, eight F between the digits of its
    // neighbours, which makes StrHS ten characters long.
    QTest::newRow("CBhs without item as eight F")
        << kNewer << Mutation([](DeviceSettings& s) { s.CBhs[1].setIndex(-1); }) << "3"
        << "1020321"
        << "2FFFFFFFF2";
    // Here the digit is the index itself, without the plus one of the handshake count: 10, 15 and
    // 0 give A, F and 0.
    QTest::newRow("CBhs upper-case hex") << kNewer << Mutation([](DeviceSettings& s) {
        s.CBhs[0].setIndex(10);
        s.CBhs[1].setIndex(15);
        s.CBhs[2].setIndex(0);
    }) << "3"
                                         << "1020321"
                                         << "AF0";
    QTest::newRow("speed without item as -1")
        << kOlder << Mutation([](DeviceSettings& s) { s.SpeedCB.setIndex(-1); }) << "-1"
        << "21020321"
        << "";
    // CBhs[0] without item would lengthen StrHS on the newer layout; here StrHS stays empty.
    // RBlenHS 3 becomes the leading digit.
    QTest::newRow("older ignores CBhs, newer ignores RBlenHS")
        << kOlder << Mutation([](DeviceSettings& s) {
               s.CBhs[0].setIndex(-1);
               s.RBlenHS.choose(3);
               s.SpeedCB.setIndex(0);
           })
        << "0"
        << "31020321"
        << "";
}

// Applies the row's change to a default set, compares the three strings and, where nothing was
// lost, decodes them again.
void TestSettingsCodec::encode() {
    QFETCH(bool, verBef33);
    QFETCH(Mutation, change);
    DeviceSettings set;
    change(set);

    QFETCH(QString, strCom);
    QFETCH(QString, strPar);
    QFETCH(QString, strHS);

    const DeviceStrings out = EncodeSettings(set, verBef33);
    QCOMPARE(out.StrCom, strCom);
    QCOMPARE(out.StrPar, strPar);
    QCOMPARE(out.StrHS, strHS);

    // Whatever has a choice in every field comes back unchanged.
    const bool complete = out.StrPar.size() == (verBef33 ? 8 : 7) && set.SpeedCB.hasItem() &&
                          set.HShCountCB.hasItem() && (verBef33 || (out.StrHS.size() == 3));
    // A full-length StrPar shows that no group was empty. The count must be asked separately, as
    // its 0 keeps the length, and StrHS has three characters only if no CBhs wrote its eight F.
    if (complete) {
        // Starting from Distinct() makes an entry that decoding forgets show up as a difference.
        // The entry the layout doesn't carry must therefore still hold the value from Distinct().
        DeviceSettings back = Distinct();
        const DecodeResult result = DecodeSettings(out, verBef33, back);
        QVERIFY2(result.ok(), qPrintable(result.describe()));
        DeviceSettings expected = set;
        if (verBef33)
            expected.CBhs = Distinct().CBhs;
        else
            expected.RBlenHS = Distinct().RBlenHS;
        QCOMPARE(Describe(back), Describe(expected));
    }
}

// Decoding goes StrCom, then StrHS on the newer layout, then StrPar, and stops at the first bad
// character with everything before it already stored. The rows fix this order through what has
// changed at each failure. position counts characters from 1 in StrPar and StrHS; it is 0 on
// success and for StrCom.
void TestSettingsCodec::decode_data() {
    QTest::addColumn<bool>("verBef33");
    QTest::addColumn<QString>("strCom");
    QTest::addColumn<QString>("strPar");
    QTest::addColumn<QString>("strHS");
    QTest::addColumn<DecodeResult::Step>("failedAt");
    QTest::addColumn<int>("position");
    QTest::addColumn<Mutation>("expected");  // applied onto Distinct()

    using Step = DecodeResult::Step;
    const Mutation unchanged = [](DeviceSettings&) {};

    // The zz in StrHS would fail on the newer layout; the older one never looks at it.
    QTest::newRow("older defaults") << kOlder << "3"
                                    << "21020321"
                                    << "zz" << Step::None << 0 << Mutation(DefaultOlder);
    QTest::newRow("newer defaults") << kNewer << "3"
                                    << "1020321"
                                    << "222" << Step::None << 0 << Mutation(DefaultNewer);
    // Only the first eight characters count; XY9 behind them is no error.
    QTest::newRow("StrPar longer than the layout")
        << kOlder << "3"
        << "21020321XY9"
        << "" << Step::None << 0 << Mutation(DefaultOlder);
    QTest::newRow("blanks around StrCom 2 select 9600")
        << kNewer << " \t2\r\n"
        << "1020321"
        << "222" << Step::None << 0 << Mutation([](DeviceSettings& s) {
               DefaultNewer(s);
               s.SpeedCB.setIndex(2);
           });
    // A number outside the list is no failure: the speed loses its item and the other strings are
    // still decoded. Only text that is no number stops at StrCom.
    QTest::newRow("StrCom 7 leaves no speed and goes on")
        << kNewer << "7"
        << "1020321"
        << "222" << Step::None << 0 << Mutation([](DeviceSettings& s) {
               DefaultNewer(s);
               s.SpeedCB.setIndex(-1);
           });
    QTest::newRow("StrCom hex after $") << kOlder << "$1"
                                        << "21020321"
                                        << "" << Step::None << 0 << Mutation([](DeviceSettings& s) {
                                               DefaultOlder(s);
                                               s.SpeedCB.setIndex(1);
                                           });
    // A failure at StrCom comes before anything is stored, so even the valid StrPar and StrHS of
    // these rows leave no trace.
    QTest::newRow("empty StrCom changes nothing") << kNewer << ""
                                                  << "1020321"
                                                  << "222" << Step::StrCom << 0 << unchanged;
    QTest::newRow("StrCom letter changes nothing") << kOlder << "a"
                                                   << "21020321"
                                                   << "" << Step::StrCom << 0 << unchanged;
    QTest::newRow("StrCom digit and letter changes nothing")
        << kOlder << "2a"
        << "21020321"
        << "" << Step::StrCom << 0 << unchanged;
    // RBlenHS has choices 0 to 3, so 4 fails at the first position. The speed was stored before
    // StrPar was looked at.
    QTest::newRow("older StrPar beginning with 4: speed only")
        << kOlder << "3"
        << "41020321"
        << "" << Step::StrPar << 1 << Mutation([](DeviceSettings& s) { s.SpeedCB.setIndex(3); });
    // The five digits set RBlenKO, RBnum, RBwaitKO, RBup and RBwaitHS; the missing sixth is the
    // count, hence position 6. The count and RBzum are saved before DefaultNewer overwrites them
    // and put back afterwards.
    QTest::newRow("newer StrPar of 5: CBhs and positions 1 to 5")
        << kNewer << "2"
        << "10203"
        << "345" << Step::StrPar << 6 << Mutation([](DeviceSettings& s) {
               const int count = s.HShCountCB.index();
               const RadioChoice zum = s.RBzum;
               DefaultNewer(s);
               s.SpeedCB.setIndex(2);
               s.CBhs[0].setIndex(3);
               s.CBhs[1].setIndex(4);
               s.CBhs[2].setIndex(5);
               s.HShCountCB.setIndex(count);
               s.RBzum = zum;
           });
    QTest::newRow("newer empty StrPar: CBhs only")
        << kNewer << "3"
        << ""
        << "111" << Step::StrPar << 1 << Mutation([](DeviceSettings& s) {
               s.SpeedCB.setIndex(3);
               for (ListIndex& l : s.CBhs) l.setIndex(1);
           });
    QTest::newRow("older empty StrPar: speed only")
        << kOlder << "1"
        << ""
        << "" << Step::StrPar << 1 << Mutation([](DeviceSettings& s) { s.SpeedCB.setIndex(1); });
    QTest::newRow("count a selects ten")
        << kOlder << "3"
        << "210203a1"
        << "" << Step::None << 0 << Mutation([](DeviceSettings& s) {
               DefaultOlder(s);
               s.HShCountCB.setIndex(9);
           });
    QTest::newRow("count A selects ten")
        << kNewer << "3"
        << "10203A1"
        << "222" << Step::None << 0 << Mutation([](DeviceSettings& s) {
               DefaultNewer(s);
               s.HShCountCB.setIndex(9);
           });
    // The counterpart of encoding no item as 0: 0 minus one is index -1, accepted without failure.
    QTest::newRow("count 0 leaves no item")
        << kNewer << "3"
        << "1020301"
        << "222" << Step::None << 0 << Mutation([](DeviceSettings& s) {
               DefaultNewer(s);
               s.HShCountCB.setIndex(-1);
           });
    // G stands at position 7 of the older layout. The six groups before it are set, while the
    // count and RBzum behind it keep their old values.
    QTest::newRow("count not a hex digit")
        << kOlder << "3"
        << "210203G1"
        << "" << Step::StrPar << 7 << Mutation([](DeviceSettings& s) {
               const DeviceSettings before = s;
               DefaultOlder(s);
               s.HShCountCB = before.HShCountCB;
               s.RBzum = before.RBzum;
           });
    // 2 and 1 are stored as RBlenHS and RBlenKO before 9 fails as RBnum, so the remaining digits
    // are not applied.
    QTest::newRow("RBnum digit beyond its choices")
        << kOlder << "3"
        << "21920321"
        << "" << Step::StrPar << 3 << Mutation([](DeviceSettings& s) {
               s.SpeedCB.setIndex(3);
               s.RBlenHS.choose(2);
               s.RBlenKO.choose(1);
           });
    // RBzum has only choices 0 and 1. Being last, its failure leaves all the other entries
    // decoded.
    QTest::newRow("RBzum 2 fails at the last position")
        << kNewer << "3"
        << "1020322"
        << "222" << Step::StrPar << 7 << Mutation([](DeviceSettings& s) {
               const RadioChoice zum = s.RBzum;
               DefaultNewer(s);
               s.RBzum = zum;
           });
    // CBhs already holds the new values, which shows that StrHS is decoded ahead of StrPar.
    QTest::newRow("hex letter in a radio position")
        << kNewer << "3"
        << "A020321"
        << "222" << Step::StrPar << 1 << Mutation([](DeviceSettings& s) {
               s.SpeedCB.setIndex(3);
               s.CBhs = DeviceSettings().CBhs;
           });
    QTest::newRow("StrHS mixed case hex digits")
        << kNewer << "3"
        << "1020321"
        << "aBf" << Step::None << 0 << Mutation([](DeviceSettings& s) {
               DefaultNewer(s);
               s.CBhs[0].setIndex(10);
               s.CBhs[1].setIndex(11);
               s.CBhs[2].setIndex(15);
           });
    // The first digit, 2, is stored at once and stays. StrPar is valid but never reached, so its
    // entries keep the values of Distinct().
    QTest::newRow("StrHS bad second digit keeps the first")
        << kNewer << "1"
        << "1020321"
        << "2G2" << Step::StrHS << 2 << Mutation([](DeviceSettings& s) {
               s.SpeedCB.setIndex(1);
               s.CBhs[0].setIndex(2);
           });
    // A missing character is reported at the position where it should stand: 4 and 5 are stored,
    // the third is absent.
    QTest::newRow("StrHS too short") << kNewer << "3"
                                     << "1020321"
                                     << "45" << Step::StrHS << 3 << Mutation([](DeviceSettings& s) {
                                            s.SpeedCB.setIndex(3);
                                            s.CBhs[0].setIndex(4);
                                            s.CBhs[1].setIndex(5);
                                        });
    QTest::newRow("older firmware ignores StrHS")
        << kOlder << "3"
        << "21020321"
        << "" << Step::None << 0 << Mutation(DefaultOlder);
}

// Decodes into Distinct() and compares with a second Distinct() changed by the row, so entries
// that should stay untouched are checked as well.
void TestSettingsCodec::decode() {
    QFETCH(bool, verBef33);
    QFETCH(DecodeResult::Step, failedAt);
    QFETCH(int, position);
    QFETCH(Mutation, expected);
    QFETCH(QString, strCom);
    QFETCH(QString, strPar);
    QFETCH(QString, strHS);

    DeviceSettings set = Distinct();
    const DecodeResult result = DecodeSettings({strCom, strPar, strHS}, verBef33, set);

    QCOMPARE(result.failedAt, failedAt);
    QCOMPARE(result.position, position);
    DeviceSettings want = Distinct();
    expected(want);
    // The descriptions come first because a mismatch then prints both texts; the plain comparison
    // after it can only say that the sets differ.
    QCOMPARE(Describe(set), Describe(want));
    QVERIFY(set == want);
}

// The flag zeroX admits the prefix 0x; $ and x mark hexadecimal either way. A sign may stand
// before the prefix, as in -$10 for -16. In rows that are not valid the value 0 is only a filler.
void TestSettingsCodec::parseInteger_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("zeroX");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    QTest::newRow("decimal") << "19" << true << true << 19;
    QTest::newRow("signs") << "-19" << true << true << -19;
    QTest::newRow("plus") << "+0" << true << true << 0;
    QTest::newRow("dollar hex") << "$1f" << false << true << 31;
    QTest::newRow("x hex") << "X1F" << false << true << 31;
    QTest::newRow("signed hex") << "-$10" << false << true << -16;
    QTest::newRow("0x hex where allowed") << "0x1A" << true << true << 26;
    QTest::newRow("0X hex where allowed") << "-0X1a" << true << true << -26;
    QTest::newRow("0x hex elsewhere") << "0x1A" << false << false << 0;
    // Hexadecimal may fill all 32 bits and is then taken as signed, so $FFFFFFFF is -1. A ninth
    // significant digit is refused, as is a decimal beyond the int range.
    QTest::newRow("32-bit hex wraps") << "$FFFFFFFF" << true << true << -1;
    QTest::newRow("hex beyond 32 bits") << "$100000000" << true << false << 0;
    QTest::newRow("largest decimal") << "2147483647" << true << true << 2147483647;
    // Written as a difference because 2147483648 doesn't fit an int, and the minus sign would
    // apply only after the literal.
    QTest::newRow("smallest decimal") << "-2147483648" << true << true << int(-2147483647 - 1);
    QTest::newRow("decimal overflow") << "2147483648" << true << false << 0;
    QTest::newRow("empty") << "" << true << false << 0;
    QTest::newRow("sign only") << "-" << true << false << 0;
    QTest::newRow("prefix only") << "$" << true << false << 0;
    QTest::newRow("0x only") << "0x" << true << false << 0;
    QTest::newRow("inner blank") << "1 2" << true << false << 0;
    // Blanks are refused here, although DecodeSettings accepts them around StrCom.
    QTest::newRow("blank before") << " 1" << true << false << 0;
    QTest::newRow("fraction") << "1.5" << true << false << 0;
    QTest::newRow("hex digit in decimal") << "1A" << true << false << 0;
    // An Arabic-Indic one: a digit to Unicode, but only ASCII digits count as a number.
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("\u0661") << true << false << 0;
}

void TestSettingsCodec::parseInteger() {
    QFETCH(QString, text);
    QFETCH(bool, zeroX);
    QFETCH(bool, valid);
    QFETCH(int, value);
    const std::optional<int> parsed = ParseInteger(text, zeroX);
    QCOMPARE(parsed.has_value(), valid);
    // An empty optional must not be dereferenced, so rows that are not valid end with the check
    // above.
    if (parsed) QCOMPARE(*parsed, value);
}

QTEST_GUILESS_MAIN(TestSettingsCodec)
#include "tst_settingscodec.moc"
