#include "device/PortFailure.h"

PortFailureText DescribePortFailure(const PortError& error, const QString& port) {
    PortFailureText text;
    if (error.kind == PortErrorKind::None) return text;
    const QString device = error.device.empty() ? port : QString::fromStdString(error.device);
    const QString reason = QString::fromStdString(error.reason);
    text.detail = device.isEmpty() ? reason : device + QStringLiteral(": ") + reason;
    switch (error.kind) {
        case PortErrorKind::AccessDenied:
            text.remedy = error.group.empty()
                              ? QStringLiteral("Нет прав на доступ к порту.")
                              : QStringLiteral(
                                    "Нет прав на доступ к порту. Добавьте пользователя в группу "
                                    "«%1», которой принадлежит устройство (например: sudo "
                                    "usermod -aG %1 $USER), и войдите в систему заново.")
                                    .arg(QString::fromStdString(error.group));
            break;
        case PortErrorKind::Busy:
            text.remedy =
                QStringLiteral("Порт занят другой программой. Закройте её и подключитесь снова.");
            break;
        case PortErrorKind::NotFound:
            text.remedy = QStringLiteral(
                "Устройство не найдено. Проверьте, подключён ли адаптер, и обновите список "
                "портов.");
            break;
        case PortErrorKind::Configuration:
            text.remedy = QStringLiteral("Порт не принял заданные параметры линии.");
            break;
        case PortErrorKind::None:
        case PortErrorKind::Other:
            break;
    }
    return text;
}
