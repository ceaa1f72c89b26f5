#include "device/ExchangeMessages.h"

#include <QStringList>

#include "device/PortFailure.h"

QString FailureCauseText(ExchangeFailure failure) {
    switch (failure) {
        case ExchangeFailure::Silent:
            return QStringLiteral("Прибор не отвечает: проверьте питание и кабель");
        case ExchangeFailure::NoConfirmation:
            return QStringLiteral("Получены данные, но не ответ: вероятно, неверная скорость");
        case ExchangeFailure::DeviceGone:
            return QStringLiteral("Адаптер отключён");
        case ExchangeFailure::None:
            break;
    }
    return {};
}

QString BootloaderFoundText() {
    return QStringLiteral("Прибор отвечает только загрузчику: вероятно, прошивка была прервана.");
}

QString WaitProgressText(const WaitProgress& progress) {
    if (progress.transaction == 0 || progress.waitedMs <= kWaitNoticeAfterMs) return {};
    return QStringLiteral("Нет ответа от прибора: попытка %1 из %2")
        .arg(progress.attempt)
        .arg(progress.attempts);
}

QString SpeedFoundText(int baud) {
    return QStringLiteral("Прибор отвечает на скорости %1").arg(baud);
}

QString SpeedOfferText(int baud) {
    return SpeedFoundText(baud) + QStringLiteral(": подключитесь на этой скорости.");
}

QString SpeedNotFoundText() {
    return QStringLiteral("Прибор не ответил ни на одной скорости");
}

QString DetectingSpeedText() {
    return QStringLiteral("Определение скорости прибора…");
}

QString JoinMessage(const QString& text, const QStringList& details) {
    QStringList shown;
    for (const QString& line : details) {
        if (!line.isEmpty()) shown << line;
    }
    if (shown.isEmpty()) return text;
    return text + QStringLiteral("\n\n") + shown.join(u'\n');
}

QString ExchangeErrorMessage(ExchangeFailure failure) {
    return JoinMessage(QString::fromUtf16(kExchangeErrorText), {FailureCauseText(failure)});
}

QString ExchangeErrorMessage(ExchangeFailure failure, int detectedSpeed) {
    const QString detected = failure == ExchangeFailure::DeviceGone ? QString()
                             : detectedSpeed > 0                    ? SpeedOfferText(detectedSpeed)
                                                                    : SpeedNotFoundText();
    return JoinMessage(QString::fromUtf16(kExchangeErrorText),
                       {FailureCauseText(failure), detected});
}

QString PortFailedMessage(const PortError& error, const QString& port) {
    const PortFailureText why = DescribePortFailure(error, port);
    return JoinMessage(QString::fromUtf16(kPortFailedText),
                       {why.explanation, why.detail, why.remedy});
}
