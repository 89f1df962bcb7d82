#include "peer_owner.h"

namespace launcher {

PeerOwner JudgePeerOwner(const PeerOwnerFacts& facts) {
    switch (facts.token) {
        case TokenAnswer::SameUser:
            return PeerOwner::SameUser;
        case TokenAnswer::OtherUser:
            return PeerOwner::OtherUser;
        case TokenAnswer::Refused:
        case TokenAnswer::Failed:
            break;
    }
    // An elevated process of our own user refuses us its token as a process
    // of another user does; the process list tells the two apart.
    switch (facts.listing) {
        case ListingAnswer::SameUser:
            return PeerOwner::SameUser;
        case ListingAnswer::OtherUser:
        case ListingAnswer::Hidden:
            return PeerOwner::OtherUser;
        case ListingAnswer::Failed:
            break;
    }
    return facts.token == TokenAnswer::Refused ? PeerOwner::OtherUser : PeerOwner::Unknown;
}

}  // namespace launcher
