#include "socket_owners.h"  // first: it brings in <winsock2.h> before <windows.h>

#include "epr_client.h"

#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <memory>
#include <string>
#include <vector>

#include "core/epr_request.h"
#include "log_file.h"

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

// The user a process runs as, compared with this process's user.
PeerOwner CompareProcessUser(DWORD pid) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    // A process of the same user can always be queried: refusal means another user.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED ? PeerOwner::OtherUser : PeerOwner::Unknown;
    UniqueHandle peerToken, ownToken;
    if (!OpenProcessToken(process.get(), TOKEN_QUERY, peerToken.receive()))
        return GetLastError() == ERROR_ACCESS_DENIED ? PeerOwner::OtherUser : PeerOwner::Unknown;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, ownToken.receive())) return PeerOwner::Unknown;
    auto user = [](HANDLE token, std::vector<BYTE>& buffer) -> PSID {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        if (size == 0) return nullptr;
        buffer.resize(size);
        if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return nullptr;
        return reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    };
    std::vector<BYTE> peerBuffer, ownBuffer;
    PSID peerSid = user(peerToken.get(), peerBuffer);
    PSID ownSid = user(ownToken.get(), ownBuffer);
    if (!peerSid || !ownSid) return PeerOwner::Unknown;
    return EqualSid(peerSid, ownSid) ? PeerOwner::SameUser : PeerOwner::OtherUser;
}

// The owner of the far end of a connected IPv4 socket: the process whose
// table row has our peer as its local end and us as its remote end.
PeerOwner LookUpPeerOwner(SOCKET s) {
    sockaddr_in local = {}, peer = {};
    int localSize = sizeof local, peerSize = sizeof peer;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        getpeername(s, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 || peer.sin_family != AF_INET)
        return PeerOwner::Unknown;
    DWORD size = 0;
    if (GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0) !=
        ERROR_INSUFFICIENT_BUFFER)
        return PeerOwner::Unknown;
    std::vector<BYTE> buffer(size);
    auto* table = reinterpret_cast<MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    if (GetExtendedTcpTable(table, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0) != NO_ERROR)
        return PeerOwner::Unknown;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        if (row.dwLocalAddr == peer.sin_addr.s_addr && (row.dwLocalPort & 0xFFFF) == peer.sin_port &&
            row.dwRemoteAddr == local.sin_addr.s_addr && (row.dwRemotePort & 0xFFFF) == local.sin_port)
            return row.dwOwningPid == 0 ? PeerOwner::Unknown : CompareProcessUser(row.dwOwningPid);
    }
    return PeerOwner::Unknown;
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
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo("127.0.0.1", config.eprPort.c_str(), &hints, &found);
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
    if (!ForwardToPeer(LookUpPeerOwner(connection.get()))) {
        LogMessage("%s", OtherUserPeerText(config.eprPort).c_str());
        return DropWithoutInstance(tokens);
    }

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
