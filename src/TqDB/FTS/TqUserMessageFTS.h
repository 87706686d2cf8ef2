#pragma once

#include "TqDB/FTS/TqDBFTSUniversal.h"

// The full-text object of the message table: the engine bound to
// `FTS_userMessage`, whose one column `message` holds the text of the
// messages. The message search builds on it.
class TqUserMessageFTS : public TqDBFTSUniversal {
public:
    static constexpr const char* kTableName = "FTS_userMessage";
    static constexpr const char* kColumnName = "message";
};
