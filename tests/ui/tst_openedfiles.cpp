// Settings files the user names beside the open dialog, in the real main window: the one the
// command line names, one dropped on the window, and the recent files of the "Настройки" menu,
// each loaded as "Загрузить" loads the dialog's file and refused with its message; and the
// recent files' list itself, across the window's restarts.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "settings/IniFile.h"
#include "settings/RecentFiles.h"
#include "settings/SettingsFile.h"
#include "settings/window/HistoryFormUnit.h"
#include "support/FarSettings.h"
#include "support/TestFiles.h"
#include "support/TestText.h"
#include "support/window/FileDrop.h"
#include "support/window/WindowRig.h"
#include "ui/StartFile.h"
#include "ui_MainFormUnit.h"

namespace {

// A settings file of port COM7 with every entry away from its default.
QByteArray FarFile() {
    IniFile file;
    WriteSettings(file, QStringLiteral("COM7"), FarFromDefaults());
    return file.ToBytes();
}

// A settings file that differs from the defaults only in its port.
QByteArray FileOfPort(const QString& port) {
    IniFile file;
    WriteSettings(file, port, DeviceSettings::Defaults());
    return file.ToBytes();
}

}  // namespace

class tst_openedfiles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandLine_namesOneFile_data();
    void commandLine_namesOneFile();
    void namedFile_missing_refusedAndWindowKeepsItsState();
    void namedFile_refusedWithTheDialogsMessage();
    void drop_loadsOneLocalIniFileOnly_data();
    void drop_loadsOneLocalIniFileOnly();
    void recent_newestFirstEachOnceAtMostEight_data();
    void recent_newestFirstEachOnceAtMostEight();
    void recent_itemLoadsItsFileAndMissingOneIsGreyed();
    void recent_clearEmptiesTheListForGood();
    void recent_storeCannotBeKept_workGoesOnToldOnce();

private:
    Ui::TMainForm* form() const { return m_rig->form(); }
    TMainForm* window() const { return m_rig->window.get(); }
    // The recent files as the submenu lists them, as it shows them when it opens.
    QStringList recentShown() const;
    QList<QAction*> recentItems() const;
    // The files the "a" … "z" of a table stand for.
    QString file(QChar name) const { return m_dir->filePath(QString(name) + ".ini"); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WindowRig> m_rig;
    QString m_startFolder;
};

void tst_openedfiles::init() {
    // The list is the test's own, never the user's.
    QVERIFY(qEnvironmentVariableIsSet("XDG_STATE_HOME"));
    QFile::remove(RecentFiles::DefaultStore());
    // What a test put where the store's folder goes.
    QFile::remove(QFileInfo(RecentFiles::DefaultStore()).path());
    const QString ini = QCoreApplication::applicationDirPath() + "/current.ini";
    QFile::remove(ini);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_rig = std::make_unique<WindowRig>();
    m_startFolder = QDir::currentPath();
}

void tst_openedfiles::cleanup() {
    m_rig.reset();
    QDir::setCurrent(m_startFolder);
}

QList<QAction*> tst_openedfiles::recentItems() const {
    QList<QAction*> items;
    // What aboutToShow makes of the list, as the user sees it when the submenu opens.
    emit form()->mnuRecent->aboutToShow();
    for (QAction* action : form()->mnuRecent->actions()) {
        if (action->isSeparator()) break;
        items << action;
    }
    return items;
}

QStringList tst_openedfiles::recentShown() const {
    QStringList files;
    for (QAction* item : recentItems()) files << item->toolTip();
    return files;
}

void tst_openedfiles::commandLine_namesOneFile_data() {
    // Names relative to the folder the program starts in, as typed in a terminal there.
    QTest::addColumn<QStringList>("arguments");  // after the program's name
    QTest::addColumn<QString>("named");          // the file it names; empty: none
    QTest::addColumn<QString>("error");          // a part of what is wrong

    QTest::addRow("the file alone") << QStringList{"set.ini"} << "set.ini" << QString();
    QTest::addRow("after --lang and its value")
        << QStringList{"--lang", "en", "set.ini"} << "set.ini" << QString();
    QTest::addRow("before --lang=ru")
        << QStringList{"set.ini", "--lang=ru"} << "set.ini" << QString();
    QTest::addRow("after --, a name like an option")
        << QStringList{"--lang", "ru", "--", "-set.ini"} << "-set.ini" << QString();
    QTest::addRow("no file, only the language")
        << QStringList{"--lang", "en"} << QString() << QString();
    QTest::addRow("two files") << QStringList{"set.ini", "other.ini"} << QString()
                               << "только один файл настроек, а названы: set.ini, other.ini";
}

