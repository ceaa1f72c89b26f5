// What the window and the command-line tool tell the user when a connection or an exchange
// fails: the program's fixed message first, then what most likely caused it.
#pragma once

#include <QString>

#include "device/COMUtils.h"
#include "device/DeviceNotice.h"

// "Ошибка обмена с прибором" and "Не удалось открыть порт", in the program's language.
QString ExchangeErrorText();
QString PortFailedText();

// The likely cause of a failed exchange, told apart by what arrived; empty when unknown.
QString FailureCauseText(ExchangeFailure failure);
// Beneath a failed connection to a module that may sit in its bootloader (an upload cut short
// leaves it there); the connection never looks, the user may recover it on purpose.
QString BootloaderHintText();

// "Нет ответа от прибора: попытка 2 из 4" while a transaction has waited longer than
// kWaitNoticeAfterMs; empty otherwise.
QString WaitProgressText(const WaitProgress& progress);

// What a speed detection found: "Прибор отвечает на скорости 9600".
QString SpeedFoundText(int baud);
// The offer beneath a failed connection's message when another speed answered.
QString SpeedOfferText(int baud);
QString SpeedNotFoundText();
// Shown while a detection runs.
QString DetectingSpeedText();

// The message lines joined as a message box shows them: the fixed text, a blank line, then
// the details.
QString JoinMessage(const QString& text, const QStringList& details);

// A message on one line, as a row of a table or a report shows it: its lines, blank ones
// left out, joined by " — ".
QString MessageLine(const QString& message);

// The worker reported no outcome within the most its command can take: not expected, as every
// exchange ends with one.
QString NoOutcomeText();
// The user asked for the stop (Ctrl+C, a signal, the stop button).
QString InterruptedText();

// "Ошибка обмена с прибором" with its likely cause beneath.
QString ExchangeErrorMessage(ExchangeFailure failure);
// The same after a speed detection that followed it: the speed that answered (0: none) is
// offered beneath the cause.
QString ExchangeErrorMessage(ExchangeFailure failure, int detectedSpeed);
// A failed connection's message: the cause, what a detection found (detectedSpeed 0: no speed
// answered, -1: no detection ran) and, when asked for, the bootloader hint last.
QString ConnectFailedMessage(ExchangeFailure failure, int detectedSpeed, bool bootloaderHint);
// "Не удалось открыть порт" with the device, the system's reason and the usual remedy.
QString PortFailedMessage(const PortError& error, const QString& port);
