// The compare dialog through the real main window and the module simulator: from the settings
// menu and from the history window, its table, switching a side, and a side loaded into the
// controls without a line to the module.
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <functional>

#include "settings/SettingsFile.h"
#include "settings/SettingsHistory.h"
#include "settings/window/CompareFormUnit.h"
#include "settings/window/HistoryFormUnit.h"
#include "support/FarSettings.h"
#include "support/TestFiles.h"
#include "support/WorkerRig.h"
#include "support/window/WindowRig.h"
#include "ui_CompareFormUnit.h"
#include "ui_MainFormUnit.h"

namespace {

// Three entries of the newer generation away from the module's defaults.
DeviceSettings Edited() {
    // Every setter here moves an entry off its default, so a comparison with Defaults() must give
    // exactly three marked rows. The history tests reuse the set as file content that equals
    // neither Defaults() nor FarFromDefaults().
    DeviceSettings set = DeviceSettings::Defaults();
    set.HShCountCB.setIndex(4);
    set.RBlenKO.choose(3);
    set.CBhs[1].setIndex(5);
    return set;
}

// What the dialog's table shows, a row a line: mark, caption, A, B, and "bold" for a marked row.
QStringList Shown(const TCompareForm& dialog) {
    // The mark comes from the vertical header and the caption, A and B from columns 0 to 2. Items
    // are dereferenced unchecked, so each row needs a header item and all three cells. Only the
    // caption cell's font decides "bold", which gives lines such as "≠ | caption | 5 | 2 | bold".
    QStringList rows;
    const QTableWidget* table = dialog.form()->CompareTable;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells{table->verticalHeaderItem(row)->text()};
        for (int column = 0; column < 3; ++column) cells << table->item(row, column)->text();
        if (table->item(row, 0)->font().bold()) cells << QStringLiteral("bold");
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

// Selects in box the item whose text starts with prefix, as a user picks it.
bool Pick(QComboBox* box, const QString& prefix) {
    // Setting the index emits currentIndexChanged at once, so any file prompt the dialog opens has
    // been answered before this returns. True means only that a matching item was found; the
    // dialog may have put the box back since, so callers check currentText() themselves. Picking
    // the item that is already current emits nothing.
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemText(i).startsWith(prefix)) {
            box->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

}  // namespace

// Drives modal dialogs from inside: a handler is registered with the rig's prompts first, then a
// menu action opens the dialog, and the handler reads it and closes it while the action is still
// waiting. Handlers copy what they see into locals, and the checks run after the action returns,
// because QVERIFY and QCOMPARE return without a value and cannot stand in a lambda that returns
// int.
class tst_comparewindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menu_windowAgainstModule_marksDifferences_loadModuleSendsNothing();
    void switchSide_toFile_unreadableFileSaysWhyAndKeepsSide();
    void history_twoRecords_olderAsA_loadsAsLoadDoes();
    void history_oneRecord_againstModuleElseWindow_data();
    void history_oneRecord_againstModuleElseWindow();

private:
    QString path(const QString& name) const { return m_dir->filePath(name); }
    QString historyFolder() const { return path(QStringLiteral("history")); }
    // Runs the compare dialog that trigger brings up through handle; false when none came up.
    bool RunCompare(const std::function<void()>& trigger,
                    const std::function<int(TCompareForm&)>& handle);

    // Declared before the rig so that the folder outlives the window even when the members are
    // destroyed without cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WindowRig> m_rig;
};

void tst_comparewindow::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_rig = std::make_unique<WindowRig>();
    // Points the history at this test's own folder, so the record counts and positions checked
    // below cannot be upset by records of another test.
    m_rig->probe().SetHistory(historyFolder(), SettingsHistory::kDefaultLimit);
}

void tst_comparewindow::cleanup() {
    // The window goes first, while the folder holding its history still exists; resetting m_dir
    // deletes that folder with everything in it.
    m_rig.reset();
    m_dir.reset();
}

