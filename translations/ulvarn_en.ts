<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>Accessibility</name>
    <message>
        <source>Журнал обмена</source>
        <translation>Exchange log</translation>
    </message>
    <message>
        <source>Строка журнала: время, направление, текст.
%1 — перед каждой командой прибору
%2 — команда прибору
%3 — ответ прибора, полученный целиком
%4 — что пришло, когда ожидание ответа истекло
%5 — ответ, пришедший после своего ожидания, или байты, не отвечающие ни на одну команду
%6 — скорость линии сменена на указанную
↵ — перевод строки внутри ответа, ␀…␟ и ␡ — другие управляющие символы</source>
        <translation>A log line: time, direction, text.
%1 — before each command to the module
%2 — a command to the module
%3 — the module&apos;s whole reply
%4 — what had come when the wait for the reply ran out
%5 — a reply that came after its wait, or bytes that answer no command
%6 — the line speed changed to the one named
↵ — a line end inside a reply, ␀…␟ and ␡ — other control characters</translation>
    </message>
    <message>
        <source>Открыть журнал обмена</source>
        <translation>Open the exchange log</translation>
    </message>
    <message>
        <source>Закрыть журнал обмена</source>
        <translation>Close the exchange log</translation>
    </message>
</context>
<context>
    <name>ConnectionController</name>
    <message>
        <source>Отключение</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Подключение</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Восстановить прошивку можно кнопкой ниже или в меню «Соединение» — прибор, который отвечает своей прошивкой, при этом не изменится.</source>
        <translation>The firmware can be recovered with the button below or from the menu “Connection”; a module that answers with its own firmware is left unchanged.</translation>
    </message>
    <message>
        <source>Восстановить прошивку…</source>
        <translation>Recover firmware…</translation>
    </message>
</context>
<context>
    <name>CurrentIniPlace</name>
    <message>
        <source>для него нет папки: не известна ни домашняя папка, ни папка среды выполнения</source>
        <translation>there is no folder for it: neither a home folder nor a runtime folder is known</translation>
    </message>
</context>
<context>
    <name>ExchangeMessages</name>
    <message>
        <source>Ошибка обмена с прибором</source>
        <translation>Error communicating with the module</translation>
    </message>
    <message>
        <source>Не удалось открыть порт</source>
        <translation>Could not open the port</translation>
    </message>
    <message>
        <source>Прибор не отвечает: проверьте питание и кабель</source>
        <translation>The module does not answer: check the power and the cable</translation>
    </message>
    <message>
        <source>Получены данные, но не ответ: вероятно, неверная скорость</source>
        <translation>Data arrived, but no reply: probably the wrong line speed</translation>
    </message>
    <message>
        <source>Адаптер отключён</source>
        <translation>The adapter was unplugged</translation>
    </message>
    <message>
        <source>Нет ответа от прибора: попытка %1 из %2</source>
        <translation>No reply from the module: attempt %1 of %2</translation>
    </message>
    <message>
        <source>Прибор отвечает на скорости %1</source>
        <translation>The module answers at %1 baud</translation>
    </message>
    <message>
        <source>: подключитесь на этой скорости.</source>
        <translation>: connect at this speed.</translation>
    </message>
    <message>
        <source>Прибор не ответил ни на одной скорости</source>
        <translation>The module did not answer at any speed</translation>
    </message>
    <message>
        <source>Определение скорости прибора…</source>
        <translation>Detecting the module&apos;s speed…</translation>
    </message>
    <message>
        <source>Прибор отвечает, но не сообщил свою версию</source>
        <translation>The module answers, but did not give its version</translation>
    </message>
    <message>
        <source>Возможно и другое: если прошивка была прервана, прибор может ждать в режиме загрузчика.</source>
        <translation>Or else: if an upload was cut short, the module may be waiting in its bootloader.</translation>
    </message>
    <message>
        <source>Поток обмена не сообщил результат вовремя</source>
        <translation>The exchange thread did not report an outcome in time</translation>
    </message>
    <message>
        <source>Остановлено по запросу пользователя</source>
        <translation>Stopped at the user&apos;s request</translation>
    </message>
</context>
<context>
    <name>FirmwareController</name>
    <message>
        <source>ПОДГОТОВКА К ПРОШИВКЕ, ЖДИТЕ</source>
        <translation>PREPARING THE UPLOAD, PLEASE WAIT</translation>
    </message>
    <message>
        <source>русскоязычной версией</source>
        <translation>with the Russian-language version</translation>
    </message>
    <message>
        <source>англоязычной версией</source>
        <translation>with the English-language version</translation>
    </message>
    <message>
        <source>Восстановить прошивку прибора на порту %1?

Прибор, оставшийся в режиме загрузчика после прерванной прошивки, будет стёрт и прошит заново %2. Прибор, который отвечает своей прошивкой, не изменится.</source>
        <translation>Recover the firmware of the module on port %1?

A module left in its bootloader by an interrupted upload will be erased and flashed again %2. A module that answers with its own firmware is left unchanged.</translation>
    </message>
    <message>
        <source>Подключитесь к прибору и выберите «Прошивка → Загрузить».</source>
        <translation>Connect to the module and choose “Firmware → Upload”.</translation>
    </message>
    <message>
        <source>Записать в прибор резервную копию настроек, сохранённую перед прошивкой?

Программа подключится к прибору снова, запишет настройки и проверит их чтением. «Нет» — прибор останется с настройками новой прошивки по умолчанию; резервная копия хранится в истории настроек.</source>
        <translation>Write the settings backup kept before the upload back into the module?

The program connects to the module again, writes the settings and reads them back to check them. “No” leaves the module on the new firmware&apos;s default settings; the backup stays in the settings history.</translation>
    </message>
</context>
<context>
    <name>LogController</name>
    <message>
        <source>&amp;Очистить</source>
        <translation>&amp;Clear</translation>
    </message>
    <message>
        <source>&amp;Сохранить</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>ВЫБОР ФАЙЛА ДЛЯ СОХРАНЕНИЯ ПРОТОКОЛА ОБМЕНА</source>
        <translation>CHOOSE A FILE FOR THE EXCHANGE LOG</translation>
    </message>
    <message>
        <source>Не удалось сохранить протокол обмена в файл &quot;%1&quot;: %2</source>
        <translation>Could not save the exchange log to the file &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>Файл существует. Заменить?</source>
        <translation>The file exists. Replace it?</translation>
    </message>
</context>
<context>
    <name>LogPane</name>
    <message>
        <source>Не найдено</source>
        <translation>Not found</translation>
    </message>
    <message>
        <source>Поиск продолжен с начала</source>
        <translation>Search continued from the top</translation>
    </message>
    <message>
        <source>Поиск продолжен с конца</source>
        <translation>Search continued from the bottom</translation>
    </message>
    <message>
        <source>Найти в протоколе</source>
        <translation>Find in the log</translation>
    </message>
    <message>
        <source>Найти предыдущее (Shift+Enter)</source>
        <translation>Find previous (Shift+Enter)</translation>
    </message>
    <message>
        <source>Найти следующее (Enter)</source>
        <translation>Find next (Enter)</translation>
    </message>
    <message>
        <source>Закрыть поиск (Esc)</source>
        <translation>Close the search (Esc)</translation>
    </message>
</context>
<context>
    <name>PortDetails</name>
    <message>
        <source>Имитатор модуля (ulvarn-sim)</source>
        <translation>Module simulator (ulvarn-sim)</translation>
    </message>
    <message>
        <source>№ %1</source>
        <translation>S/N %1</translation>
    </message>
