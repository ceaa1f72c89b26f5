// The log pane as a tool and the window's keyboard: selecting and copying lines, finding text
// in the log, Ctrl+C between copying and connecting, F5 and F6 against the module simulator.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#include "device/LineText.h"
#include "settings/SettingsExchange.h"
#include "support/SimProcess.h"
#include "support/TestFiles.h"
#include "support/window/MainFormProbe.h"
#include "support/window/ScriptedPrompts.h"
#include "ui/ExchangeLog.h"
#include "ui/window/ConnectFormUnit.h"
#include "ui/window/ExchangeLogView.h"
#include "ui/window/LogPane.h"
#include "ui/window/MainFormUnit.h"
#include "ui_ConnectFormUnit.h"
#include "ui_MainFormUnit.h"

namespace {

// init() puts this text on the clipboard before a test starts, so finding it there afterwards
// shows that nothing was copied over it.
const QString kUntouched = QStringLiteral("untouched clipboard");

}  // namespace

// Qt Test runs the private slots as tests, with init() before and cleanup() after each run, data
// rows included, so a test starts with a new window, an empty record of dialogs and a known
// clipboard. The helpers reach the window's parts through MainFormProbe and speak in log rows,
// counted from the log's first line, while the list's model holds just the rows in sight;
// rowPoint() and highlightedRows() convert between the two.
class tst_logtools : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void select_clickShiftClickKeysAndDrag_drawnInHighlightColours();
    void select_keptInLogRowsWhileLinesArriveAndWhileScrolling();
    void select_clearedWithTheLog();
    void copy_selectedLinesAsTheSavedFileHoldsThem();
    void ctrlC_copiesOrConnectsByFocus_data();
    void ctrlC_copiesOrConnectsByFocus();
    void connectFromMenu_whileEditableListTakesCtrlC();

    void find_closedPane_opensItWithFindBarOverItsFoot();
    void find_nextPreviousWrapAndNotFound_matchSelectedInSight();

    void f5f6_disconnected_doNothing();
    void f5f6_connected_readAndWriteSettings();

private:
    // This and the accessors below dereference m_window, so they can be called only between init()
    // and cleanup().
    Ui::TMainForm* form() const { return MainFormProbe(*m_window).form(); }
    ExchangeLog* log() const { return MainFormProbe(*m_window).LogStore(); }
    LogPane* pane() const { return MainFormProbe(*m_window).LogView(); }
    QListView* list() const { return form()->ListBoxLog; }
    // The bar is looked up by object name among the list's children; its value is the log row at
    // the top of the pane, as the scrolling test checks.
    QScrollBar* logBar() const {
        return list()->findChild<QScrollBar*>(QStringLiteral("ListBoxLogScrollBar"));
    }
    // Model row i stands for log row first() + i. The value changes with scrolling, so a point or
    // index worked out before a scroll no longer fits after it.
    int first() const { return static_cast<ExchangeLogWindow*>(list()->model())->First(); }
    QLineEdit* findText() const { return list()->findChild<QLineEdit*>("LogFindText"); }
    QLabel* findNote() const { return list()->findChild<QLabel*>("LogFindNote"); }

    void openPane();
    void fill(int count, const QString& prefix);
    // The middle of a log row in the viewport; the row must be in sight.
    QPoint rowPoint(int row) const;
    // Log rows in sight that are drawn as selected, checked on the model and on screen.
    QList<int> highlightedRows() const;
    void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool connectToSim(const QStringList& args);
    bool settle();

    std::unique_ptr<ScriptedPrompts> m_prompts;
    // The answer to the connect dialog. While it is empty the dialog is rejected; connectToSim()
    // sets one that accepts.
    std::function<int(QDialog*)> m_answerConnect;
    std::unique_ptr<TMainForm> m_window;
    std::unique_ptr<SimProcess> m_sim;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_logtools::init() {
    m_prompts = std::make_unique<ScriptedPrompts>();
    // Cancelled unless a test connects: a Ctrl+C that connects by mistake shows as a dialog
    // run, never as a dialog waiting for a user.
    m_answerConnect = nullptr;
    // The handler reads m_answerConnect when the dialog runs, not when it is registered, so a test
    // can set its answer after init().
    m_prompts->onDialog(QStringLiteral("TConnectForm"), [this](QDialog* dialog) {
        return m_answerConnect ? m_answerConnect(dialog) : int(QDialog::Rejected);
    });
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_window = std::make_unique<TMainForm>();
    m_window->show();
    m_window->activateWindow();
    // Shortcuts fire only in the active window, so a test that went on without the activation
    // would press keys to no effect.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // The clipboard outlives a single test, so what the one before copied is overwritten here.
    QApplication::clipboard()->setText(kUntouched);
}

