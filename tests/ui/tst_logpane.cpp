// The exchange log pane of the main window: lines from the worker's thread, the list's
// scrolling and extent, the bar button, the context menu and saving, and the log of a real
// connection to the module simulator across a blocking disconnect.
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <memory>
#include <thread>

#include "support/SimProcess.h"
#include "support/TestFiles.h"
#include "support/TestText.h"
#include "support/window/WindowRig.h"
#include "ui/ExchangeLog.h"
#include "ui/window/LogPane.h"
#include "ui/window/MainFormUnit.h"
#include "ui_MainFormUnit.h"

namespace {

// The glyph as it shows on the button-face colour its bitmap is drawn on.
QImage GlyphImage(const QIcon& icon) {
    // RGB888 has no alpha, so the see-through pixels of the glyph take the face colour.
    // ResourceImage() converts to the same format, because images of different formats never
    // compare equal.
    QImage face(333, 10, QImage::Format_RGB888);
    // The pixels of a new QImage are undefined, so the fill has to come before the drawing.
    face.fill(QColor(240, 240, 240));
    // The painter is a temporary: it ends with this statement, before the image is returned.
    QPainter(&face).drawPixmap(0, 0, icon.pixmap(333, 10));
    return face;
}

// A path that does not load gives a null image, which equals no drawn glyph, so a missing resource
// fails the comparison.
QImage ResourceImage(const char* name) {
    return QImage(QString::fromLatin1(name)).convertToFormat(QImage::Format_RGB888);
}

}  // namespace

// Each test works on a window, a log and a folder of its own, made by init(). The helpers reach
// everything through m_rig, so they work only between init() and cleanup().
class tst_logpane : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pane_startsClosedWithMenuOfTwoCommands();
    void logOn_fromWorkerThread_appendsInOrderAndScrollsToNewest();
    void closedPane_keepsCollecting_openingShowsNewestAtBottom();
    void extent_growsToWidestLinePlusTen_neverShrinks();
    void barButton_heightsFollowWindowResizedByHand();
    void clear_removesEveryLineWithoutQuestion();
    void controlCharactersInside_shownAsMarksOnOneRow_savedAsBytes_data();
    void controlCharactersInside_shownAsMarksOnOneRow_savedAsBytes();

    void save_dialogSetUp_nameWithoutExtensionGetsLog();
    void save_cancelled_writesNothing();
    void save_existingFile_askedFirst_data();
    void save_existingFile_askedFirst();
    void save_failure_reportedWithNameAndLogStays();

    void disconnect_whileCommandRuns_cutsItShortEveryLineInOrder();

private:
    Ui::TMainForm* form() const { return m_rig->form(); }
    // The store holds the lines as they were logged, while list() shows them through its model.
    // Tests compare the two to tell what was kept from what is displayed.
    ExchangeLog* log() const { return m_rig->probe().LogStore(); }
    QListView* list() const { return form()->ListBoxLog; }
    // The bar counts rows, not pixels: its value is the number of the first row in sight, and its
    // maximum is the row count less the rows that fit.
    QScrollBar* logBar() const {
        return list()->findChild<QScrollBar*>(QStringLiteral("ListBoxLogScrollBar"));
    }
    // Logs count lines "<prefix> <n>" from a thread of its own, as the worker does.
    void logFromThread(int count, const QString& prefix);
    // The lines standing wholly inside the list's viewport, top to bottom.
    QStringList visibleLines() const;
    void openPane();
    void fill(const QStringList& lines);
    QAction* menuAction(const char* name) const;

    std::unique_ptr<WindowRig> m_rig;
    // This pointer and the next are borrowed. init() sets both again for each test, as cleanup()
    // destroys the rig they point into.
    TMainForm* m_window = nullptr;         // m_rig's
    ScriptedPrompts* m_prompts = nullptr;  // m_rig's
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_logpane::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_rig = std::make_unique<WindowRig>();
    m_window = m_rig->window.get();
    m_prompts = &m_rig->prompts;
    // The tests measure heights, rows and scroll ranges, which mean something only once the window
    // is really on the screen. If this fails, Qt Test skips the test function.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

