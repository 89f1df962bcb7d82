// Who runs the process at the far end of a local connection, compared with
// this process's user. Include this header before any other that includes
// <windows.h> (it brings in <winsock2.h>).
#pragma once

#include "socket_owners.h"

#include "core/peer_owner.h"

namespace launcher {

// The owner of the far end of a connected IPv4 socket: the process whose row
// in the system's TCP table has our peer as its local end and us as its
// remote end. Unknown when the table names no owner (as under Wine).
PeerOwner LookUpPeerOwner(SOCKET s);

// What the process's token and the system's process list tell of its user.
PeerOwnerFacts ReadProcessOwner(DWORD pid);

}  // namespace launcher