</context>
<context>
    <name>PortFailure</name>
    <message>
        <source>Добавьте пользователя в группу «%1», которой принадлежит устройство (например: sudo usermod -aG %1 $USER), и войдите в систему заново.</source>
        <translation>Add the user to the group &quot;%1&quot;, which owns the device (for example: sudo usermod -aG %1 $USER), and log in again.</translation>
    </message>
    <message>
        <source>Открыть его может только администратор. Он может отдать устройство группе dialout правилом udev, например: SUBSYSTEM==&quot;tty&quot;, KERNEL==&quot;ttyUSB[0-9]*&quot;, GROUP=&quot;dialout&quot;, MODE=&quot;0660&quot;, и добавить пользователя в эту группу (sudo usermod -aG dialout $USER).</source>
        <translation>Only the administrator can open it. They can give the device to the group dialout with a udev rule, for example: SUBSYSTEM==&quot;tty&quot;, KERNEL==&quot;ttyUSB[0-9]*&quot;, GROUP=&quot;dialout&quot;, MODE=&quot;0660&quot;, and add the user to that group (sudo usermod -aG dialout $USER).</translation>
    </message>
    <message>
        <source>(порт не выбран)</source>
        <translation>(no port chosen)</translation>
    </message>
    <message>
        <source>Сообщение системы: </source>
        <translation>The system says: </translation>
    </message>
    <message>
        <source>Нет прав на доступ к устройству %1.</source>
        <translation>No permission to access the device %1.</translation>
    </message>
    <message>
        <source>Порт %1 занят другой программой.</source>
        <translation>The port %1 is in use by another program.</translation>
    </message>
    <message>
        <source>Закройте её и подключитесь снова.</source>
        <translation>Close that program and connect again.</translation>
    </message>
    <message>
        <source>Устройство %1 не найдено.</source>
        <translation>The device %1 was not found.</translation>
    </message>
    <message>
        <source>Проверьте, подключён ли адаптер, и обновите список портов.</source>
        <translation>Check that the adapter is plugged in, and refresh the port list.</translation>
    </message>
    <message>
        <source>Устройство %1 не приняло параметры линии.</source>
        <translation>The device %1 did not accept the line settings.</translation>
    </message>
    <message>
        <source>Проверьте, что выбран последовательный порт и скорость, которую он поддерживает.</source>
        <translation>Check that a serial port is chosen, and a speed it supports.</translation>
    </message>
    <message>
        <source>Устройство %1 не открылось.</source>
        <translation>The device %1 did not open.</translation>
    </message>
</context>
<context>
    <name>RecentFiles</name>
    <message>
        <source>папку не удалось создать</source>
        <translation>the folder could not be created</translation>
    </message>
</context>
<context>
    <name>RecoverySequence</name>
    <message>
        <source>Восстановление прошивки не нужно: прибор отвечает своей прошивкой</source>
        <translation>No firmware recovery needed: the module answers with its own firmware</translation>
    </message>
    <message>
        <source>Прошивка невозможна, пока прибор не сообщает свою версию.</source>
        <translation>No upload is possible while the module does not give its version.</translation>
    </message>
    <message>
        <source>Версия прибора: %1</source>
        <translation>Module version: %1</translation>
    </message>
    <message>
        <source>Прошейте его обычной загрузкой прошивки.</source>
        <translation>Flash it with the ordinary firmware upload.</translation>
    </message>
    <message>
        <source>Прошивка невозможна: прошивать можно только версии ниже 046.</source>
        <translation>No upload is possible: only versions below 046 can be flashed.</translation>
    </message>
    <message>
        <source>Прибор может остаться в режиме загрузчика</source>
        <translation>The module may be left in its bootloader</translation>
    </message>
    <message>
        <source>Восстановление прошивки: меню «Соединение → Восстановить прошивку…» или ulvarn-cli flash --recover --port %1 --lang ru|en</source>
        <translation>Firmware recovery: the menu “Connection → Recover firmware…” or ulvarn-cli flash --recover --port %1 --lang ru|en</translation>
    </message>
</context>
<context>
    <name>SafeFile</name>
    <message>
        <source>на месте файла стоит папка</source>
        <translation>a folder stands where the file should be</translation>
    </message>
    <message>
        <source>это папка</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>файл защищён от записи</source>
        <translation>the file is write-protected</translation>
    </message>
    <message>
        <source>файл больше 16 МиБ</source>
        <translation>the file is larger than 16 MiB</translation>
    </message>
    <message>
        <source>не является обычным файлом</source>
        <translation>not an ordinary file</translation>
    </message>
    <message>
        <source>папка защищена от записи</source>
        <translation>the folder is write-protected</translation>
    </message>
    <message>
        <source>файл записан не полностью</source>
        <translation>the file was not written completely</translation>
    </message>
    <message>
        <source>устройство</source>
        <translation>a device</translation>
    </message>
    <message>
        <source>именованный канал</source>
        <translation>a named pipe</translation>
    </message>
    <message>
        <source>сокет</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>это ссылка, которую создал другой пользователь</source>
        <translation>it is a link made by another user</translation>
    </message>
    <message>
        <source>файл подменён во время сохранения</source>
        <translation>the file was replaced while it was being saved</translation>
    </message>
</context>
<context>
    <name>SeriesBench</name>
    <message>
        <source>Отчёт не записан (%1): %2</source>
        <translation>Report not written (%1): %2</translation>
    </message>
</context>
<context>
    <name>SeriesReport</name>
    <message>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Адаптер</source>
        <translation>Adapter</translation>
    </message>
    <message>
        <source>Метка</source>
        <translation>Label</translation>
    </message>
    <message>
        <source>Версия прошивки</source>
        <translation>Firmware version</translation>
    </message>
    <message>
        <source>Настройки до</source>
        <translation>Settings before</translation>
    </message>
    <message>
        <source>Результат</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>Причина</source>
        <translation>Cause</translation>
    </message>
    <message>
        <source>Резервная копия</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>папку не удалось создать</source>
        <translation>the folder could not be created</translation>
    </message>
    <message>
        <source>файл отчёта занят другой программой</source>
        <translation>the report file is in use by another program</translation>
    </message>
    <message>
        <source>Успешно: %1, с ошибками: %2</source>
        <translation>Passed: %1, failed: %2</translation>
    </message>
</context>
<context>
    <name>SeriesRow</name>
    <message>
        <source>Подключите следующий прибор</source>
        <translation>Connect the next module</translation>
    </message>
    <message>
        <source>Прибор отключён</source>
        <translation>Module removed</translation>
    </message>
    <message>
        <source>Резервная копия не сохранена (%1): %2</source>
        <translation>Backup not kept (%1): %2</translation>
    </message>
</context>
<context>
    <name>SeriesRowView</name>
    <message>
        <source>%1 (отключён)</source>
        <translation>%1 (unplugged)</translation>
    </message>
    <message>
        <source>метка</source>
        <translation>label</translation>
    </message>
    <message>
        <source>Метка следующего прибора: номер объекта или счёта</source>
        <translation>The next module&apos;s label: an object or account number</translation>
    </message>
    <message>
        <source>Метка прибора</source>
        <translation>The module&apos;s label</translation>
    </message>
    <message>
        <source>Пуск</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Начать настройку прибора на этом адаптере сейчас (Enter)</source>
        <translation>Configure the module on this adapter now (Enter)</translation>
    </message>
    <message>
        <source>Начнёт по кнопке «Пуск» или Enter</source>
        <translation>Starts at “Start” or Enter</translation>
    </message>
</context>
<context>
    <name>SeriesSequence</name>
    <message>
        <source>Подключение</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>Определение скорости</source>
        <translation>Detecting the speed</translation>
    </message>
    <message>
        <source>Чтение настроек прибора</source>
        <translation>Reading the module’s settings</translation>
    </message>
    <message>
        <source>Прошивка</source>
        <translation>Flashing</translation>
    </message>
    <message>
        <source>Подключение после прошивки</source>
        <translation>Connecting after the upload</translation>
    </message>
    <message>
        <source>Запись настроек</source>
        <translation>Writing the settings</translation>
    </message>
    <message>
        <source>Проверка записанных настроек</source>
        <translation>Checking the settings written</translation>
    </message>
    <message>
        <source>Завершено</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Успешно</source>
        <translation>Passed</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>Остановлено</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>в приборе может быть смесь новых и прежних настроек</source>
        <translation>the module may hold a mix of new and old settings</translation>
    </message>
