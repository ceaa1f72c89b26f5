// The main window's layout and own commands, its shortcuts, the About box and the pictures.
#include <QAbstractButton>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <memory>

#include "support/SimProcess.h"
#include "support/window/WindowRig.h"
#include "ui/window/FrmAboutUnit.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/common/AppFont.h"
#include "ui/window/common/Pictures.h"
#include "ui_FrmAboutUnit.h"
#include "ui_MainFormUnit.h"

// Records the addresses QDesktopServices is asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Addresses in the order they were opened. Comparing the whole list therefore also proves that
    // nothing was opened twice.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls this by its name through the meta-object system, so it has to stay a
    // slot called "open" that takes one QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

class tst_mainwindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void title_carriesVersionSuffix();
    void commands_atStart_haveDesignedStateAndShortcut_data();
    void commands_atStart_haveDesignedStateAndShortcut();
    void commands_showDesignedPictures_data();
    void commands_showDesignedPictures();
    void pictures_allTenRenderAt16();
    void shortcut_underDisabledItemOrMenu_doesNothing_data();
    void shortcut_underDisabledItemOrMenu_doesNothing();
    void ctrlP_afterFirmwareMenuEnabled_runsUpload();
    void ctrlC_atStart_opensConnectionDialog();
    void f1_opensAboutBox();
    void f1_whileConnected_opensAboutBox();
    void resizingWindow_changesOnlyLogHeight();
    void settingsArea_scrollsOnlyInWindowShorterThanDesigned();
    void groupBox9_atStart_standsInFrontOfGroupBox2();
    void settingsControls_atStart_carryDesignedMarks_data();
    void settingsControls_atStart_carryDesignedMarks();
    void radioGroups_areExclusiveEachOnItsOwn();
    void lists_atStart_holdDesignedItems();
    void captions_areNotClipped();
    void statusPanels_atStart_areEmpty();
    void deviceEvent_reachesController();
    void aboutBox_linkFollowsMouseAndOpensAddress();

private:
    void press(const QKeySequence& key);

    MainFormProbe probe() const { return m_rig->probe(); }

    // Owns what the pointers below refer to. They are set in init() and must not be used once
    // cleanup() has reset the rig.
    std::unique_ptr<WindowRig> m_rig;
    TMainForm* m_window = nullptr;         // m_rig's
    ScriptedPrompts* m_prompts = nullptr;  // m_rig's
    Ui::TMainForm* ui = nullptr;
};

// Runs once, ahead of the first init(), so the font is in place before any window is built and
// measured.
void tst_mainwindow::initTestCase() {
    InstallAppFont();
}

void tst_mainwindow::init() {
    m_rig = std::make_unique<WindowRig>();
    m_window = m_rig->window.get();
    m_prompts = &m_rig->prompts;
    ui = m_rig->form();
    // The shortcut tests need an active window, since Qt matches a window's shortcuts only while
    // that window has the activation.
    m_window->activateWindow();
    // A failure here makes Qt Test skip the test function itself, so no test types keys into an
    // inactive window.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void tst_mainwindow::cleanup() {
    // Destroyed without closing: closing would write current.ini beside the test.
    m_rig.reset();
}

void tst_mainwindow::press(const QKeySequence& key) {
    // Only the first chord is sent: Ctrl+P becomes Key_P with the Control modifier, and a sequence
    // of several chords would lose the rest. Qt Test offers the key to the shortcuts first, so no
    // particular control needs the focus.
    const QKeyCombination combination = key[0];
    QTest::keyClick(m_window, combination.key(), combination.keyboardModifiers());
}

void tst_mainwindow::title_carriesVersionSuffix() {
    // The version comes from ULVARN_VERSION, the same for the test and its expectation, so a new
    // number needs no edit here.
    QCOMPARE(m_window->windowTitle(),
             QStringLiteral("Программа настройки Ulvarn. Версия: v.") + ULVARN_VERSION);
}

