/*
 * Turns the state of an upload into the Russian texts shown to the user, and holds no state of its
 * own. UploadFailureDetails does the main work: it asks an UploadSequence how far it got and adds
 * a way back that the caller has worded. The window takes that wording from RecoveryWayInWindow,
 * while RecoveryCommand builds a command line instead.
 */
#include "firmware/UploadReport.h"

#include <QCoreApplication>

QString UploadImageText(bool isFwRus, const QString& moduleVersion) {
    const QString image =
        isFwRus ? QCoreApplication::translate("UploadReport",
                                              "Образ: русскоязычная версия, без номера версии")
                : QCoreApplication::translate("UploadReport",
                                              "Образ: англоязычная версия, без номера версии");
    if (moduleVersion.isEmpty()) return image;
    return image +
           QCoreApplication::translate("UploadReport", " · в приборе: %1").arg(moduleVersion);
}

QString RecoveryWayInWindow(bool connected) {
    return connected ? QCoreApplication::translate(
                           "UploadReport",
                           "«Прошивка → Загрузить» ещё раз или, после отключения, «Соединение → "
                           "Восстановить прошивку…»")
                     : QCoreApplication::translate("UploadReport",
                                                   "«Соединение → Восстановить прошивку…»");
}

QString RecoveryCommand(const QString& port, const QString& lang) {
    // Both values go in with one arg call, so a "%2" inside port would stay as text and not be
    // filled with lang.
    return QStringLiteral("ulvarn-cli flash --recover --port %1 --lang %2")
        .arg(port, lang.isEmpty() ? QStringLiteral("ru|en") : lang);
}

QString UploadNotStartedText() {
    return QCoreApplication::translate("UploadReport",
                                       "Прошивка не начата: в прибор ничего не отправлено.");
}

QString BlockLineStart(int block) {
    // Each block advances the number by 4, written as at least four upper-case hex digits: block
    // 17 gives 68, hex 44, so "+W0044". From block 16384 on the number needs a fifth digit, as the
    // width only pads and never cuts.
    return QStringLiteral("+W%1").arg(QString::number(4 * block, 16).toUpper(), 4, u'0');
}

QStringList UploadFailureDetails(const UploadSequence& upload, const QString& wayBack) {
    const UploadSequence::Bootloader state = upload.bootloader();
    if (state == UploadSequence::Bootloader::No) return {};
    QStringList lines;
    // A failed block implies a confirmed erase, so the bootloader lines below follow as well. If
    // block 3 of 5 fails, this reads block 3, "+W000C", 2 of 5 written, since blocks 1 and 2 were
    // confirmed.
    if (upload.failedBlock() >= 0) {
        lines << QCoreApplication::translate("UploadReport",
                                             "Не записан блок %1 (%2); записано блоков: %3 из %4.")
                     .arg(upload.failedBlock())
                     .arg(BlockLineStart(upload.failedBlock()))
                     .arg(upload.written())
                     .arg(upload.blockCount());
    } else if (state == UploadSequence::Bootloader::Yes) {
        // Reached when the upload ended among the blocks without a refusal, for instance when it
        // was stopped or the connection was lost.
        lines << QCoreApplication::translate("UploadReport",
                                             "Записано блоков: %1 из %2; блок 0 не записан.")
                     .arg(upload.written())
                     .arg(upload.blockCount());
    }
    if (state == UploadSequence::Bootloader::Yes) {
        lines << QCoreApplication::translate(
            "UploadReport",
            "Прибор остался в режиме загрузчика: прошивка стёрта и записана не до конца, "
            "и после перезапуска он будет ждать новую.");
        if (!wayBack.isEmpty())
            lines << QCoreApplication::translate("UploadReport", "Чтобы закончить прошивку: %1")
                         .arg(wayBack);
        return lines;
    }
    // Only Maybe is left here. A confirmed "+BL" makes the mode certain and leaves just the erase
    // in doubt.
    lines << (upload.bootConfirmed()
                  ? QCoreApplication::translate(
                        "UploadReport",
                        "Прибор перешёл в режим загрузчика; стёрта ли прошивка, неизвестно.")
                  : QCoreApplication::translate(
                        "UploadReport",
                        "Прибор, возможно, перешёл в режим загрузчика: команда +BL могла до него "
                        "дойти."));
    if (!wayBack.isEmpty())
        lines << QCoreApplication::translate("UploadReport",
                                             "Если прибор не отвечает своей прошивкой: %1")
                     .arg(wayBack);
    return lines;
}
