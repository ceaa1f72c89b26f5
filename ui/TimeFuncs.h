// The time stamp of the exchange log.
#pragma once

#include <QDateTime>
#include <QString>

// The local date and time of the call as "yyyy.mm.dd hh:mm:ss.zzz".
QString GetTimeStamp();

// The same text for a given local time; the two colons are the locale's time separator.
QString TimeStampOf(const QDateTime& moment);

// The separator a time format puts between the hours and the minutes ("." for "H.mm"), when
// it is one mark; ":" when the format has a blank, a letter or quoted text there.
QChar TimeSeparatorOf(const QString& timeFormat);
