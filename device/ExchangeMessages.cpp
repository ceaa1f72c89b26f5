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

QString PortFailedMessage(const PortError& error, const QString& port) {
    const PortFailureText why = DescribePortFailure(error, port);
    return JoinMessage(QString::fromUtf16(kPortFailedText),
                       {why.explanation, why.detail, why.remedy});
}
