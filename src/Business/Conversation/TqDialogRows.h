#pragma once

#include <string>
#include <string_view>
#include <vector>

class TqDBConnection;
class TqPlatform;

// What belongs to one dialog in an organisation's store, removed together
// when the dialog goes (a group removed, a contact from another
// organisation deleted): its conversation row, its messages and its file
// and media index. Runs in the caller's transaction.
void tqRemoveDialogRows(const TqPlatform& platform, TqDBConnection& db, std::string_view dialogId);

// "NFCRemoveConversation" with the dialog ids, object the domain.
void tqPostRemoveConversations(const std::string& domain, std::vector<std::string> dialogIds);
