// The exchange log store: line formation, the hand-over from another thread, saving.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#endif

#include "support/CliRun.h"
#include "support/SimProcess.h"
#include "support/TestFiles.h"
#include "ui/ExchangeLog.h"
#include "ui/TimeFuncs.h"

namespace {

// Sets environment variables (an empty value unsets one) while it lives.
class EnvironmentScope {
public:
    // Saves each variable before changing it. The names given should differ: for a name listed
    // twice the second saved value would be the first new one, and the destructor would leave that
    // behind.
    explicit EnvironmentScope(const QList<std::pair<const char*, QString>>& values) {
        for (const auto& [name, value] : values) {
            // qgetenv gives an empty array both for an unset variable and for an empty one, so
            // whether it was set is kept separately.
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value.toUtf8());
        }
    }
    // Puts back the old values, and unsets what was not set before rather than leaving it empty.
    ~EnvironmentScope() {
        for (const Saved& saved : m_saved) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }
    // A copy would restore the same variables a second time, perhaps after someone else had
    // changed them.
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    struct Saved {
        // Only the pointer is kept, so the name must outlive the scope; string literals do.
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> m_saved;
};

// The stamp with colons, not anchored: each user adds the start and the end it needs. The digit
// counts are fixed, so a missing leading zero fails the match.
const QString kStampPattern = QStringLiteral(R"(\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2}\.\d{3})");

}  // namespace

// Each test works on a store and a folder of its own. The store belongs to the test's thread:
// lines handed over by Post or Log appear in it only when that thread drains them, directly or by
// running its events.
class tst_exchangelog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formLine_trimsTextKeepsMark_data();
    void formLine_trimsTextKeepsMark();
    void timeStamp_isZeroPaddedLocalTime();
    void getTimeStamp_isNowInStampShape();
    void timeSeparator_oneMarkAfterTheHoursElseColon_data();
    void timeSeparator_oneMarkAfterTheHoursElseColon();
    void cliLog_stampsKeepTheirShapeInEveryLocale_data();
    void cliLog_stampsKeepTheirShapeInEveryLocale();
    void log_appendsStampedLineOnlyOnOwnerThread();
    void handOver_keepsCallOrderWhileOwnerIsBlocked();
    void handOver_postsOneCallPerBatch();
    void clear_removesEveryLineAndSaysSo();

    void save_writesLinesWithCrLfInCodePage_data();
    void save_writesLinesWithCrLfInCodePage();
    void save_unwritableTarget_reportsReason_data();
    void save_unwritableTarget_reportsReason();
    void save_failingWrite_leavesOldFileIntact_data();
    void save_failingWrite_leavesOldFileIntact();

private:
    // Puts the lines into the store at once, without the event loop. Expects an empty store.
    void fill(const QStringList& lines);

    std::unique_ptr<ExchangeLog> m_log;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before every test function and again for every data row, so no row sees the