void tst_openedfiles::commandLine_namesOneFile() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, named);
    QFETCH(QString, error);
    QVERIFY(QDir::setCurrent(m_dir->path()));
    if (!named.isEmpty()) QVERIFY(WriteAll(named, FarFile()));

    const StartFile start = StartFileOf(QStringList{"ulvarn"} + arguments);

    QVERIFY2(error.isEmpty() ? start.error.isEmpty() : start.error.contains(error),
             qPrintable(start.error));
    QCOMPARE(start.path, named);
    if (named.isEmpty()) return;
    QVERIFY(window()->OpenSettingsFile(start.path));
    QCOMPARE(m_rig->prompts.messages.size(), 0);
    QCOMPARE(window()->Port(), QStringLiteral("COM7"));
    QCOMPARE(Describe(window()->CurrentSettings()), Describe(FarFromDefaults()));
    QCOMPARE(form()->SpeedCB->currentIndex(), FarFromDefaults().SpeedCB.index());
    // Kept under its full name: the list is read from anywhere.
    QCOMPARE(recentShown(), QStringList{m_dir->filePath(named)});
}

void tst_openedfiles::namedFile_missing_refusedAndWindowKeepsItsState() {
    // The dialog's rule for a missing file (all defaults) would wipe the window's settings.
    QVERIFY(WriteAll(file('a'), FarFile()));
    QVERIFY(window()->OpenSettingsFile(file('a')));
    const QString missing = m_dir->filePath("gone.ini");

    QVERIFY(!window()->OpenSettingsFile(missing));

    QCOMPARE(m_rig->prompts.messages.size(), 1);
    QCOMPARE(m_rig->prompts.messages[0].kind, MessageKind::Error);
    QCOMPARE(m_rig->prompts.lastMessage(), "Не удалось прочитать файл настроек " +
                                               QDir::toNativeSeparators(missing) +
                                               ": файл не найден");
    QCOMPARE(window()->Port(), QStringLiteral("COM7"));
    QCOMPARE(Describe(window()->CurrentSettings()), Describe(FarFromDefaults()));
    QCOMPARE(recentShown(), QStringList{file('a')});
}

void tst_openedfiles::namedFile_refusedWithTheDialogsMessage() {
    // A folder named like a settings file: the dialog's load refuses it.
    const QString folder = file('f');
    QVERIFY(QDir().mkpath(folder));
    m_rig->prompts.answerOpen(folder);
    form()->BtnLoadSet->trigger();
    QCOMPARE(m_rig->prompts.messages.size(), 1);
    const QString dialogs = m_rig->prompts.lastMessage();
    QVERIFY2(dialogs.contains(QDir::toNativeSeparators(folder)), qPrintable(dialogs));

    QVERIFY(!window()->OpenSettingsFile(folder));
    QVERIFY(DropFile(window(), folder));
    QTRY_COMPARE(m_rig->prompts.messages.size(), 3);
    QCOMPARE(m_rig->prompts.messages[1].text, dialogs);
    QCOMPARE(m_rig->prompts.messages[2].text, dialogs);
    QCOMPARE(window()->Port(), QString());
    QCOMPARE(recentShown(), QStringList());
}

void tst_openedfiles::drop_loadsOneLocalIniFileOnly_data() {
    QTest::addColumn<QStringList>("urls");  // NAME: the file NAME in the test's folder
    QTest::addColumn<QString>("onto");      // the widget it is dropped on
    QTest::addColumn<bool>("loaded");       // else the drag is not taken and nothing changes

    QTest::addRow("a .ini file on the window") << QStringList{"set.ini"} << "TMainForm" << true;
    QTest::addRow(".INI in capitals") << QStringList{"SET.INI"} << "TMainForm" << true;
    QTest::addRow("on a typed list's field") << QStringList{"set.ini"} << "CBhs0" << true;
    QTest::addRow("on the log pane") << QStringList{"set.ini"} << "ListBoxLog" << true;
    QTest::addRow("a .txt file") << QStringList{"set.txt"} << "TMainForm" << false;
    QTest::addRow("no extension") << QStringList{"set"} << "TMainForm" << false;
    QTest::addRow("two .ini files") << QStringList{"set.ini", "other.ini"} << "TMainForm" << false;
    QTest::addRow("a remote .ini address")
        << QStringList{"http://example.org/set.ini"} << "TMainForm" << false;
}

