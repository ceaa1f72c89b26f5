// Serial ports on Windows: a COM device opened exclusively for synchronous reads and writes.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "device/COMUtils.h"
#include "device/COMUtilsInternal.h"

namespace {

HANDLE AsHandle(PortHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::wstring Widen(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                         static_cast<int>(text.size()), nullptr, 0);
    if (size <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), size);
    return wide;
}

std::string Narrow(const wchar_t* text, int length) {
    if (length <= 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

// In UTF-8 like every other text of the program; the ANSI form would garble a Russian
// system's messages.
std::string SystemText(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string result = length > 0 ? Narrow(text, static_cast<int>(length)) : std::string();
    if (text) LocalFree(text);
    while (!result.empty() && (result.back() == '\r' || result.back() == '\n' ||
                               result.back() == ' ' || result.back() == '.')) {
        result.pop_back();
    }
    if (result.empty()) result = "error " + std::to_string(code);
    return result;
}

PortErrorKind KindOfOpenError(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return PortErrorKind::NotFound;
        // With share mode 0 a port that another program holds answers "access denied".
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return PortErrorKind::Busy;
        default:
            return PortErrorKind::Other;
    }
}

void Fail(PortErrorKind kind, DWORD code, const std::string& device) {
    PortError error;
    error.kind = kind;
    error.code = static_cast<int>(code);
    error.reason = SystemText(code);
    error.device = device;
    comutils_internal::SetLastPortError(std::move(error));
}

#ifdef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD kHighResolutionTimer = CREATE_WAITABLE_TIMER_HIGH_RESOLUTION;
#else
constexpr DWORD kHighResolutionTimer = 0x00000002;
#endif

// Slack on top of the time the line needs for the bytes, for the driver and the scheduler.
constexpr DWORD kTransferMarginMs = 2000;
constexpr DWORD kDrainMarginMs = 500;
constexpr DWORD kDrainPollMs = 5;
// 8N1: a start bit, eight data bits and a stop bit per byte.
constexpr unsigned long long kBitsPerByte = 10;

DWORD LineBaud(HANDLE h) {
    DCB dcb;
    ZeroMemory(&dcb, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(h, &dcb) || dcb.BaudRate == 0) return 1200;
    return dcb.BaudRate;
}

DWORD LineTimeMs(unsigned long long bytes, DWORD baud) {
    const unsigned long long ms = bytes * kBitsPerByte * 1000 / std::max<DWORD>(baud, 1);
    return static_cast<DWORD>(std::min<unsigned long long>(ms, MAXDWORD / 2));
}

DWORD OutputQueued(HANDLE h) {
    DWORD errors = 0;
    COMSTAT status;
    ZeroMemory(&status, sizeof status);
    if (!ClearCommError(h, &errors, &status)) return 0;
    return status.cbOutQue;
}

// Reads return at once with what has arrived, even nothing; a write gives up after writeMs.
bool SetTimeouts(HANDLE h, DWORD writeMs) {
    COMMTIMEOUTS timeouts;
    ZeroMemory(&timeouts, sizeof timeouts);
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.WriteTotalTimeoutConstant = writeMs;
    return SetCommTimeouts(h, &timeouts) != 0;
}

// Windows itself refuses a second open of a COM port, but Wine opens a device as often as it
// is asked. A named event per port keeps copies of this program apart there as well, as the
// lock on the device does on POSIX. The event lives as long as the port is open.
struct PortGuard {
    PortHandle port;
    HANDLE event;
};
SRWLOCK guardsLock = SRWLOCK_INIT;
std::vector<PortGuard> guards;

std::wstring GuardName(const std::wstring& name) {
    std::wstring upper = name;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    return L"Local\\ulvarn-port-" + upper;
}

// Null when another holder has the port's event (GetLastError says why otherwise).
HANDLE TakeGuard(const std::wstring& name) {
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, GuardName(name).c_str());
    if (event && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(event);
        SetLastError(ERROR_SHARING_VIOLATION);
        return nullptr;
    }
    return event;
}

void KeepGuard(PortHandle port, HANDLE event) {
    AcquireSRWLockExclusive(&guardsLock);
    guards.push_back({port, event});
    ReleaseSRWLockExclusive(&guardsLock);
}

void ReleaseGuard(PortHandle port) {
    HANDLE event = nullptr;
    AcquireSRWLockExclusive(&guardsLock);
    const auto it = std::find_if(guards.begin(), guards.end(),
                                 [port](const PortGuard& g) { return g.port == port; });
    if (it != guards.end()) {
        event = it->event;
        guards.erase(it);
    }
    ReleaseSRWLockExclusive(&guardsLock);
    if (event) CloseHandle(event);
}

