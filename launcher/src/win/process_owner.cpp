#include "process_owner.h"  // first: it brings in <winsock2.h> before <windows.h>

#include <iphlpapi.h>
#include <wtsapi32.h>

#include <cstddef>
#include <cstring>
#include <optional>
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

static_assert(kErrorAccessDenied == ERROR_ACCESS_DENIED && kErrorInvalidParameter == ERROR_INVALID_PARAMETER,
              "the core's error codes are the system's");

// The owner of a connection can exit between the read of the connection
// table and this look-up: its id then names no process (OpenProcess fails
// with ERROR_INVALID_PARAMETER), or a process that has exited and that some
// handle still holds.
TokenAnswer CompareTokenUser(DWORD pid, PSID ownSid) {
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return OpenFailure(GetLastError());
    DWORD exitCode = 0;
    if (GetExitCodeProcess(process.get(), &exitCode) && exitCode != STILL_ACTIVE) return TokenAnswer::Gone;
    UniqueHandle token;
    if (!OpenProcessToken(process.get(), TOKEN_QUERY, token.receive()))
        return GetLastError() == ERROR_ACCESS_DENIED ? TokenAnswer::Refused : TokenAnswer::Failed;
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

// The system's TCP table of one address family with each connection's owner,
// read until it fits however much it grows meanwhile.
bool ReadTcpTable(ULONG family, std::vector<BYTE>& buffer) {
    return ReadGrowingTable(buffer, [family](std::vector<BYTE>& b, uint32_t& size) {
        DWORD needed = size;
        const DWORD r = GetExtendedTcpTable(b.empty() ? nullptr : b.data(), &needed, FALSE, family,
                                            TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
        size = needed;
        return r == NO_ERROR                    ? TableRead::Fits
               : r == ERROR_INSUFFICIENT_BUFFER ? TableRead::TooSmall
                                                : TableRead::Failed;
    });
}

// The owner of the first row of the family's table that matches.
template <typename Table, typename Match>
OwnerRow FindRow(ULONG family, Match matches) {
    static_assert(offsetof(Table, dwNumEntries) == 0 && sizeof(Table::dwNumEntries) == 4, "the count leads");
    std::vector<BYTE> buffer;
    if (!ReadTcpTable(family, buffer)) return OwnerRow{RowAnswer::Unreadable, 0};
    const std::optional<uint32_t> rows =
        TableRowCount(buffer, offsetof(Table, table), sizeof(static_cast<Table*>(nullptr)->table[0]));
    if (!rows) return OwnerRow{RowAnswer::Unreadable, 0};
    const auto* table = reinterpret_cast<const Table*>(buffer.data());
    for (uint32_t i = 0; i < *rows; ++i)
        if (matches(table->table[i])) return OwnerRow{RowAnswer::Found, table->table[i].dwOwningPid};
    return OwnerRow{RowAnswer::Missing, 0};
}

OwnerRow FindV4Row(const sockaddr_in& local, const sockaddr_in& peer) {
    return FindRow<MIB_TCPTABLE_OWNER_PID>(AF_INET, [&](const MIB_TCPROW_OWNER_PID& row) {
        return row.dwLocalAddr == peer.sin_addr.s_addr && (row.dwLocalPort & 0xFFFF) == peer.sin_port &&
               row.dwRemoteAddr == local.sin_addr.s_addr && (row.dwRemotePort & 0xFFFF) == local.sin_port;
    });
}

// An IPv4 address as a dual-stack socket shows it: ::ffff:a.b.c.d.
bool IsMapped(const UCHAR (&v6)[16], const in_addr& v4) {
    static const UCHAR prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(v6, prefix, sizeof prefix) == 0 && std::memcmp(v6 + 12, &v4, 4) == 0;
}

OwnerRow FindV6Row(const sockaddr_in& local, const sockaddr_in& peer) {
    return FindRow<MIB_TCP6TABLE_OWNER_PID>(AF_INET6, [&](const MIB_TCP6ROW_OWNER_PID& row) {
        return IsMapped(row.ucLocalAddr, peer.sin_addr) && (row.dwLocalPort & 0xFFFF) == peer.sin_port &&
               IsMapped(row.ucRemoteAddr, local.sin_addr) && (row.dwRemotePort & 0xFFFF) == local.sin_port;
    });
}

}  // namespace

bool ReadProcessOwner(DWORD pid, PeerOwnerFacts& facts) {
    UniqueHandle ownToken;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, ownToken.receive())) return false;
    std::vector<BYTE> ownBuffer;
    PSID ownSid = TokenUserSid(ownToken.get(), ownBuffer);
    if (!ownSid) return false;
    facts.token = CompareTokenUser(pid, ownSid);
    // A process that has exited is not looked for in the list.
    if (facts.token == TokenAnswer::Refused || facts.token == TokenAnswer::Failed)
        facts.listing = CompareListedUser(pid, ownSid);
    return true;
}

PeerLookup LookUpPeer(SOCKET s) {
    PeerLookup lookup;
    sockaddr_in local = {}, peer = {};
    int localSize = sizeof local, peerSize = sizeof peer;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        getpeername(s, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 || peer.sin_family != AF_INET)
        return lookup;
    lookup.addressesRead = true;
    lookup.row = EitherTable(FindV4Row(local, peer), [&] { return FindV6Row(local, peer); });
    if (lookup.row.answer == RowAnswer::Found && lookup.row.pid != 0)
        lookup.ownUserRead = ReadProcessOwner(lookup.row.pid, lookup.facts);
    return lookup;
}

}  // namespace launcher
