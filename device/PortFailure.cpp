/*
 * Turns a port error into translated text for the user. DescribePortFailure first settles the
 * device name and the system's reason, which do not depend on the kind of error, then the switch
 * adds the explanation and, for the kinds that have one, a remedy. AccessRemedy chooses between
 * two remedies for denied access by whether a group name is given.
 */
#include "device/PortFailure.h"

#include <QCoreApplication>

namespace {

// A group name replaces both "%1" marks of the text, the one in the sentence and the one in the
// sample command, because arg() fills every occurrence of the lowest-numbered mark.
QString AccessRemedy(const std::string& group) {
    if (!group.empty()) {
        return QCoreApplication::translate(
                   "PortFailure",
                   "Добавьте пользователя в группу «%1», которой принадлежит устройство "
                   "(например: sudo usermod -aG %1 $USER), и войдите в систему заново.")
            .arg(QString::fromStdString(group));
    }
    // No group of the device grants access: joining one would not help.
    return QCoreApplication::translate(
        "PortFailure",
        "Открыть его может только администратор. Он может отдать устройство группе dialout "
        "правилом udev, например: SUBSYSTEM==\"tty\", KERNEL==\"ttyUSB[0-9]*\", "
        "GROUP=\"dialout\", MODE=\"0660\", и добавить пользователя в эту группу "
        "(sudo usermod -aG dialout $USER).");
}

}  // namespace

PortFailureText DescribePortFailure(const PortError& error, const QString& port) {
    PortFailureText text;
    // Without an error all three texts stay empty, whatever the port.
    if (error.kind == PortErrorKind::None) return text;
    QString device = error.device.empty() ? port : QString::fromStdString(error.device);
    // The device named in the error comes first, then the caller's port; this last fallback keeps
    // the explanations from showing a blank name.
    if (device.isEmpty()) device = QCoreApplication::translate("PortFailure", "(порт не выбран)");
    if (!error.reason.empty())
        text.detail = QCoreApplication::translate("PortFailure", "Сообщение системы: ") +
                      QString::fromStdString(error.reason);
    switch (error.kind) {
        case PortErrorKind::AccessDenied:
            text.explanation =
                QCoreApplication::translate("PortFailure", "Нет прав на доступ к устройству %1.")
                    .arg(device);
            text.remedy = AccessRemedy(error.group);
            break;
        case PortErrorKind::Busy:
            text.explanation =
                QCoreApplication::translate("PortFailure", "Порт %1 занят другой программой.")
                    .arg(device);
            text.remedy =
                QCoreApplication::translate("PortFailure", "Закройте её и подключитесь снова.");
            break;
        case PortErrorKind::NotFound:
            text.explanation =
                QCoreApplication::translate("PortFailure", "Устройство %1 не найдено.").arg(device);
            text.remedy = QCoreApplication::translate(
                "PortFailure", "Проверьте, подключён ли адаптер, и обновите список портов.");
            break;
        case PortErrorKind::Configuration:
            text.explanation = QCoreApplication::translate(
                                   "PortFailure", "Устройство %1 не приняло параметры линии.")
                                   .arg(device);
            text.remedy = QCoreApplication::translate(
                "PortFailure",
                "Проверьте, что выбран последовательный порт и скорость, которую он "
                "поддерживает.");
            break;
        // No remedy is set here, so only the detail, when the system gave a reason, says more than
        // the explanation.
        case PortErrorKind::Other:
            text.explanation =
                QCoreApplication::translate("PortFailure", "Устройство %1 не открылось.")
                    .arg(device);
            break;
        // Already answered by the early return above.
        case PortErrorKind::None:
            break;
    }
    return text;
}
