/*
 * Joins listed port names with what Qt's serial port enumeration reports, turns an entry into
 * text, and picks the index to propose. DescribePorts enumerates the ports anew at each call and
 * fills one PortDetails per name; the text methods and ProposedPort then work on those values
 * alone.
 */
#include "device/PortDetails.h"

#include <QCoreApplication>
#include <QHash>
#include <QSerialPortInfo>
#include <QStringList>

#include "device/PortPaths.h"

#ifndef _WIN32
#include <QFileInfo>
#endif

namespace {

QString Hex4(quint16 value) {
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

bool AnnouncedBySimulator(const QString& name) {
#ifdef _WIN32
    Q_UNUSED(name);
    return false;
#else
    // The link counts even when its target is gone: isSymLink() looks at the link itself.
    const QFileInfo link(QString::fromStdString(VirtualPortFolder()) + u'/' + name);
    return link.isSymLink();
#endif
}

}  // namespace

QString PortDetails::usbId() const {
    if (!vendorId || !productId) return {};
    return Hex4(*vendorId) + u':' + Hex4(*productId);
}

QString PortDetails::usbIds() const {
    const QString id = usbId();
    return id.isEmpty() ? QString() : QStringLiteral("USB ") + id;
}

QString PortDetails::Summary() const {
    if (simulator)
        return QCoreApplication::translate("PortDetails", "Имитатор модуля (ulvarn-sim)");
    QStringList parts;
    if (!description.isEmpty()) parts << description;
    // A manufacturer already named in the description, in the same case, is not repeated.
    if (!manufacturer.isEmpty() && !description.contains(manufacturer)) parts << manufacturer;
    if (!serialNumber.isEmpty())
        parts << QCoreApplication::translate("PortDetails", "№ %1").arg(serialNumber);
    if (usb()) parts << usbIds();
    return parts.join(QStringLiteral(", "));
}

QList<PortDetails> DescribePorts(const std::vector<std::string>& names) {
    QHash<QString, QSerialPortInfo> known;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        known.insert(info.portName(), info);
    QList<PortDetails> details;
    for (const std::string& raw : names) {
        PortDetails d;
        d.name = QString::fromStdString(raw);
        d.simulator = AnnouncedBySimulator(d.name);
        // A simulator link wins over a device of the same name, as it does in ResolvePortPath. A
        // name the enumeration does not know keeps its empty fields.
        if (const auto it = known.constFind(d.name); !d.simulator && it != known.constEnd()) {
            d.description = it->description();
            d.manufacturer = it->manufacturer();
            d.serialNumber = it->serialNumber();
            if (it->hasVendorIdentifier()) d.vendorId = it->vendorIdentifier();
            if (it->hasProductIdentifier()) d.productId = it->productIdentifier();
        }
        details.append(d);
    }
    return details;
}

int ProposedPort(const QList<PortDetails>& ports, const QString& last) {
    if (ports.isEmpty()) return -1;
    int usb = -1;
    int usbCount = 0;
    for (int i = 0; i < ports.size(); ++i) {
        // Returns at once, so the last port wins over USB adapters counted before it.
        if (!last.isEmpty() && ports[i].name == last) return i;
        if (ports[i].usb()) {
            usb = i;
            ++usbCount;
        }
    }
    // USB adapters at 1 and 3 give a count of 2, so the answer is 0; a single one at 2 gives 2.
    return usbCount == 1 ? usb : 0;
}