void tst_openedfiles::drop_loadsOneLocalIniFileOnly() {
    QFETCH(QStringList, urls);
    QFETCH(QString, onto);
    QFETCH(bool, loaded);
    QList<QUrl> dropped;
    for (const QString& name : urls) {
        if (name.contains(u':')) {
            dropped << QUrl(name);
            continue;
        }
        QVERIFY(WriteAll(m_dir->filePath(name), FarFile()));
        dropped << QUrl::fromLocalFile(m_dir->filePath(name));
    }
    QWidget* target = onto == u"TMainForm" ? window() : window()->findChild<QWidget*>(onto);
    QVERIFY(target != nullptr);
    // The typed list's field, where a user lets go over the list.
    if (auto* list = qobject_cast<QComboBox*>(target)) target = list->lineEdit();
    QVERIFY(target != nullptr);
    const QString typed = form()->CBhs0->currentText();

    QCOMPARE(DropUrls(target, dropped), loaded);

    if (loaded) {
        QTRY_COMPARE(window()->Port(), QStringLiteral("COM7"));
        QCOMPARE(Describe(window()->CurrentSettings()), Describe(FarFromDefaults()));
        QCOMPARE(recentShown(), QStringList{dropped.first().toLocalFile()});
    } else {
        QTest::qWait(50);  // a queued load would have run by now
        QCOMPARE(window()->Port(), QString());
        QCOMPARE(Describe(window()->CurrentSettings()), Describe(DeviceSettings::Defaults()));
        QCOMPARE(form()->CBhs0->currentText(), typed);
    }
    QCOMPARE(m_rig->prompts.messages.size(), 0);
}

void tst_openedfiles::recent_newestFirstEachOnceAtMostEight_data() {
    // Steps, each a command and a file's letter: "o" the open dialog, "s" the save dialog, "n"
    // a named file (command line, drop), "r" a recent item by its place, "x" a named file that
    // is not there; "l" a load of a second name of the file before; "h" the newest record of the
    // history loaded through its window (its letter unused).
    QTest::addColumn<QString>("steps");
    // The letters, as the submenu lists them; a capital stands for the second name of its file.
    QTest::addColumn<QString>("listed");

    QTest::addRow("loads, newest first") << "oa ob nc"
                                         << "cba";
    QTest::addRow("saves count") << "oa sb sc"
                                 << "cba";
    QTest::addRow("one loaded again goes first, once") << "oa ob oc oa"
                                                       << "acb";
    QTest::addRow("one saved over goes first, once") << "oa ob sa"
                                                     << "ab";
    QTest::addRow("a recent item goes first") << "oa ob oc r3"
                                              << "acb";
    QTest::addRow("another name of the same file counts once, as named last") << "oa ob la"
                                                                              << "Ab";
    QTest::addRow("a refused file is not listed") << "oa xb"
                                                  << "a";
    QTest::addRow("a history record is not the user's file") << "oa ob h-"
                                                             << "ba";
    QTest::addRow("eight at most, the oldest go") << "oa ob oc od oe of og oh oi oj"
                                                  << "jihgfedc";
}

void tst_openedfiles::recent_newestFirstEachOnceAtMostEight() {
    QFETCH(QString, steps);
    QFETCH(QString, listed);
    QString chosen;  // in the history's window
    for (const QString& step : steps.split(u' ')) {
        const QChar command = step[0];
        const QChar name = step[1];
        if (command != u'x' && command != u's' && command != u'r' && command != u'h' &&
            !QFile::exists(file(name)))
            QVERIFY(WriteAll(file(name), FileOfPort(QString("COM") + name)));
        if (command == u'o') {
            m_rig->prompts.answerOpen(file(name));
            form()->BtnLoadSet->trigger();
        } else if (command == u's') {
            m_rig->prompts.answerSave(file(name));
            form()->BtnSaveSet->trigger();
        } else if (command == u'n') {
            QVERIFY(window()->OpenSettingsFile(file(name)));
        } else if (command == u'r') {
            const QList<QAction*> items = recentItems();
            const int place = name.digitValue();
            QVERIFY(place <= items.size());
            items[place - 1]->trigger();
        } else if (command == u'x') {
            QVERIFY(!window()->OpenSettingsFile(file(name)));
            m_rig->prompts.messages.removeLast();
        } else if (command == u'h') {
            m_rig->prompts.onDialog("THistoryForm", [&chosen](QDialog* dialog) {
                auto* history = static_cast<THistoryForm*>(dialog);
                history->List()->setCurrentItem(history->List()->topLevelItem(0));
                chosen = history->ChosenPath();
                dialog->findChild<QPushButton*>("LoadButton")->click();
                return dialog->result();
            });
            // The record holds a file of the defaults: the window shows others until it loads.
            window()->ShowSettings(FarFromDefaults());
            form()->mnuHistory->trigger();
            QVERIFY(!chosen.isEmpty());
            QCOMPARE(Describe(window()->CurrentSettings()), Describe(DeviceSettings::Defaults()));
        } else if (command == u'l') {
            // Through a link and a roundabout path: both lead to the same file.
            const QString link = m_dir->filePath(QString("link-") + name + ".ini");
            QVERIFY(QFile::link(file(name), link));
            QVERIFY(QDir().mkpath(m_dir->filePath("sub")));
            QVERIFY(window()->OpenSettingsFile(
                m_dir->filePath(QString("sub/../link-") + name + ".ini")));
        }
    }
    QCOMPARE(m_rig->prompts.messages.size(), 0);
    QStringList expected;
    for (QChar name : listed)
        expected << (name.isUpper() ? m_dir->filePath(QString("link-") + name.toLower() + ".ini")
                                    : file(name));
    QCOMPARE(recentShown(), expected);
    // Numbered as their mnemonics, 1 for the newest.
    const QList<QAction*> items = recentItems();
    for (int i = 0; i < items.size(); ++i)
        QVERIFY2(items[i]->text().startsWith(QString("&%1 ").arg(i + 1)),
                 qPrintable(items[i]->text()));

    // The next start finds the same list.
    m_rig->reopen();
    QCOMPARE(recentShown(), expected);
}