// The window goes before the folder, so the folder outlives anything the window may still use in
// it.
void tst_logpane::cleanup() {
    m_rig.reset();
    m_dir.reset();
}

void tst_logpane::logFromThread(int count, const QString& prefix) {
    // The thread gets a copy of the pointer and does not touch the test object's members.
    TMainForm* window = m_window;
    std::thread worker([window, count, prefix] {
        for (int i = 0; i < count; ++i)
            window->LogOn(nullptr, QStringLiteral("%1 %2").arg(prefix).arg(i),
                          QStringLiteral("#com<<-"));
    });
    // The window's thread stands still here until every LogOn() has returned, so a LogOn() that
    // waited for that thread would hang the test. Callers then wait for the count with
    // QTRY_COMPARE, which runs the event loop and lets lines still on their way arrive.
    worker.join();
}

QStringList tst_logpane::visibleLines() const {
    // Lets the view run a layout it has put off, as it does before it paints.
    QCoreApplication::processEvents();
    QStringList lines;
    const QRect viewport = list()->viewport()->rect();
    QAbstractItemModel* model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // The rectangle is in viewport coordinates: a row scrolled off above has a negative top,
        // and one below ends past the viewport's bottom.
        const QRect rect = list()->visualRect(index);
        // A row cut by an edge does not count. In a viewport 40 pixels high, rows of 13 stand at
        // 0-12, 13-25 and 26-38, and the row starting at 39 is left out: 3 rows, the same as 40 /
        // 13 in the tests.
        if (rect.top() >= viewport.top() && rect.bottom() <= viewport.bottom())
            lines << index.data().toString();
    }
    return lines;
}

// The button toggles, so this must be called on a closed pane only. The height is compared with
// the one before the click, as a closed pane may be 2 pixels high (at the start) or 0 (closed
// again later).
void tst_logpane::openPane() {
    const int before = list()->height();
    form()->BitBtn1->click();
    // The layout may settle after the click, hence the wait. A failure here leaves only this
    // helper: the calling test is marked failed but runs on.
    QTRY_COMPARE(list()->height(), before + 120);
}

// Posts straight to the store, past LogOn(), so the lines carry no stamp and no mark, and a saved
// file can be compared with them as they are.
void tst_logpane::fill(const QStringList& lines) {
    // Taken before the posting, so the log need not be empty: with 2 lines there and 3 posted, the
    // wait is for 5.
    const int expected = log()->Count() + lines.size();
    for (const QString& line : lines) log()->Post(line);
    QTRY_COMPARE(log()->Count(), expected);
}

// Finds the action by its object name, which stays the same while the caption follows the
// program's language.
QAction* tst_logpane::menuAction(const char* name) const {
    return list()
        ->findChild<QMenu*>(QStringLiteral("PopupMenu1"))
        ->findChild<QAction*>(QLatin1String(name));
}

void tst_logpane::pane_startsClosedWithMenuOfTwoCommands() {
    // Tag holds the state of the pane: 0 is closed, 1 is open.
    QCOMPARE(form()->BitBtn1->property("Tag").toInt(), 0);
    QCOMPARE(GlyphImage(form()->BitBtn1->icon()), ResourceImage(":/log/BITMAP_DWN"));
    QCOMPARE(list()->height(), 2);
    QCOMPARE(log()->Count(), 0);

    auto* menu = list()->findChild<QMenu*>(QStringLiteral("PopupMenu1"));
    QVERIFY(menu);
    QStringList captions;
    for (QAction* action : menu->actions()) {
        captions << Shown(action->text());
        QVERIFY(action->shortcut().isEmpty());
        QVERIFY(action->icon().isNull());
        QVERIFY(action->isEnabled());
    }
    QCOMPARE(captions, (QStringList{"Очистить", "Сохранить"}));
    // The same objects in this order: the captions alone would not show that the names used by
    // menuAction() belong to them.
    QCOMPARE(menu->actions().at(0), menuAction("mnuClear"));
    QCOMPARE(menu->actions().at(1), menuAction("mnuSave"));

    openPane();
    const QPoint at(20, 5);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
    // sendEvent() returns only when the event has been handled, so the menu must open without
    // blocking. One run with exec() would never let the test reach the next line.
    QCoreApplication::sendEvent(list()->viewport(), &rightClick);
    QTRY_VERIFY(menu->isVisible());
    menu->close();
}

