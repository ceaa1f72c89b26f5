// Qt's own texts in the program's real message boxes and file dialogs: in Russian once the
// start-up has installed Qt's Russian catalogue. The real prompts run here, not the test's.
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <memory>

#include "support/TestFiles.h"
#include "support/window/MainFormProbe.h"
#include "support/window/WindowWatch.h"
#include "ui/ExchangeLog.h"
#include "ui/window/MainFormUnit.h"
#include "ui/window/common/QtTranslation.h"

namespace {

// Collects only buttons in sight, so hidden ones the dialog keeps don't count. Sorting frees the
// result from child order and button layout. It goes by character code, mnemonic included:
// "&Сохранить" comes before "Отмена" because "&" precedes the Cyrillic letters.
QStringList ButtonTexts(const QWidget* window) {
    QStringList texts;
    for (const QPushButton* button : window->findChildren<QPushButton*>())
        if (button->isVisible()) texts << button->text();
    texts.sort();
    return texts;
}

}  // namespace

class tst_qttexts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fileDialogs_speakRussian_data();
    void fileDialogs_speakRussian();
    void question_buttonsReadDaNet_andNoKeepsFile();

private:
    std::unique_ptr<TMainForm> m_window;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs once, before init() builds the first window, so each dialog opened later finds the
// catalogue in place.
void tst_qttexts::initTestCase() {
    QVERIFY(InstallQtTranslation());
    // A second call finds the catalogue installed.
    QVERIFY(InstallQtTranslation());
    // Translators are counted among the application's children: a repeated call that added another
    // would make this 2.
    QCOMPARE(qApp->findChildren<QTranslator*>().size(), 1);
}

void tst_qttexts::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_window = std::make_unique<TMainForm>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// The window goes first, while the folder its files may lie in still exists.
void tst_qttexts::cleanup() {
    m_window.reset();
    m_dir.reset();
}

// Expected buttons stand in the sorted order ButtonTexts() returns, and each "&" is part of the
// compared text.
void tst_qttexts::fileDialogs_speakRussian_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("nameLabel");

    QTest::newRow("log save") << "mnuSave" << QStringList{"&Сохранить", "Отмена"} << "&Имя файла:";
    QTest::newRow("settings save")
        << "mnuSaveSet" << QStringList{"&Сохранить", "Отмена"} << "&Имя файла:";
    QTest::newRow("settings load")
        << "mnuLoadSet" << QStringList{"&Открыть", "Отмена"} << "&Имя файла:";
}

void tst_qttexts::fileDialogs_speakRussian() {
    QFETCH(QString, action);
    QFETCH(QStringList, buttons);
    QFETCH(QString, nameLabel);
    auto* command = m_window->findChild<QAction*>(action);
    QVERIFY(command);

    QStringList shownButtons;
    QStringList labels;
    // The watch must exist before trigger(), since the checks below expect the dialog to have
    // opened and closed by the time it returns. The lambda only gathers texts: a failed QCOMPARE
    // inside would leave the lambda alone, not the test.
    WindowWatch<QFileDialog> dialog([&](QFileDialog* shown) {
        shownButtons = ButtonTexts(shown);
        for (const QLabel* label : shown->findChildren<QLabel*>()) labels << label->text();
        shown->reject();
    });
    command->trigger();

    QVERIFY(dialog.acted());
    QCOMPARE(shownButtons, buttons);
    QVERIFY2(labels.contains(nameLabel), qPrintable(labels.join(u'|')));
}

void tst_qttexts::question_buttonsReadDaNet_andNoKeepsFile() {
    const QString path = m_dir->filePath(QStringLiteral("old.log"));
    // The file has to exist before the save, or there would be nothing to ask about replacing.
    QVERIFY(WriteAll(path, "old\r\n"));
    MainFormProbe(*m_window).LogStore()->Post(QStringLiteral("new"));
    // Waits for the line to reach the log, so that the save has new content that could overwrite
    // the old.
    QTRY_COMPARE(MainFormProbe(*m_window).LogStore()->Count(), 1);

    QStringList questionButtons;
    QString question;
    WindowWatch<QFileDialog> dialog([&](QFileDialog* shown) {
        // Typed, as a user would: selectFile() races the dialog's own reading of the folder.
        shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        auto* buttons = shown->findChild<QDialogButtonBox*>();
        // The button is found by its role, so this step works whatever language its text is in.
        for (QAbstractButton* button : buttons->buttons())
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) button->click();
    });
    WindowWatch<QMessageBox> box([&](QMessageBox* shown) {
        question = shown->text();
        questionButtons = ButtonTexts(shown);
        shown->button(QMessageBox::No)->click();
    });
    m_window->findChild<QAction*>(QStringLiteral("mnuSave"))->trigger();

    QVERIFY(dialog.acted());
    QVERIFY(box.acted());
    QCOMPARE(question, QStringLiteral("Файл существует. Заменить?"));
    // The extra parentheses keep the macro from splitting the list at its comma.
    QCOMPARE(questionButtons, (QStringList{"&Да", "&Нет"}));
    // Compared as bytes, line ending included: after No the file still holds "old", not the posted
    // "new".
    QCOMPARE(ReadAll(path), QByteArray("old\r\n"));
}

QTEST_MAIN(tst_qttexts)
#include "tst_qttexts.moc"