void tst_mainwindow::commands_atStart_haveDesignedStateAndShortcut_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("toolTip");  // empty: not checked

    QTest::newRow("ConnectBtn") << "ConnectBtn" << true << ""
                                << "Подключение";
    QTest::newRow("BtnFromPCN") << "BtnFromPCN" << false << "F5"
                                << "Получить настройки из прибора";
    QTest::newRow("BtnToPCN") << "BtnToPCN" << false << "F6"
                              << "Загрузить настройки в прибор";
    QTest::newRow("BtnSaveSet") << "BtnSaveSet" << true << ""
                                << "Сохранить настройки файл";
    QTest::newRow("BtnLoadSet") << "BtnLoadSet" << true << ""
                                << "Загрузить настройки из файла";
    QTest::newRow("BtnDefSet") << "BtnDefSet" << false << ""
                               << "Настройки по умолчанию";
    QTest::newRow("BtnFwLoad") << "BtnFwLoad" << false << ""
                               << "Прошить прибор";
    QTest::newRow("mnuExit") << "mnuExit" << true << "Ctrl+X"
                             << "";
    QTest::newRow("mnuConn") << "mnuConn" << true << "Ctrl+C"
                             << "";
    QTest::newRow("mnuDisc") << "mnuDisc" << false << "Ctrl+D"
                             << "";
    QTest::newRow("mnuSaveSet") << "mnuSaveSet" << true << "Ctrl+S"
                                << "";
    QTest::newRow("mnuLoadSet") << "mnuLoadSet" << true << "Ctrl+L"
                                << "";
    QTest::newRow("mnuDefSet") << "mnuDefSet" << false << ""
                               << "";
    QTest::newRow("mnuLoadFW under a disabled menu") << "mnuLoadFW" << true << "Ctrl+P"
                                                     << "";
    QTest::newRow("mnuAbout") << "mnuAbout" << true << "F1"
                              << "";
    QTest::newRow("menu mnuFile") << "mnuFile" << true << ""
                                  << "";
    QTest::newRow("menu mnuConnectiion") << "mnuConnectiion" << true << ""
                                         << "";
    QTest::newRow("menu mnuSetting") << "mnuSetting" << true << ""
                                     << "";
    QTest::newRow("menu mnuFW") << "mnuFW" << false << ""
                                << "";
    QTest::newRow("menu mnuHelp") << "mnuHelp" << true << ""
                                  << "";
}

void tst_mainwindow::commands_atStart_haveDesignedStateAndShortcut() {
    QFETCH(QString, name);
    QFETCH(bool, enabled);
    QFETCH(QString, shortcut);
    QFETCH(QString, toolTip);
    QAction* action = m_window->findChild<QAction*>(name);
    if (auto* menu = m_window->findChild<QMenu*>(name)) action = menu->menuAction();
    QVERIFY2(action != nullptr, qPrintable(name));
    QCOMPARE(action->isEnabled(), enabled);
    QCOMPARE(action->shortcut().toString(), shortcut);
    if (toolTip.isEmpty()) return;
    QCOMPARE(action->toolTip(), toolTip);
    // The toolbar's button shows the hint alone, the shortcut told elsewhere.
    QWidget* button = ui->ToolBar1->widgetForAction(action);
    QVERIFY(button != nullptr);
    QCOMPARE(button->toolTip(), toolTip);
}

