// The window by keyboard alone and as assistive technology reads it: every menu command
// reached by Alt and the underlined letters, no two alike in a menu bar, menu or dialog in
// either language; Tab through the settings in reading order, one stop per radio group, then
// the log and the toolbar; every control and group named and described; the log's lines
// readable one by one.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>

#include "device/COMThreadUnit.h"
#include "firmware/window/FrmSelectVersUnit.h"
#include "settings/SettingsEntries.h"
#include "settings/window/HistoryFormUnit.h"
#include "support/TestText.h"
#include "support/window/WindowRig.h"
#include "ui/ExchangeLog.h"
#include "ui/Language.h"
#include "ui/window/ConnectFormUnit.h"
#include "ui/window/FrmAboutUnit.h"
#include "ui/window/KeyboardNavigation.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/common/AppFont.h"
#include "ui/window/common/QtTranslation.h"
#include "ui_ConnectFormUnit.h"
#include "ui_FrmAboutUnit.h"
#include "ui_FrmSelectVersUnit.h"
#include "ui_MainFormUnit.h"

namespace {

QAccessibleInterface* Accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// What a screen reader names the control by: its name, or for a list (whose name is its value
// where assistive technology speaks AT-SPI) the label it is labelled by.
QString NameOf(QObject* object) {
    QAccessibleInterface* face = Accessible(object);
    if (face == nullptr) return {};
    if (qobject_cast<QComboBox*>(object) != nullptr) {
        const auto labels = face->relations(QAccessible::Label);
        for (const auto& [label, relation] : labels) {
            // The group a list stands in labels it too; its own caption comes first.
            if (label->role() == QAccessible::StaticText) return label->text(QAccessible::Name);
        }
    }
    return face->text(QAccessible::Name);
}

QString DescriptionOf(QObject* object) {
    QAccessibleInterface* face = Accessible(object);
    return face != nullptr ? face->text(QAccessible::Description) : QString();
}

// A letter typed as a user types it: the key and its text.
void Type(QWidget* target, QChar letter, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::sendKeyEvent(QTest::Click, target, Qt::Key(letter.toUpper().unicode()),
                        QString(letter.toLower()), modifiers);
}

// The control that has the focus: an editable list rather than its text field.
QWidget* Focused() {
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && qobject_cast<QComboBox*>(focused->parentWidget()) != nullptr &&
        qobject_cast<QLineEdit*>(focused) != nullptr)
        return focused->parentWidget();
    return focused;
}

// A toolbar's button by its command.
QString NameOrObject(const QWidget* widget) {
    if (widget == nullptr) return QStringLiteral("<none>");
    if (const auto* tool = qobject_cast<const QToolButton*>(widget);
        tool != nullptr && tool->defaultAction() != nullptr)
        return tool->defaultAction()->objectName();
    return widget->objectName();
}

// The widgets of root a user reaches or reads as controls: every one that takes the focus,
// every group box and button, as shown; an editable list's text field goes with its list, the
// parts of a table or list (its corner button) with the view that reads them out.
QList<QWidget*> Controls(QWidget* root) {
    QList<QWidget*> controls;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root)) continue;
        if (qobject_cast<QComboBox*>(widget->parentWidget()) != nullptr) continue;
        if (qobject_cast<QAbstractItemView*>(widget->parentWidget()) != nullptr &&
            widget->focusPolicy() == Qt::NoFocus)
            continue;
        const bool control = (widget->focusPolicy() & Qt::TabFocus) != 0 ||
                             qobject_cast<QGroupBox*>(widget) != nullptr ||
                             qobject_cast<QAbstractButton*>(widget) != nullptr;
        if (control) controls << widget;
    }
    return controls;
}

QStringList Unnamed(QWidget* root) {
    QStringList unnamed;
    for (QWidget* widget : Controls(root))
        if (NameOf(widget).trimmed().isEmpty())
            unnamed << NameOrObject(widget) + u'(' +
                           QLatin1String(widget->metaObject()->className()) + u')';
    return unnamed;
}

// Each caption's mnemonic; the captions without one or sharing one with another are named.
QStringList MnemonicFaults(const QStringList& captions) {
    QStringList faults;
    QHash<int, QString> seen;
    for (const QString& caption : captions) {
        const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
        if (mnemonic.isEmpty()) {
            faults << QStringLiteral("no mnemonic: ") + caption;
            continue;
        }
        const int key = mnemonic[0].toCombined();
        if (seen.contains(key))
            faults << QStringLiteral("%1 and %2 share one").arg(seen.value(key), caption);
        seen.insert(key, caption);
    }
    return faults;
}

