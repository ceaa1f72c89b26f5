// The language of the program's texts: Russian by default, English on request, Qt's own
// texts with them. The window's menu switches every text of the window at once, those it
// set itself included, and the close remembers the choice (once there is one) in current.ini
// alone.
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "device/ExchangeMessages.h"
#include "settings/IniFile.h"
#include "settings/SettingsCaptions.h"
#include "support/DefaultsFile.h"
#include "support/SimProcess.h"
#include "support/TestFiles.h"
#include "support/TestText.h"
#include "support/window/WindowRig.h"
#include "ui/Language.h"
#include "ui/window/ConnectFormUnit.h"
#include "ui/window/FrmAboutUnit.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/common/QtTranslation.h"
#include "ui_ConnectFormUnit.h"
#include "ui_FrmAboutUnit.h"
#include "ui_MainFormUnit.h"

namespace {

// What the window shows of each kind of text: designed, set by the window, the core's and Qt's.
struct WindowTexts {
    QString title;
    QString group;        // GroupBox1's title
    QString radio;        // RBzum1
    QString menu;         // mnuHelp
    QString connectTip;   // ConnectBtn's tooltip
    QString clearLog;     // the log's context menu
    QString findHint;     // the log's find text
    QString markTip;      // GroupBox4's tooltip while its entry differs from the module
    QString changeCount;  // status panel 2
    QString yes;          // Qt's own standard button
    QString coreMessage;  // a message of the core, shared with ulvarn-cli
    QString caption;      // an entry's caption as the core names it
};

WindowTexts Shown(TMainForm& window) {
    const MainFormProbe probe(window);
    Ui::TMainForm* f = probe.form();
    WindowTexts t;
    t.title = window.windowTitle();
    t.group = f->GroupBox1->title();
    t.radio = f->RBzum1->text();
    t.menu = Shown(f->mnuHelp->title());
    t.connectTip = f->ConnectBtn->toolTip();
    t.clearLog = Shown(window.findChild<QAction*>(QStringLiteral("mnuClear"))->text());
    t.findHint = window.findChild<QLineEdit*>(QStringLiteral("LogFindText"))->placeholderText();
    t.markTip = f->GroupBox4->toolTip();
    t.changeCount = probe.StatusPanel(2)->text();
    QDialogButtonBox buttons(QDialogButtonBox::Yes);
    t.yes = buttons.button(QDialogButtonBox::Yes)->text();
    t.coreMessage = ExchangeErrorMessage(ExchangeFailure::Silent);
    t.caption = DescribeSettings(DeviceSettings::Defaults(), false).first().caption;
    return t;
}

void CompareTexts(const WindowTexts& shown, const WindowTexts& expected) {
    QCOMPARE(shown.title, expected.title);
    QCOMPARE(shown.group, expected.group);
    QCOMPARE(shown.radio, expected.radio);
    QCOMPARE(shown.menu, expected.menu);
    QCOMPARE(shown.connectTip, expected.connectTip);
    QCOMPARE(shown.clearLog, expected.clearLog);
    QCOMPARE(shown.findHint, expected.findHint);
    QCOMPARE(shown.markTip, expected.markTip);
    QCOMPARE(shown.changeCount, expected.changeCount);
    QCOMPARE(shown.yes, expected.yes);
    QCOMPARE(shown.coreMessage, expected.coreMessage);
    QCOMPARE(shown.caption, expected.caption);
}

const QString kVersion = QStringLiteral(". Version: v.") + QStringLiteral(ULVARN_VERSION);

WindowTexts Russian(bool connected) {
    return {"Программа настройки Ulvarn. Версия: v." ULVARN_VERSION,
            "Общие настройки",
            "включать",
            "Помощь",
            connected ? "Отключение" : "Подключение",
            "Очистить",
            "Найти в протоколе",
            connected ? "В приборе: 1" : "",
            connected ? "Изменено, не записано: 1" : "",
            "&Да",
            "Ошибка обмена с прибором\n\nПрибор не отвечает: проверьте питание и кабель",
            "Количество Handshake"};
}

WindowTexts English(bool connected) {
    return {"Ulvarn Configuration Tool" + kVersion,
            "General settings",
            "on",
            "Help",
            connected ? "Disconnect" : "Connect",
            "Clear",
            "Find in the log",
            connected ? "In the module: 1" : "",
            connected ? "Changed, not written: 1" : "",
            "&Yes",
            "Error communicating with the module\n\nThe module does not answer: check the power "
            "and the cable",
            "Handshake count"};
}

QString CurrentIni() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/current.ini");
}

// "ru", "en", or "none" while no language was chosen.
QString Named(std::optional<Language> language) {
    return language ? LanguageName(*language) : QStringLiteral("none");
}

}  // namespace