// The number is an index for Picture(). A toolbar button and the menu item for the same job carry
// the same index, such as 5 for both BtnSaveSet and mnuSaveSet.
void tst_mainwindow::commands_showDesignedPictures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("picture");

    QTest::newRow("ConnectBtn") << "ConnectBtn" << 0;
    QTest::newRow("BtnFromPCN") << "BtnFromPCN" << 2;
    QTest::newRow("BtnToPCN") << "BtnToPCN" << 3;
    QTest::newRow("BtnSaveSet") << "BtnSaveSet" << 5;
    QTest::newRow("BtnLoadSet") << "BtnLoadSet" << 7;
    QTest::newRow("BtnDefSet") << "BtnDefSet" << 4;
    QTest::newRow("BtnFwLoad") << "BtnFwLoad" << 8;
    QTest::newRow("mnuConn") << "mnuConn" << 0;
    QTest::newRow("mnuDisc") << "mnuDisc" << 1;
    QTest::newRow("mnuSaveSet") << "mnuSaveSet" << 5;
    QTest::newRow("mnuLoadSet") << "mnuLoadSet" << 7;
    QTest::newRow("mnuDefSet") << "mnuDefSet" << 4;
    QTest::newRow("mnuLoadFW") << "mnuLoadFW" << 8;
    QTest::newRow("mnuAbout") << "mnuAbout" << 9;
}

void tst_mainwindow::commands_showDesignedPictures() {
    QFETCH(QString, name);
    QFETCH(int, picture);
    auto* action = m_window->findChild<QAction*>(name);
    QVERIFY(action != nullptr);
    // QIcon has no equality operator, so both icons are rendered at the same size and their pixels
    // compared.
    QCOMPARE(action->icon().pixmap(16, 16).toImage(), Picture(picture).pixmap(16, 16).toImage());
    // Independent of the row: the exit item has to stay without a picture.
    QVERIFY(m_window->findChild<QAction*>("mnuExit")->icon().isNull());
}

void tst_mainwindow::pictures_allTenRenderAt16() {
    // Each image is checked against those before it, which covers every pair by the end of the
    // loop.
    QList<QImage> seen;
    for (int i = 0; i < kPictureCount; ++i) {
        const QImage image = Picture(i).pixmap(16, 16).toImage();
        QCOMPARE(image.size(), QSize(16, 16));
        // The top left pixel stands for the background, so a picture that paints into that corner
        // would fail here.
        QVERIFY2(image.hasAlphaChannel() && image.pixelColor(0, 0).alpha() == 0,
                 "background must be transparent");
        QVERIFY2(!seen.contains(image), "each picture must differ from the others");
        seen.append(image);
    }
    // Valid indexes run from 0 to kPictureCount - 1. One step outside at either end must give a
    // null icon.
    QVERIFY(Picture(-1).isNull());
    QVERIFY(Picture(kPictureCount).isNull());
}

// Two different reasons for silence: with Ctrl+P the item is enabled but its menu is not, with
// Ctrl+D the item itself is disabled.
void tst_mainwindow::shortcut_underDisabledItemOrMenu_doesNothing_data() {
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("action");

    QTest::newRow("Ctrl+P: menu Прошивка disabled") << QKeySequence("Ctrl+P") << "mnuLoadFW";
    QTest::newRow("Ctrl+D: item Отключиться disabled") << QKeySequence("Ctrl+D") << "mnuDisc";
}

void tst_mainwindow::shortcut_underDisabledItemOrMenu_doesNothing() {
    QFETCH(QKeySequence, key);
    QFETCH(QString, action);
    QSignalSpy triggered(m_window->findChild<QAction*>(action), &QAction::triggered);
    press(key);
    // There is nothing to wait for when nothing should happen, so pending events are run once to
    // let any queued effect show before the checks.
    QCoreApplication::processEvents();
    QCOMPARE(triggered.count(), 0);
    // These two would catch a command that ran by some way other than the action's triggered
    // signal.
    QVERIFY(m_prompts->dialogsRun.isEmpty());
    QVERIFY(m_prompts->messages.isEmpty());
}

void tst_mainwindow::ctrlP_afterFirmwareMenuEnabled_runsUpload() {
    QSignalSpy triggered(ui->mnuLoadFW, &QAction::triggered);
    // Switched on by hand, so the test needs no device.
    ui->mnuFW->setEnabled(true);
    press(QKeySequence("Ctrl+P"));
    QCOMPARE(triggered.count(), 1);

    // The spy keeps counting across both presses: the first makes it 1, and a key that got through
    // the disabled menu would make it 2.
    ui->mnuFW->setEnabled(false);
    press(QKeySequence("Ctrl+P"));
    QCOMPARE(triggered.count(), 1);
    // The item's own flag is still on, so it was the menu's state that stopped the second press.
    QVERIFY(ui->mnuLoadFW->isEnabled());
}