// lines or files of another.
void tst_exchangelog::init() {
    m_log = std::make_unique<ExchangeLog>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_exchangelog::cleanup() {
    m_log.reset();
    m_dir.reset();
}

// Post takes a line as it stands, without stamp or mark, and Drain moves what was posted into the
// store in this thread. The count is compared with the new lines alone, so earlier lines would
// make it fail.
void tst_exchangelog::fill(const QStringList& lines) {
    for (const QString& line : lines) m_log->Post(line);
    m_log->Drain();
    QCOMPARE(m_log->Count(), lines.size());
}

// The line is the stamp, a blank, the mark, a colon, a blank and the trimmed text. Trimming takes
// characters up to code 32 from both ends only and leaves the mark alone.
void tst_exchangelog::formLine_trimsTextKeepsMark_data() {
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString s = QStringLiteral("2026.01.02 03:04:05.006");
    auto row = [](const char* name, const QString& mark, const QString& text,
                  const QString& expected) { QTest::newRow(name) << mark << text << expected; };
    // The blank after the colon stays even when no text follows, so the line does not end at the
    // colon.
    row("separator, empty text", "$$$", "", s + " $$$: ");
    row("command", "#com<<-", "+sp", s + " #com<<-: +sp");
    row("blanks at both ends", "#com<<-", "   +v  ", s + " #com<<-: +v");
    row("CR LF at the ends", "@com->> >>", "\r\nVER\r\n", s + " @com->> >>: VER");
    row("CR LF inside kept", "@com->> >>", "01\r\n02\r\n", s + " @com->> >>: 01\r\n02");
    row("tab, NUL and other controls", "@com->>",
        QString(u'\t') + QChar(0) + QChar(0x1f) + "1OK" + QChar(1), s + " @com->>: 1OK");
    row("only blanks", "@com->> >>", " \r\n \t", s + " @com->> >>: ");
    // The exclamation mark is code 33, the first one after the blank, and so marks the upper edge
    // of what is trimmed.
    row("code 33 stays", "@com->>", "!x!", s + " @com->>: !x!");
    // QString::trimmed() would remove the no-break space, since Qt counts it as a space; the log
    // must not.
    row("no-break space stays", "@com->>", QStringLiteral("\u00a0x\u00a0"),
        s + QStringLiteral(" @com->>: \u00a0x\u00a0"));
    // Two blanks before the mark: one is the separator after the stamp, the other is the mark's
    // own.
    row("mark unchanged", " $$$ ", " x ", s + "  $$$ : x");
}

void tst_exchangelog::formLine_trimsTextKeepsMark() {
    QFETCH(QString, mark);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ExchangeLog::FormLine(QStringLiteral("2026.01.02 03:04:05.006"), mark, text),
             expected);
}

void tst_exchangelog::timeStamp_isZeroPaddedLocalTime() {
    const QDateTime moment(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
    QCOMPARE(TimeStampOf(moment), QStringLiteral("2026.01.02 03:04:05.006"));
    // The year 999 shows that the year too is padded to four digits, and 999 ms that the last
    // field is filled without rounding up.
    const QDateTime evening(QDate(999, 12, 31), QTime(23, 59, 59, 999));
    QCOMPARE(TimeStampOf(evening), QStringLiteral("0999.12.31 23:59:59.999"));
}

// The clock can not be fixed here, so the stamp is read between two readings of it and must lie
// between them, with one millisecond allowed below.
void tst_exchangelog::getTimeStamp_isNowInStampShape() {
    const QDateTime before = QDateTime::currentDateTime();
    const QString stamp = GetTimeStamp();
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY2(QRegularExpression(QStringLiteral("^") + kStampPattern + QStringLiteral("$"))
                 .match(stamp)
                 .hasMatch(),
             qPrintable(stamp));
    const QDateTime parsed =
        QDateTime::fromString(stamp, QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"));
    QVERIFY(parsed.isValid());
    QVERIFY(parsed >= before.addMSecs(-1) && parsed <= after);
}

// A mark counts only if it alone stands between the hours and the minutes; otherwise a colon is
// used. That keeps the separator to one character, so the stamp keeps its width in any locale.
void tst_exchangelog::timeSeparator_oneMarkAfterTheHoursElseColon_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("separator");
    // Short time formats of Qt's locale data, then formats no locale has today.
    QTest::newRow("C") << "HH:mm:ss"
                       << ":";
    // The plain case: the dot stands right between the hours and the minutes.
    QTest::newRow("fi_FI") << "H.mm"
                           << ".";
    QTest::newRow("fr_CA: a blank, a quote, a letter") << "HH 'h' mm"
                                                       << ":";
    QTest::newRow("bg_BG: a quoted letter after the minutes") << "H:mm 'ч'."
                                                              << ":";
    // The dot after the quoted text is not the one meant; the search has to reach the H outside
    // the quotes first.
    QTest::newRow("nds_DE: quoted text before the hours") << "'Kl'. H.mm"
                                                          << ".";
    QTest::newRow("ko_KR: the day period first") << "AP h:mm"
                                                 << ":";
    QTest::newRow("ja_JP, long: a letter") << "H時mm分ss秒"
                                           << ":";
    // The h within the quotes must not pass for the hours. The character after it is the closing
    // quote, not a separator.
    QTest::newRow("quoted text with an h before the hours") << "'ch' H.mm"
                                                            << ".";
    // The quote never closes, so everything after it is quoted text, and no hours are found.
    QTest::newRow("a quote left open") << "'H.mm"
                                       << ":";
    // Two quotes in a row stand for one literal quote mark in a Qt format, and that is not
    // accepted as a separator.
    QTest::newRow("a quote mark after the hours") << "HH''mm"
                                                  << ":";
    QTest::newRow("an invisible mark after the hours") << "H\u200Fmm"
                                                       << ":";
    // The dot here follows the minutes, so it says nothing about the hours, and the colon is used.
    QTest::newRow("no hours") << "mm.ss"
                              << ":";
}

void tst_exchangelog::timeSeparator_oneMarkAfterTheHoursElseColon() {
    QFETCH(QString, format);
    QFETCH(QString, separator);
    // Made a QString so that both sides of the comparison have one type.
    QCOMPARE(QString(TimeSeparatorOf(format)), separator);
}

// The rows also cover the order of precedence: LC_ALL goes before LC_TIME, and LC_TIME before
// LANG. An empty field leaves that variable unset for the run.
void tst_exchangelog::cliLog_stampsKeepTheirShapeInEveryLocale_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("lcTime");
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("separator");
    QTest::newRow("LANG fi_FI") << "fi_FI.UTF-8"
                                << ""
                                << ""
                                << ".";
    QTest::newRow("LC_TIME da_DK over LANG") << "ru_RU.UTF-8"
                                             << "da_DK.UTF-8"
                                             << ""
                                             << ".";
    // The Finnish LC_TIME would give a dot; the colon shows that LC_ALL has overruled it.
    QTest::newRow("LC_ALL over LC_TIME") << ""
                                         << "fi_FI.UTF-8"
                                         << "ru_RU.UTF-8"
                                         << ":";
    QTest::newRow("LANG fr_CA: a blank, a quote, a letter") << "fr_CA.UTF-8"
                                                            << ""
                                                            << ""
                                                            << ":";
    QTest::newRow("LC_TIME bg_BG: a quoted letter") << "C.UTF-8"
                                                    << "bg_BG.UTF-8"
                                                    << ""
                                                    << ":";
    QTest::newRow("LANG nds_DE: quoted text first") << "nds_DE.UTF-8"
                                                    << ""
                                                    << ""
                                                    << ".";
    QTest::newRow("LANG ko_KR: the day period first") << "ko_KR.UTF-8"
                                                      << ""
                                                      << ""
                                                      << ":";
}