</context>
<context>
    <name>SettingsBackup</name>
    <message>
        <source>Резервная копия настроек не сохранена: ответ прибора не читается.</source>
        <translation>The settings backup was not kept: the module&apos;s reply cannot be read.</translation>
    </message>
    <message>
        <source>Резервная копия настроек не сохранена (%1): %2</source>
        <translation>The settings backup was not kept (%1): %2</translation>
    </message>
    <message>
        <source>перед прошивкой</source>
        <translation>before a firmware upload</translation>
    </message>
    <message>
        <source>Резервная копия настроек сохранена: %1</source>
        <translation>Settings backup kept: %1</translation>
    </message>
</context>
<context>
    <name>SettingsCaptions</name>
    <message>
        <source>не выбрано</source>
        <translation>not chosen</translation>
    </message>
    <message>
        <source>не включать</source>
        <translation>off</translation>
    </message>
    <message>
        <source>включать</source>
        <translation>on</translation>
    </message>
    <message>
        <source>не передавать</source>
        <translation>do not send</translation>
    </message>
    <message>
        <source>передавать</source>
        <translation>send</translation>
    </message>
    <message>
        <source>да</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>no</translation>
    </message>
    <message>
        <source>Количество Handshake</source>
        <translation>Handshake count</translation>
    </message>
    <message>
        <source>Скорость COM-порта</source>
        <translation>COM port speed</translation>
    </message>
    <message>
        <source>Длительность Handshake, мс</source>
        <translation>Handshake length, ms</translation>
    </message>
    <message>
        <source>Длительность тона 1400 Гц</source>
        <translation>1400 Hz tone length</translation>
    </message>
    <message>
        <source>Длительность паузы между тонами</source>
        <translation>Pause between the tones</translation>
    </message>
    <message>
        <source>Длительность тона 2300 Гц</source>
        <translation>2300 Hz tone length</translation>
    </message>
    <message>
        <source>Длительность паузы перед Handshake, сек</source>
        <translation>Pause before Handshake, s</translation>
    </message>
    <message>
        <source>Длительность Kissoff, сек</source>
        <translation>Kissoff length, s</translation>
    </message>
    <message>
        <source>Длительность паузы перед Kissoff, мс</source>
        <translation>Pause before Kissoff, ms</translation>
    </message>
    <message>
        <source>Внутренний зуммер</source>
        <translation>Internal buzzer</translation>
    </message>
    <message>
        <source>Передача номеров телефонов на PCN</source>
        <translation>Send phone numbers to the PCN</translation>
    </message>
    <message>
        <source>Поднимать трубку при переполненной внутренней памяти</source>
        <translation>Go off-hook when the internal memory is full</translation>
    </message>
    <message>
        <source>Не выбрано значение: </source>
        <translation>No value chosen: </translation>
    </message>
</context>
<context>
    <name>SettingsCompare</name>
    <message>
        <source>история: %1, %2 (%3)</source>
        <translation>history: %1, %2 (%3)</translation>
    </message>
    <message>
        <source>прибор</source>
        <translation>module</translation>
    </message>
    <message>
        <source>(как считано или записано последним)</source>
        <translation>(as last read or written)</translation>
    </message>
    <message>
        <source>окно</source>
        <translation>window</translation>
    </message>
    <message>
        <source>Файл настроек не найден: %1</source>
        <translation>Settings file not found: %1</translation>
    </message>
    <message>
        <source>В файле %1 нет настроек (раздел formCommon)</source>
        <translation>The file %1 holds no settings (section formCommon)</translation>
    </message>
    <message>
        <source>Запись истории %1 — протокол обмена, а не настройки</source>
        <translation>The history record %1 is an exchange log, not settings</translation>
    </message>
    <message>
        <source>В истории нет записи %1 (записей: %2)</source>
        <translation>The history has no record %1 (records: %2)</translation>
    </message>
    <message>
        <source>нет в прошивке</source>
        <translation>not in firmware</translation>
    </message>
    <message>
        <source>Различий нет</source>
        <translation>No differences</translation>
    </message>
</context>
<context>
    <name>SettingsController</name>
    <message>
        <source>Файл существует. Заменить?</source>
        <translation>The file exists. Replace it?</translation>
    </message>
    <message>
        <source>Файл current.ini хранится в папке %1</source>
        <translation>current.ini is kept in the folder %1</translation>
    </message>
    <message>
        <source>Пункт меню «Файл → Выход» завершает программу без сохранения.</source>
        <translation>The menu item &quot;File → Exit&quot; ends the program without saving.</translation>
    </message>
    <message>
        <source>В приборе: </source>
        <translation>In the module: </translation>
    </message>
    <message>
        <source>Изменено, не записано: %1</source>
        <translation>Changed, not written: %1</translation>
    </message>
    <message>
        <source>Настройки записаны и проверены </source>
        <translation>Settings written and verified </translation>
    </message>
    <message>
        <source>История настроек не записана (%1): %2</source>
        <translation>Settings history not written (%1): %2</translation>
    </message>
    <message>
        <source>Резервная копия настроек не записана в прибор. Она хранится в истории настроек: %1</source>
        <translation>The settings backup was not written into the module. It is kept in the settings history: %1</translation>
    </message>
    <message>
        <source>Список недавних файлов не записан (%1): %2</source>
        <translation>The list of recent files was not written (%1): %2</translation>
    </message>
</context>
<context>
    <name>SettingsExchange</name>
    <message>
        <source>Ошибка считывания информации из прибора</source>
        <translation>Error reading data from the module</translation>
    </message>
    <message>
        <source>Считанные настройки отличаются от записанных:</source>
        <translation>The settings read back differ from those written:</translation>
    </message>
    <message>
        <source>  %1: записано %2, считано %3</source>
        <translation>  %1: written %2, read %3</translation>
    </message>
    <message>
        <source>В файле %1 нет настроек (раздел formCommon)</source>
        <translation>The file %1 holds no settings (section formCommon)</translation>
    </message>
    <message>
        <source>В файле %1 нет значений или они не читаются: %2</source>
        <translation>The file %1 has missing or unreadable values: %2</translation>
    </message>
</context>
<context>
    <name>SettingsFile</name>
    <message>
        <source>Не удалось сохранить файл настроек %1: %2</source>
        <translation>Could not save the settings file %1: %2</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл настроек %1: %2</source>
        <translation>Could not read the settings file %1: %2</translation>
    </message>
    <message>
        <source>файл не найден</source>
        <translation>file not found</translation>
    </message>
</context>
<context>
    <name>SettingsHistory</name>
    <message>
        <source>Чтение из прибора</source>
        <translation>Read from the module</translation>
    </message>
    <message>
        <source>Запись в прибор</source>
        <translation>Written to the module</translation>
    </message>
    <message>
        <source>Загрузка файла</source>
        <translation>File loaded</translation>
    </message>
    <message>
        <source>Закрытие программы</source>
        <translation>Program closed</translation>
    </message>
    <message>
        <source>Протокол обмена</source>
        <translation>Exchange log</translation>
    </message>
    <message>
        <source>папку не удалось создать</source>
        <translation>the folder could not be created</translation>
    </message>
    <message>
        <source>Резервная копия</source>
        <translation>Backup</translation>
    </message>
</context>
<context>
    <name>TCOMThread</name>
    <message>
        <source> [ещё %1 байт отброшено]</source>
        <translation> [%1 more bytes dropped]</translation>
    </message>
