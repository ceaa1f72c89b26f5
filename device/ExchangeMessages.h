// What the window and the command-line tool tell the user when a connection or an exchange
// fails: the program's fixed message first, then what most likely caused it.
#pragma once

#include <QString>

#include "device/COMThreadUnit.h"
#include "device/COMUtils.h"

inline constexpr char16_t kExchangeErrorText[] = u"Ошибка обмена с прибором";
inline constexpr char16_t kPortFailedText[] = u"Не удалось открыть порт";

// The likely cause of a failed exchange, told apart by what arrived; empty when unknown.
QString FailureCauseText(ExchangeFailure failure);
// A module that does not answer "+sp" but answers "+BL" sits in its bootloader.
QString BootloaderFoundText();

// The message lines joined as a message box shows them: the fixed text, a blank line, then
// the details.
QString JoinMessage(const QString& text, const QStringList& details);

// "Ошибка обмена с прибором" with its likely cause beneath.
QString ExchangeErrorMessage(ExchangeFailure failure);
// "Не удалось открыть порт" with the device, the system's reason and the usual remedy.
QString PortFailedMessage(const PortError& error, const QString& port);