// As the program reads the locale, in a process of its own: ulvarn-cli's log of a connection.
void tst_exchangelog::cliLog_stampsKeepTheirShapeInEveryLocale() {
    QFETCH(QString, lang);
    QFETCH(QString, lcTime);
    QFETCH(QString, lcAll);
    QFETCH(QString, separator);
    SimProcess sim({"--no-pace"});
    QVERIFY(sim.start());
    const QString path = m_dir->filePath(QStringLiteral("x.log"));
    // Declared outside the block so that the result outlives the changed environment.
    CliRun run;
    {
        // Must be in force before systemEnvironment() is called below, since the child gets the
        // copy made at that moment. The block ends right after the run, which gives the test
        // process its own locale back.
        const EnvironmentScope environment(
            {{"LANG", lang}, {"LC_TIME", lcTime}, {"LC_ALL", lcAll}, {"LC_MESSAGES", ""}});
        // This very locale, not the neutral one the tool's runs usually get.
        run = RunCli({"info", "--port", sim.portName(), "--log", path}, {},
                     QProcessEnvironment::systemEnvironment());
    }
    QVERIFY2(run.finished && run.status == 0, qPrintable(run.err));

    // An unescaped dot would match any character, and a stamp with colons would then pass where
    // dots are expected.
    const QString sep = QRegularExpression::escape(separator);
    // Both places of %1 take the same separator, so a stamp mixing two kinds fails. Only the start
    // of the line is checked: the text after the mark is free.
    const QRegularExpression shape(
        QStringLiteral(R"(^\d{4}\.\d{2}\.\d{2} \d{2}%1\d{2}%1\d{2}\.\d{3} \S+: )").arg(sep));
    // Every line ends with CR LF, so the split leaves an empty part after the last one, which is
    // skipped.
    const QStringList lines =
        QString::fromLatin1(ReadAll(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY(lines.size() >= 6);  // "+sp", "+v" and "+rb", each with its separator line
    for (const QString& line : lines) QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
}

void tst_exchangelog::log_appendsStampedLineOnlyOnOwnerThread() {
    std::thread worker([this] { m_log->Log(QStringLiteral(" +sp\r"), QStringLiteral("#com<<-")); });
    // Waiting here runs no events, so the line is certainly handed over but can not yet have been
    // taken into the store.
    worker.join();
    QCOMPARE(m_log->Count(), 0);  // the worker never touches the store itself
    // QTRY_COMPARE runs the event loop while it waits, and that is what lets the queued hand-over
    // happen.
    QTRY_COMPARE(m_log->Count(), 1);
    // The blank before "+sp" and the CR after it were trimmed by Log, unlike with Post.
    const QRegularExpression shape(QStringLiteral("^") + kStampPattern +
                                   QStringLiteral(" #com<<-: \\+sp$"));
    QVERIFY2(shape.match(m_log->Line(0)).hasMatch(), qPrintable(m_log->Line(0)));
}

void tst_exchangelog::handOver_keepsCallOrderWhileOwnerIsBlocked() {
    // As at a disconnect: this thread waits for the producer to end and only then runs
    // events; nothing the producer logged meanwhile may be lost or reordered.
    constexpr int kLines = 20000;
    std::thread producer([this] {
        for (int i = 0; i < kLines; ++i) m_log->Post(QString::number(i));
    });
    producer.join();
    // All the lines are waiting at this point, none in the store: this thread has not run an event
    // since the producer began.
    QCOMPARE(m_log->Count(), 0);
    QTRY_COMPARE(m_log->Count(), kLines);
    for (int i = 0; i < kLines; ++i) {
        // A plain test instead of QCOMPARE, so that a failure names the position and the line
        // found there.
        if (m_log->Line(i) != QString::number(i))
            QFAIL(qPrintable(QStringLiteral("line %1 is %2").arg(i).arg(m_log->Line(i))));
    }
}

// Many lines posted before the owner gets to its events must cost one call and one signal, not one
// for each line.
void tst_exchangelog::handOver_postsOneCallPerBatch() {
    QSignalSpy inserted(m_log.get(), &ExchangeLog::Appended);
    for (int i = 0; i < 50; ++i) m_log->Post(QStringLiteral("a"));
    QTRY_COMPARE(m_log->Count(), 50);
    // Gives any surplus queued call the chance to arrive before the signals are counted.
    QCoreApplication::processEvents();
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(0).toInt(), 0);
    // The signal carries the first and the last new index, both inclusive: 50 lines in an empty
    // store give 0 and 49.
    QCOMPARE(inserted.at(0).at(1).toInt(), 49);

    // Once a batch has been taken, the next line has to post a call again; if it did not, this
    // line would stay in the queue for good.
    m_log->Post(QStringLiteral("b"));
    QTRY_COMPARE(m_log->Count(), 51);
    QCOMPARE(inserted.count(), 2);
}

void tst_exchangelog::clear_removesEveryLineAndSaysSo() {
    QSignalSpy cleared(m_log.get(), &ExchangeLog::Cleared);
    fill({QStringLiteral("one"), QStringLiteral("two")});
    m_log->Clear();
    QCOMPARE(m_log->Count(), 0);
    // An index past the end gives an empty string, so asking for a line just cleared does no harm.
    QCOMPARE(m_log->Line(0), QString());
    QCOMPARE(cleared.count(), 1);
    // The store goes on working after Clear, and its numbering starts at 0 again.
    fill({QStringLiteral("after clear")});
    QCOMPARE(m_log->Line(0), QStringLiteral("after clear"));
}

void tst_exchangelog::save_writesLinesWithCrLfInCodePage_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty log, empty file") << QStringList() << QByteArray();
    QTest::newRow("three lines in order")
        << QStringList{"2026.01.02 03:04:05.006 $$$: ", "2026.01.02 03:04:05.007 #com<<-: +v",
                       "2026.01.02 03:04:05.100 @com->>: VER 02.001.033OK"}
        << QByteArray(
               "2026.01.02 03:04:05.006 $$$: \r\n"
               "2026.01.02 03:04:05.007 #com<<-: +v\r\n"
               "2026.01.02 03:04:05.100 @com->>: VER 02.001.033OK\r\n");
    // One byte for each character: Ж is C6, ж is E6 and № is B9.
    QTest::newRow("Cyrillic in Windows-1251")
        << QStringList{QStringLiteral("Жж №")} << QByteArray("\xC6\xE6 \xB9\r\n");
    // The emoji is two UTF-16 units but one character, so it must give one question mark, not two.
    QTest::newRow("missing from the code page becomes ?")
        << QStringList{QStringLiteral("a\u4e2dб\U0001F600")} << QByteArray("a?\xE1?\r\n");
    QTest::newRow("CR LF inside a line as it is")
        << QStringList{QStringLiteral("01\r\n02")} << QByteArray("01\r\n02\r\n");
}