</context>
<context>
    <name>TCompareForm</name>
    <message>
        <source>Сравнение настроек</source>
        <translation>Settings comparison</translation>
    </message>
    <message>
        <source>Параметр</source>
        <translation>Entry</translation>
    </message>
    <message>
        <source>Файл…</source>
        <translation>File…</translation>
    </message>
    <message>
        <source>Различаются: %1 из %2</source>
        <translation>Differ: %1 of %2</translation>
    </message>
    <message>
        <source>не сравнивались (нет в прошивке прибора): %1</source>
        <translation>not compared (not in the module&apos;s firmware): %1</translation>
    </message>
    <message>
        <source>Загрузить &amp;A в окно</source>
        <translation>Load &amp;A into the window</translation>
    </message>
    <message>
        <source>Загрузить &amp;B в окно</source>
        <translation>Load &amp;B into the window</translation>
    </message>
    <message>
        <source>&amp;Закрыть</source>
        <translation>&amp;Close</translation>
    </message>
</context>
<context>
    <name>TConnectForm</name>
    <message>
        <source>Подключение</source>
        <translation>Connection</translation>
    </message>
    <message>
        <source>Определить скорость</source>
        <translation>Detect the speed</translation>
    </message>
    <message>
        <source>Восстановление прошивки</source>
        <translation>Firmware recovery</translation>
    </message>
    <message>
        <source>COM &amp;порт:</source>
        <translation>&amp;COM port:</translation>
    </message>
    <message>
        <source>Обновить список портов</source>
        <translation>Refresh the port list</translation>
    </message>
    <message>
        <source>&amp;Скорость:</source>
        <translation>&amp;Speed:</translation>
    </message>
    <message>
        <source>По&amp;дключить</source>
        <translation>Co&amp;nnect</translation>
    </message>
</context>
<context>
    <name>TFrmAbout</name>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>TFrmFWupdate</name>
    <message>
        <source>Загрузка прошивки</source>
        <translation>Firmware upload</translation>
    </message>
    <message>
        <source>ИДЕТ ПРОШИВКА, ЖДИТЕ</source>
        <translation>UPLOADING FIRMWARE, PLEASE WAIT</translation>
    </message>
    <message>
        <source>ПРОВЕРКА ПРИБОРА, ЖДИТЕ</source>
        <translation>CHECKING THE MODULE, PLEASE WAIT</translation>
    </message>
    <message>
        <source>ПОДГОТОВКА К ПРОШИВКЕ, ЖДИТЕ</source>
        <translation>PREPARING THE UPLOAD, PLEASE WAIT</translation>
    </message>
    <message>
        <source>Резервная копия настроек сохранена перед прошлой попыткой</source>
        <translation>Settings backup kept before the previous attempt</translation>
    </message>
    <message>
        <source>Резервная копия настроек: чтение из прибора…</source>
        <translation>Settings backup: reading the module…</translation>
    </message>
    <message>
        <source>Резервная копия настроек сохранена в истории</source>
        <translation>Settings backup kept in the history</translation>
    </message>
</context>
<context>
    <name>TFrmSelectVers</name>
    <message>
        <source>Выбор загружаемой версии</source>
        <translation>Choose the firmware version</translation>
    </message>
    <message>
        <source>&amp;Русcкоязычная версия</source>
        <translation>&amp;Russian version</translation>
    </message>
    <message>
        <source>&amp;Англоязычная версия</source>
        <translation>&amp;English version</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>О&amp;тмена</source>
        <translation>&amp;Cancel</translation>
    </message>
</context>
<context>
    <name>THistoryForm</name>
    <message>
        <source>История настроек</source>
        <translation>Settings history</translation>
    </message>
    <message>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Событие</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>Порт</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Версия</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Две выбранные записи — друг с другом, одна — с прибором или с окном</source>
        <translation>Two selected records with each other, one with the module or the window</translation>
    </message>
    <message>
        <source>&amp;Сравнить…</source>
        <translation>Com&amp;pare…</translation>
    </message>
    <message>
        <source>&amp;Загрузить</source>
        <translation>&amp;Load</translation>
    </message>
    <message>
        <source>&amp;Отмена</source>
        <translation>&amp;Cancel</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>Программа настройки Ulvarn</source>
        <translation>Ulvarn Configuration Tool</translation>
    </message>
    <message>
        <source>Общие настройки</source>
        <translation>General settings</translation>
    </message>
    <message>
        <source>Количество Handshake</source>
        <translation>Handshake count</translation>
    </message>
    <message>
        <source>Скорость COM-порта</source>
        <translation>COM port speed</translation>
    </message>
    <message>
        <source>Длительность Handshake, мс</source>
        <translation>Handshake length, ms</translation>
    </message>
    <message>
        <source>Длительность паузы перед Handshake, сек</source>
        <translation>Pause before Handshake, s</translation>
    </message>
    <message>
        <source>Длительность Kissoff, сек</source>
        <translation>Kissoff length, s</translation>
    </message>
    <message>
        <source>Длительность паузы перед Kissoff, мс</source>
        <translation>Pause before Kissoff, ms</translation>
    </message>
    <message>
        <source>Внутренний зуммер</source>
        <translation>Internal buzzer</translation>
    </message>
    <message>
        <source>включать</source>
        <translation>on</translation>
    </message>
    <message>
        <source>не включать</source>
        <translation>off</translation>
    </message>
    <message>
        <source>Передача номеров телефонов на PCN</source>
        <translation>Send phone numbers to the PCN</translation>
    </message>
    <message>
        <source>передавать</source>
        <translation>send</translation>
    </message>
    <message>
        <source>не передавать</source>
        <translation>do not send</translation>
    </message>
    <message>
        <source>Поднимать трубку при переполненной внутренней памяти</source>
        <translation>Go off-hook when the internal memory is full</translation>
    </message>
    <message>
        <source>да</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>no</translation>
    </message>
    <message>
        <source>Длительность HandShake,  мс</source>
        <translation>Handshake length, ms</translation>
    </message>
    <message>
        <source>Длительность тона 1400 Гц</source>
        <translation>1400 Hz tone length</translation>
    </message>
    <message>
        <source>Длительность паузы между тонами</source>
        <translation>Pause between the tones</translation>
    </message>
    <message>
        <source>Длительность тона 2300 Гц</source>
        <translation>2300 Hz tone length</translation>
    </message>
    <message>
        <source>Подключение</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>Получить настройки из прибора</source>
        <translation>Read the settings from the module</translation>
    </message>
    <message>
        <source>Загрузить настройки в прибор</source>
        <translation>Write the settings to the module</translation>
    </message>
    <message>
        <source>Сохранить настройки файл</source>
        <translation>Save the settings to a file</translation>
    </message>
    <message>
        <source>Загрузить настройки из файла</source>
        <translation>Load the settings from a file</translation>
    </message>
    <message>
        <source>Настройки по умолчанию</source>
        <translation>Default settings</translation>
    </message>
    <message>
        <source>Прошить прибор</source>
        <translation>Flash the module</translation>
    </message>
    <message>
        <source>. Версия: v.</source>
        <translation>. Version: v.</translation>
    </message>
    <message>
        <source>Программа завершается по сигналу: последние настройки сохранены в истории настроек (%1)</source>
        <translation>The program is ending on a signal: its last settings are kept in the settings history (%1)</translation>
    </message>
    <message>
        <source>Программа завершается по сигналу: последние настройки не сохранены</source>
        <translation>The program is ending on a signal: its last settings are not kept</translation>
    </message>
    <message>
        <source>&amp;Файл</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Соединение</source>
        <translation>&amp;Connection</translation>
    </message>
    <message>
        <source>&amp;Настройки</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>&amp;Прошивка</source>
        <translation>F&amp;irmware</translation>
    </message>
    <message>
        <source>По&amp;мощь</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;Язык / Language</source>
        <translation>Язык / &amp;Language</translation>
    </message>
    <message>
        <source>&amp;Выход</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>&amp;Подключиться</source>
        <translation>&amp;Connect</translation>
    </message>
    <message>
        <source>&amp;Отключиться</source>
        <translation>&amp;Disconnect</translation>
    </message>
    <message>
        <source>&amp;Восстановить прошивку…</source>
        <translation>&amp;Recover firmware…</translation>
    </message>
    <message>
        <source>&amp;Сохранить</source>
        <translation>&amp;Save</translation>
    </message>
    <message>
        <source>&amp;Загрузить</source>
        <translation>&amp;Load</translation>
    </message>
    <message>
        <source>Настройки по &amp;умолчанию на данной странице</source>
        <translation>&amp;Default settings on this page</translation>
    </message>
    <message>
        <source>&amp;История настроек…</source>
        <translation>Settings &amp;history…</translation>
    </message>
    <message>
        <source>Сра&amp;внить…</source>
        <translation>&amp;Compare…</translation>
    </message>
    <message>
        <source>&amp;Загрузить</source>
        <comment>firmware</comment>
        <translation>&amp;Upload</translation>
    </message>
    <message>
        <source>&amp;О программе</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>Се&amp;рийная настройка…</source>
        <translation>&amp;Bench of modules…</translation>
    </message>
    <message>
        <source>&amp;Недавние файлы</source>
        <translation>Recent &amp;files</translation>
    </message>
    <message>
        <source>О&amp;чистить список</source>
        <translation>&amp;Clear list</translation>
    </message>