void tst_mainwindow::ctrlC_atStart_opensConnectionDialog() {
    // The answer has to be set before the key is pressed, because the dialog may run within the
    // key press.
    m_rig->dialogAnswer = QDialog::Rejected;
    press(QKeySequence("Ctrl+C"));
    // QTRY_COMPARE keeps the event loop running while it polls, so a dialog opened from a later
    // event is found too.
    QTRY_COMPARE(m_prompts->dialogsRun, QStringList{"TConnectForm"});
    // Cancelled: still disconnected, no worker.
    QVERIFY(m_window->Thread() == nullptr);
    QVERIFY(ui->mnuConn->isEnabled());
}

void tst_mainwindow::f1_opensAboutBox() {
    QString caption;
    // The handler fills a local variable by reference, so the dialog must have run before this
    // function returns. Its return value becomes the dialog's result.
    m_prompts->onDialog("TFrmAbout", [&](QDialog* box) {
        caption = box->windowTitle();
        return int(QDialog::Accepted);
    });
    press(QKeySequence(Qt::Key_F1));
    QTRY_COMPARE(m_prompts->dialogsRun, QStringList{"TFrmAbout"});
    QCOMPARE(caption, QStringLiteral("О программе"));
}

void tst_mainwindow::f1_whileConnected_opensAboutBox() {
    SimProcess sim({"--no-pace", "--version", "VER 02.001.033"});
    m_prompts->onDialog("TFrmAbout", [](QDialog*) { return int(QDialog::Accepted); });
    QVERIFY(m_rig->connectTo(sim));
    // Panel 1 shows the same version text that the simulator was started with, which proves the
    // connection got as far as reading it.
    QCOMPARE(probe().StatusPanel(1)->text(), QStringLiteral("VER 02.001.033"));
    // The connection dialog was shown: the main window is the active one again, as once a
    // user has closed the dialog.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));

    press(QKeySequence(Qt::Key_F1));
    // The list covers the whole test, so the connection dialog from connectTo() comes before the
    // About box.
    QTRY_COMPARE(m_prompts->dialogsRun, (QStringList{"TConnectForm", "TFrmAbout"}));
    // The simulator is a local object and ends with this function, before cleanup() destroys the
    // window, so the connection is closed while the other side still exists.
    m_window->DisconnectDevice();
}

void tst_mainwindow::resizingWindow_changesOnlyLogHeight() {
    // The starting sizes in pixels. The later checks build on them, above all on the log's height
    // of 2.
    QCOMPARE(ui->GroupBox1->height(), 467);
    QCOMPARE(ui->ListBoxLog->height(), 2);
    QCOMPARE(ui->ToolBar1->height(), 29);
    QCOMPARE(ui->StatusBar1->height(), 19);
    QCOMPARE(m_window->centralWidget()->width(), 509);

    const QSize designed = m_window->size();
    m_window->resize(designed + QSize(40, 150));
    // The log takes the whole growth: 2 + 150 = 152. The wait is there because the layout may
    // follow the resize only after further events.
    QTRY_COMPARE(ui->ListBoxLog->height(), 152);
    QCOMPARE(ui->GroupBox1->height(), 467);
    QCOMPARE(ui->GroupBox1->y(), 0);
    // The bar button stays across the group's bottom edge.
    QCOMPARE(ui->BitBtn1->geometry().bottom(), ui->GroupBox1->height() - 3);
    // The width is tied to the group's, so it is checked as a difference of 4 and holds for any
    // window width.
    QCOMPARE(ui->BitBtn1->width(), ui->GroupBox1->width() - 4);
    QCOMPARE(ui->BitBtn1->height(), 13);

    // Shrinking by the same amount must take the 150 pixels back from the log alone.
    m_window->resize(designed);
    QTRY_COMPARE(ui->ListBoxLog->height(), 2);
    QCOMPARE(ui->GroupBox1->height(), 467);
}

