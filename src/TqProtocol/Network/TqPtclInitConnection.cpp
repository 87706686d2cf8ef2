/*
 * Maps the handshake's own field to its JSON key.
 */
#include "TqProtocol/Network/TqPtclInitConnection.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqPtclInitConnection, TQ_JSON_FIELD(connectInitSeq).key("initSeq"));