class tst_language : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void installedLanguage_windowCoreAndQtTextsFollow_data();
    void installedLanguage_windowCoreAndQtTextsFollow();
    void menuChoice_retranslatesConnectedWindowAtOnce();
    void close_remembersChoiceInCurrentIniOnly();
    void currentIni_languageSectionOnlyOnceChosen_data();
    void currentIni_languageSectionOnlyOnceChosen();
    void menuChoice_remembersAtOnceInExistingCurrentIni();
    void rememberedLanguage_readsCurrentIniSection_data();
    void rememberedLanguage_readsCurrentIniSection();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_language::init() {
    QVERIFY(ApplyLanguage(Language::Russian));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QFile::remove(CurrentIni());
}

void tst_language::cleanup() {
    ApplyLanguage(Language::Russian);
}

void tst_language::installedLanguage_windowCoreAndQtTextsFollow_data() {
    QTest::addColumn<int>("language");
    QTest::addRow("Russian, the default") << int(Language::Russian);
    QTest::addRow("English") << int(Language::English);
}

// As the start installs it, before the window is made.
void tst_language::installedLanguage_windowCoreAndQtTextsFollow() {
    QFETCH(int, language);
    QVERIFY(ApplyLanguage(Language(language)));
    QCOMPARE(CurrentLanguage(), Language(language));
    WindowRig rig;
    CompareTexts(Shown(*rig.window),
                 Language(language) == Language::English ? English(false) : Russian(false));
    if (QTest::currentTestFailed()) return;
    // The menu shows the language in use.
    QCOMPARE(rig.form()->mnuLangRus->isChecked(), Language(language) == Language::Russian);
    QCOMPARE(rig.form()->mnuLangEng->isChecked(), Language(language) == Language::English);
    // The maker's details come in the language too, where the vendor gives them.
    TFrmAbout about;
    QCOMPARE(about.form()->Label2->text().section(u'\n', 0, 1),
             Language(language) == Language::English ? QStringLiteral("Manufacturer\nCity")
                                                     : QStringLiteral("Производитель\nГород"));
}

void tst_language::menuChoice_retranslatesConnectedWindowAtOnce() {
    WindowRig rig;
    SimProcess sim({"--no-pace", "--version", "VER 02.001.033"});
    QVERIFY(rig.connectTo(sim));
    Ui::TMainForm* f = rig.form();
    // The kissoff differs from the module's: its caption carries a mark with its tooltip.
    f->RBlenKO3->click();
    CompareTexts(Shown(*rig.window), Russian(true));
    if (QTest::currentTestFailed()) return;

    f->mnuLangEng->trigger();
    CompareTexts(Shown(*rig.window), English(true));
    if (QTest::currentTestFailed()) return;
    QVERIFY(f->mnuLangEng->isChecked() && !f->mnuLangRus->isChecked());
    QCOMPARE(Named(rig.window->ChosenLanguage()), QStringLiteral("en"));
    // The mark itself and the connection stay as they were.
    QVERIFY(f->GroupBox4->font().bold());
    QCOMPARE(rig.probe().ChangedEntries(), 1);
    QCOMPARE(rig.probe().ConnectTag(), 1);

    // A state reached in English is told in English.
    f->RBlenKO1->click();
    QCOMPARE(rig.probe().StatusPanel(2)->text(), QString());
    f->RBlenKO4->click();
    QCOMPARE(f->GroupBox4->toolTip(), QStringLiteral("In the module: 1"));

    f->mnuLangRus->trigger();
    CompareTexts(Shown(*rig.window), Russian(true));
    if (QTest::currentTestFailed()) return;
    QVERIFY(f->mnuLangRus->isChecked() && !f->mnuLangEng->isChecked());

    // The firmware image's language is the upload's own choice, not the interface's.
    f->mnuLangEng->trigger();
    QVERIFY(rig.window->IsFwRus());
}

void tst_language::close_remembersChoiceInCurrentIniOnly() {
    WindowRig rig;
    rig.form()->mnuLangEng->trigger();
    // A settings file the user saves is no place for the program's language.
    const QString saved = m_dir->filePath(QStringLiteral("job.ini"));
    rig.prompts.answerSave(saved);
    rig.window->BtnSaveSetClick();
    QVERIFY(QFile::exists(saved));
    QVERIFY(!IniFile::FromBytes(ReadAll(saved)).SectionHasKeys(QStringLiteral("Language")));

    QVERIFY(rig.window->close());
    const IniFile current = IniFile::FromBytes(ReadAll(CurrentIni()));
    QCOMPARE(current.ReadString(QStringLiteral("Language"), QStringLiteral("Name"), QString()),
             QStringLiteral("en"));
    QVERIFY(current.SectionHasKeys(QStringLiteral("formCommon")));
    QCOMPARE(TMainForm::RememberedLanguage(), Language::English);

    // Started in another language for one run (as --lang does), the window keeps what was
    // remembered.
    ApplyLanguage(Language::Russian);
    rig.reopen();
    rig.window->TakeStartLanguage(Language::Russian);
    QCOMPARE(rig.window->windowTitle(), Russian(false).title);
    QCOMPARE(Named(rig.window->ChosenLanguage()), QStringLiteral("en"));
    QVERIFY(rig.window->close());
    QCOMPARE(TMainForm::RememberedLanguage(), Language::English);
    // The section stays one, where it was.
    QCOMPARE(QString::fromLatin1(ReadAll(CurrentIni())).count(QStringLiteral("[Language]")), 1);
}