void tst_logpane::logOn_fromWorkerThread_appendsInOrderAndScrollsToNewest() {
    openPane();
    logFromThread(300, QStringLiteral("line"));
    QTRY_COMPARE(log()->Count(), 300);
    for (int i = 0; i < 300; ++i)
        QCOMPARE(Unstamped(log()->Line(i)), QStringLiteral("#com<<-: line %1").arg(i));

    const QStringList shown = visibleLines();
    // Rows are 13 pixels high, so the integer division gives the number of whole rows in sight.
    QCOMPARE(shown.size(), list()->viewport()->height() / 13);
    QCOMPARE(shown.last(), log()->Line(299));
    QCOMPARE(shown.first(), log()->Line(300 - shown.size()));

    // Scrolled back by the user: the next line brings the end back into view.
    logBar()->setValue(0);
    // Makes sure the list really left the end; otherwise the check after the next line would prove
    // nothing.
    QCOMPARE(visibleLines().first(), log()->Line(0));
    logFromThread(1, QStringLiteral("newest"));
    QTRY_COMPARE(log()->Count(), 301);
    QCOMPARE(visibleLines().last(), log()->Line(300));
    QCOMPARE(logBar()->value(), logBar()->maximum());
    // With 301 lines and 9 whole rows in sight the maximum is 292, which puts rows 292 to 300 in
    // view.
    QCOMPARE(logBar()->maximum(), 301 - list()->viewport()->height() / 13);

    // The wheel scrolls through the whole log, not only through the rows in sight.
    QWheelEvent wheel(QPointF(20, 20), list()->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // The angle of +120 is one notch upwards, so from the maximum the bar has to move back.
    QCoreApplication::sendEvent(list()->viewport(), &wheel);
    QVERIFY(logBar()->value() < logBar()->maximum());
    QCOMPARE(visibleLines().first(), log()->Line(logBar()->value()));
    // So do the keys.
    QTest::keyClick(list(), Qt::Key_Home);
    QCOMPARE(visibleLines().first(), log()->Line(0));
    QTest::keyClick(list(), Qt::Key_PageDown);
    // A page is exactly the number of whole rows: with 9 in sight, rows 0-8 are followed by a page
    // starting at row 9, with none repeated or skipped.
    QCOMPARE(visibleLines().first(), log()->Line(list()->viewport()->height() / 13));
    QTest::keyClick(list(), Qt::Key_End);
    QCOMPARE(visibleLines().last(), log()->Line(300));
}

void tst_logpane::closedPane_keepsCollecting_openingShowsNewestAtBottom() {
    logFromThread(40, QStringLiteral("closed"));
    // The count has to be reached before the pane opens, so that all 40 lines come in while it is
    // closed.
    QTRY_COMPARE(log()->Count(), 40);
    openPane();
    const QStringList shown = visibleLines();
    QCOMPARE(shown.size(), list()->viewport()->height() / 13);
    QCOMPARE(shown.last(), log()->Line(39));
}

void tst_logpane::extent_growsToWidestLinePlusTen_neverShrinks() {
    openPane();
    // Has to be the list's own font, since the expected extent is computed from it to the pixel.
    const QFontMetrics metrics(list()->font());
    QScrollBar* horizontal = list()->horizontalScrollBar();
    QCOMPARE(m_rig->probe().LogView()->HorizontalExtent(), 500);

    fill({QStringLiteral("short")});
    // A short line needs less than the initial 500, so the extent stays there.
    QCOMPARE(m_rig->probe().LogView()->HorizontalExtent(), 500);

    const QString wide = QStringLiteral("@com->>: ") + QString(120, u'W');
    const int wideWidth = metrics.horizontalAdvance(wide) + 10;
    // Guards the test itself: with a font so narrow that the line fitted in 500, no growth could
    // be seen.
    QVERIFY(wideWidth > 500);
    fill({wide});
    QCOMPARE(m_rig->probe().LogView()->HorizontalExtent(), wideWidth);
    // The scroll range follows the extent.
    QTRY_COMPARE(horizontal->maximum(), wideWidth - list()->viewport()->width());

    fill({QStringLiteral("narrow again")});
    QCOMPARE(m_rig->probe().LogView()->HorizontalExtent(), wideWidth);

    menuAction("mnuClear")->trigger();
    // Clearing drops the lines but not the extent, so the horizontal range stays as wide as the
    // widest line so far.
    QCOMPARE(m_rig->probe().LogView()->HorizontalExtent(), wideWidth);
    fill({QStringLiteral("after clear")});
    QCOMPARE(m_rig->probe().LogView()->HorizontalExtent(), wideWidth);
    QTRY_COMPARE(horizontal->maximum(), wideWidth - list()->viewport()->width());
}

void tst_logpane::barButton_heightsFollowWindowResizedByHand() {
    QToolButton* button = form()->BitBtn1;
    const int window0 = m_window->height();
    const int list0 = list()->height();

    button->click();
    QCOMPARE(button->property("Tag").toInt(), 1);
    QCOMPARE(GlyphImage(button->icon()), ResourceImage(":/log/BITMAP_UP"));
    // Opening makes the window taller by as much as the list, so the controls above the list keep
    // their size.
    QTRY_COMPARE(m_window->height(), window0 + 120);
    QTRY_COMPARE(list()->height(), list0 + 120);
    QCOMPARE(m_window->focusWidget(), form()->StatusBar1);

    // Taller by hand: only the list grows, and the pane stays open.
    const int groupHeight = form()->GroupBox1->height();
    m_window->resize(m_window->width(), m_window->height() + 57);
    // All 57 pixels go to the list: from 2 + 120 to 179.
    QTRY_COMPARE(list()->height(), list0 + 120 + 57);
    QCOMPARE(form()->GroupBox1->height(), groupHeight);
    QCOMPARE(button->property("Tag").toInt(), 1);

    // The first click left the focus on the status bar. Without moving it here, the focus check
    // after the second click would pass even if that click did nothing about it.
    button->setFocus();
    button->click();
    QCOMPARE(button->property("Tag").toInt(), 0);
    QCOMPARE(GlyphImage(button->icon()), ResourceImage(":/log/BITMAP_DWN"));
    // Closing takes off the list's whole present height, not the 120 that opening added. With a
    // list of 2 at the start, the window stands at window0 + 177 and loses 179, ending at window0
    // - 2.
    QTRY_COMPARE(m_window->height(), window0 + 120 + 57 - (list0 + 120 + 57));
    QTRY_COMPARE(list()->height(), 0);
    QCOMPARE(m_window->focusWidget(), form()->StatusBar1);

    button->click();
    // Opening again adds 120 to a list of height 0, so the window comes to window0 + 118. The 57
    // pixels added by hand are not brought back.
    QTRY_COMPARE(m_window->height(), window0 - list0 + 120);
    QTRY_COMPARE(list()->height(), 120);
    QCOMPARE(button->property("Tag").toInt(), 1);
}

void tst_logpane::clear_removesEveryLineWithoutQuestion() {
    openPane();
    logFromThread(100, QStringLiteral("x"));
    QTRY_COMPARE(log()->Count(), 100);
    menuAction("mnuClear")->trigger();
    // Checked without waiting: the lines must be gone when the command returns.
    QCOMPARE(log()->Count(), 0);
    QVERIFY(visibleLines().isEmpty());
    QVERIFY(m_prompts->questions.isEmpty());
    QVERIFY(m_prompts->messages.isEmpty());

    logFromThread(3, QStringLiteral("y"));
    QTRY_COMPARE(log()->Count(), 3);
    QCOMPARE(visibleLines().last(), log()->Line(2));
}

void tst_logpane::controlCharactersInside_shownAsMarksOnOneRow_savedAsBytes_data() {
    QTest::addColumn<QString>("received");  // as the worker logs it
    QTest::addColumn<QString>("shown");     // the text after the mark, as the pane shows it
    QTest::addColumn<QByteArray>("saved");  // the same in the saved file

    // The line end at the tail is trimmed before storing and gets no mark. The CR and LF inside
    // get one mark each, so the pair shows as two.
    QTest::newRow("timed-out reply with CR LF inside")
        << QStringLiteral("VER 02.001.033\r\nO\r\n") << QStringLiteral("VER 02.001.033↵↵O")
        << QByteArray("VER 02.001.033\r\nO");
    QTest::newRow("lone CR and lone LF")
        << QStringLiteral("a\rb\nc") << QStringLiteral("a↵b↵c") << QByteArray("a\rb\nc");
    // The length of 10 is given because the NUL would otherwise end the string. The literal is
    // split after it, since "\03" would be read as a single octal escape.
    QTest::newRow("TAB, NUL, ESC, DEL") << QString::fromLatin1(
                                               "1\t2\0"
                                               "3\x1b[0m\x7f",
                                               10)
                                        << QStringLiteral("1␉2␀3␛[0m␡")
                                        << QByteArray(
                                               "1\t2\0"
                                               "3\x1b[0m\x7f",
                                               10);
    // In the saved file each Cyrillic letter takes one byte, so the six letters make six bytes.
    QTest::newRow("Cyrillic with a line end")
        << QStringLiteral("ОШИБКА\n+p") << QStringLiteral("ОШИБКА↵+p")
        << QByteArray("\xCE\xD8\xC8\xC1\xCA\xC0\n+p");
}

void tst_logpane::controlCharactersInside_shownAsMarksOnOneRow_savedAsBytes() {
    QFETCH(QString, received);
    QFETCH(QString, shown);
    QFETCH(QByteArray, saved);
    openPane();
    m_window->LogOn(nullptr, received, QStringLiteral("@com->> >>"));
    QTRY_COMPARE(log()->Count(), 1);

    // The store keeps the characters; the list shows marks in their place, on one row.
    const QString line = log()->Line(0);
    QCOMPARE(Unstamped(line), QStringLiteral("@com->> >>: ") + received.trimmed());
    // Cuts after the mark, keeping the stamp. In "@com->> >>: " the first ">>" is followed by a
    // space, so the search finds the second one, and 4 is the length of ">>: ".
    const QString prefix = line.left(line.indexOf(QStringLiteral(">>: ")) + 4);
    const QModelIndex row = list()->model()->index(0, 0);
    const QString text = row.data(Qt::DisplayRole).toString();
    QCOMPARE(text, prefix + shown);
    QVERIFY(std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; }));
    // A line break that reached the view could make the row taller than one text line.
    QCOMPARE(list()->visualRect(row).height(), 13);
    QCOMPARE(visibleLines(), QStringList{text});

    const QString path = m_dir->filePath(QStringLiteral("controls.log"));
    m_prompts->answerSave(path);
    menuAction("mnuSave")->trigger();
    QVERIFY(m_prompts->messages.isEmpty());
    // The marks are for display only: the file gets the original characters, and the one thing
    // added is the CR LF that ends each line.
    QCOMPARE(ReadAll(path), prefix.toLatin1() + saved + QByteArray("\r\n"));
}