// The window goes first, while the scripted prompts and the simulator it may be connected to still
// exist.
void tst_logtools::cleanup() {
    // Destroyed without closing: closing would write current.ini beside the test.
    m_window.reset();
    m_prompts.reset();
    m_sim.reset();
    m_dir.reset();
}

// Expects a closed pane: the click toggles it, and the wait is for the list to grow by 120 pixels,
// from 2 to 122 in the designed layout. A failed wait leaves only this helper; the calling test
// runs on, already marked as failed.
void tst_logtools::openPane() {
    const int before = list()->height();
    form()->BitBtn1->click();
    QTRY_COMPARE(list()->height(), before + 120);
    QCoreApplication::processEvents();
}

void tst_logtools::fill(int count, const QString& prefix) {
    const int expected = log()->Count() + count;
    TMainForm* window = m_window.get();
    std::thread worker([window, count, prefix] {
        for (int i = 0; i < count; ++i)
            window->LogOn(nullptr, QStringLiteral("%1 %2").arg(prefix).arg(i),
                          QStringLiteral("#com<<-"));
    });
    // This blocks the window's thread until the worker ends, so LogOn must not wait for the
    // window's thread, or both would hang. The lines may reach the log only once events run, hence
    // the wait after it.
    worker.join();
    QTRY_COMPARE(log()->Count(), expected);
    QCoreApplication::processEvents();
}

// With first() at 20, log row 22 is model row 2. A row out of sight gives a warning and a point
// outside the viewport, so a click sent there fails the test that follows rather than hitting
// another line.
QPoint tst_logtools::rowPoint(int row) const {
    const int inWindow = row - first();
    if (inWindow < 0 || inWindow >= list()->model()->rowCount()) {
        qWarning("row %d is not in sight", row);
        return {-1, -1};
    }
    return list()->visualRect(list()->model()->index(inWindow, 0)).center();
}

// Judges each row twice, by the model's background role and by a pixel of a grabbed picture, and
// lists it only if both say selected. A mismatch returns {-2} and a wrong text colour {-3}; no log
// row has such a number, so the caller's comparison fails and shows which it was.
QList<int> tst_logtools::highlightedRows() const {
    QCoreApplication::processEvents();
    const QPalette palette = list()->palette();
    // The Active group is named outright, so the expected colour does not depend on which widget
    // has the focus.
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const QImage shot = list()->viewport()->grab().toImage();
    // The picture is in device pixels and the view's rectangles are in logical ones: at a ratio of
    // 2, a row centre at y = 20 is pixel 40.
    const qreal scale = shot.devicePixelRatio();
    QList<int> rows;
    QAbstractItemModel* model = list()->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex index = model->index(i, 0);
        const QVariant base = index.data(Qt::BackgroundRole);
        // Right of the short texts, the row's own background shows.
        const QRect rect = list()->visualRect(index);
        const QPoint probe(qRound((list()->viewport()->width() - 3) * scale),
                           qRound(rect.center().y() * scale));
        // Near: the caret's focus frame may tint its row.
        const QColor seen = shot.pixelColor(probe);
        // Each colour channel may be off by 16: a highlight red of 100 accepts 84 to 116.
        const bool painted = std::abs(seen.red() - highlight.red()) <= 16 &&
                             std::abs(seen.green() - highlight.green()) <= 16 &&
                             std::abs(seen.blue() - highlight.blue()) <= 16;
        // A valid background role means the model calls the row selected, so the two answers must
        // be equal; being different is the error.
        if (base.isValid() != painted) {
            qWarning("row %d: model and screen disagree (%s)", first() + i,
                     qPrintable(shot.pixelColor(probe).name()));
            return {-2};
        }
        if (painted) {
            if (index.data(Qt::ForegroundRole).value<QBrush>().color() !=
                palette.color(QPalette::Active, QPalette::HighlightedText))
                return {-3};
            rows << first() + i;
        }
    }
    return rows;
}

