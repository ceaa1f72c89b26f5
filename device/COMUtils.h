// Serial port functions: plain functions over a handle that the caller owns.
// No Qt here, so the Windows backend can be cross-compiled and checked on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An OS handle of an open port (a file descriptor on POSIX, a HANDLE on Windows).
using PortHandle = std::intptr_t;
// All bits set: no port is open.
inline constexpr PortHandle INVALID_PORT_HANDLE = -1;

// One read moves at most this many bytes.
inline constexpr int kPortReadBufferSize = 32768;

// Opens and configures the named port (8N1, raw, the given speed, exclusive access,
// both buffers flushed, DTR off and RTS on). On false the handle is invalid and
// LastPortError() tells why.
bool OpenPort(const std::string& name, int speed, PortHandle& handle);

// Sets the line to the speed with 8 data bits, no parity, one stop bit.
bool SetupLine(PortHandle handle, int speed);

// Drains pending output, then closes. True when closed or nothing was open; then the
// handle is invalid.
bool ClosePort(PortHandle& handle);

// Reads at once what is queued, at most kPortReadBufferSize bytes, into buffer.
// 0 when nothing had arrived or the read failed; -1 when a fault was raised inside the read.
int ReadQueued(PortHandle handle, char* buffer);

// text becomes what ReadQueued read (possibly empty), every NUL byte turned into a blank.
void ReadPortText(PortHandle handle, std::string& text);

// Bytes written (0 when nothing went out); -1 when a fault was raised inside the write.
int WritePortBytes(PortHandle handle, const char* bytes, int count);
int WritePortText(PortHandle handle, const std::string& text);

// Waits up to timeoutMs for bytes to arrive; true when some may be queued. Lets a reply
// wait wake as soon as the module answers instead of at a fixed pace.
bool WaitPortReadable(PortHandle handle, int timeoutMs);

// True when the device behind an open handle has gone: an adapter pulled out, the other end
// of a pseudo-terminal closed. Looks without waiting and without taking bytes.
bool PortGone(PortHandle handle);

// The number formed by the first run of the digits 0-9 in the name; 0 when there is none.
// ok (when given) is false when the name has no digits or the run does not fit 32 bits.
int PortNumber(const std::string& name, bool* ok = nullptr);

// -1, 0 or 1 by the PortNumber of entries i and j. Names without a usable number sort
// after all numbered ones.
int ComparePortNames(const std::vector<std::string>& list, int i, int j);

// The system's serial port names, ascending by PortNumber.
void ListPorts(std::vector<std::string>& list);

// Why the last OpenPort on this thread failed, so the user can be told what to do; also why
// a write or a close since then could not hand every byte to the line (kind Other).
enum class PortErrorKind { None, NotFound, AccessDenied, Busy, Configuration, Other };
struct PortError {
    PortErrorKind kind = PortErrorKind::None;
    int code = 0;        // errno, or GetLastError() on Windows
    std::string reason;  // the system's own words for code
    std::string device;  // the device path that was opened
    std::string group;   // AccessDenied on POSIX: the device's group, when joining it would help
};
PortError LastPortError();
