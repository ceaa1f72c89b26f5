// Finding text in the exchange log store and taking lines out of it as copied text.
#include <QRandomGenerator>
#include <QTest>

#include "ui/ExchangeLog.h"

// Checks the log store's text search and its copying of lines. The search cases come as a data
// table over small logs: each row gives the lines, the text, the starting row, the direction and
// the row expected, with -1 for no match. A larger test then compares the search with a plain
// string search over a big generated log, to cover what small logs cannot reach. Every test fills
// a log of its own through one helper, so no state passes between tests or rows.
class tst_logfind : public QObject {
    Q_OBJECT

private slots:
    void find_rowHoldingText_data();
    void find_rowHoldingText();
    void find_agreesWithStringSearch_acrossChunksAndLongLines();
    void text_linesWithCrLfAsSaved_data();
    void text_linesWithCrLfAsSaved();

private:
    // Drain must come after the posting and before any query: only then does the count have to
    // equal the number of lines. A failed QCOMPARE returns from this helper alone, so the calling
    // test runs on but is already recorded as failed.
    void fill(ExchangeLog& log, const QStringList& lines) {
        for (const QString& line : lines) log.Post(line);
        log.Drain();
        QCOMPARE(log.Count(), lines.size());
    }
};

void tst_logfind::find_rowHoldingText_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("expected");

    // The expected rows below are indexes into this list, 0 to 6, so adding or moving a line
    // shifts them. "OK" ends rows 2, 4 and 6, which lets one text tell forward from backward.
    const QStringList commands{
        "$$$: ",       "#com<<-: +sp",    "@com->>: OK", "#com<<-: +v", "@com->>: VER 02.001.033OK",
        "#com<<-: +p", "@com->>: 3,5,2OK"};
    QTest::newRow("ASCII, other case") << commands << "+SP" << 0 << true << 1;
    QTest::newRow("from the row itself") << commands << "com->>" << 2 << true << 2;
    // Row 3 is "#com<<-: +v" and does not match, so the search moves on to row 4 and must not
    // report the earlier match in row 2.
    QTest::newRow("forward skips the rows before") << commands << "ok" << 3 << true << 4;
    QTest::newRow("backward skips the rows after") << commands << "ok" << 3 << false << 2;
    QTest::newRow("forward goes round the end") << commands << "+sp" << 2 << true << 1;
    // Going down from row 5 passes 4, 3, 2, 1 and 0 without a match, then wraps to row 6, the only
    // line with "3,5".
    QTest::newRow("backward goes round the start") << commands << "3,5" << 5 << false << 6;
    // With seven rows, 7 is one past the last. The search starts at row 0, which has no "#com",
    // and stops at row 1.
    QTest::newRow("from past the end: the first row") << commands << "#com" << 7 << true << 1;
    // Here -1 is a starting point, not a result: the search begins at row 6, which starts with
    // "@com", and goes down to row 5.
    QTest::newRow("from before the start backward: the last row")
        << commands << "#com" << -1 << false << 5;
    QTest::newRow("at the line's very end") << commands << "033ok" << 0 << true << 4;
    QTest::newRow("at the line's very start") << commands << "$$$" << 3 << true << 0;
    QTest::newRow("nowhere") << commands << "+h" << 0 << true << -1;
    // An empty text finds nothing, although QString::contains would report it in every line. The
    // reference search further down therefore can't be used with an empty text.
    QTest::newRow("empty text") << commands << "" << 0 << true << -1;
    QTest::newRow("empty log") << QStringList() << "ok" << 0 << true << -1;
    QTest::newRow("longer than every line") << commands << QString(60, u'O') << 0 << true << -1;
    // Lines lie one after another in the store: a match may not run from one into the next.
    QTest::newRow("not across two lines") << QStringList{"ab", "cd"} << "bc" << 0 << true << -1;
    // In "FFFFFG" the tries at offsets 0, 1 and 2 match two letters and then meet F in place of G;
    // the match begins at offset 3. A search that skipped past the letters already matched could
    // miss it.
    QTest::newRow("a run that first falls short")
        << QStringList{"FFFFF:5A", "FFFFFG"} << "ffg" << 0 << true << 1;

    const QStringList russian{"ошибка обмена", "ОШИБКА ОБМЕНА", "Прибор Не Отвечает",
                              "ёлка",          "ЪЭЮЯ",          "съешь же ещё этих мягких"};
    // Starts at row 1 because row 0 holds the same words in lower case and would match first.
    QTest::newRow("Cyrillic lower finds upper") << russian << "ошибка" << 1 << true << 1;
    QTest::newRow("Cyrillic upper finds lower") << russian << "ОБМЕНА" << 0 << true << 0;
    QTest::newRow("Cyrillic mixed case") << russian << "не отвечает" << 0 << true << 2;
    QTest::newRow("Ё and ё") << russian << "ЁЛ" << 0 << true << 3;
    // Р…Я and р…я lie in different UTF-8 lead bytes.
    QTest::newRow("ъэюя, cases in other lead bytes") << russian << "ъэюя" << 0 << true << 4;
    // The text mixes letters whose two cases share a UTF-8 lead byte, such as И and и, with
    // letters whose cases do not, such as Т and т.
    QTest::newRow("ЭТИХ МЯГКИХ") << russian << "ЭТИХ МЯГКИХ" << 0 << true << 5;
    QTest::newRow("Cyrillic and Latin apart") << russian << "OSHIBKA" << 0 << true << -1;
    QTest::newRow("Cyrillic O is not Latin O")
        << QStringList{"@com->>: OK", "@com->>: ОК"} << "ок" << 0 << true << 1;
    // A dotless i's upper case is one byte shorter: it is looked for as it is.
    QTest::newRow("cases of unequal length: as typed")
        << QStringList{"I", "ı"} << QStringLiteral("ı") << 0 << true << 1;
    // CR and LF within a line are ordinary characters to the search; the match in row 1 runs
    // across both.
    QTest::newRow("control characters inside a line")
        << QStringList{"x", "@com->> >>: 01\r\n02"} << "01\r\n0" << 0 << true << 1;
}

