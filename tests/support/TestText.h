// Texts tests compare: a parameter set in one line, a log line without its time stamp.
#pragma once

#include <QRegularExpression>
#include <QString>

#include "settings/SettingsModel.h"

// Every entry's choice or index, so a failed comparison shows what differs.
inline QString Describe(const DeviceSettings& s) {
    return QStringLiteral(
               "count %1 speed %2 lenHS %3 hs %4/%5/%6 waitHS %7 lenKO %8 waitKO %9 "
               "zum %10 num %11 up %12")
        .arg(s.HShCountCB.index())
        .arg(s.SpeedCB.index())
        .arg(s.RBlenHS.choice())
        .arg(s.CBhs[0].index())
        .arg(s.CBhs[1].index())
        .arg(s.CBhs[2].index())
        .arg(s.RBwaitHS.choice())
        .arg(s.RBlenKO.choice())
        .arg(s.RBwaitKO.choice())
        .arg(s.RBzum.choice())
        .arg(s.RBnum.choice())
        .arg(s.RBup.choice());
}

// The program's message for settings strings that cannot be decoded.
inline const QString kReadError = QStringLiteral("Ошибка считывания информации из прибора");

// The program's messages for a failed exchange and the likely causes it names beneath them.
inline const QString kExchangeError = QStringLiteral("Ошибка обмена с прибором");
inline const QString kCauseSilent =
    QStringLiteral("Прибор не отвечает: проверьте питание и кабель");
inline const QString kCauseNoReply =
    QStringLiteral("Получены данные, но не ответ: вероятно, неверная скорость");
inline const QString kCauseGone = QStringLiteral("Адаптер отключён");
inline const QString kCauseNoVersion = QStringLiteral("Прибор отвечает, но не сообщил свою версию");
// Beneath a failed connection to a module that may wait in its bootloader.
inline const QString kBootloaderHint = QStringLiteral(
    "Возможно и другое: если прошивка была прервана, прибор может ждать в режиме загрузчика.");

// What a speed detection says: nothing answered, or the speed to connect at.
inline const QString kNoneAnswered = QStringLiteral("Прибор не ответил ни на одной скорости");
inline QString SpeedOffer(int baud) {
    return QStringLiteral("Прибор отвечает на скорости %1: подключитесь на этой скорости.")
        .arg(baud);
}

// The note of a reply awaited long.
inline QString AttemptNote(int attempt, int attempts = 4) {
    return QStringLiteral("Нет ответа от прибора: попытка %1 из %2").arg(attempt).arg(attempts);
}

// A message box's text: the fixed message, a blank line, the detail beneath.
inline QString WithCause(const QString& message, const QString& cause) {
    return message + QStringLiteral("\n\n") + cause;
}

// A log line without its time stamp: "mark: text".
inline QString Unstamped(const QString& line) {
    static const QRegularExpression stamp(
        QStringLiteral(R"(^\d{4}\.\d{2}\.\d{2} \d{2}:\d{2}:\d{2}\.\d{3} )"));
    const QRegularExpressionMatch match = stamp.match(line);
    return match.hasMatch() ? line.mid(match.capturedLength())
                            : QStringLiteral("<no stamp> ") + line;
}

// A caption as it is shown: its mnemonic marker removed ("&Файл" shows "Файл", "&&" one "&").
inline QString Shown(const QString& caption) {
    QString shown;
    shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&' && i + 1 < caption.size()) ++i;
        shown.append(caption.at(i));
    }
    return shown;
}