void tst_exchangelog::save_writesLinesWithCrLfInCodePage() {
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, bytes);
    fill(lines);
    const QString path = m_dir->filePath(QStringLiteral("out.log"));
    // Longer than any row's result, so bytes of the old file left at the end would show in the
    // comparison.
    QVERIFY(WriteAll(path, QByteArray(5000, 'x')));  // an existing file is replaced

    const std::optional<FileError> error = m_log->SaveToFile(path);
    // The reason may be read only if there is an error; QVERIFY2 needs some text in the other case
    // too.
    QVERIFY2(!error, error ? qPrintable(error->reason) : "");
    QCOMPARE(ReadAll(path), bytes);
    // Nothing but the log itself may remain in the folder, so a temporary file used for saving
    // must be gone.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("out.log")});
}

void tst_exchangelog::save_unwritableTarget_reportsReason_data() {
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("folder cannot exist: parent is a file") << "plain/sub/out.log";
    QTest::newRow("a directory stands where the file should be") << "adir";
}

// Both obstacles are set up for every row, and afterwards both must be as they were: the file with
// its contents, the directory still a directory.
void tst_exchangelog::save_unwritableTarget_reportsReason() {
    QFETCH(QString, relativePath);
    QVERIFY(WriteAll(m_dir->filePath(QStringLiteral("plain")), "keep"));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("adir")));
    fill({QStringLiteral("one"), QStringLiteral("two")});

    const std::optional<FileError> error = m_log->SaveToFile(m_dir->filePath(relativePath));
    QVERIFY(error.has_value());
    // The path reported is the one asked for, not that of a parent folder or a temporary file.
    QCOMPARE(error->path, m_dir->filePath(relativePath));
    QVERIFY(!error->reason.isEmpty());
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("plain"))), QByteArray("keep"));
    QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("adir"))).isDir());
    // A failed save takes nothing from the log, so it can be saved again elsewhere.
    QCOMPARE(m_log->Count(), 2);
}