void tst_logfind::find_rowHoldingText() {
    QFETCH(QStringList, lines);
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(bool, forward);
    QFETCH(int, expected);
    ExchangeLog log;
    fill(log, lines);
    QCOMPARE(log.Find(text, from, forward), expected);
}

void tst_logfind::find_agreesWithStringSearch_acrossChunksAndLongLines() {
    // Enough lines for several of the store's chunks, one line longer than a chunk, and
    // words that recur in either case, against a search over each line made a string.
    const QStringList words{"+sp", "OK", "ok",   "Ошибка", "ОШИБКА", "ошибка", "VER",
                            "ёж",  "Ёж", "12.5", "FFFF",   "ff",     "ЯР",     "яр"};
    // The fixed seed gives the same lines on every run, so a reported mismatch can be repeated.
    QRandomGenerator random(14);
    QStringList lines;
    for (int i = 0; i < 12000; ++i) {
        QString line = QStringLiteral("2026.01.02 03:04:%1.%2 #com<<-: ")
                           .arg(i % 60, 2, 10, QLatin1Char('0'))
                           .arg(i % 1000, 3, 10, QLatin1Char('0'));
        // Zero to three words follow the prefix, each with a space after it, so a text such as "ok
        // ok" can match only where two words happen to stand side by side.
        const int count = int(random.bounded(4));
        for (int w = 0; w < count; ++w)
            line += words.at(int(random.bounded(words.size()))) + QLatin1Char(' ');
        // The only line with "конец" or "xxxК". The second text also makes the search go through
        // 307,200 x characters, where each early try matches three of them and then fails on the
        // fourth.
        if (i == 7000) line += QString(300 * 1024, u'x') + QStringLiteral("КОНЕЦ");
        lines << line;
    }
    ExchangeLog log;
    fill(log, lines);

    // The reference visits each row once, starting with the given one, and so defines the wrapping
    // that Find must follow. It expects a start within the log; the starts used below all are.
    const auto expected = [&](const QString& text, int from, bool forward) {
        const int count = lines.size();
        for (int step = 0; step < count; ++step) {
            // Adding count keeps the left side of % from going negative: backward from row 0, step
            // 1 gives (0 - 1 + 12000) % 12000 = 11999.
            const int row = forward ? (from + step) % count : (from - step + count) % count;
            if (lines.at(row).contains(text, Qt::CaseInsensitive)) return row;
        }
        return -1;
    };
    const QStringList texts{"ошибка ок", "ОК",   "ok ok", "Ёж ЯР", "+SP VER", "ff ff",
                            "конец",     "xxxК", "нигде", "12.5 ", "05.999",  "ffff ffff"};
    for (const QString& text : texts) {
        // The starts take in both ends of the log, the long row 7000 and the row after it. Forward
        // from 7001, "конец" is found only on the last of 12000 steps.
        for (const int from : {0, 1, 5999, 7000, 7001, 11999}) {
            for (const bool forward : {true, false}) {
                const int found = log.Find(text, from, forward);
                // With 12 texts, 6 starts and 2 directions there are 144 cases in one test
                // function, so the failure message has to name the case itself.
                if (found != expected(text, from, forward))
                    QFAIL(qPrintable(QStringLiteral("\"%1\" from %2 %3: %4, expected %5")
                                         .arg(text)
                                         .arg(from)
                                         .arg(forward ? "forward" : "backward")
                                         .arg(found)
                                         .arg(expected(text, from, forward))));
            }
        }
    }
}

void tst_logfind::text_linesWithCrLfAsSaved_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one line") << 1 << 1 << QStringLiteral("два\r\n");
    // Both ends of the range are included. Row 2 has a CR LF of its own, so three log lines come
    // out as four lines of text.
    QTest::newRow("a run, CR LF inside kept")
        << 1 << 3 << QStringLiteral("два\r\n01\r\n02\r\nfour\r\n");
    QTest::newRow("every line") << 0 << 3 << QStringLiteral("one\r\nдва\r\n01\r\n02\r\nfour\r\n");
    // The log ends at row 3, so a last row of 9 gives the same text as 3 would.
    QTest::newRow("clipped to the log") << 2 << 9 << QStringLiteral("01\r\n02\r\nfour\r\n");
    // A last row before the first yields an empty string; the two are not swapped.
    QTest::newRow("nothing") << 2 << 1 << QString();
}

void tst_logfind::text_linesWithCrLfAsSaved() {
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, expected);
    ExchangeLog log;
    fill(log, {"one", "два", "01\r\n02", "four"});
    QCOMPARE(log.Text(first, last), expected);
}

QTEST_GUILESS_MAIN(tst_logfind)
#include "tst_logfind.moc"