QStringList ItemCaptions(const QMenu* menu) {
    QStringList captions;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) captions << action->text();
    return captions;
}

}  // namespace

class tst_keyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuCommand_reachedByAltAndItsLetters_data();
    void menuCommand_reachedByAltAndItsLetters();
    void disabledMenuAndItem_stayQuiet();
    void f10_opensFirstMenu();
    void mnemonics_noTwoAlikeInAnyMenuOrDialog_data();
    void mnemonics_noTwoAlikeInAnyMenuOrDialog();
    void tab_goesThroughSettingsInReadingOrderThenToolbar();
    void tab_findsOlderFirmwaresGroupAndFollowsMarkedButton();
    void tab_reachesLogListWhilePaneIsOpen();
    void controls_allNamedAndDescribed_data();
    void controls_allNamedAndDescribed();
    void settingNames_followEntryTableAndChangeMark();
    void dialogs_everyControlNamed();
    void logList_exposesItsLinesAndExplainsMarks();

private:
    // dialogs: the windows its commands open, closed at once as cancelled.
    void createWindow(const QStringList& dialogs = {"TFrmAbout", "THistoryForm", "TFrmSelectVers"});
    // The Tab stops from the focus on, until the focus comes back where it started.
    QStringList TabStops(bool forward = true);

    std::unique_ptr<WindowRig> m_rig;
    Ui::TMainForm* ui = nullptr;
};

void tst_keyboard::initTestCase() {
    InstallAppFont();
    QAccessible::setActive(true);
}

void tst_keyboard::init() {
    QVERIFY(ApplyLanguage(Language::Russian));
}

void tst_keyboard::cleanup() {
    // Destroyed without closing: closing would write current.ini beside the test.
    m_rig.reset();
    ApplyLanguage(Language::Russian);
}

void tst_keyboard::createWindow(const QStringList& dialogs) {
    m_rig = std::make_unique<WindowRig>();
    ui = m_rig->form();
    m_rig->dialogAnswer = QDialog::Rejected;
    for (const QString& dialog : dialogs)
        m_rig->prompts.onDialog(dialog, [](QDialog*) { return 0; });
    m_rig->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_rig->window.get()));
}

QStringList tst_keyboard::TabStops(bool forward) {
    QStringList stops;
    QWidget* start = Focused();
    for (int i = 0; i < 100; ++i) {
        QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
        QWidget* now = Focused();
        if (now == start) break;
        stops << NameOrObject(now);
    }
    return stops;
}

void tst_keyboard::menuCommand_reachedByAltAndItsLetters_data() {
    QTest::addColumn<QString>("menuLetter");
    QTest::addColumn<QString>("itemLetter");
    QTest::addColumn<QString>("action");

    QTest::newRow("Alt+Ф В: Файл → Выход") << "Ф"
                                           << "В"
                                           << "mnuExit";
    QTest::newRow("Alt+С П: Соединение → Подключиться") << "С"
                                                        << "П"
                                                        << "mnuConn";
    QTest::newRow("Alt+С В: Соединение → Восстановить прошивку…") << "С"
                                                                  << "В"
                                                                  << "mnuRecoverFW";
    QTest::newRow("Alt+Н С: Настройки → Сохранить") << "Н"
                                                    << "С"
                                                    << "mnuSaveSet";
    QTest::newRow("Alt+Н З: Настройки → Загрузить") << "Н"
                                                    << "З"
                                                    << "mnuLoadSet";
    QTest::newRow("Alt+Н И: Настройки → История настроек…") << "Н"
                                                            << "И"
                                                            << "mnuHistory";
    QTest::newRow("Alt+Н В: Настройки → Сравнить…") << "Н"
                                                    << "В"
                                                    << "mnuCompare";
    QTest::newRow("Alt+М О: Помощь → О программе") << "М"
                                                   << "О"
                                                   << "mnuAbout";
}

void tst_keyboard::menuCommand_reachedByAltAndItsLetters() {
    QFETCH(QString, menuLetter);
    QFETCH(QString, itemLetter);
    QFETCH(QString, action);
    createWindow({"TFrmAbout", "THistoryForm", "TFrmSelectVers", "TCompareForm"});
    auto* command = m_rig->window->findChild<QAction*>(action);
    QVERIFY(command != nullptr);
    QSignalSpy triggered(command, &QAction::triggered);

    Type(m_rig->window.get(), menuLetter.at(0), Qt::AltModifier);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY2(menu->actions().contains(command), qPrintable(menu->objectName()));
    Type(menu, itemLetter.at(0));
    QTRY_COMPARE(triggered.count(), 1);
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
}

