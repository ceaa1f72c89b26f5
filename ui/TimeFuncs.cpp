#include "ui/TimeFuncs.h"

#include <QLocale>

namespace {

// The user's time separator, read once: the log asks for it on every line.
QChar TimeSeparator() {
    static const QChar separator =
        TimeSeparatorOf(QLocale::system().timeFormat(QLocale::ShortFormat));
    return separator;
}

}  // namespace

QChar TimeSeparatorOf(const QString& timeFormat) {
    qsizetype i = 0;
    // The hours' field, past quoted text ("'Kl'. H.mm"): a letter h there is no field.
    while (i < timeFormat.size() && timeFormat[i] != u'h' && timeFormat[i] != u'H') {
        if (timeFormat[i] == u'\'') {
            const qsizetype end = timeFormat.indexOf(u'\'', i + 1);
            if (end < 0) return u':';
            i = end;
        }
        ++i;
    }
    while (i < timeFormat.size() && (timeFormat[i] == u'h' || timeFormat[i] == u'H')) ++i;
    if (i >= timeFormat.size()) return u':';
    // A mark that reads as one ("." in "H.mm"); a blank, a letter, quoted text, an invisible
    // or half a character would break the stamp's shape.
    const QChar next = timeFormat[i];
    if ((next.isPunct() || next.isSymbol()) && next != u'\'') return next;
    return u':';
}

QString TimeStampOf(const QDateTime& moment) {
    const QDate date = moment.date();
    const QTime time = moment.time();
    const QChar sep = TimeSeparator();
    QString stamp = QString::asprintf("%04d.%02d.%02d %02d", date.year(), date.month(), date.day(),
                                      time.hour());
    stamp += sep;
    stamp += QString::asprintf("%02d", time.minute());
    stamp += sep;
    stamp += QString::asprintf("%02d.%03d", time.second(), time.msec());
    return stamp;
}

QString GetTimeStamp() {
    return TimeStampOf(QDateTime::currentDateTime());
}
