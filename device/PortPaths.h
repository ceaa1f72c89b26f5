// Where a port name leads on POSIX systems, and where virtual ports are announced.
// No Qt in this header: the port functions and the module simulator both use it.
#pragma once

#include <string>

// The folder in which a program that offers a pseudo-terminal as a serial port (the module
// simulator) puts a symbolic link named like a port ("ttyULV0") to the terminal's slave.
std::string VirtualPortFolder();

// The device path OpenPort opens for a name from the port list: an absolute path as it is,
// a link in the virtual port folder when one has that name, else the name under /dev.
std::string ResolvePortPath(const std::string& name);
