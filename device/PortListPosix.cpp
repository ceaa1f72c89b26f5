// The port list on POSIX systems: the serial devices the system knows, and the virtual ports
// that programs such as the module simulator announce as links to pseudo-terminals.
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QStandardPaths>

#include "device/COMUtils.h"
#include "device/COMUtilsInternal.h"
#include "device/PortPaths.h"

std::string VirtualPortFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString() +
           "/ulvarn-ports";
}

std::string ResolvePortPath(const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    if (!name.empty() && name.find('/') == std::string::npos) {
        const std::string link = VirtualPortFolder() + "/" + name;
        struct stat st {};
        if (lstat(link.c_str(), &st) == 0) return link;
    }
    return "/dev/" + name;
}

void ListPorts(std::vector<std::string>& list) {
    list.clear();
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (!info.portName().isEmpty()) list.push_back(info.portName().toStdString());
    }
    // A link whose terminal is gone is left over from a simulator that ended; opening it
    // could only fail, so it is not offered.
    const QDir folder(QString::fromStdString(VirtualPortFolder()));
    const QFileInfoList entries = folder.entryInfoList(QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() && entry.exists()) list.push_back(entry.fileName().toStdString());
    }
    comutils_internal::SortPortNames(list);
}