void tst_mainwindow::settingsArea_scrollsOnlyInWindowShorterThanDesigned() {
    QScrollBar* vertical = ui->SettingsArea->verticalScrollBar();
    QScrollBar* horizontal = ui->SettingsArea->horizontalScrollBar();
    QCOMPARE(ui->SettingsArea->height(), 467);
    QVERIFY(!vertical->isVisible() && !horizontal->isVisible());

    // Shorter by hand than designed: the log list has nothing left to give, the settings
    // area scrolls; the status bar stays whole below it.
    const QSize designed = m_window->size();
    m_window->resize(designed - QSize(0, 100));
    QTRY_COMPARE(ui->ListBoxLog->height(), 0);
    QTRY_VERIFY(vertical->isVisible());
    QVERIFY(ui->SettingsArea->height() < 467);
    QCOMPARE(ui->GroupBox1->height(), 467);
    QCOMPARE(ui->StatusBar1->geometry().bottom(), m_window->height() - 1);

    // Back to the designed size: as designed again.
    m_window->resize(designed);
    QTRY_COMPARE(ui->SettingsArea->height(), 467);
    QTRY_VERIFY(!vertical->isVisible());
    QCOMPARE(ui->ListBoxLog->height(), 2);
}

void tst_mainwindow::groupBox9_atStart_standsInFrontOfGroupBox2() {
    QVERIFY(ui->GroupBox2->isVisible());
    QVERIFY(ui->GroupBox9->isVisible());
    // Both groups start at the same point, so only the stacking order decides which one the user
    // sees.
    QCOMPARE(ui->GroupBox9->pos(), ui->GroupBox2->pos());
    // geometry() is in the parent's coordinates, which is what childAt() on GroupBox1 expects.
    const QPoint inBoth = ui->GroupBox2->geometry().center();
    QWidget* hit = ui->GroupBox1->childAt(inBoth);
    QVERIFY(hit != nullptr);
    // childAt() returns the innermost visible child, so the hit may be a control inside GroupBox9
    // instead of the box itself.
    QVERIFY(hit == ui->GroupBox9 || ui->GroupBox9->isAncestorOf(hit));
}

// Each row stands for a run of numbered buttons: "RBlenHS", 4, 2 means RBlenHS0 to RBlenHS3 with
// RBlenHS2 checked.
void tst_mainwindow::settingsControls_atStart_carryDesignedMarks_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("marked");

    QTest::newRow("RBlenHS") << "RBlenHS" << 4 << 2;
    QTest::newRow("RBwaitHS") << "RBwaitHS" << 6 << 3;
    QTest::newRow("RBlenKO") << "RBlenKO" << 6 << 1;
    QTest::newRow("RBwaitKO") << "RBwaitKO" << 3 << 2;
    QTest::newRow("RBzum") << "RBzum" << 2 << 1;
    QTest::newRow("RBnum") << "RBnum" << 2 << 0;
    QTest::newRow("RBup") << "RBup" << 2 << 0;
}

void tst_mainwindow::settingsControls_atStart_carryDesignedMarks() {
    QFETCH(QString, prefix);
    QFETCH(int, count);
    QFETCH(int, marked);
    QWidget* group = nullptr;
    for (int i = 0; i < count; ++i) {
        auto* button = m_window->findChild<QRadioButton*>(prefix + QString::number(i));
        QVERIFY2(button != nullptr, qPrintable(prefix + QString::number(i)));
        // Checked on every button, so exactly one mark per group is allowed.
        QCOMPARE(button->isChecked(), i == marked);
        if (group == nullptr) group = button->parentWidget();
        QCOMPARE(button->parentWidget(), group);  // one group box per entry
    }
    QVERIFY(qobject_cast<QGroupBox*>(group) != nullptr);
    // Qt makes radio buttons with a common parent exclusive, so a button beyond the numbered ones
    // would join the choice. The count rules that out.
    QCOMPARE(group->findChildren<QRadioButton*>().size(), count);
}