// Sends a key as a user would, to whatever has the focus once target was given it. Lost activation
// or focus is only warned about, so the reason for a later failure stands in the test's output.
void tst_logtools::press(QWidget* target, int key, Qt::KeyboardModifiers modifiers) {
    // A dialog shown before may have taken the activation.
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window.get())) qWarning("the window is not active");
    target->setFocus(Qt::OtherFocusReason);
    if (!QTest::qWaitFor([target] { return target->hasFocus(); }, 2000))
        qWarning("%s does not take the focus", qPrintable(target->objectName()));
    // To the focus widget, as the keyboard does: the focus proxy of an editable list.
    QWidget* focused = QApplication::focusWidget();
    QTest::keyClick(focused ? focused : target, Qt::Key(key), modifiers);
}

// Starts the simulator, accepts the connect dialog with its port and waits for the link. False
// comes back if the simulator does not start, no thread exists right after the action, the connect
// tag is not 1 within 10 seconds, or settle() runs out.
bool tst_logtools::connectToSim(const QStringList& args) {
    m_sim = std::make_unique<SimProcess>(args);
    if (!m_sim->start()) return false;
    SimProcess* sim = m_sim.get();
    // The lambda keeps a plain pointer to the simulator, which m_sim holds until cleanup(). The
    // answer stays set, so a later connect dialog in the same test would be accepted too.
    m_answerConnect = [sim](QDialog* dialog) {
        dialog->show();
        Ui::TConnectForm* ui = static_cast<TConnectForm*>(dialog)->form();
        ui->PortCombo->setCurrentText(sim->portName());
        ui->SpeedCombo->setCurrentIndex(3);  // 19200, the module's speed
        return int(QDialog::Accepted);
    };
    form()->ConnectBtn->trigger();
    return m_window->Thread() != nullptr &&
           QTest::qWaitFor([this] { return MainFormProbe(*m_window).ConnectTag() == 1; }, 10000) &&
           settle();
}

// Waits up to 15 seconds for a device thread that exists and is not busy; with no thread at all it
// runs to the limit and returns false.
bool tst_logtools::settle() {
    if (!QTest::qWaitFor([this] { return m_window->Thread() && !m_window->Thread()->Busy(); },
                         15000))
        return false;
    // What the thread posted before going idle is delivered now, so the caller sees its effects in
    // the window.
    QCoreApplication::sendPostedEvents();
    return true;
}