void tst_openedfiles::recent_itemLoadsItsFileAndMissingOneIsGreyed() {
    QVERIFY(WriteAll(file('a'), FarFile()));
    QVERIFY(WriteAll(file('b'), FileOfPort("COM2")));
    QVERIFY(window()->OpenSettingsFile(file('a')));
    QVERIFY(window()->OpenSettingsFile(file('b')));
    QVERIFY(QFile::remove(file('b')));
    m_rig->reopen();
    QCOMPARE(window()->Port(), QString());

    QList<QAction*> items = recentItems();
    QCOMPARE(items.size(), 2);
    QVERIFY2(!items[0]->isEnabled(), "a file that is not there is offered");
    QVERIFY(items[1]->isEnabled());
    items[1]->trigger();
    QCOMPARE(window()->Port(), QStringLiteral("COM7"));
    QCOMPARE(Describe(window()->CurrentSettings()), Describe(FarFromDefaults()));
    QCOMPARE(m_rig->prompts.messages.size(), 0);
    QCOMPARE(recentShown(), (QStringList{file('a'), file('b')}));

    // It comes back when the file does (a stick plugged in again).
    QVERIFY(WriteAll(file('b'), FileOfPort("COM2")));
    items = recentItems();
    QVERIFY(items[1]->isEnabled());
    items[1]->trigger();
    QCOMPARE(window()->Port(), QStringLiteral("COM2"));
}

void tst_openedfiles::recent_clearEmptiesTheListForGood() {
    QVERIFY(!form()->mnuClearRecent->isEnabled());
    QVERIFY(WriteAll(file('a'), FarFile()));
    QVERIFY(window()->OpenSettingsFile(file('a')));
    QVERIFY(form()->mnuClearRecent->isEnabled());

    form()->mnuClearRecent->trigger();

    QCOMPARE(recentShown(), QStringList());
    QVERIFY(!form()->mnuClearRecent->isEnabled());
    m_rig->reopen();
    QCOMPARE(recentShown(), QStringList());
}

void tst_openedfiles::recent_storeCannotBeKept_workGoesOnToldOnce() {
    // A file where the store's folder should be.
    const QString folder = QFileInfo(RecentFiles::DefaultStore()).path();
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(WriteAll(folder, "not a folder"));
    QVERIFY(WriteAll(file('a'), FarFile()));
    QVERIFY(WriteAll(file('b'), FileOfPort("COM2")));

    QVERIFY(window()->OpenSettingsFile(file('a')));

    QCOMPARE(window()->Port(), QStringLiteral("COM7"));
    QCOMPARE(m_rig->prompts.messages.size(), 0);
    const QString note = m_rig->probe().StatusPanel(3)->text();
    QVERIFY2(note.startsWith("Список недавних файлов не записан"), qPrintable(note));
    // The window still lists it for this run.
    QCOMPARE(recentShown(), QStringList{file('a')});
    window()->ClearNotice();
    QVERIFY(window()->OpenSettingsFile(file('b')));
    QCOMPARE(window()->Port(), QStringLiteral("COM2"));
    QCOMPARE(m_rig->probe().StatusPanel(3)->text(), QString());
    // Asked for, the clear is told in a box when it cannot be kept.
    form()->mnuClearRecent->trigger();
    QCOMPARE(m_rig->prompts.messages.size(), 1);
    QVERIFY2(m_rig->prompts.lastMessage().startsWith("Список недавних файлов не записан (" +
                                                     QDir::toNativeSeparators(folder)),
             qPrintable(m_rig->prompts.lastMessage()));
    QCOMPARE(ReadAll(folder), QByteArray("not a folder"));
}

QTEST_MAIN(tst_openedfiles)
#include "tst_openedfiles.moc"
