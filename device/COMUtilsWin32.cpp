// Serial ports on Windows: a COM device opened exclusively for synchronous reads and writes.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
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

// Closes a port OpenPort could not finish, keeping the error that made it give up.
void Abandon(PortHandle& handle, const std::string& device) {
    const DWORD code = GetLastError();
    ClosePort(handle);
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

    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        Fail(KindOfOpenError(code), code, device);
        return false;
    }
    handle = reinterpret_cast<PortHandle>(h);

    if (!SetupLine(handle, speed)) {
        if (speed <= 0) SetLastError(ERROR_INVALID_PARAMETER);
        Abandon(handle, device);
        return false;
    }
    if (!SetupComm(h, 2048, 2048)) {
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
    // Waits until the driver has sent what is buffered; a failure does not stop the close.
    FlushFileBuffers(AsHandle(handle));
    if (!CloseHandle(AsHandle(handle))) return false;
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
    DWORD written = 0;
    WriteFile(AsHandle(handle), bytes, static_cast<DWORD>(count), &written, nullptr);
    return static_cast<int>(written);
}

// A synchronous handle has no cheap way to wait for input, so the wait is a short pace;
// callers read after it and wait again until their own time-out.
bool WaitPortReadable(PortHandle handle, int timeoutMs) {
    const DWORD timeout = static_cast<DWORD>(std::max(timeoutMs, 0));
    if (handle == INVALID_PORT_HANDLE) {
        Sleep(timeout);
        return false;
    }
    // Without overlapped I/O there is nothing to block on: look at the input queue every few
    // milliseconds, so a reply wait still wakes soon after the first byte.
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(AsHandle(handle), &errors, &status)) {
            const ULONGLONG spent = GetTickCount64() - start;
            if (spent < timeout) Sleep(static_cast<DWORD>(timeout - spent));
            return false;
        }
        if (status.cbInQue > 0) return true;
        const ULONGLONG spent = GetTickCount64() - start;
        if (spent >= timeout) return false;
        Sleep(std::min<DWORD>(static_cast<DWORD>(timeout - spent), 5));
    }
}

bool PortGone(PortHandle handle) {
    if (handle == INVALID_PORT_HANDLE) return false;
    DWORD errors = 0;
    COMSTAT status{};
    if (ClearCommError(AsHandle(handle), &errors, &status)) return false;
    switch (GetLastError()) {
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_COMMAND:
        case ERROR_DEVICE_REMOVED:
        case ERROR_OPERATION_ABORTED:
        case ERROR_INVALID_HANDLE:
        case ERROR_GEN_FAILURE:
        case ERROR_FILE_NOT_FOUND:
            return true;
        default:
            return false;
    }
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
