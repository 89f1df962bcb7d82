#include "socket_owners.h"  // first: it brings in <winsock2.h> before <windows.h>

#include "epr_client.h"

#include <ws2tcpip.h>

#include <memory>
#include <string>
#include <vector>

#include "core/epr_request.h"
#include "log_file.h"
#include "process_owner.h"

namespace launcher {

namespace {

struct AddressListDeleter {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

// Sends every byte, over as many partial sends as it takes.
bool SendAll(SOCKET s, const char* data, size_t size) {
    while (size > 0) {
        int sent = send(s, data, static_cast<int>(size), 0);
        if (sent == SOCKET_ERROR || sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool SendAll(SOCKET s, const Bytes& bytes) {
    return SendAll(s, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool EprPing(SOCKET s) {
    if (!SendAll(s, EprPingFrame())) LogMessage("send failed(1): %ld", static_cast<long>(WSAGetLastError()));
    DWORD timeout = kEprPingTimeoutMs;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    uint8_t reply[kEprReplyBufferSize];
    const int received = recv(s, reinterpret_cast<char*>(reply), sizeof reply, 0);
    switch (JudgePingReply(reply, received)) {
        case PingVerdict::NoReply:
            LogMessage("%s", NoPingReplyText(WSAGetLastError()).c_str());
            return false;
        case PingVerdict::WrongValue:
            LogMessage("%s", WrongPingReplyText(reply[0]).c_str());
            return false;
        case PingVerdict::Accepted:
            break;
    }
    return true;
}

}  // namespace

bool EprMode(const LauncherPaths& paths, const LauncherConfig& config) {
    if (!config.epr) return false;
    if (config.debug) LogMessage("EprMode: Trying to connect with port %s", config.eprPort.c_str());
    const std::vector<std::string> tokens = SplitEprTokens(paths.javaArgs);
    const std::string refusal = EprRefusal(tokens);
    if (!refusal.empty()) {
        LogMessage("%s", refusal.c_str());
        if (!DropRefusedRequest(tokens)) return false;
        LogMessage("%s", RefusedClosingCommandText(tokens[0]).c_str());
        return true;
    }

    WinsockSession winsock;
    if (!winsock.started()) {
        LogMessage("WSAStartup failed: %d", winsock.result());
        return true;
    }
    const EprPort port = ReadEprPort(config.eprPort);
    if (port.kind == EprPortKind::Invalid) {
        LogMessage("%s", InvalidEprPortText(config.eprPort).c_str());
        LogMessage("Unable to connect to server!");
        return DropWithoutInstance(tokens);
    }
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo("127.0.0.1", port.service.c_str(), &hints, &found);
    if (lookup != 0) {
        LogMessage("getaddrinfo failed: %d", lookup);
        return false;
    }
    Socket connection;
    {
        AddressList addresses(found);
        for (addrinfo* a = addresses.get(); a; a = a->ai_next) {
            connection.reset(socket(a->ai_family, a->ai_socktype, a->ai_protocol));
            if (!connection) {
                LogMessage("Error at socket(): %ld", static_cast<long>(WSAGetLastError()));
                return false;
            }
            if (connect(connection.get(), a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) break;
            connection.reset();
        }
    }
    if (!connection) {
        LogMessage("Unable to connect to server!");
        return DropWithoutInstance(tokens);
    }
    const PeerVerdict verdict = JudgePeer(LookUpPeer(connection.get()));
    LogMessage("%s", PeerVerdictText(config.eprPort, verdict).c_str());
    if (!verdict.forwarded) return DropWithoutInstance(tokens);

    if (!SendAll(connection.get(), EprCountFrame(tokens.size()))) {
        LogMessage("send failed(1): %ld", static_cast<long>(WSAGetLastError()));
        return false;
    }
    if (!EprPing(connection.get())) return false;
    for (const std::string& token : tokens) {
        if (!SendAll(connection.get(), EprLengthBytes(token))) {
            LogMessage("send failed(2): %ld", static_cast<long>(WSAGetLastError()));
            return false;
        }
        if (!SendAll(connection.get(), token.data(), token.size())) {
            LogMessage("send failed(3): %ld", static_cast<long>(WSAGetLastError()));
            return false;
        }
    }
    return true;
}

}  // namespace launcher