// Closes a port OpenPort could not finish, keeping the error that made it give up.
void Abandon(PortHandle& handle, const std::string& device) {
    const DWORD code = GetLastError();
    const PortHandle port = handle;
    ClosePort(handle);
    ReleaseGuard(port);
    handle = INVALID_PORT_HANDLE;
    Fail(PortErrorKind::Configuration, code, device);
}

}  // namespace

bool SetupLine(PortHandle handle, int speed) {
    if (handle == INVALID_PORT_HANDLE || speed <= 0) return false;
    DCB dcb;
    ZeroMemory(&dcb, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(AsHandle(handle), &dcb)) return false;
    dcb.BaudRate = static_cast<DWORD>(speed);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    // Bit 12 of the flags word: RTS disabled becomes enabled, handshake modes keep theirs.
    dcb.fRtsControl |= RTS_CONTROL_ENABLE;
    return SetCommState(AsHandle(handle), &dcb) != 0;
}

bool OpenPort(const std::string& name, int speed, PortHandle& handle) {
    handle = INVALID_PORT_HANDLE;
    comutils_internal::SetLastPortError({});
    const std::string device = "\\\\.\\" + name;
    const std::wstring wideName = Widen(name);
    if (name.empty()) {
        Fail(PortErrorKind::NotFound, ERROR_FILE_NOT_FOUND, device);
        return false;
    }
    if (wideName.empty()) {
        Fail(PortErrorKind::Other, ERROR_NO_UNICODE_TRANSLATION, device);
        return false;
    }
    const std::wstring path = L"\\\\.\\" + wideName;

    // Taken before the device is opened, so a refused attempt never touches the holder's line.
    const HANDLE guard = TakeGuard(wideName);
    if (!guard) {
        const DWORD code = GetLastError();
        Fail(KindOfOpenError(code), code, device);
        return false;
    }
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        CloseHandle(guard);
        Fail(KindOfOpenError(code), code, device);
        return false;
    }
    handle = reinterpret_cast<PortHandle>(h);
    KeepGuard(handle, guard);

    if (!SetupLine(handle, speed)) {
        if (speed <= 0) SetLastError(ERROR_INVALID_PARAMETER);
        Abandon(handle, device);
        return false;
    }
    if (!SetupComm(h, 2048, 2048) || !SetTimeouts(h, kTransferMarginMs)) {
        Abandon(handle, device);
        return false;
    }
    if (!PurgeComm(h, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
        Abandon(handle, device);
        return false;
    }
    // Adapters without modem lines refuse these; that is not a reason to fail.
    EscapeCommFunction(h, CLRDTR);
    EscapeCommFunction(h, SETRTS);
    EscapeCommFunction(h, SETRTS);
    return true;
}

bool ClosePort(PortHandle& handle) {
    if (handle == INVALID_PORT_HANDLE) return true;
    const HANDLE h = AsHandle(handle);
    // FlushFileBuffers waits until the driver has sent what is buffered, with no limit of its
    // own: behind a peer that holds the line with flow control it would never return. Give the
    // line the time it needs for the bytes, then drop what it has not taken.
    const DWORD queued = OutputQueued(h);
    if (queued > 0) {
        const ULONGLONG start = GetTickCount64();
        const ULONGLONG limit = LineTimeMs(queued, LineBaud(h)) + kDrainMarginMs;
        while (OutputQueued(h) > 0 && GetTickCount64() - start < limit) Sleep(kDrainPollMs);
        const DWORD left = OutputQueued(h);
        if (left > 0) {
            PurgeComm(h, PURGE_TXABORT | PURGE_TXCLEAR);
            comutils_internal::NoteUnsentOutput(ERROR_TIMEOUT, SystemText(ERROR_TIMEOUT), left, 0,
                                                static_cast<long long>(GetTickCount64() - start));
        }
    }
    // A failure does not stop the close.
    FlushFileBuffers(h);
    if (!CloseHandle(h)) return false;
    ReleaseGuard(handle);
    handle = INVALID_PORT_HANDLE;
    return true;
}

int ReadQueued(PortHandle handle, char* buffer) {
    if (handle == INVALID_PORT_HANDLE || buffer == nullptr) return 0;
    DWORD errors = 0;
    COMSTAT status;
    ZeroMemory(&status, sizeof status);
    // Also clears a flagged line error, which would otherwise stop further reads.
    if (!ClearCommError(AsHandle(handle), &errors, &status) || status.cbInQue == 0) return 0;
    const DWORD wanted = std::min<DWORD>(status.cbInQue, kPortReadBufferSize);
    DWORD got = 0;
    ReadFile(AsHandle(handle), buffer, wanted, &got, nullptr);
    return static_cast<int>(std::min<DWORD>(got, kPortReadBufferSize));
}