bool tst_comparewindow::RunCompare(const std::function<void()>& trigger,
                                   const std::function<int(TCompareForm&)>& handle) {
    bool ran = false;
    // Must be registered before trigger(), which does not return until the dialog is closed. The
    // lambda holds ran and handle by reference, so the dialog has to come up within trigger(), not
    // later from the event loop. The cast relies on the registered class name alone.
    m_rig->prompts.onDialog(QStringLiteral("TCompareForm"), [&](QDialog* dialog) {
        ran = true;
        return handle(*static_cast<TCompareForm*>(dialog));
    });
    trigger();
    return ran;
}

// The installer changed three entries since the module was read: the table says which, with
// captions and the values' captions, and the module's values go back into the controls
// without a line to the module.
void tst_comparewindow::menu_windowAgainstModule_marksDifferences_loadModuleSendsNothing() {
    SimProcess sim({"--no-pace"});
    QVERIFY(m_rig->connectTo(sim));
    m_rig->window->ShowSettings(Edited());
    // Connecting has already put lines into the simulator's log. This count marks where they end,
    // so that mid(before) below holds only what came after the comparison began.
    const qsizetype before = sim.received().size();

    QStringList shown;
    QString a, b;
    const bool ran = RunCompare([&] { m_rig->form()->mnuCompare->trigger(); },
                                [&](TCompareForm& dialog) {
                                    // Everything is read before the click, since loading a side
                                    // also closes the dialog. A return of -1 is neither Accepted
                                    // nor Rejected; on that path LoadB is never clicked, the
                                    // controls keep Edited() and the check of CurrentSettings()
                                    // fails.
                                    shown = Shown(dialog);
                                    a = dialog.form()->SourceA->currentText();
                                    b = dialog.form()->SourceB->currentText();
                                    // The window's own values are in it already.
                                    if (dialog.form()->LoadA->isEnabled()) return -1;
                                    dialog.form()->LoadB->click();
                                    return dialog.result();
                                });
    QVERIFY(ran);
    QCOMPARE(a, QStringLiteral("окно"));
    QCOMPARE(b, QStringLiteral("прибор %1, %2 (как считано или записано последним)")
                    .arg(sim.portName(), kHealthyVersion));
    // Differing rows come first, then equal ones, then the row that is not compared: 3 + 8 + 1 =
    // 12. The last has a blank mark and no bold, because a value missing on the module's side does
    // not count as a difference.
    QCOMPARE(shown, (QStringList{
                        "≠ | Количество Handshake | 5 | 2 | bold",
                        "≠ | Длительность паузы между тонами | 130 | 100 | bold",
                        "≠ | Длительность Kissoff, сек | 2 | 1 | bold",
                        "= | Скорость COM-порта | 19200 | 19200",
                        "= | Длительность тона 1400 Гц | 100 | 100",
                        "= | Длительность тона 2300 Гц | 100 | 100",
                        "= | Длительность паузы перед Handshake, сек | 2 | 2",
                        "= | Длительность паузы перед Kissoff, мс | 100 | 100",
                        "= | Внутренний зуммер | включать | включать",
                        "= | Передача номеров телефонов на PCN | не передавать | не передавать",
                        "= | Поднимать трубку при переполненной внутренней памяти | да | да",
                        " | Длительность Handshake, мс | 100 | нет в прошивке",
                    }));

    QVERIFY(m_rig->window->CurrentSettings() == DeviceSettings::Defaults());
    QCOMPARE(m_rig->probe().ChangedEntries(), 0);
    // Whatever the load had sent would stand before the read asked for now.
    m_rig->form()->BtnFromPCN->trigger();
    // The wait is for at least three more lines. Had the load sent one, the slice compared below
    // would begin with it and no longer equal the three lines of the read.
    QVERIFY(sim.waitForReceived(static_cast<int>(before) + 3, 5000));
    QVERIFY(m_rig->settled(5000));
    QCOMPARE(sim.received().mid(before), (QStringList{"+p", "+r", "+h"}));
    QVERIFY2(m_rig->prompts.messages.isEmpty(), qPrintable(m_rig->prompts.lastMessage()));
}