void tst_mainwindow::radioGroups_areExclusiveEachOnItsOwn() {
    // The click lands 5 pixels from the left at half height, on the round mark, because a radio
    // button ignores clicks outside its mark and text.
    QTest::mouseClick(ui->RBlenKO3, Qt::LeftButton, {}, QPoint(5, ui->RBlenKO3->height() / 2));
    QVERIFY(ui->RBlenKO3->isChecked());
    QVERIFY(!ui->RBlenKO1->isChecked());
    // Buttons in the other groups keep the marks they started with; only the clicked group may
    // change.
    QVERIFY(ui->RBwaitKO2->isChecked());
    QVERIFY(ui->RBzum1->isChecked());
    QVERIFY(ui->RBup0->isChecked());

    // The same in the other direction: a click among RBzum must leave the new RBlenKO choice
    // alone.
    QTest::mouseClick(ui->RBzum0, Qt::LeftButton, {}, QPoint(5, ui->RBzum0->height() / 2));
    QVERIFY(ui->RBzum0->isChecked());
    QVERIFY(!ui->RBzum1->isChecked());
    QVERIFY(ui->RBlenKO3->isChecked());
}

void tst_mainwindow::lists_atStart_holdDesignedItems() {
    QStringList counts;
    for (int i = 1; i <= 15; ++i) counts << QString::number(i);
    QStringList durations;
    // 80 to 230 in steps of 10, both ends included, gives 16 entries.
    for (int ms = 80; ms <= 230; ms += 10) durations << QString::number(ms);

    // Collects the entries in list order, so the comparisons below notice a missing, extra or
    // moved entry.
    auto items = [](QComboBox* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) texts << list->itemText(i);
        return texts;
    };
    QCOMPARE(items(ui->HShCountCB), counts);
    QCOMPARE(ui->HShCountCB->currentText(), QStringLiteral("2"));
    QVERIFY(!ui->HShCountCB->isEditable());
    QCOMPARE(items(ui->SpeedCB), (QStringList{"1200", "2400", "9600", "19200"}));
    QCOMPARE(ui->SpeedCB->currentText(), QStringLiteral("19200"));
    QVERIFY(!ui->SpeedCB->isEditable());
    for (QComboBox* list : {ui->CBhs0, ui->CBhs1, ui->CBhs2}) {
        QCOMPARE(items(list), durations);
        QCOMPARE(list->currentText(), QStringLiteral("100"));
        // These boxes accept typed values as well as the listed ones, unlike the two above.
        QVERIFY(list->isEditable());
    }
}

void tst_mainwindow::captions_areNotClipped() {
    for (auto* button : ui->GroupBox1->findChildren<QRadioButton*>())
        QVERIFY2(button->sizeHint().width() <= button->width(), qPrintable(button->objectName()));
    for (auto* label : ui->GroupBox1->findChildren<QLabel*>()) {
        // A wrapping label's size hint does not tell how tall the text becomes at the width it was
        // given, so that height is asked for directly. For such a label only the height can fail.
        const QSize needed = label->wordWrap()
                                 ? QSize(label->width(), label->heightForWidth(label->width()))
                                 : label->sizeHint();
        QVERIFY2(needed.width() <= label->width() && needed.height() <= label->height(),
                 qPrintable(label->objectName()));
    }
    // Searched from the window, because a search from GroupBox1 would leave out GroupBox1 itself.
    for (auto* group : m_window->findChildren<QGroupBox*>()) {
        // The title is measured with the group's own font and must leave 16 pixels over: a title
        // 100 pixels wide needs a group of at least 116.
        const int title = group->fontMetrics().horizontalAdvance(group->title());
        QVERIFY2(title + 16 <= group->width(), qPrintable(group->objectName()));
    }
    for (auto* list : ui->GroupBox1->findChildren<QComboBox*>())
        QVERIFY2(list->minimumSizeHint().height() <= list->height(),
                 qPrintable(list->objectName()));
}