int WritePortBytes(PortHandle handle, const char* bytes, int count) {
    if (handle == INVALID_PORT_HANDLE || bytes == nullptr || count <= 0) return 0;
    const HANDLE h = AsHandle(handle);
    // Without a limit a synchronous write waits for ever behind a peer that holds the line with
    // flow control. Enough for what is queued already and these bytes to cross the line.
    const DWORD limit =
        LineTimeMs(static_cast<unsigned long long>(OutputQueued(h)) + static_cast<DWORD>(count),
                   LineBaud(h)) +
        kTransferMarginMs;
    SetTimeouts(h, limit);
    const ULONGLONG start = GetTickCount64();
    DWORD written = 0;
    // On a time-out the call succeeds with fewer bytes written.
    const BOOL ok = WriteFile(h, bytes, static_cast<DWORD>(count), &written, nullptr);
    const DWORD code = ok ? ERROR_TIMEOUT : GetLastError();
    written = std::min<DWORD>(written, static_cast<DWORD>(count));
    if (written < static_cast<DWORD>(count)) {
        comutils_internal::NoteUnsentOutput(static_cast<int>(code), SystemText(code), written,
                                            count,
                                            static_cast<long long>(GetTickCount64() - start));
    }
    return static_cast<int>(written);
}

// The input queue is looked at every millisecond. A synchronous handle has nothing to block
// on: WaitCommEvent needs overlapped I/O, and under Wine it does not wait on a pseudo-terminal
// at all. A plain Sleep(1) lasts a whole timer tick (15.6 ms) on a stock Windows, so the pace
// comes from a high-resolution waitable timer where the system has one.
bool WaitPortReadable(PortHandle handle, int timeoutMs) {
    const ULONGLONG timeout = static_cast<ULONGLONG>(std::max(timeoutMs, 0));
    if (handle == INVALID_PORT_HANDLE) {
        Sleep(static_cast<DWORD>(timeout));
        return false;
    }
    const HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer,
                                                TIMER_MODIFY_STATE | SYNCHRONIZE);
    const ULONGLONG start = GetTickCount64();
    bool readable = false;
    for (;;) {
        DWORD errors = 0;
        COMSTAT status;
        ZeroMemory(&status, sizeof status);
        const bool answered = ClearCommError(AsHandle(handle), &errors, &status) != 0;
        const ULONGLONG spent = GetTickCount64() - start;
        if (answered && status.cbInQue > 0) {
            readable = true;
            break;
        }
        if (spent >= timeout) break;
        // A port that no longer answers is paced by the whole timeout, as a silent line is.
        if (!answered) {
            Sleep(static_cast<DWORD>(timeout - spent));
            break;
        }
        LARGE_INTEGER due;
        due.QuadPart = -10000;  // 1 ms, in 100 ns units; negative: relative
        if (!timer || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) ||
            WaitForSingleObject(timer, 1000) != WAIT_OBJECT_0) {
            Sleep(1);
        }
    }
    if (timer) CloseHandle(timer);
    return readable;
}

namespace {

// What ClearCommError answers for a handle whose device has been removed or has failed.
bool GoneError(DWORD code) {
    switch (code) {
        case ERROR_ACCESS_DENIED:
        case ERROR_INVALID_HANDLE:
        case ERROR_BAD_COMMAND:
        case ERROR_NOT_READY:  // Wine, for a terminal that has hung up
        case ERROR_GEN_FAILURE:
        case ERROR_OPERATION_ABORTED:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool PortGone(PortHandle handle) {
    if (handle == INVALID_PORT_HANDLE) return true;
    DWORD errors = 0;
    COMSTAT status;
    ZeroMemory(&status, sizeof status);
    if (ClearCommError(AsHandle(handle), &errors, &status)) return false;
    return GoneError(GetLastError());
}

void ListPorts(std::vector<std::string>& list) {
    list.clear();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return;
    }
    DWORD count = 0;
    DWORD longestName = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         &longestName, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return;
    }
    std::vector<wchar_t> valueName(longestName + 1);
    for (DWORD i = 0; i < count; ++i) {
        DWORD nameLength = static_cast<DWORD>(valueName.size());
        if (RegEnumValueW(key, i, valueName.data(), &nameLength, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS) {
            continue;
        }
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueExW(key, valueName.data(), nullptr, &type, nullptr, &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ) {
            continue;
        }
        std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
        DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key, valueName.data(), nullptr, &type,
                             reinterpret_cast<BYTE*>(data.data()), &bytes) != ERROR_SUCCESS) {
            continue;
        }
        // The stored text need not end in a NUL, and may end in several.
        int length = static_cast<int>(bytes / sizeof(wchar_t));
        while (length > 0 && data[static_cast<std::size_t>(length - 1)] == L'\0') --length;
        const std::string port = Narrow(data.data(), length);
        if (!port.empty()) list.push_back(port);
    }
    RegCloseKey(key);
    comutils_internal::SortPortNames(list);
}