void tst_language::currentIni_languageSectionOnlyOnceChosen_data() {
    QTest::addColumn<QString>("how");  // "menu", "command line" or "" for no choice
    QTest::addColumn<int>("language");
    QTest::addColumn<QByteArray>("written");
    const QByteArray section = "\r\n[Language]\r\nName=";
    QTest::addRow("never chosen") << "" << int(Language::Russian) << kDefaultsFile;
    QTest::addRow("English from the menu")
        << "menu" << int(Language::English) << kDefaultsFile + section + "en\r\n";
    QTest::addRow("Russian from the menu")
        << "menu" << int(Language::Russian) << kDefaultsFile + section + "ru\r\n";
    QTest::addRow("--lang en") << "command line" << int(Language::English)
                               << kDefaultsFile + section + "en\r\n";
    QTest::addRow("--lang ru") << "command line" << int(Language::Russian)
                               << kDefaultsFile + section + "ru\r\n";
}

// A program whose language was never chosen writes current.ini as any settings file, byte for
// byte; a choice brings the section.
void tst_language::currentIni_languageSectionOnlyOnceChosen() {
    QFETCH(QString, how);
    QFETCH(int, language);
    QFETCH(QByteArray, written);
    const bool commandLine = how == QLatin1String("command line");
    // As the start does: the command line's language installed before the window is made.
    QVERIFY(ApplyLanguage(commandLine ? Language(language) : Language::Russian));
    WindowRig rig;
    if (commandLine) rig.window->TakeStartLanguage(Language(language));
    if (how == QLatin1String("menu"))
        (Language(language) == Language::English ? rig.form()->mnuLangEng : rig.form()->mnuLangRus)
            ->trigger();
    QCOMPARE(Named(rig.window->ChosenLanguage()),
             how.isEmpty() ? QStringLiteral("none") : LanguageName(Language(language)));
    QVERIFY(rig.window->close());
    QCOMPARE(ReadAll(CurrentIni()), written);
    if (!how.isEmpty()) return;

    // Started from that file and closed again, still without a choice: the same bytes.
    rig.reopen();
    QCOMPARE(Named(rig.window->ChosenLanguage()), QStringLiteral("none"));
    QVERIFY(rig.window->close());
    QCOMPARE(ReadAll(CurrentIni()), kDefaultsFile);
}

// "Выход" leaves without writing current.ini: the choice must be there before it.
void tst_language::menuChoice_remembersAtOnceInExistingCurrentIni() {
    const QByteArray before("; kept\r\n[Connect]\r\nComPort=COM7\r\n\r\n[Other]\r\nx=1\r\n");
    QVERIFY(WriteAll(CurrentIni(), before));
    WindowRig rig;
    rig.form()->mnuLangEng->trigger();
    QCOMPARE(TMainForm::RememberedLanguage(), Language::English);
    QCOMPARE(ReadAll(CurrentIni()), before + "\r\n[Language]\r\nName=en\r\n");
    rig.form()->mnuLangRus->trigger();
    QCOMPARE(ReadAll(CurrentIni()), before + "\r\n[Language]\r\nName=ru\r\n");
    rig.window.reset();

    // Without a current.ini yet, nothing is written before the close.
    QFile::remove(CurrentIni());
    WindowRig fresh;
    fresh.form()->mnuLangEng->trigger();
    QVERIFY(!QFile::exists(CurrentIni()));
}

void tst_language::rememberedLanguage_readsCurrentIniSection_data() {
    QTest::addColumn<QByteArray>("ini");  // empty: no current.ini
    QTest::addColumn<int>("remembered");
    QTest::addColumn<QString>("chosen");
    QTest::addRow("no current.ini") << QByteArray() << int(Language::Russian) << "none";
    QTest::addRow("no section") << QByteArray("[Connect]\r\nComPort=COM3\r\n")
                                << int(Language::Russian) << "none";
    QTest::addRow("English") << QByteArray("[Connect]\r\nComPort=COM3\r\n[Language]\r\nName=en\r\n")
                             << int(Language::English) << "en";
    QTest::addRow("Russian") << QByteArray("[language]\r\nname=ru\r\n") << int(Language::Russian)
                             << "ru";
    QTest::addRow("unknown name") << QByteArray("[Language]\r\nName=de\r\n")
                                  << int(Language::Russian) << "none";
}

void tst_language::rememberedLanguage_readsCurrentIniSection() {
    QFETCH(QByteArray, ini);
    QFETCH(int, remembered);
    QFETCH(QString, chosen);
    if (!ini.isEmpty()) QVERIFY(WriteAll(CurrentIni(), ini));
    QCOMPARE(TMainForm::RememberedLanguage(), Language(remembered));
    WindowRig rig;
    QCOMPARE(Named(rig.window->ChosenLanguage()), chosen);
}

QTEST_MAIN(tst_language)
#include "tst_language.moc"