void tst_comparewindow::switchSide_toFile_unreadableFileSaysWhyAndKeepsSide() {
    const QString job = path(QStringLiteral("job.ini"));
    // SaveSettings gives a result that is true on failure, hence the negation.
    QVERIFY(!SaveSettings(job, QStringLiteral("COM5"), FarFromDefaults()));
    // Answers are used in the order they are queued: the first pick gets none.ini, which is never
    // created, and the second gets the readable file.
    m_rig->prompts.answerOpen(path(QStringLiteral("none.ini")));
    m_rig->prompts.answerOpen(job);

    QString refused, kept, picked, header;
    // No comparison can yield -1, so a handler that leaves early cannot pass the count check.
    int differing = -1;
    const bool ran =
        RunCompare([&] { m_rig->form()->mnuCompare->trigger(); },
                   [&](TCompareForm& dialog) {
                       QComboBox* b = dialog.form()->SourceB;
                       kept = b->currentText();
                       if (!Pick(b, QStringLiteral("Файл…"))) return -1;
                       refused = m_rig->prompts.lastMessage();
                       // The box must be back on the old side after the refusal. The second pick
                       // depends on it too: if "Файл…" had stayed current, choosing it again would
                       // change no index and open no file dialog.
                       if (b->currentText() != kept) return -1;
                       if (!Pick(b, QStringLiteral("Файл…"))) return -1;
                       picked = b->currentText();
                       header = dialog.form()->CompareTable->horizontalHeaderItem(2)->text();
                       differing = dialog.comparison().differing();
                       // The cast keeps every return of the lambda an int, as its deduced return
                       // type requires.
                       return int(QDialog::Rejected);
                   });
    QVERIFY(ran);
    // No module was read and no record kept: the window against itself until a side is picked.
    QCOMPARE(kept, QStringLiteral("окно"));
    QCOMPARE(refused, QStringLiteral("Файл настроек не найден: ") + path("none.ini"));
    QCOMPARE(picked, job);
    QCOMPARE(header, QStringLiteral("B: job.ini"));
    // As many as the rows listed in the menu test. The Handshake length, left uncompared there for
    // want of a module value, counts here because a file has one.
    QCOMPARE(differing, 12);
    QCOMPARE(m_rig->prompts.openDialogs.size(), 2);
    QCOMPARE(m_rig->prompts.openDialogs[0].filter, QStringLiteral("Ini File|*.ini"));
    // Closed: the controls stay as they were.
    QVERIFY(m_rig->window->CurrentSettings() == DeviceSettings::Defaults());
}