// Walks through the ways of selecting with rows counted from top, the first row in sight once 40
// lines have scrolled the pane to its end. Rows top to top + 4 must be in sight for the clicks.
void tst_logtools::select_clickShiftClickKeysAndDrag_drawnInHighlightColours() {
    openPane();
    fill(40, QStringLiteral("line"));
    QWidget* viewport = list()->viewport();
    const int top = first();
    // -1 stands for no selection.
    QCOMPARE(pane()->SelectedFirst(), -1);
    QCOMPARE(highlightedRows(), QList<int>());

    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowPoint(top + 1));
    QVERIFY(list()->hasFocus());
    QCOMPARE(highlightedRows(), QList<int>{top + 1});

    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, rowPoint(top + 3));
    QCOMPARE(highlightedRows(), (QList<int>{top + 1, top + 2, top + 3}));
    // Shift-click on the other side of the anchor.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, rowPoint(top));
    // The anchor stays at top + 1 from the plain click. The rows below it are let go, so two rows
    // remain and not the four from top to top + 3.
    QCOMPARE(highlightedRows(), (QList<int>{top, top + 1}));

    // Shift and the arrows move the end that was extended last.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rowPoint(top + 2));
    QTest::keyClick(list(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(list(), Qt::Key_Down, Qt::ShiftModifier);
    // The anchor is top + 2, and two steps down put the caret on top + 4; the step up that follows
    // takes the caret back to top + 3 and drops the last row.
    QCOMPARE(highlightedRows(), (QList<int>{top + 2, top + 3, top + 4}));
    QTest::keyClick(list(), Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(highlightedRows(), (QList<int>{top + 2, top + 3}));
    QCOMPARE(pane()->SelectedFirst(), top + 2);
    QCOMPARE(pane()->SelectedLast(), top + 3);
    // The view's current row, framed while focused, is the caret.
    QCOMPARE(first() + list()->currentIndex().row(), top + 3);
    // Shift+Home runs to the log's first line, out of sight.
    QTest::keyClick(list(), Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(pane()->SelectedFirst(), 0);
    // The caret jumped over the anchor at top + 2, so the anchor is now the last selected row and
    // top + 3 is dropped.
    QCOMPARE(pane()->SelectedLast(), top + 2);
    QCOMPARE(logBar()->value(), 0);

    // Dragging with the button held.
    QTest::keyClick(list(), Qt::Key_End);
    QTest::mousePress(viewport, Qt::LeftButton, {}, rowPoint(top + 4));
    // A move during a drag changes no button but has the left one held, which is why the two
    // button arguments differ.
    QMouseEvent drag(QEvent::MouseMove, rowPoint(top + 1), viewport->mapToGlobal(rowPoint(top + 1)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drag);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowPoint(top + 1));
    // The press on top + 4 is the anchor and the move upwards ends at top + 1, both rows included.
    QCOMPARE(highlightedRows(), (QList<int>{top + 1, top + 2, top + 3, top + 4}));

    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(pane()->SelectedFirst(), 0);
    QCOMPARE(pane()->SelectedLast(), 39);
    // The selection is log rows 0 to 39, but the model holds only those in sight, so the picture
    // can confirm just that many.
    QCOMPARE(highlightedRows().size(), list()->model()->rowCount());
    QVERIFY(m_prompts->dialogsRun.isEmpty());
}

// The selection belongs to log rows, not to places on screen: rows 2 to 4 are selected, scrolled
// away by new lines and by hand, and must be found again at the same numbers.
void tst_logtools::select_keptInLogRowsWhileLinesArriveAndWhileScrolling() {
    openPane();
    fill(200, QStringLiteral("early"));
    // Without Shift, Home, End and Page Down only scroll here; the selection and its anchor stay,
    // which the checks further down rely on.
    QTest::keyClick(list(), Qt::Key_Home);
    QCOMPARE(first(), 0);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(2));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowPoint(4));
    QCOMPARE(highlightedRows(), (QList<int>{2, 3, 4}));

    // New lines bring the end into sight; the rows shown there now are not selected.
    fill(30, QStringLiteral("late"));
    QCOMPARE(logBar()->value(), logBar()->maximum());
    QCOMPARE(highlightedRows(), QList<int>());
    // The caret's row is out of sight, so the model has no row to be the current one. A valid
    // index would frame a line that is not the caret.
    QVERIFY(!list()->currentIndex().isValid());
    QCOMPARE(pane()->SelectedFirst(), 2);
    QCOMPARE(pane()->SelectedLast(), 4);

    // Back by the wheel, the bar and the keys: the same lines, wherever they stand.
    QTest::keyClick(list(), Qt::Key_Home);
    QCOMPARE(highlightedRows(), (QList<int>{2, 3, 4}));
    logBar()->setValue(3);
    // With row 3 on top, row 2 is above the pane, so two of the three selected rows can be seen.
    QCOMPARE(highlightedRows(), (QList<int>{3, 4}));
    // 120 is one notch of the wheel, turned upwards, and it must cover the three rows from 3 back
    // to 0.
    QWheelEvent wheel(QPointF(20, 20), list()->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list()->viewport(), &wheel);
    QCOMPARE(first(), 0);
    QCOMPARE(highlightedRows(), (QList<int>{2, 3, 4}));
    QTest::keyClick(list(), Qt::Key_PageDown);
    // The page has to pass row 4, or the empty result after it would prove nothing.
    QVERIFY(first() > 4);
    QCOMPARE(highlightedRows(), QList<int>());

    // Extending after the lines came still starts from the same anchor.
    QTest::keyClick(list(), Qt::Key_Home);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowPoint(0));
    // The anchor is row 2, from the first click of the test. Extending to row 0 keeps rows 0 to 2
    // and drops 3 and 4.
    QCOMPARE(highlightedRows(), (QList<int>{0, 1, 2}));
}

