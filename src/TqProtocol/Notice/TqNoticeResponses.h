/*
 * Typed answers to the two notice requests, each adding its payload to the common answer base.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "TqProtocol/Base/TqRespDataBase.h"
#include "TqProtocol/Notice/TqNoticeModels.h"

// 3002102.
class TqRespSynchNotice : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespSynchNotice, TqRespDataBase);

    // The time to send with the next synchronisation ("syncNoticeTime").
    std::uint64_t serverTime = 0;
    std::vector<TqModelSynchNoticeCmd> synchNoticeCmds;
};

// 3002103.
class TqRespQueryNoticeDetail : public TqRespDataBase {
public:
    TQ_JSON_DYNAMIC_MODEL(TqRespQueryNoticeDetail, TqRespDataBase);

    // Stays unset until a detail is read, which keeps "no detail" apart from a blank one.
    std::optional<TqModelNoticDetail> noticeDetail;
};