void tst_keyboard::disabledMenuAndItem_stayQuiet() {
    createWindow();
    // "Прошивка" is disabled until a module is connected.
    Type(m_rig->window.get(), u'П', Qt::AltModifier);
    QTest::qWait(50);
    QVERIFY(QApplication::activePopupWidget() == nullptr);

    // "Отключиться" is disabled while disconnected: its letter does nothing.
    QSignalSpy disconnect(ui->mnuDisc, &QAction::triggered);
    Type(m_rig->window.get(), u'С', Qt::AltModifier);
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(ui->mnuConnectiion));
    Type(ui->mnuConnectiion, u'О');
    QTest::qWait(50);
    QCOMPARE(disconnect.count(), 0);
    QVERIFY(m_rig->prompts.dialogsRun.isEmpty());
    ui->mnuConnectiion->close();
}

void tst_keyboard::f10_opensFirstMenu() {
    createWindow();
    QTest::keyClick(m_rig->window.get(), Qt::Key_F10);
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(ui->mnuFile));
    // On to the next menu with the arrow key, as in every menu bar.
    QTest::keyClick(ui->mnuFile, Qt::Key_Right);
    QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(ui->mnuConnectiion));
    ui->mnuConnectiion->close();
}

void tst_keyboard::mnemonics_noTwoAlikeInAnyMenuOrDialog_data() {
    QTest::addColumn<int>("language");
    QTest::addRow("Russian") << int(Language::Russian);
    QTest::addRow("English") << int(Language::English);
}

void tst_keyboard::mnemonics_noTwoAlikeInAnyMenuOrDialog() {
    QFETCH(int, language);
    QVERIFY(ApplyLanguage(Language(language)));
    createWindow();
    QList<QPair<QString, QStringList>> sets;
    QStringList titles;
    for (QAction* menu : ui->MainMenu1->actions()) titles << menu->text();
    sets.append({"menu bar", titles});
    for (QMenu* menu : ui->MainMenu1->findChildren<QMenu*>())
        sets.append({menu->objectName(), ItemCaptions(menu)});
    sets.append({"log menu", ItemCaptions(ui->ListBoxLog->findChild<QMenu*>("PopupMenu1"))});

    TConnectForm connect;
    sets.append({"connection dialog",
                 {connect.form()->Label1->text(), connect.form()->Label2->text(),
                  connect.form()->ConnectButton->text()}});
    QCOMPARE(connect.form()->Label1->buddy(), connect.form()->PortCombo);
    QCOMPARE(connect.form()->Label2->buddy(), connect.form()->SpeedCombo);
    TFrmSelectVers version;
    sets.append({"language dialog",
                 {version.form()->RB_Rus->text(), version.form()->RB_Eng->text(),
                  version.form()->Btn_OK->text(), version.form()->BtnCancel->text()}});
    TFrmAbout about;
    sets.append({"About box", {about.form()->BtnOK->text()}});
    THistoryForm history({});
    QStringList historyButtons;
    for (QPushButton* button : history.findChildren<QPushButton*>())
        historyButtons << button->text();
    sets.append({"history", historyButtons});
    QStringList compareButtons;
    m_rig->prompts.onDialog("TCompareForm", [&](QDialog* dialog) {
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            compareButtons << button->text();
        return 0;
    });
    ui->mnuCompare->trigger();
    QCOMPARE(compareButtons.size(), 3);
    sets.append({"compare dialog", compareButtons});

    for (const auto& [where, captions] : sets) {
        QVERIFY2(!captions.isEmpty(), qPrintable(where));
        const QStringList faults = MnemonicFaults(captions);
        QVERIFY2(faults.isEmpty(),
                 qPrintable(where + QStringLiteral(": ") + faults.join(QStringLiteral("; "))));
    }
}