void tst_logpane::save_dialogSetUp_nameWithoutExtensionGetsLog() {
    fill({QStringLiteral("one"), QStringLiteral("два"), QStringLiteral("three")});
    // The scripted answer must be ready before the command is triggered, because the dialog is
    // asked for during the trigger.
    m_prompts->answerSave(m_dir->filePath(QStringLiteral("trace")));
    menuAction("mnuSave")->trigger();

    QCOMPARE(m_prompts->saveDialogs.size(), 1);
    const FileDialogSpec spec = m_prompts->saveDialogs.at(0);
    QCOMPARE(spec.title, QStringLiteral("ВЫБОР ФАЙЛА ДЛЯ СОХРАНЕНИЯ ПРОТОКОЛА ОБМЕНА"));
    QCOMPARE(spec.folder, QCoreApplication::applicationDirPath());
    QCOMPARE(spec.filter, QStringLiteral("LOG file|*.log"));
    QCOMPARE(spec.defaultSuffix, QStringLiteral("log"));
    QCOMPARE(spec.proposedName, QString());
    QVERIFY(m_prompts->questions.isEmpty());
    QVERIFY(m_prompts->messages.isEmpty());
    // The only file there: nothing was written under the bare name "trace".
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"trace.log"});
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("trace.log"))),
             QByteArray("one\r\n\xE4\xE2\xE0\r\nthree\r\n"));

    // The next save proposes the name chosen this time.
    m_prompts->answerSave(QString());
    menuAction("mnuSave")->trigger();
    QCOMPARE(m_prompts->saveDialogs.size(), 2);
    QCOMPARE(m_prompts->saveDialogs.at(1).proposedName,
             m_dir->filePath(QStringLiteral("trace.log")));
}