</context>
<context>
    <name>TSeriesForm</name>
    <message>
        <source>Серийная настройка</source>
        <translation>Bench of modules</translation>
    </message>
    <message>
        <source>Что записать в каждый прибор</source>
        <translation>What goes into every module</translation>
    </message>
    <message>
        <source>Настройки главного окна</source>
        <translation>The main window&apos;s settings</translation>
    </message>
    <message>
        <source>Файл настроек:</source>
        <translation>Settings file:</translation>
    </message>
    <message>
        <source>Выбрать…</source>
        <translation>Choose…</translation>
    </message>
    <message>
        <source>Прошивка:</source>
        <translation>Firmware:</translation>
    </message>
    <message>
        <source>Не прошивать</source>
        <translation>Do not flash</translation>
    </message>
    <message>
        <source>Русскоязычная версия</source>
        <translation>Russian-language version</translation>
    </message>
    <message>
        <source>Англоязычная версия</source>
        <translation>English-language version</translation>
    </message>
    <message>
        <source>Считать записанное и сравнить</source>
        <translation>Read back what was written and compare</translation>
    </message>
    <message>
        <source>Метки приборов</source>
        <translation>Modules&apos; labels</translation>
    </message>
    <message>
        <source>Вводить для каждого прибора</source>
        <translation>Typed for each module</translation>
    </message>
    <message>
        <source>По порядку, начиная с:</source>
        <translation>Counted on, starting at:</translation>
    </message>
    <message>
        <source>Адаптеры: отметьте те, к которым подключены приборы</source>
        <translation>Adapters: tick those with a module on them</translation>
    </message>
    <message>
        <source>Система не сообщает ни одного последовательного порта</source>
        <translation>The system lists no serial port</translation>
    </message>
    <message>
        <source>Пуск</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Сохранить отчёт…</source>
        <translation>Save the report…</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Выберите файл настроек</source>
        <translation>Choose a settings file</translation>
    </message>
    <message>
        <source>Метка %1 не оканчивается цифрой: по порядку считать нечего</source>
        <translation>The label %1 does not end in a digit: there is nothing to count on</translation>
    </message>
    <message>
        <source>Отметьте адаптеры, к которым подключены приборы</source>
        <translation>Tick the adapters with a module on them</translation>
    </message>
    <message>
        <source>За сегодня в отчёте ещё нет ни одного прибора</source>
        <translation>Today&apos;s report holds no module yet</translation>
    </message>
    <message>
        <source>Сохранить отчёт</source>
        <translation>Save the report</translation>
    </message>
    <message>
        <source>Не удалось сохранить отчёт %1: %2</source>
        <translation>Could not save the report %1: %2</translation>
    </message>
    <message>
        <source>Файл настроек для приборов</source>
        <translation>Settings file for the modules</translation>
    </message>
    <message>
        <source>Отчёт за день: %1</source>
        <translation>The day&apos;s report: %1</translation>
    </message>
    <message>
        <source>Идёт настройка приборов. Остановить все адаптеры и закрыть окно?</source>
        <translation>Modules are being configured. Stop every adapter and close the window?</translation>
    </message>
    <message>
        <source>Прошить приборы на отмеченных адаптерах (%1) и записать в них настройки?

Прибор, отключённый во время прошивки, останется в режиме загрузчика.</source>
        <translation>Flash the modules on the ticked adapters (%1) and write the settings into them?

A module disconnected during the flash will be left in its bootloader.</translation>
    </message>
</context>
<context>
    <name>UploadFigures</name>
    <message>
        <source>Записано блоков: %1 из %2 · %3%</source>
        <translation>Blocks written: %1 of %2 · %3%</translation>
    </message>
    <message>
        <source> · осталось ~%1</source>
        <translation> · ~%1 left</translation>
    </message>
</context>
<context>
    <name>UploadReport</name>
    <message>
        <source>Образ: русскоязычная версия, без номера версии</source>
        <translation>Image: Russian-language version, no version number</translation>
    </message>
    <message>
        <source>Образ: англоязычная версия, без номера версии</source>
        <translation>Image: English-language version, no version number</translation>
    </message>
    <message>
        <source> · в приборе: %1</source>
        <translation> · in the module: %1</translation>
    </message>
    <message>
        <source>«Прошивка → Загрузить» ещё раз или, после отключения, «Соединение → Восстановить прошивку…»</source>
        <translation>“Firmware → Load” again or, after disconnecting, “Connection → Recover firmware…”</translation>
    </message>
    <message>
        <source>«Соединение → Восстановить прошивку…»</source>
        <translation>“Connection → Recover firmware…”</translation>
    </message>
    <message>
        <source>Прошивка не начата: в прибор ничего не отправлено.</source>
        <translation>The upload did not start: nothing was sent to the module.</translation>
    </message>
    <message>
        <source>Не записан блок %1 (%2); записано блоков: %3 из %4.</source>
        <translation>Block %1 (%2) not written; blocks written: %3 of %4.</translation>
    </message>
    <message>
        <source>Записано блоков: %1 из %2; блок 0 не записан.</source>
        <translation>Blocks written: %1 of %2; block 0 not written.</translation>
    </message>
    <message>
        <source>Прибор остался в режиме загрузчика: прошивка стёрта и записана не до конца, и после перезапуска он будет ждать новую.</source>
        <translation>The module is left in its bootloader: its firmware is erased and not written to the end, and after a restart it will wait for a new one.</translation>
    </message>
    <message>
        <source>Чтобы закончить прошивку: %1</source>
        <translation>To complete the upload: %1</translation>
    </message>
    <message>
        <source>Прибор перешёл в режим загрузчика; стёрта ли прошивка, неизвестно.</source>
        <translation>The module entered its bootloader; whether its firmware was erased is not known.</translation>
    </message>
    <message>
        <source>Прибор, возможно, перешёл в режим загрузчика: команда +BL могла до него дойти.</source>
        <translation>The module may have entered its bootloader: the +BL command may have reached it.</translation>
    </message>
    <message>
        <source>Если прибор не отвечает своей прошивкой: %1</source>
        <translation>If the module does not answer with its firmware: %1</translation>
    </message>
