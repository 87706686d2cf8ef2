#pragma once

// The names of the business layer's in-process notifications (TqNotification).

// A connection state of a domain without an account (the login panes'
// directory-server queries): object the domain, values "stateCode"
// (std::int32_t) and, when the transport gave one, "stateDesc" (std::string).
inline constexpr const char* kNFCSocketState = "NFCSocketState";
// The server changed the user's organisation list; no object.
inline constexpr const char* kNFCCrossServer = "NFCCrossServer";