// A saved line is 37 bytes with its CR LF, so 20 lines make 740 bytes and 5000 make 185000; both
// are well above their limits.
void tst_exchangelog::save_failingWrite_leavesOldFileIntact_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("limit");  // bytes a file may hold
    QTest::newRow("short write of the last, partly filled block") << 20 << 64;
    QTest::newRow("short write of a full block") << 5000 << 4096;
}

void tst_exchangelog::save_failingWrite_leavesOldFileIntact() {
#ifdef Q_OS_UNIX
    QFETCH(int, lines);
    QFETCH(int, limit);
    // A file size limit makes the write fail part way, even for root.
    const QString path = m_dir->filePath(QStringLiteral("old.log"));
    QVERIFY(WriteAll(path, "old contents\r\n"));
    fill(QStringList(lines, QStringLiteral("2026.01.02 03:04:05.006 #com<<-: +p")));

    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write returns EFBIG instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    rlimit small = saved;
    small.rlim_cur = rlim_t(limit);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    const std::optional<FileError> error = m_log->SaveToFile(path);
    // Restored before the first check: a failing check returns from the function at once and would
    // leave the limit on for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(error.has_value());
    // The system's own reason must come through, not a general text about a failed save.
    QCOMPARE(error->reason, QString::fromLocal8Bit(std::strerror(EFBIG)));
    QCOMPARE(ReadAll(path), QByteArray("old contents\r\n"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("old.log")});
#else
    QSKIP("needs a file size limit");
#endif
}

QTEST_GUILESS_MAIN(tst_exchangelog)
#include "tst_exchangelog.moc"