</context>
<context>
    <name>UploadSequence</name>
    <message>
        <source>Прошивка прошла успешно</source>
        <translation>The firmware was uploaded successfully</translation>
    </message>
    <message>
        <source>Не удалось получить файл прошивки</source>
        <translation>Could not get the firmware file</translation>
    </message>
    <message>
        <source>Ошибка перехода к бутлоадеру</source>
        <translation>Error switching to the bootloader</translation>
    </message>
    <message>
        <source>Ошибка стирания прошивки</source>
        <translation>Error erasing the firmware</translation>
    </message>
    <message>
        <source>Ошибка записи очередного блока прошивки</source>
        <translation>Error writing the next firmware block</translation>
    </message>
    <message>
        <source>Прошивка прервана: связь с прибором потеряна</source>
        <translation>Upload interrupted: the connection to the module was lost</translation>
    </message>
    <message>
        <source>Прошивка прервана</source>
        <translation>Upload interrupted</translation>
    </message>
    <message>
        <source>Прошивка возможна только на скорости %1</source>
        <translation>Firmware can be uploaded only at %1 baud</translation>
    </message>
    <message>
        <source>Прошивка невозможна: версия прибора %1, прошивать можно только версии ниже 046</source>
        <translation>Firmware upload not possible: the module&apos;s version is %1, only versions below 046 can be flashed</translation>
    </message>
    <message>
        <source>Прошивка остановлена: записано блоков %1 из %2, блок 0 не записан.</source>
        <translation>Upload stopped: %1 of %2 blocks written, block 0 not written.</translation>
    </message>
</context>
<context>
    <name>ulvarn</name>
    <message>
        <source>Недопустимый язык: %1 (допустимы ru, en)</source>
        <translation>Unknown language: %1 (ru or en)</translation>
    </message>
    <message>
        <source>Можно открыть только один файл настроек, а названы: %1</source>
        <translation>Only one settings file can be opened, but these were named: %1</translation>
    </message>
    <message>
        <source>Использование: ulvarn [параметры] [ФАЙЛ.ini]
Программа настройки модуля Ulvarn: подключение через последовательный порт,
чтение и запись настроек, файлы настроек, журнал обмена, прошивка модуля.
ФАЙЛ.ini, когда он назван, загружается в окно, как по команде «Загрузить».

  -h, --help   показать эту справку и выйти
  --version    показать версию программы и выйти
  --lang ru|en язык программы: ru (русский, по умолчанию) или en (английский);
               без параметра — язык, выбранный в меню «Помощь → Язык / Language»

Параметры Qt (например, -platform или -style) передаются библиотеке Qt.
Последние настройки хранятся в current.ini рядом с программой, а если в эту
папку нельзя писать, то в папке настроек пользователя (~/.config/ulvarn/).
</source>
        <translation>Usage: ulvarn [options] [FILE.ini]
Configuration tool for the Ulvarn module: connection over a serial port,
reading and writing the settings, settings files, exchange log, firmware upload.
FILE.ini, when named, is loaded into the window as the command &quot;Load&quot; loads it.

  -h, --help   show this help and exit
  --version    show the program&apos;s version and exit
  --lang ru|en the program&apos;s language: ru (Russian, the default) or en (English);
               without it, the language chosen in the menu &quot;Help → Язык / Language&quot;

Qt options (for example -platform or -style) are passed on to Qt.
The last settings are kept in current.ini beside the program or, when that
folder cannot be written, in the user&apos;s settings folder (~/.config/ulvarn/).
</translation>
    </message>
</context>
<context>
    <name>ulvarn-cli</name>
    <message>
        <source>Не указана команда</source>
        <translation>No command given</translation>
    </message>
    <message>
        <source>Неизвестная команда: %1</source>
        <translation>Unknown command: %1</translation>
    </message>
    <message>
        <source>Параметр %1 указан дважды</source>
        <translation>Option %1 given twice</translation>
    </message>
    <message>
        <source>Неизвестный параметр команды %1: %2</source>
        <translation>Unknown option of the command %1: %2</translation>
    </message>
    <message>
        <source>Не указано значение параметра %1</source>
        <translation>No value given for option %1</translation>
    </message>
    <message>
        <source>Пустое значение параметра %1</source>
        <translation>Empty value of option %1</translation>
    </message>
    <message>
        <source>Недопустимое значение --timing: %1</source>
        <translation>Invalid value of --timing: %1</translation>
    </message>
    <message>
        <source>Не указан порт (--port)</source>
        <translation>No port given (--port)</translation>
    </message>
    <message>
        <source>Не указан язык прошивки (--lang ru|en)</source>
        <translation>No firmware language given (--lang ru|en)</translation>
    </message>
    <message>
        <source>Недопустимый язык прошивки: %1 (допустимы ru, en)</source>
        <translation>Invalid firmware language: %1 (ru or en)</translation>
    </message>
    <message>
        <source>Не указан файл (--out)</source>
        <translation>No file given (--out)</translation>
    </message>
    <message>
        <source>Не указан файл настроек</source>
        <translation>No settings file given</translation>
    </message>
    <message>
        <source>Файл настроек не найден: %1</source>
        <translation>Settings file not found: %1</translation>
    </message>
    <message>
        <source>Лишний аргумент: %1</source>
        <translation>Unexpected argument: %1</translation>
    </message>
    <message>
        <source>Недопустимый язык программы: %1 (допустимы ru, en)</source>
        <translation>Invalid program language: %1 (ru or en)</translation>
    </message>
    <message>
        <source>успешно</source>
        <translation>success</translation>
    </message>
    <message>
        <source>поток обмена не сообщил результат вовремя</source>
        <translation>the exchange thread did not report an outcome in time</translation>
    </message>
    <message>
        <source>неверные аргументы (в прибор ничего не отправлено)</source>
        <translation>bad arguments (nothing was sent to the module)</translation>
    </message>
    <message>
        <source>не удалось открыть порт</source>
        <translation>the port could not be opened</translation>
    </message>
    <message>
        <source>ошибка обмена с прибором</source>
        <translation>error communicating with the module</translation>
    </message>
    <message>
        <source>ответ прибора с настройками не читается</source>
        <translation>the module&apos;s settings reply cannot be read</translation>
    </message>
    <message>
        <source>файл настроек не читается или пуст; не удалось записать файл</source>
        <translation>the settings file cannot be read or is empty; a file could not be written</translation>
    </message>
    <message>
        <source>считанные настройки отличаются от записанных</source>
        <translation>the settings read back differ from those written</translation>
    </message>
    <message>
        <source>не удалось получить файл прошивки</source>
        <translation>the firmware file could not be obtained</translation>
    </message>
    <message>
        <source>ошибка перехода к бутлоадеру</source>
        <translation>error switching to the bootloader</translation>
    </message>
    <message>
        <source>ошибка стирания прошивки</source>
        <translation>error erasing the firmware</translation>
    </message>
    <message>
        <source>ошибка записи блока прошивки</source>
        <translation>error writing a firmware block</translation>
    </message>
    <message>
        <source>остановлено по Ctrl+C или сигналу завершения</source>
        <translation>stopped by Ctrl+C or a termination signal</translation>
    </message>
    <message>
        <source>Не удалось записать файл %1: папка не существует или имя занято папкой</source>
        <translation>Could not write the file %1: the folder does not exist or a folder has that name</translation>
    </message>
    <message>
        <source>Не удалось записать файл %1: %2</source>
        <translation>Could not write the file %1: %2</translation>
    </message>
    <message>
        <source>Повторите команду с --speed %1</source>
        <translation>Repeat the command with --speed %1</translation>
    </message>
    <message>
        <source>Порт: </source>
        <translation>Port: </translation>
    </message>
    <message>
        <source>Версия: </source>
        <translation>Version: </translation>
    </message>
    <message>
        <source>Поколение прошивки: старое (до 033)</source>
        <translation>Firmware generation: older (before 033)</translation>
    </message>
    <message>
        <source>Поколение прошивки: новое (033 и выше)</source>
        <translation>Firmware generation: newer (033 and later)</translation>
    </message>
    <message>
        <source>Не удалось сохранить протокол обмена %1: %2</source>
        <translation>Could not save the exchange log %1: %2</translation>
    </message>
    <message>
        <source>Файл настроек сохранён: </source>
        <translation>Settings file saved: </translation>
    </message>
    <message>
        <source>История настроек не записана (%1): %2</source>
        <translation>Settings history not written (%1): %2</translation>
    </message>
    <message>
        <source>Прошивка: возможна</source>
        <translation>Firmware upload: possible</translation>
    </message>
    <message>
        <source>Прошивка: невозможна (версия 046 и выше)</source>
        <translation>Firmware upload: not possible (version 046 or later)</translation>
    </message>
    <message>
        <source>Настройки записаны; считанные совпадают с записанными</source>
        <translation>Settings written; the read-back matches</translation>
    </message>
    <message>
        <source>ИДЕТ ПРОШИВКА, ЖДИТЕ</source>
        <translation>UPLOADING FIRMWARE, PLEASE WAIT</translation>
    </message>
    <message>
        <source>Прибор остался в режиме загрузчика. Чтобы закончить прошивку: </source>
        <translation>The module was left in its bootloader. To finish the upload: </translation>
    </message>
    <message>
        <source>ПОДГОТОВКА К ПРОШИВКЕ, ЖДИТЕ</source>
        <translation>PREPARING THE UPLOAD, PLEASE WAIT</translation>
    </message>
    <message>
        <source>Справка: ulvarn-cli --help</source>
        <translation>Help: ulvarn-cli --help</translation>
    </message>
    <message>
        <source>Прогресс: %1