void tst_mainwindow::statusPanels_atStart_areEmpty() {
    // Checked first because the next lines use both pointers.
    QVERIFY(probe().StatusPanel(0) != nullptr && probe().StatusPanel(1) != nullptr);
    QVERIFY(probe().StatusPanel(0)->text().isEmpty());
    QVERIFY(probe().StatusPanel(1)->text().isEmpty());
    QCOMPARE(probe().StatusPanel(0)->width(), 100);
    // The panels added beside them show only while they have something to say.
    for (int extra : {2, 3}) {
        QVERIFY(probe().StatusPanel(extra) != nullptr);
        QVERIFY(probe().StatusPanel(extra)->text().isEmpty());
        QVERIFY(!probe().StatusPanel(extra)->isVisible());
    }

    // Panel 1 runs to the right end of the bar.
    m_window->resize(m_window->size() + QSize(200, 0));
    // The right edge may stop up to 10 pixels short of the bar's width. Panel 0 must still be 100
    // wide afterwards, so the added 200 went to its neighbour.
    QTRY_VERIFY(probe().StatusPanel(1)->geometry().right() >= ui->StatusBar1->width() - 10);
    QCOMPARE(probe().StatusPanel(0)->width(), 100);
}

void tst_mainwindow::deviceEvent_reachesController() {
    // With no worker, a port failure posted where the window's workers post still shows its
    // message.
    QVERIFY(PostDeviceEvent(probe().Handle(), ntPortFailed));
    QTRY_COMPARE(m_prompts->messages.size(), 1);
    QVERIFY(m_prompts->lastMessage().startsWith(QStringLiteral("Не удалось открыть порт")));
    QCOMPARE(m_prompts->messages.constFirst().kind, MessageKind::Error);
}

void tst_mainwindow::aboutBox_linkFollowsMouseAndOpensAddress() {
    const VendorInfo vendor = LoadVendorInfo();
    // Empty vendor data would make the later comparisons pass without proving anything, and
    // phones.at(1) below needs two entries.
    QVERIFY(!vendor.url.isEmpty() && !vendor.company.isEmpty() && vendor.phones.size() == 2);

    TFrmAbout box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QLabel* link = box.form()->Label1;
    QCOMPARE(link->text(), vendor.url);
    QVERIFY(box.form()->Label2->text().contains(vendor.phones.at(1)));
    QVERIFY(!box.form()->Image1->pixmap().isNull());
    // Measured in logical pixels, so the limit holds on a scaled display too.
    QVERIFY(box.form()->Image1->pixmap().deviceIndependentSize().width() <= 377);

    const QColor normal = link->palette().color(QPalette::Link);
    QCOMPARE(link->palette().color(QPalette::WindowText), normal);
    // The mouse events are made by hand, so the result does not depend on where the real pointer
    // is. sendEvent() delivers at once, and the colour can be compared without waiting.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), link->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(link, &enter);
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(link, &leave);
    QCOMPARE(link->palette().color(QPalette::WindowText), normal);

    UrlRecorder recorder;
    const QString scheme = QUrl(vendor.url).scheme();
    // While this handler is set, addresses with the vendor's scheme go to the recorder and no
    // browser starts. It has to be removed before the recorder goes out of scope.
    QDesktopServices::setUrlHandler(scheme, &recorder, "open");
    QTest::mouseClick(link, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(scheme);
    QCOMPARE(recorder.opened, QList<QUrl>{QUrl(vendor.url)});

    // OK must both close the box and report acceptance.
    QTest::mouseClick(box.form()->BtnOK, Qt::LeftButton);
    QCOMPARE(box.result(), int(QDialog::Accepted));
    QVERIFY(!box.isVisible());
}

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT classes
// are declared in this source file.
QTEST_MAIN(tst_mainwindow)
#include "tst_mainwindow.moc"
