/*
 * Builds user messages in two layers: small functions return one translated phrase each, and the
 * functions that compose a message hand a headline and a list of phrases to JoinMessage. An empty
 * phrase means "nothing to say" and is dropped there, so callers pass unknown causes on unchecked.
 * No state is kept, and each call looks its translation up anew.
 */
#include "device/ExchangeMessages.h"

#include <QCoreApplication>
#include <QStringList>

#include "device/PortFailure.h"

QString ExchangeErrorText() {
    return QCoreApplication::translate("ExchangeMessages", "Ошибка обмена с прибором");
}

QString PortFailedText() {
    return QCoreApplication::translate("ExchangeMessages", "Не удалось открыть порт");
}

QString FailureCauseText(ExchangeFailure failure) {
    switch (failure) {
        case ExchangeFailure::Silent:
            return QCoreApplication::translate("ExchangeMessages",
                                               "Прибор не отвечает: проверьте питание и кабель");
        case ExchangeFailure::NoConfirmation:
            return QCoreApplication::translate(
                "ExchangeMessages", "Получены данные, но не ответ: вероятно, неверная скорость");
        case ExchangeFailure::NoVersion:
            return QCoreApplication::translate("ExchangeMessages",
                                               "Прибор отвечает, но не сообщил свою версию");
        case ExchangeFailure::DeviceGone:
            return QCoreApplication::translate("ExchangeMessages", "Адаптер отключён");
        case ExchangeFailure::None:
            break;
    }
    // Reached for None; the empty text makes JoinMessage leave the cause out.
    return {};
}

QString BootloaderHintText() {
    return QCoreApplication::translate(
        "ExchangeMessages",
        "Возможно и другое: если прошивка была прервана, прибор может ждать в режиме "
        "загрузчика.");
}

QString WaitProgressText(const WaitProgress& progress) {
    // The limit itself is still quiet: 1000 ms gives an empty text, 1001 ms the notice.
    if (progress.transaction == 0 || progress.waitedMs <= kWaitNoticeAfterMs) return {};
    return QCoreApplication::translate("ExchangeMessages",
                                       "Нет ответа от прибора: попытка %1 из %2")
        .arg(progress.attempt)
        .arg(progress.attempts);
}

QString SpeedFoundText(int baud) {
    return QCoreApplication::translate("ExchangeMessages", "Прибор отвечает на скорости %1")
        .arg(baud);
}

QString SpeedOfferText(int baud) {
    // The second piece begins with the colon and is translated separately, so the two translations
    // must read as one sentence.
    return SpeedFoundText(baud) +
           QCoreApplication::translate("ExchangeMessages", ": подключитесь на этой скорости.");
}

QString SpeedNotFoundText() {
    return QCoreApplication::translate("ExchangeMessages",
                                       "Прибор не ответил ни на одной скорости");
}

QString DetectingSpeedText() {
    return QCoreApplication::translate("ExchangeMessages", "Определение скорости прибора…");
}

QString JoinMessage(const QString& text, const QStringList& details) {
    QStringList shown;
    for (const QString& line : details) {
        if (!line.isEmpty()) shown << line;
    }
    // Without this the headline would end in a dangling blank line. With details "", "B" and "C",
    // the headline "A" becomes "A", a blank line, "B", "C".
    if (shown.isEmpty()) return text;
    return text + QStringLiteral("\n\n") + shown.join(u'\n');
}

QString MessageLine(const QString& message) {
    QStringList lines;
    for (const QString& line : message.split(u'\n')) {
        const QString trimmed = line.trimmed();
        // Drops the blank line JoinMessage puts after the headline: "A", blank, "B", "C" becomes
        // "A — B — C".
        if (!trimmed.isEmpty()) lines << trimmed;
    }
    return lines.join(QStringLiteral(" — "));
}

QString NoOutcomeText() {
    return QCoreApplication::translate("ExchangeMessages",
                                       "Поток обмена не сообщил результат вовремя");
}

QString InterruptedText() {
    return QCoreApplication::translate("ExchangeMessages", "Остановлено по запросу пользователя");
}

QString ExchangeErrorMessage(ExchangeFailure failure) {
    return JoinMessage(ExchangeErrorText(), {FailureCauseText(failure)});
}

QString ExchangeErrorMessage(ExchangeFailure failure, int detectedSpeed) {
    // Here any value of 0 or below reads as "no speed answered", so call this form only after a
    // detection has run. For a vanished device the speeds are left out, as they would say nothing
    // of the cause.
    const QString detected = failure == ExchangeFailure::DeviceGone ? QString()
                             : detectedSpeed > 0                    ? SpeedOfferText(detectedSpeed)
                                                                    : SpeedNotFoundText();
    return JoinMessage(ExchangeErrorText(), {FailureCauseText(failure), detected});
}

QString ConnectFailedMessage(ExchangeFailure failure, int detectedSpeed, bool bootloaderHint) {
    QStringList details{FailureCauseText(failure)};
    // 9600 adds the offer of that speed, 0 adds that none answered, and -1 adds nothing.
    if (detectedSpeed >= 0 && failure != ExchangeFailure::DeviceGone)
        details << (detectedSpeed > 0 ? SpeedOfferText(detectedSpeed) : SpeedNotFoundText());
    // Added last, because its wording offers a further possibility after the causes above it.
    if (bootloaderHint) details << BootloaderHintText();
    return JoinMessage(ExchangeErrorText(), details);
}

QString PortFailedMessage(const PortError& error, const QString& port) {
    const PortFailureText why = DescribePortFailure(error, port);
    // Explanation, detail and remedy appear in this order, each on its own line; an empty one
    // leaves no gap.
    return JoinMessage(PortFailedText(), {why.explanation, why.detail, why.remedy});
}