// A selection must not outlive the lines it was made on, and a click on empty space must end it as
// well.
void tst_logtools::select_clearedWithTheLog() {
    openPane();
    fill(20, QStringLiteral("x"));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(first() + 1));
    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(pane()->SelectedLast(), 19);

    list()
        ->findChild<QMenu*>(QStringLiteral("PopupMenu1"))
        ->findChild<QAction*>(QStringLiteral("mnuClear"))
        ->trigger();
    QCOMPARE(pane()->SelectedFirst(), -1);
    // As many lines as before, so that rows 0 to 19 exist again; a selection left over from the
    // old lines would show on the new ones.
    fill(20, QStringLiteral("y"));
    QCOMPARE(highlightedRows(), QList<int>());
    // Nothing selected: Ctrl+C in the pane copies nothing, and connects neither.
    QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), kUntouched);
    QVERIFY(m_prompts->dialogsRun.isEmpty());

    // A click below the last line lets go of a selection too.
    list()
        ->findChild<QMenu*>(QStringLiteral("PopupMenu1"))
        ->findChild<QAction*>(QStringLiteral("mnuClear"))
        ->trigger();
    // Two lines leave empty space below them in the pane for the click near its foot.
    fill(2, QStringLiteral("z"));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(1));
    QCOMPARE(pane()->SelectedFirst(), 1);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                      QPoint(10, list()->viewport()->height() - 5));
    QCOMPARE(pane()->SelectedFirst(), -1);
}

// The saved file is the yardstick: copying everything must give the same text, line ends included.
// The four lines cover a plain command, an answer with a line end inside, Cyrillic with a tab, and
// an entry without text.
void tst_logtools::copy_selectedLinesAsTheSavedFileHoldsThem() {
    openPane();
    m_window->LogOn(nullptr, QStringLiteral("+p"), QStringLiteral("#com<<-"));
    m_window->LogOn(nullptr, QStringLiteral("VER 02.001.033\r\nO\r\n"),
                    QStringLiteral("@com->> >>"));
    m_window->LogOn(nullptr, QStringLiteral("ОШИБКА\t1"), QStringLiteral("@com->>"));
    m_window->LogOn(nullptr, QString(), QStringLiteral("$$$"));
    QTRY_COMPARE(log()->Count(), 4);
    QCoreApplication::processEvents();
    // The pane shows marks in place of the line ends; a copy has the characters.
    QVERIFY(list()->model()->index(1, 0).data().toString().contains(QChar(0x21B5)));

    const QString path = m_dir->filePath(QStringLiteral("all.log"));
    m_prompts->answerSave(path);
    list()
        ->findChild<QMenu*>(QStringLiteral("PopupMenu1"))
        ->findChild<QAction*>(QStringLiteral("mnuSave"))
        ->trigger();
    // The file holds Windows-1251 bytes and the clipboard Unicode, so the bytes are decoded before
    // the two are compared.
    const QString saved = FromWindows1251(ReadAll(path));
    const QStringList savedLines = saved.split(QStringLiteral("\r\n"));
    QCOMPARE(savedLines.size(), 4 + 1 + 1);  // a CR LF inside line 1, the empty rest

    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), saved);

    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(2));
    // Selected upwards, from row 2 to row 1; the copy must still come in the order of the log.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowPoint(1));
    // Ctrl+Insert is the second copy key and has to work like Ctrl+C.
    QTest::keyClick(list(), Qt::Key_Insert, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(),
             log()->Line(1) + QStringLiteral("\r\n") + log()->Line(2) + QStringLiteral("\r\n"));
    QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("033\r\nO\r\n")));
    QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("ОШИБКА\t1\r\n")));
    QVERIFY(m_prompts->dialogsRun.isEmpty());
}

// Each row names the widget to focus and the text Ctrl+C should put on the clipboard. The word
// "all" stands for the log's full text, which exists only once the test has filled the log.
void tst_logtools::ctrlC_copiesOrConnectsByFocus_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("copied");  // empty: Ctrl+C connects, the clipboard untouched

    QTest::newRow("log pane copies its selection") << "ListBoxLog"
                                                   << "all";
    QTest::newRow("find bar's text copies the text") << "LogFindText"
                                                     << "ОШИБКА";
    QTest::newRow("editable list copies its text") << "CBhs0"
                                                   << "100";
    QTest::newRow("radio button: connects") << "RBlenKO1"
                                            << "";
    // A list that cannot be typed in has no text of its own to copy, so Ctrl+C is left to the
    // window's connect command.
    QTest::newRow("drop-down list without typing: connects") << "SpeedCB"
                                                             << "";
    QTest::newRow("status bar: connects") << "StatusBar1"
                                          << "";
}

