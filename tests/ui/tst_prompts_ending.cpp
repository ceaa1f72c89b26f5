// Once the program ends without its user (a logout, a shutdown), nothing waits for one: the
// real box or dialog still open closes as cancelled, and nothing opens any more. A question
// that was open counts as No, never as the Yes that would replace a file or send a module a
// line. The ending holds for the rest of the process, so it is seen in one run.
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "ui/window/common/Prompts.h"

class tst_prompts_ending : public QObject {
    Q_OBJECT

private slots:
    void questionOverDialog_answeredNoAndCancelled_thenNothingWaits();
};

void tst_prompts_ending::questionOverDialog_answeredNoAndCancelled_thenNothingWaits() {
    QWidget owner;
    owner.show();
    QDialog dialog(&owner);
    bool answer = true;
    bool asked = false;
    QTimer::singleShot(0, &dialog, [&] {
        // The program is told to end while the question is open over the dialog.
        QTimer::singleShot(0, [] { Prompts::endWaiting(); });
        answer = Prompts::current().askYesNo(&dialog, QStringLiteral("Файл существует. Заменить?"));
        asked = true;
    });
    QCOMPARE(Prompts::current().execModal(&dialog), int(QDialog::Rejected));
    QVERIFY(asked);
    QVERIFY(!answer);
    QVERIFY(Prompts::ending());

    QDialog later(&owner);
    QCOMPARE(Prompts::current().execModal(&later), int(QDialog::Rejected));
    QVERIFY(!later.isVisible());
    QVERIFY(!Prompts::current().askYesNo(&owner, QStringLiteral("Прошить прибор?")));
    QCOMPARE(Prompts::current().openFileName(&owner, {}), QString());
    QCOMPARE(Prompts::current().saveFileName(&owner, {}), QString());
}

QTEST_MAIN(tst_prompts_ending)
#include "tst_prompts_ending.moc"