</source>
        <translation>Progress: %1
</translation>
    </message>
    <message>
        <source>Имя %1 оканчивается разделителем папок: нужно имя файла, а не папки</source>
        <translation>The name %1 ends in a folder separator: a file&apos;s name is needed, not a folder&apos;s</translation>
    </message>
    <message>
        <source>Протокол обмена %1 (--log) и файл настроек %2 — один и тот же файл: протокол заменил бы настройки</source>
        <translation>The exchange log %1 (--log) and the settings file %2 are one and the same file: the log would replace the settings</translation>
    </message>
    <message>
        <source>Имя в параметре %1 не в кодировке UTF-8 и было бы изменено: «%2». Задайте имя в UTF-8 или переименуйте файл</source>
        <translation>The name given with %1 is not in UTF-8 and would be changed: &quot;%2&quot;. Give the name in UTF-8 or rename the file</translation>
    </message>
    <message>
        <source>Имя не в кодировке UTF-8 и было бы изменено: «%1». Задайте имя в UTF-8 или переименуйте файл</source>
        <translation>A name is not in UTF-8 and would be changed: &quot;%1&quot;. Give the name in UTF-8 or rename the file</translation>
    </message>
    <message>
        <source>прошивка отклонена (скорость или версия прибора; --recover: прибор отвечает своей прошивкой)</source>
        <translation>upload refused (speed or module version; --recover: the module answers with its own firmware)</translation>
    </message>
    <message>
        <source>Восстановить прошивку: </source>
        <translation>Recover the firmware: </translation>
    </message>
    <message>
        <source>Обычная загрузка прошивки: </source>
        <translation>Ordinary firmware upload: </translation>
    </message>
    <message>
        <source>Восстановление: прибор не отвечает своей прошивкой, прошивка через загрузчик</source>
        <translation>Recovery: the module does not answer with its own firmware, uploading through the bootloader</translation>
    </message>
    <message>
        <source>Ни одна строка настроек не отправлена: настройки прибора не изменены</source>
        <translation>No settings line was sent: the module&apos;s settings are unchanged</translation>
    </message>
    <message>
        <source>Отправлены в прибор: %1</source>
        <translation>Sent to the module: %1</translation>
    </message>
    <message>
        <source>Не отправлены: %1</source>
        <translation>Not sent: %1</translation>
    </message>
    <message>
        <source>В приборе теперь может быть смесь новых и прежних настроек: запишите файл ещё раз</source>
        <translation>The module may now hold a mix of new and old settings: write the file again</translation>
    </message>
    <message>
        <source>Не указан порт в %1</source>
        <translation>No port given in %1</translation>
    </message>
    <message>
        <source>Недопустимый номер записи истории: %1 (номер строки ulvarn-cli history, 1 — самая новая)</source>
        <translation>Invalid history record number: %1 (the line number in ulvarn-cli history, 1 the newest)</translation>
    </message>
    <message>
        <source>Укажите, что сравнить: два файла настроек, history:N или module:PORT</source>
        <translation>Say what to compare: two settings files, history:N or module:PORT</translation>
    </message>
    <message>
        <source>--log ведёт протокол одного прибора, а сравниваются два</source>
        <translation>--log keeps the log of one module, and two are compared</translation>
    </message>
    <message>
        <source>diff, read --compare: настройки различаются</source>
        <translation>diff, read --compare: the settings differ</translation>
    </message>
    <message>
        <source>diff, read --compare: не удалось прочитать одну из сторон (файл, запись истории, прибор)</source>
        <translation>diff, read --compare: a side could not be read (file, history record, module)</translation>
    </message>
    <message>
        <source>Не сравнивались (нет в прошивке прибора): </source>
        <translation>Not compared (not in the module&apos;s firmware): </translation>
    </message>
    <message>
        <source>Недопустимая скорость: %1 (допустимы 1200, 2400, 9600, 19200, auto)</source>
        <translation>Invalid speed: %1 (1200, 2400, 9600, 19200 or auto)</translation>
    </message>
    <message>
        <source>--speed auto не применяется с --recover: загрузчик слушает только 19200 бод</source>
        <translation>--speed auto does not go with --recover: a bootloader listens at 19200 baud only</translation>
    </message>
    <message>
        <source>Продолжение на скорости %1</source>
        <translation>Going on at %1 baud</translation>
    </message>
    <message>
        <source>%1 %2 указан дважды</source>
        <translation>%1 %2 given twice</translation>
    </message>
    <message>
        <source>Метка %1 не оканчивается цифрой: нескольким приборам нужны разные метки</source>
        <translation>The label %1 does not end in a digit: several modules need labels of their own</translation>
    </message>
    <message>
        <source>Отчёт %1 (--report) и файл задания %2 — один и тот же файл</source>
        <translation>The report %1 (--report) and the job file %2 are one and the same file</translation>
    </message>
    <message>
        <source>series: не все приборы настроены (отчёт называет их)</source>
        <translation>series: not every module was configured (the report names them)</translation>
    </message>
    <message>
        <source>завершён</source>
        <translation>done</translation>
    </message>
    <message>
        <source>остановлен на шаге «%1»</source>
        <translation>stopped at “%1”</translation>
    </message>
    <message>
        <source>остановлен в ожидании следующего прибора</source>
        <translation>stopped while waiting for the next module</translation>
    </message>
    <message>
        <source>остановлен до начала работы</source>
        <translation>stopped before it began</translation>
    </message>
    <message>
        <source>Резервная копия: </source>
        <translation>Backup: </translation>
    </message>
    <message>
        <source>%1: приборов %2, успешно %3; %4</source>
        <translation>%1: modules %2, passed %3; %4</translation>
    </message>
    <message>
        <source>Отчёт за день: </source>
        <translation>The day&apos;s report: </translation>
    </message>
    <message>
        <source>Отчёт: </source>
        <translation>Report: </translation>
    </message>
    <message>
        <source>--restore записывает резервную копию, а с %1 её нет</source>
        <translation>--restore writes the backup back, and with %1 there is none</translation>
    </message>
    <message>
        <source>ulvarn-cli — настройка и прошивка модулей Ulvarn из командной строки.
Использование: ulvarn-cli [--lang ru|en] &lt;команда&gt; [параметры]
               ulvarn-cli --version   версия программы

