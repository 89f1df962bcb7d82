#include "process_owner.h"  // first: it brings in <winsock2.h> before <windows.h>

#include <iphlpapi.h>
#include <wtsapi32.h>

#include <vector>

#include "owned_handles.h"

namespace launcher {

namespace {

// The user of a token, in a buffer the caller keeps; nullptr on failure.
PSID TokenUserSid(HANDLE token, std::vector<BYTE>& buffer) {
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0) return nullptr;
    buffer.resize(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return nullptr;
    return reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
}

TokenAnswer Refusal(DWORD error) { return error == ERROR_ACCESS_DENIED ? TokenAnswer::Refused : TokenAnswer::Failed; }

TokenAnswer CompareTokenUser(DWORD pid, PSID ownSid) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return Refusal(GetLastError());
    UniqueHandle token;
    if (!OpenProcessToken(process.get(), TOKEN_QUERY, token.receive())) return Refusal(GetLastError());
    std::vector<BYTE> buffer;
    PSID sid = TokenUserSid(token.get(), buffer);
    if (!sid) return TokenAnswer::Failed;
    return EqualSid(sid, ownSid) ? TokenAnswer::SameUser : TokenAnswer::OtherUser;
}

struct WtsMemory {
    WTS_PROCESS_INFOW* list = nullptr;
    ~WtsMemory() {
        if (list) WTSFreeMemory(list);
    }
};

// The process list names each process's user without opening the process.
ListingAnswer CompareListedUser(DWORD pid, PSID ownSid) {
    WtsMemory processes;
    DWORD count = 0;
    if (!WTSEnumerateProcessesW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &processes.list, &count)) return ListingAnswer::Failed;
    for (DWORD i = 0; i < count; ++i) {
        const WTS_PROCESS_INFOW& p = processes.list[i];
        if (p.ProcessId != pid) continue;
        if (!p.pUserSid || !IsValidSid(p.pUserSid)) return ListingAnswer::Hidden;
        return EqualSid(p.pUserSid, ownSid) ? ListingAnswer::SameUser : ListingAnswer::OtherUser;
    }
    return ListingAnswer::Hidden;
}

}  // namespace

PeerOwnerFacts ReadProcessOwner(DWORD pid) {
    PeerOwnerFacts facts;
    UniqueHandle ownToken;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, ownToken.receive())) return facts;
    std::vector<BYTE> ownBuffer;
    PSID ownSid = TokenUserSid(ownToken.get(), ownBuffer);
    if (!ownSid) return facts;
    facts.token = CompareTokenUser(pid, ownSid);
    if (facts.token == TokenAnswer::Refused || facts.token == TokenAnswer::Failed)
        facts.listing = CompareListedUser(pid, ownSid);
    return facts;
}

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
            return row.dwOwningPid == 0 ? PeerOwner::Unknown : JudgePeerOwner(ReadProcessOwner(row.dwOwningPid));
    }
    return PeerOwner::Unknown;
}

}  // namespace launcher