// The log, the find bar and the editable list are each given a different selected text first, so
// the clipboard tells which of them took the key.
void tst_logtools::ctrlC_copiesOrConnectsByFocus() {
    QFETCH(QString, focus);
    QFETCH(QString, copied);
    openPane();
    fill(3, QStringLiteral("line"));
    QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
    // Both ends count: rows 0 to 2 are the three lines just written.
    if (copied == QLatin1String("all")) copied = log()->Text(0, 2);
    m_window->findChild<QAction*>("LogFind")->trigger();
    findText()->setText(QStringLiteral("ОШИБКА"));
    findText()->selectAll();
    form()->CBhs0->setCurrentText(QStringLiteral("100"));
    form()->CBhs0->lineEdit()->selectAll();

    auto* target = m_window->findChild<QWidget*>(focus);
    QVERIFY(target);
    press(target, Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::processEvents();
    if (copied.isEmpty()) {
        // The dialog may run only after the key event has returned, hence the wait.
        QTRY_COMPARE(m_prompts->dialogsRun, QStringList{"TConnectForm"});
        QCOMPARE(QApplication::clipboard()->text(), kUntouched);
    } else {
        QCOMPARE(QApplication::clipboard()->text(), copied);
        QVERIFY(m_prompts->dialogsRun.isEmpty());
    }
    // Holds for the connecting rows as well: init()'s default answer rejects the dialog, so no
    // device thread is started.
    QVERIFY(m_window->Thread() == nullptr);
}

// An editable list that takes Ctrl+C for copying must not disable the menu item for connecting,
// whether chosen with the mouse or from the keyboard.
void tst_logtools::connectFromMenu_whileEditableListTakesCtrlC() {
    form()->CBhs1->setCurrentText(QStringLiteral("120"));
    form()->CBhs1->lineEdit()->selectAll();
    press(form()->CBhs1, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("120"));
    QVERIFY(m_prompts->dialogsRun.isEmpty());
    QVERIFY(form()->CBhs1->lineEdit()->hasFocus());

    // "Соединение" → "Подключиться" with the mouse, the editable list still focused.
    QMenuBar* bar = m_window->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      bar->actionGeometry(form()->mnuConnectiion->menuAction()).center());
    QTRY_VERIFY(form()->mnuConnectiion->isVisible());
    QTest::mouseClick(form()->mnuConnectiion, Qt::LeftButton, {},
                      form()->mnuConnectiion->actionGeometry(form()->mnuConn).center());
    QTRY_COMPARE(m_prompts->dialogsRun, QStringList{"TConnectForm"});
    // The menu must be gone before it is opened again, or the next wait for it to show would be
    // met by the old one.
    QTRY_VERIFY(!form()->mnuConnectiion->isVisible());

    // And by the keyboard alone: the menu opened on its title, Enter on its first item.
    form()->CBhs1->lineEdit()->setFocus();
    QTRY_VERIFY(form()->CBhs1->lineEdit()->hasFocus());
    // popup() returns at once, unlike exec(), so the test can send keys to the open menu.
    form()->mnuConnectiion->popup(
        bar->mapToGlobal(bar->actionGeometry(form()->mnuConnectiion->menuAction()).bottomLeft()));
    QTRY_VERIFY(form()->mnuConnectiion->isVisible());
    // Nothing is marked in the menu when it opens, so the first Down marks its first item and
    // Return runs it.
    QTest::keyClick(form()->mnuConnectiion, Qt::Key_Down);
    QTest::keyClick(form()->mnuConnectiion, Qt::Key_Return);
    // dialogsRun adds up over the test, so the second connect makes it two entries.
    QTRY_COMPARE(m_prompts->dialogsRun, (QStringList{"TConnectForm", "TConnectForm"}));
}

