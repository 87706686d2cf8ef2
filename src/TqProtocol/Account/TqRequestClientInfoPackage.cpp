/*
 * Names the client record as the packet's JSON member and fills it at construction from the
 * current client information.
 */
#include "TqProtocol/Account/TqRequestClientInfoPackage.h"

#include "TqProtocol/Util/ObjectFastJson.h"

TQ_JSON_FIELDS(TqRequestClientInfoPackage, clientInfo);

TqRequestClientInfoPackage::TqRequestClientInfoPackage(std::int32_t commandCode)
    : TqRequestPackage(commandCode), clientInfo(TqModelClientInfo::current(nullptr)) {}
