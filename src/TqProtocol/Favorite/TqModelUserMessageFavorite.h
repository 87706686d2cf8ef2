#pragma once

#include "TqProtocol/Favorite/TqModelFavorite.h"
#include "TqProtocol/UserMessage/TqModelUserMessage.h"

// The message view of a favourite, so that the favourite views draw it as
// they draw a chat message: dialog "TqFavorite", message type 4, the
// favourite's id as local id and the source's server id as server id. Such
// a message is only drawn, never sent or stored.
TqModelUserMessage createUserMessageFavorite(const TqModelFavorite& favorite);
