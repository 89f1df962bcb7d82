// Who runs the instance that listens on the EPR port, decided from what the
// system tells about the process without the decision itself touching it.
#pragma once

namespace launcher {

// Who runs the instance, as far as it can be told.
enum class PeerOwner { Unknown, SameUser, OtherUser };

// The process's token compared with this process's user.
enum class TokenAnswer {
    SameUser,
    OtherUser,
    Refused,  // the process or its token cannot be opened: access denied
    Failed,   // any other failure
};

// The user the system's process list names for the process, which needs no
// handle to it. A caller that is not an administrator is shown the users of
// its own processes only.
enum class ListingAnswer {
    SameUser,
    OtherUser,
    Hidden,  // not listed, or listed without its user
    Failed,  // no list
};

struct PeerOwnerFacts {
    TokenAnswer token = TokenAnswer::Failed;
    ListingAnswer listing = ListingAnswer::Failed;
};

PeerOwner JudgePeerOwner(const PeerOwnerFacts& facts);

}  // namespace launcher
