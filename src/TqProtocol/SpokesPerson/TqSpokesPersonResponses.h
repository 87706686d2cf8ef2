/*
 * Holds the answer to the spokesperson query.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/SpokesPerson/TqModelSpokesPerson.h"

// 20101.
class TqRespQuerySubscribeSpokesPersons : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQuerySubscribeSpokesPersons, TqRespDataBase);

    // Starts empty, so an empty list alone does not tell whether an answer came.
    std::vector<TqModelSpokesPerson> spokespersons;
    // The server's time of the answer, milliseconds since 1970.
    std::int64_t serverSynchTime = 0;
};