void tst_keyboard::tab_goesThroughSettingsInReadingOrderThenToolbar() {
    createWindow();
    // The keyboard starts in the first setting.
    QCOMPARE(Focused(), static_cast<QWidget*>(ui->HShCountCB));
    // Newer firmware's lists in front at start; each radio group on its marked button; the log
    // bar; the toolbar's buttons that are enabled while disconnected.
    const QStringList forward{"SpeedCB",  "CBhs0",      "CBhs1",      "CBhs2",     "RBwaitHS3",
                              "RBlenKO1", "RBwaitKO2",  "RBzum1",     "RBnum0",    "RBup0",
                              "BitBtn1",  "ConnectBtn", "BtnSaveSet", "BtnLoadSet"};
    const QStringList stops = TabStops();
    QVERIFY2(stops == forward, qPrintable(stops.join(u' ')));

    // Reading order in the group: rows top to bottom, left to right in a row.
    const QWidget* lastPlace = nullptr;
    QPoint last(-1, -1);
    for (const QString& name : QStringList{"HShCountCB"} + forward.mid(0, 10)) {
        // Where it stands in the group: in a box of its own or by itself.
        QWidget* place = ui->GroupBox1->findChild<QWidget*>(name);
        while (place->parentWidget() != ui->GroupBox1) place = place->parentWidget();
        if (place == lastPlace) continue;
        const QPoint at = place->pos();
        const bool sameRow = std::abs(at.y() - last.y()) < 10;
        QVERIFY2(sameRow ? at.x() > last.x() : at.y() > last.y(), qPrintable(name));
        last = at;
        lastPlace = place;
    }

    QStringList backward = forward;
    std::reverse(backward.begin(), backward.end());
    QCOMPARE(TabStops(false), backward);

    // The toolbar's command from the keyboard.
    QSignalSpy save(ui->BtnSaveSet, &QAction::triggered);
    KeyboardNavigation::ToolButtons(ui->ToolBar1).at(3)->setFocus(Qt::TabFocusReason);
    QCOMPARE(NameOrObject(Focused()), QStringLiteral("BtnSaveSet"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_COMPARE(save.count(), 1);
}

void tst_keyboard::tab_findsOlderFirmwaresGroupAndFollowsMarkedButton() {
    createWindow();
    // As a module before 033 leaves the window.
    ui->GroupBox9->hide();
    ui->GroupBox2->show();
    QStringList stops = TabStops();
    QCOMPARE(stops.mid(0, 3), (QStringList{"SpeedCB", "RBlenHS2", "RBwaitHS3"}));

    // The arrow keys move within a group and mark as they go; Tab comes back to the mark.
    ui->RBwaitHS3->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui->RBwaitHS3, Qt::Key_Down);
    QTRY_COMPARE(Focused(), static_cast<QWidget*>(ui->RBwaitHS4));
    QVERIFY(ui->RBwaitHS4->isChecked());
    ui->HShCountCB->setFocus(Qt::TabFocusReason);
    stops = TabStops();
    QCOMPARE(stops.mid(0, 3), (QStringList{"SpeedCB", "RBlenHS2", "RBwaitHS4"}));
}

void tst_keyboard::tab_reachesLogListWhilePaneIsOpen() {
    createWindow();
    ui->BitBtn1->click();
    QTRY_VERIFY(ui->ListBoxLog->height() >= 120);
    ui->HShCountCB->setFocus(Qt::TabFocusReason);
    const QStringList stops = TabStops();
    QVERIFY2(stops.indexOf("ListBoxLog") == stops.indexOf("BitBtn1") + 1,
             qPrintable(stops.join(u' ')));
}

void tst_keyboard::controls_allNamedAndDescribed_data() {
    QTest::addColumn<int>("language");
    QTest::addRow("Russian") << int(Language::Russian);
    QTest::addRow("English") << int(Language::English);
}

void tst_keyboard::controls_allNamedAndDescribed() {
    QFETCH(int, language);
    QVERIFY(ApplyLanguage(Language(language)));
    createWindow();
    QCOMPARE(Unnamed(m_rig->window.get()), QStringList());
    QStringList undescribed;
    for (QWidget* control : Controls(ui->GroupBox1->parentWidget()))
        if (DescriptionOf(control).isEmpty()) undescribed << NameOrObject(control);
    for (QWidget* button : KeyboardNavigation::ToolButtons(ui->ToolBar1))
        if (DescriptionOf(button).isEmpty()) undescribed << NameOrObject(button);
    QCOMPARE(undescribed, QStringList());

    // Every menu and every command in it, as the menu bar offers them.
    QAccessibleInterface* bar = Accessible(ui->MainMenu1);
    QCOMPARE(bar->childCount(), 5);
    for (int i = 0; i < bar->childCount(); ++i)
        QVERIFY(!bar->child(i)->text(QAccessible::Name).isEmpty());
    for (QMenu* menu : ui->MainMenu1->findChildren<QMenu*>()) {
        QAccessibleInterface* items = Accessible(menu);
        for (int i = 0; i < items->childCount(); ++i) {
            QAccessibleInterface* item = items->child(i);
            if (item->role() != QAccessible::Separator)
                QVERIFY2(!item->text(QAccessible::Name).isEmpty(), qPrintable(menu->objectName()));
        }
    }
}

void tst_keyboard::settingNames_followEntryTableAndChangeMark() {
    createWindow();
    const QString general = Shown(ui->GroupBox1->title());
    for (const SettingsEntry& entry : kSettingsEntries) {
        const QString caption = QCoreApplication::translate("SettingsCaptions", entry.caption);
        const QString name = QString::fromLatin1(entry.name);
        if (entry.isGroup()) {
            auto* first = m_rig->window->findChild<QRadioButton*>(name + u'0');
            QVERIFY(first != nullptr);
            QCOMPARE(NameOf(first->parentWidget()), caption);
            QCOMPARE(DescriptionOf(first->parentWidget()), general);
            for (auto* button : first->parentWidget()->findChildren<QRadioButton*>()) {
                QCOMPARE(NameOf(button), button->text());
                QCOMPARE(DescriptionOf(button), caption);
            }
        } else {
            auto* list = m_rig->window->findChild<QComboBox*>(name);
            QVERIFY(list != nullptr);
            QCOMPARE(NameOf(list), caption);
            QCOMPARE(DescriptionOf(list),
                     Shown(qobject_cast<QGroupBox*>(list->parentWidget())->title()));
        }
    }
    // A change mark's note comes beneath, and goes with it.
    ui->GroupBox4->setToolTip(QStringLiteral("В приборе: 2"));
    QTRY_COMPARE(DescriptionOf(ui->RBlenKO0),
                 QStringLiteral("Длительность Kissoff, сек\nВ приборе: 2"));
    ui->GroupBox4->setToolTip(QString());
    QTRY_COMPARE(DescriptionOf(ui->RBlenKO0), QStringLiteral("Длительность Kissoff, сек"));
}

void tst_keyboard::dialogs_everyControlNamed() {
    TConnectForm connect;
    connect.show();
    QVERIFY(QTest::qWaitForWindowExposed(&connect));
    QCOMPARE(Unnamed(&connect), QStringList());
    QCOMPARE(NameOf(connect.form()->PortCombo), QStringLiteral("COM порт:"));

    TFrmSelectVers version;
    QCOMPARE(Unnamed(&version), QStringList());
    TFrmAbout about;
    QCOMPARE(Unnamed(&about), QStringList());
    THistoryForm history({});
    QCOMPARE(Unnamed(&history), QStringList());

    createWindow();
    QStringList compare{"not shown"};
    m_rig->prompts.onDialog("TCompareForm", [&](QDialog* dialog) {
        dialog->show();
        compare = Unnamed(dialog);
        return 0;
    });
    ui->mnuCompare->trigger();
    QVERIFY2(compare.isEmpty(), qPrintable(compare.join(u' ')));
}

void tst_keyboard::logList_exposesItsLinesAndExplainsMarks() {
    createWindow();
    const QStringList lines{"+sp", "OK", "VER 02.001.033\r\nOK"};
    for (const QString& line : lines) m_rig->window->LogOn(nullptr, line, QLatin1String(kMarkSent));
    QTRY_COMPARE(m_rig->probe().LogStore()->Count(), lines.size());
    ui->BitBtn1->click();
    QTRY_VERIFY(ui->ListBoxLog->height() >= 120);

    QAccessibleInterface* list = Accessible(ui->ListBoxLog);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Журнал обмена"));
    QAccessibleTableInterface* table = list->tableInterface();
    QVERIFY(table != nullptr);
    QTRY_COMPARE(table->rowCount(), lines.size());
    for (int row = 0; row < lines.size(); ++row) {
        const QString read = table->cellAt(row, 0)->text(QAccessible::Name);
        // As the log holds it: a reply's line ends stay line ends, not their pictures.
        QCOMPARE(Unstamped(read), QLatin1String(kMarkSent) + QStringLiteral(": ") + lines[row]);
    }

    // The bar says what it opens; the list explains its marks.
    QCOMPARE(ui->BitBtn1->toolTip(), QStringLiteral("Журнал обмена"));
    QCOMPARE(NameOf(ui->BitBtn1), QStringLiteral("Журнал обмена"));
    QCOMPARE(DescriptionOf(ui->BitBtn1), QStringLiteral("Закрыть журнал обмена"));
    for (const char* mark :
         {kMarkSeparator, kMarkSent, kMarkReply, kMarkTimeout, kMarkStale, kMarkLineSpeed})
        QVERIFY2(ui->ListBoxLog->toolTip().contains(QLatin1String(mark) + QStringLiteral(" — ")),
                 mark);
    QCOMPARE(DescriptionOf(ui->ListBoxLog), ui->ListBoxLog->toolTip());
}

QTEST_MAIN(tst_keyboard)
#include "tst_keyboard.moc"