void tst_logpane::save_cancelled_writesNothing() {
    fill({QStringLiteral("one")});
    m_prompts->answerSave(QString());
    menuAction("mnuSave")->trigger();
    QCOMPARE(m_prompts->saveDialogs.size(), 1);
    QVERIFY(m_prompts->questions.isEmpty());
    QVERIFY(m_prompts->messages.isEmpty());
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
}

void tst_logpane::save_existingFile_askedFirst_data() {
    QTest::addColumn<bool>("replace");
    QTest::newRow("No leaves the file as it was") << false;
    QTest::newRow("Yes replaces it") << true;
}

void tst_logpane::save_existingFile_askedFirst() {
    QFETCH(bool, replace);
    const QString path = m_dir->filePath(QStringLiteral("old.log"));
    const QByteArray old("\x00\xFFold\r\nbytes", 11);
    QVERIFY(WriteAll(path, old));
    fill({QStringLiteral("new")});

    m_prompts->answerSave(path);
    m_prompts->answerQuestion(replace);
    menuAction("mnuSave")->trigger();
    QCOMPARE(m_prompts->questions, QStringList{"Файл существует. Заменить?"});
    // No must leave the old file the same byte for byte. Yes must leave just the 5 bytes of the
    // new line, with no rest of the longer old content behind them.
    QCOMPARE(ReadAll(path), replace ? QByteArray("new\r\n") : old);
    QVERIFY(m_prompts->messages.isEmpty());
}