// Ctrl+F must open the pane, show the bar and move the focus to it in one step, and the rows must
// make room for the bar so that the newest line stays readable.
void tst_logtools::find_closedPane_opensItWithFindBarOverItsFoot() {
    QWidget* bar = pane()->FindBar();
    QVERIFY(bar->isHidden());
    QCOMPARE(list()->height(), 2);  // the designed layout, the bar hidden
    fill(50, QStringLiteral("line"));

    // Sent to the status bar to show that the shortcut works from a widget outside the log pane.
    QTest::keyClick(form()->StatusBar1, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(form()->BitBtn1->property("Tag").toInt(), 1);
    QTRY_COMPARE(list()->height(), 122);
    QTRY_VERIFY(findText()->hasFocus());
    QVERIFY(bar->isVisible());
    // Over the foot of the viewport, within it, and no row stands beneath it.
    const QRect area = list()->viewport()->geometry();
    QTRY_COMPARE(bar->geometry().bottom(), area.bottom());
    QCOMPARE(bar->geometry().left(), area.left());
    QCOMPARE(bar->width(), area.width());
    // Rows are 13 pixels high and a part of a row does not count: a viewport of 120 with a bar of
    // 30 leaves 90 / 13 = 6 rows.
    const int rowsAbove = (area.height() - bar->height()) / 13;
    QCOMPARE(list()->model()->rowCount(), rowsAbove);
    QCOMPARE(logBar()->value(), logBar()->maximum());
    QCOMPARE(list()->model()->index(rowsAbove - 1, 0).data().toString(), log()->Line(49));

    // Escape closes it; the rows fill the viewport again and the list has the focus.
    QTest::keyClick(findText(), Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    // The bar lies over the viewport without shrinking it, so the area measured earlier still
    // gives the row count.
    QCOMPARE(list()->model()->rowCount(), area.height() / 13);
    QVERIFY(list()->hasFocus());
    QCOMPARE(list()->model()->index(area.height() / 13 - 1, 0).data().toString(), log()->Line(49));

    // Ctrl+F with the pane open leaves the pane as it is; the close button closes the bar.
    m_window->findChild<QAction*>("LogFind")->trigger();
    QCOMPARE(form()->BitBtn1->property("Tag").toInt(), 1);
    QVERIFY(bar->isVisible());
    bar->findChild<QToolButton*>("LogFindClose")->click();
    QVERIFY(bar->isHidden());
}

// Three matches far apart in 3000 lines make the search scroll on each step and go round at both
// ends.
void tst_logtools::find_nextPreviousWrapAndNotFound_matchSelectedInSight() {
    openPane();
    constexpr int kLines = 3000;
    const QList<int> matches{100, 1500, 2900};
    TMainForm* window = m_window.get();
    // The worker reads matches by reference, so it has to be joined before this function can
    // return.
    std::thread worker([window, &matches] {
        for (int i = 0; i < kLines; ++i)
            window->LogOn(nullptr,
                          matches.contains(i) ? QStringLiteral("Ошибка обмена %1").arg(i)
                                              : QStringLiteral("+W0A10:FFFF %1").arg(i),
                          QStringLiteral("#com<<-"));
    });
    worker.join();
    QTRY_COMPARE(log()->Count(), kLines);
    QCoreApplication::processEvents();

    QTest::keyClick(list(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(findText()->hasFocus());
    // Typed in other case than the lines hold (keyClicks types ASCII only).
    findText()->insert(QStringLiteral("ОШИБКА ОБМЕНА"));

    const QRect barRect = pane()->FindBar()->geometry();
    // A failed check inside this lambda ends only the lambda, which is why the loop below asks
    // whether the test has failed.
    const auto verifyFound = [&](int row, const QString& note) {
        QCOMPARE(pane()->SelectedFirst(), row);
        QCOMPARE(pane()->SelectedLast(), row);
        QCOMPARE(findNote()->text(), note);
        QCOMPARE(highlightedRows(), QList<int>{row});
        // Wholly in the viewport and above the find bar.
        const QRect rect = list()->visualRect(list()->model()->index(row - first(), 0));
        // The row's rectangle is relative to the viewport and the bar's to the list; adding the
        // viewport's position makes them comparable.
        const QRect inList = rect.translated(list()->viewport()->pos());
        QVERIFY(rect.top() >= 0);
        QVERIFY2(inList.bottom() < barRect.top(), "the match is beneath the find bar");
    };
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        int row;
        const char* note;
    };
    // From the lines in sight at the end: round to the start first.
    const Step steps[] = {
        {Qt::Key_Return, Qt::NoModifier, 100, "Поиск продолжен с начала"},
        {Qt::Key_Return, Qt::NoModifier, 1500, ""},
        {Qt::Key_Enter, Qt::NoModifier, 2900, ""},
        {Qt::Key_Return, Qt::NoModifier, 100, "Поиск продолжен с начала"},
        {Qt::Key_Return, Qt::ShiftModifier, 2900, "Поиск продолжен с конца"},
        {Qt::Key_Return, Qt::ShiftModifier, 1500, ""},
    };
    for (const Step& step : steps) {
        QTest::keyClick(findText(), Qt::Key(step.key), step.modifiers);
        verifyFound(step.row, QString::fromUtf8(step.note));
        if (QTest::currentTestFailed()) return;
    }
    pane()->FindBar()->findChild<QToolButton*>("LogFindPrevious")->click();
    // The last step left the selection on 1500, so Previous goes to 100 and Next returns to 1500,
    // neither going round.
    verifyFound(100, QString());
    pane()->FindBar()->findChild<QToolButton*>("LogFindNext")->click();
    verifyFound(1500, QString());

    // Nothing found: said, and the selection and the lines in sight stay.
    const int top = first();
    findText()->selectAll();
    QTest::keyClicks(findText(), QStringLiteral("+sp"));
    // Typing alone does not report anything; the message comes with Return.
    QCOMPARE(findNote()->text(), QString());
    QTest::keyClick(findText(), Qt::Key_Return);
    QCOMPARE(findNote()->text(), QStringLiteral("Не найдено"));
    QCOMPARE(pane()->SelectedFirst(), 1500);
    QCOMPARE(first(), top);

    // The found line is copied as it is stored.
    QTest::keyClick(findText(), Qt::Key_Escape);
    QVERIFY(list()->hasFocus());
    QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), log()->Line(1500) + QStringLiteral("\r\n"));
}

// The spies count the actions' own triggered signal, so a command that started and then gave up
// without a connection would be noticed too.
void tst_logtools::f5f6_disconnected_doNothing() {
    QSignalSpy read(form()->BtnFromPCN, &QAction::triggered);
    QSignalSpy write(form()->BtnToPCN, &QAction::triggered);
    QCOMPARE(form()->BtnFromPCN->toolTip(), QStringLiteral("Получить настройки из прибора"));
    QCOMPARE(form()->BtnToPCN->toolTip(), QStringLiteral("Загрузить настройки в прибор"));
    press(form()->StatusBar1, Qt::Key_F5);
    press(form()->StatusBar1, Qt::Key_F6);
    QCoreApplication::processEvents();
    QCOMPARE(read.count(), 0);
    QCOMPARE(write.count(), 0);
    QVERIFY(m_prompts->messages.isEmpty());
    QVERIFY(m_window->Thread() == nullptr);
}

// Checks the keys by what the simulator received, pressing each from a different widget: the log
// pane for reading, an editable list for writing.
void tst_logtools::f5f6_connected_readAndWriteSettings() {
    QVERIFY(connectToSim({"--no-pace", "--version", "VER 02.001.033"}));
    QVERIFY2(m_prompts->messages.isEmpty(), qPrintable(m_prompts->lastMessage()));

    // F5 from the log pane: the settings read again.
    openPane();
    // Connecting already sent commands, so only those received after this count belong to the key
    // press.
    int before = m_sim->received().size();
    press(list(), Qt::Key_F5);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->received().mid(before), (QStringList{"+p", "+r", "+h"}),
                              10000);
    // The reading must be finished before F6, or its commands could mix with those of the write.
    QVERIFY(settle());

    // F6 from an editable list: the window's settings written, a choice changed first.
    form()->RBlenKO4->click();
    // Built after the click, so the changed choice is in it; its strings are what the simulator is
    // expected to receive.
    const WritePlan plan = PlanWrite(m_window->CurrentSettings(), false);
    QVERIFY(plan.ok());
    before = m_sim->received().size();
    press(form()->CBhs2, Qt::Key_F6);
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->received().size() >= before + 3, 10000);
    QStringList written = m_sim->received().mid(before, 3);
    // Sorted, so the check does not depend on the order in which the three commands were sent.
    written.sort();
    QCOMPARE(written, (QStringList{"+h=" + plan.strings.StrHS, "+p=" + plan.strings.StrPar,
                                   "+r=" + plan.strings.StrCom}));
    QVERIFY(settle());
    // Beyond receiving the command, the simulator must have taken the value into its state.
    QCOMPARE(m_sim->state().value("par"), plan.strings.StrPar);
    QVERIFY2(m_prompts->messages.isEmpty(), qPrintable(m_prompts->lastMessage()));
    // Ends the connection while the simulator is still running, before cleanup() takes both down.
    m_window->DisconnectDevice();
}

QTEST_MAIN(tst_logtools)
#include "tst_logtools.moc"
