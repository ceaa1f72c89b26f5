// What the system knows of each listed port, so that an installer with several adapters can
// tell them apart: the connection dialog and `ulvarn-cli ports --long` show it.
#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <string>
#include <vector>

struct PortDetails {
    QString name;  // as the port list gives it
    QString description;
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorId;  // USB adapters only
    std::optional<quint16> productId;
    bool simulator = false;  // a port the module simulator announced

    bool usb() const { return vendorId.has_value(); }
    // "0403:6001", empty for other ports.
    QString usbId() const;
    // "USB 0403:6001", empty for other ports.
    QString usbIds() const;
    // One line for the user: "FT232R USB UART, FTDI, № A1B2C3D4, USB 0403:6001", or
    // "Имитатор модуля (ulvarn-sim)"; empty when nothing is known.
    QString Summary() const;
};

// The details of each name, in the order given.
QList<PortDetails> DescribePorts(const std::vector<std::string>& names);

// The port a connection dialog proposes: the one named last when it is listed (its name
// compared exactly), else the only USB adapter when there is exactly one, else the first;
// -1 for an empty list.
int ProposedPort(const QList<PortDetails>& ports, const QString& last);