void tst_logpane::save_failure_reportedWithNameAndLogStays() {
    fill({QStringLiteral("one"), QStringLiteral("two")});
    QVERIFY(WriteAll(m_dir->filePath(QStringLiteral("plain")), "x"));
    // A folder that cannot exist, even for root: its parent is a regular file.
    const QString path = m_dir->filePath(QStringLiteral("plain/sub/trace.log"));
    m_prompts->answerSave(path);
    menuAction("mnuSave")->trigger();

    QCOMPARE(m_prompts->messages.size(), 1);
    QCOMPARE(m_prompts->messages.at(0).kind, MessageKind::Error);
    QVERIFY2(m_prompts->lastMessage().contains(QDir::toNativeSeparators(path)),
             qPrintable(m_prompts->lastMessage()));
    // The message is placed relative to the window's outer frame, title bar included, hence
    // frameGeometry() and not geometry().
    QCOMPARE(m_prompts->messages.at(0).position,
             m_window->frameGeometry().topLeft() + QPoint(100, 100));
    QCOMPARE(log()->Count(), 2);
    // The regular file standing in the way of the path must not be changed by the failed save.
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("plain"))), QByteArray("x"));
}

void tst_logpane::disconnect_whileCommandRuns_cutsItShortEveryLineInOrder() {
    // Slow replies keep the settings read running when the disconnect is asked for.
    SimProcess sim({"--no-pace", "--delay", "300", "--version", "VER 02.001.033"});
    QVERIFY(m_rig->connectTo(sim, kSpeed19200));  // the module's speed
    QVERIFY2(m_prompts->messages.isEmpty(), qPrintable(m_prompts->lastMessage()));
    // The settings read that follows the version read; then one more, asked by hand.
    QVERIFY(sim.waitForReceivedLine(QStringLiteral("+h"), 10000));
    // The read that follows the connection has to be over; otherwise the next line received could
    // be its own and not the one asked for by hand.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->Thread()->Busy(), 10000);
    const int receivedBefore = sim.received().size();
    form()->BtnFromPCN->trigger();
    // One more line received means the new read has begun. With replies 300 ms late it is still
    // running when the disconnect comes.
    QVERIFY(sim.waitForReceived(receivedBefore + 1, 5000));

    // Blocks until the worker has cut the read short and sent "+rb"; the worker logged all
    // the while, and its lines are in the log when the disconnect returns (the connection's
    // log is kept in the history then).
    form()->ConnectBtn->trigger();
    QVERIFY(m_window->Thread() == nullptr);

    QStringList sent;
    // Gathers the commands sent, in log order, into sent, which the checks below use. The log is
    // complete when the last command is "+rb" and the last line is a reply to it.
    auto complete = [&] {
        sent.clear();
        for (int i = 0; i < log()->Count(); ++i) {
            const QString line = Unstamped(log()->Line(i));
            // 9 is the length of "#com<<-: ", so only the command itself is kept.
            if (line.startsWith(QStringLiteral("#com<<-: "))) sent << line.mid(9);
        }
        return !sent.isEmpty() && sent.last() == QStringLiteral("+rb") &&
               Unstamped(log()->Line(log()->Count() - 1)).startsWith(QStringLiteral("@com->>"));
    };
    // A plain QVERIFY and not a QTRY: waiting would run the event loop and hide lines that came in
    // only after the disconnect returned.
    QVERIFY(complete());

    // Every line the module got is in the log, in order, each after its separator and
    // followed by its reply.
    QCOMPARE(sent, sim.received());
    // The read cut short is ended by "+p", and "+rb" is the last command before the connection
    // goes.
    QCOMPARE(sent.mid(sent.size() - 2), (QStringList{"+p", "+rb"}));
    // Three log lines for each command, so 5 commands make 15. A lost or doubled line breaks the
    // count before the loop looks at the groups.
    QCOMPARE(log()->Count(), 3 * sent.size());
    for (int i = 0; i < log()->Count(); i += 3) {
        QCOMPARE(Unstamped(log()->Line(i)), QStringLiteral("$$$: "));
        QVERIFY(Unstamped(log()->Line(i + 1)).startsWith(QStringLiteral("#com<<-: ")));
        // Matched without the colon, so that a reply logged under the longer mark "@com->> >>" is
        // accepted as well.
        QVERIFY(Unstamped(log()->Line(i + 2)).startsWith(QStringLiteral("@com->>")));
    }
}

QTEST_MAIN(tst_logpane)
#include "tst_logpane.moc"