Команды:
  ports [--long] [--json]               список портов, как в окне подключения;
        --long: и что о каждом известно системе (описание, изготовитель,
        серийный номер, USB VID:PID), через табуляцию
  info  --port P [--speed S] [--log F] [--json]
        версия прибора и поколение прошивки
  read  --port P [--speed S] [--out FILE.ini] [--compare FILE.ini] [--log F]
        [--json]
        считать настройки прибора; с --out сохранить их, как «Сохранить»
        (к имени без расширения .ini оно добавляется). Считанное
        накладывается на настройки по умолчанию (current.ini не читается).
        --compare: сравнить считанное с файлом, как diff FILE.ini module:P
  write --port P [--speed S] [--log F] FILE.ini
        загрузить файл, как «Загрузить» (поверх настроек по умолчанию),
        записать в прибор, считать обратно и сравнить
  defaults --out FILE.ini               файл настроек по умолчанию (порт COM1)
  history [--json]                      история настроек и протоколов обмена
        (что окно и команды read, write и flash сохраняют сами), новые сверху
  diff A B [--speed S] [--log F] [--json]
        сравнить настройки: A и B — файлы настроек, history:N (N-я строка
        ulvarn-cli history, 1 — самая новая) или module:PORT (считать из
        прибора); печатает различия «параметр: A → B»
  detect --port P [--log F] [--json]    определить скорость прибора: +sp на
        19200, 9600, 2400 и 1200 бод; печатает ту, на которой он ответил
  flash --port P --lang ru|en [--speed S] [--log F] [--restore | --no-backup]
        [--recover]
        прошивка встроенным образом (только 19200 бод, версии ниже 046);
        перед ней настройки прибора считываются и сохраняются в истории
        как резервная копия (--no-backup: без копии);
        --restore: после прошивки подключиться снова, записать копию
        в прибор, считать обратно и сравнить, как write;
        --recover: прибор, оставшийся в режиме загрузчика после прерванной
        прошивки; сначала проверка (+sp, +v): прибор, который отвечает
        своей прошивкой, не прошивается (для него обычная прошивка)
  series --port A [--port B …] [--speed S] [--flash ru|en] [--label N]
         [--report FILE.csv] [--loop] [--no-verify] [--json] JOB.ini
        серийная настройка на всех портах сразу: подключение, резервная копия
        настроек прибора в истории (с меткой), прошивка (--flash), запись
        файла задания, проверка; строка на каждый шаг. --label: метки приборов
        по порядку от N; --report: отчёт этого запуска (CSV); --loop: после
        каждого прибора ждать следующий на том же порту. Отчёт дня — в папке
        данных (~/.local/share/ulvarn/series)

  --speed  1200, 2400, 9600, 19200 (по умолчанию) или auto: сначала определить
           скорость прибора, как detect, затем работать на найденной
           (flash: только если это 19200; с --recover не применяется)
  --json   результат одним документом JSON на stdout, и при ошибке (поле error);
           сообщения по-прежнему в stderr, коды завершения те же;
           поля описаны в справочной странице ulvarn-cli(1)
  --log    протокол обмена в формате программы (Windows-1251, CR LF)
  --lang перед командой или --ui-lang в любом месте: язык сообщений и справки,
           ru или en (язык прошивки задаёт --lang команды flash); без них —
           по локали (LC_ALL, LC_MESSAGES, LANG): en для английской, иначе ru
  Каждое подключение завершается командой отключения (+rb).
  Ctrl+C останавливает команду после строки, которая уже передаётся,
  и тоже завершает подключение командой +rb.
  --timing A,R,B,D,P[,S]  только для проверки программы: попытки и ожидания
           протокола в мс (по умолчанию 4,5000,200,100,50,300)

Коды завершения:</source>
        <translation>ulvarn-cli — configures and flashes Ulvarn modules from the command line.
Usage: ulvarn-cli [--lang ru|en] &lt;command&gt; [options]
       ulvarn-cli --version   the program&apos;s version

Commands:
  ports [--long] [--json]               the ports, as the connection dialog lists them;
        --long: with what the system knows of each (description, manufacturer,
        serial number, USB VID:PID), tab-separated
  info  --port P [--speed S] [--log F] [--json]
        the module&apos;s version and firmware generation
  read  --port P [--speed S] [--out FILE.ini] [--compare FILE.ini] [--log F]
        [--json]
        read the module&apos;s settings; with --out save them as &quot;Save&quot; does
        (.ini is added to a name without it). What is read is laid over
        the default settings (current.ini is not read).
        --compare: compare what is read with the file, as diff FILE.ini module:P
  write --port P [--speed S] [--log F] FILE.ini
        load the file as &quot;Load&quot; does (over the default settings), write it
        to the module, read it back and compare
  defaults --out FILE.ini               a file of the default settings (port COM1)
  history [--json]                      the history of settings and exchange logs
        (what the window and the commands read, write and flash keep), newest first
  diff A B [--speed S] [--log F] [--json]
        compare settings: A and B are settings files, history:N (the N-th line
        of ulvarn-cli history, 1 the newest) or module:PORT (read from the
        module); prints the differences as &quot;entry: A → B&quot;
  detect --port P [--log F] [--json]    find the module&apos;s speed: +sp at 19200,
        9600, 2400 and 1200 baud; prints the one it answered at
  flash --port P --lang ru|en [--speed S] [--log F] [--restore | --no-backup]
        [--recover]
        upload the built-in firmware image (19200 baud only, versions below 046);
        before it the module&apos;s settings are read and kept in the history as a
        backup (--no-backup: without one);
        --restore: after the upload connect again, write the backup into the
        module, read it back and compare, as write does;
        --recover: a module left in its bootloader by an interrupted upload;
        checked first (+sp, +v): a module that answers with its own firmware
        is not flashed (the ordinary upload is for it)
  series --port A [--port B …] [--speed S] [--flash ru|en] [--label N]
         [--report FILE.csv] [--loop] [--no-verify] [--json] JOB.ini
        a bench of modules on every port at once: connect, keep the module&apos;s
        settings in the history as its backup (with its label), flash
        (--flash), write the job file, check; a line per step. --label: the
        modules&apos; labels counted on from N; --report: this run&apos;s report (CSV);
        --loop: after each module wait for the next on the same port. The
        day&apos;s report is kept in the data folder (~/.local/share/ulvarn/series)

  --speed  1200, 2400, 9600, 19200 (the default) or auto: find the module&apos;s
           speed first, as detect does, then work at the speed found
           (flash: only when that is 19200; not with --recover)
  --json   the result as one JSON document on stdout, on failure too (member
           error); messages still on stderr, the exit statuses the same;
           the members are described in the manual page ulvarn-cli(1)
  --log    the exchange log in the program&apos;s format (Windows-1251, CR LF)
  --lang before the command, or --ui-lang anywhere: the language of messages and
           help, ru or en (--lang of flash sets the firmware&apos;s); without them,
           the locale&apos;s (LC_ALL, LC_MESSAGES, LANG): en for an English one, else ru
  Every connection ends with the disconnect command (+rb).
  Ctrl+C stops a command after the line being sent, and also ends the
  connection with +rb.
  --timing A,R,B,D,P[,S]  for testing the program only: the protocol&apos;s attempts
           and waits in ms (4,5000,200,100,50,300 by default)

Exit statuses:</translation>
    </message>
    <message>
        <source>flash --restore: прошивка прошла, но резервная копия настроек не записана обратно или не совпала при проверке</source>
        <translation>flash --restore: the upload succeeded, but the settings backup was not written back or did not match when checked</translation>
    </message>
    <message>
        <source>Прошить без резервной копии: добавьте --no-backup</source>
        <translation>To flash without a backup: add --no-backup</translation>
    </message>
    <message>
        <source>Запись резервной копии настроек в прибор с новой прошивкой</source>
        <translation>Writing the settings backup into the module with its new firmware</translation>
    </message>
    <message>
        <source>Прошивка прошла успешно, но резервная копия настроек не записана обратно.</source>
        <translation>The upload succeeded, but the settings backup was not written back.</translation>
    </message>
    <message>
        <source>Записать её: </source>
        <translation>To write it: </translation>
    </message>
    <message>
        <source>Резервная копия настроек: </source>
        <translation>Settings backup: </translation>
    </message>
    <message>
        <source>Прошивка остановлена: записано блоков %1 из %2, блок 0 не записан.</source>
        <translation>Upload stopped: %1 of %2 blocks written, block 0 not written.</translation>
    </message>
    <message>
        <source>Записать резервную копию настроек обратно: </source>
        <translation>To write the settings backup back: </translation>
    </message>
</context>
</TS>