// Two records chosen in the history: the older is A, so "A → B" reads as what changed since;
// A loaded goes into the controls as "Загрузить" puts a file there, port and record too.
void tst_comparewindow::history_twoRecords_olderAsA_loadsAsLoadDoes() {
    const QString first = path(QStringLiteral("first.ini"));
    const QString second = path(QStringLiteral("second.ini"));
    QVERIFY(!SaveSettings(first, QStringLiteral("COM3"), FarFromDefaults()));
    QVERIFY(!SaveSettings(second, QStringLiteral("COM4"), Edited()));
    // Each load adds a history record, so first.ini becomes the older one. The controls are then
    // set to the defaults, which match neither record, so that a later load of A shows.
    for (const QString& file : {first, second}) {
        m_rig->prompts.answerOpen(file);
        m_rig->form()->BtnLoadSet->trigger();
    }
    m_rig->window->ShowSettings(DeviceSettings::Defaults());

    m_rig->prompts.onDialog(QStringLiteral("THistoryForm"), [](QDialog* dialog) {
        QTreeWidget* list = static_cast<THistoryForm*>(dialog)->List();
        list->selectAll();
        QPushButton* compare = dialog->findChild<QPushButton*>(QStringLiteral("CompareButton"));
        QPushButton* load = dialog->findChild<QPushButton*>(QStringLiteral("LoadButton"));
        // With two records selected only comparing makes sense, so loading must be off. Returning
        // -1 here means the comparison never opens and ran stays false.
        if (!compare->isEnabled() || load->isEnabled()) return -1;
        // The compare dialog runs nested inside this click, so its handler finishes before the
        // history dialog's result is read.
        compare->click();
        return dialog->result();
    });
    DeviceSettings a, b;
    QString aName;
    const bool ran = RunCompare([&] { m_rig->form()->mnuHistory->trigger(); },
                                [&](TCompareForm& dialog) {
                                    a = dialog.side(0).set;
                                    b = dialog.side(1).set;
                                    aName = dialog.form()->SourceA->currentText();
                                    dialog.form()->LoadA->click();
                                    return dialog.result();
                                });
    QVERIFY(ran);
    QVERIFY(a == FarFromDefaults());
    QVERIFY(b == Edited());
    QVERIFY2(aName.startsWith(QStringLiteral("история: ")) &&
                 aName.endsWith(QStringLiteral(", Загрузка файла (COM3)")),
             qPrintable(aName));

    QVERIFY(m_rig->window->CurrentSettings() == FarFromDefaults());
    QCOMPARE(m_rig->window->Port(), QStringLiteral("COM3"));
    const QList<HistoryEntry> kept = SettingsHistory(historyFolder()).List();
    // Two loads from files plus the load of A, newest first: loading a record out of the history
    // is itself recorded, with the port of the file it came from.
    QCOMPARE(kept.size(), 3);
    QCOMPARE(kept[0].event, HistoryEvent::Load);
    QCOMPARE(kept[0].port, QStringLiteral("COM3"));
}

void tst_comparewindow::history_oneRecord_againstModuleElseWindow_data() {
    QTest::addColumn<bool>("connected");
    QTest::newRow("connected: the module") << true;
    QTest::newRow("no module: the window") << false;
}

void tst_comparewindow::history_oneRecord_againstModuleElseWindow() {
    QFETCH(bool, connected);
    SimProcess sim({"--no-pace"});
    if (connected) QVERIFY(m_rig->connectTo(sim));
    const QString file = path(QStringLiteral("job.ini"));
    QVERIFY(!SaveSettings(file, QStringLiteral("COM3"), Edited()));
    m_rig->prompts.answerOpen(file);
    m_rig->form()->BtnLoadSet->trigger();
    // Record, module and window now hold three different sets: Edited(), Defaults() and
    // FarFromDefaults(). The values found on side B therefore prove which source was used, not
    // just its label.
    m_rig->window->ShowSettings(FarFromDefaults());

    m_rig->prompts.onDialog(QStringLiteral("THistoryForm"), [](QDialog* dialog) {
        QTreeWidget* list = static_cast<THistoryForm*>(dialog)->List();
        list->setCurrentItem(list->topLevelItem(0));  // the load, the newest
        dialog->findChild<QPushButton*>(QStringLiteral("CompareButton"))->click();
        return dialog->result();
    });
    // Starts as a kind that neither data row expects, so an unset value cannot pass.
    CompareSource::Kind kind = CompareSource::Kind::File;
    DeviceSettings a, b;
    const bool ran = RunCompare([&] { m_rig->form()->mnuHistory->trigger(); },
                                [&](TCompareForm& dialog) {
                                    kind = dialog.side(1).source.kind;
                                    a = dialog.side(0).set;
                                    b = dialog.side(1).set;
                                    return int(QDialog::Rejected);
                                });
    QVERIFY(ran);
    QVERIFY(a == Edited());
    QCOMPARE(kind, connected ? CompareSource::Kind::Module : CompareSource::Kind::Window);
    QVERIFY(b == (connected ? DeviceSettings::Defaults() : FarFromDefaults()));
    QVERIFY(m_rig->window->CurrentSettings() == FarFromDefaults());
}

QTEST_MAIN(tst_comparewindow)
#include "tst_comparewindow.moc"
