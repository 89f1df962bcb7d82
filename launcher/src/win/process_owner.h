// Who runs the process at the far end of a local connection, compared with
// this process's user. Include this header before any other that includes
// <windows.h> (it brings in <winsock2.h>).
#pragma once

#include "socket_owners.h"

#include "core/peer_owner.h"

namespace launcher {

// What the system tells of the owner of the far end of a connected IPv4
// socket: the process whose row in the system's TCP tables (IPv4, or IPv6 for
// a dual-stack listener) has our peer as its local end and us as its remote
// end, and that process's user.
PeerLookup LookUpPeer(SOCKET s);

// What the process's token and the system's process list tell of its user.
// False when this process's own user cannot be read (nothing to compare with).
bool ReadProcessOwner(DWORD pid, PeerOwnerFacts& facts);

}  // namespace launcher
