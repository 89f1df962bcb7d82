// Owners of a socket and of the Winsock session. Include this header before
// any other that includes <windows.h>.
#pragma once

#include <winsock2.h>

#include "owned_handles.h"

namespace launcher {

struct SocketTraits {
    static SOCKET None() { return INVALID_SOCKET; }
    static bool Valid(SOCKET s) { return s != INVALID_SOCKET; }
    static void Close(SOCKET s) { closesocket(s); }
};
using Socket = Owned<SOCKET, SocketTraits>;

// Winsock started for the life of the object; started() says whether it was.
class WinsockSession {
public:
    WinsockSession() : result_(WSAStartup(MAKEWORD(2, 2), &data_)) {}
    ~WinsockSession() {
        if (result_ == 0) WSACleanup();
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;

    bool started() const { return result_ == 0; }
    int result() const { return result_; }

private:
    WSADATA data_ = {};
    int result_;
};

}  // namespace launcher
