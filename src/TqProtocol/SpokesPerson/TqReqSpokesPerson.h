#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "TqProtocol/Base/TqService.h"
#include "TqProtocol/SpokesPerson/TqSpokesPersonResponses.h"

class TqServiceManager;

// The protocol service of spokespersons: one query (20101) on the
// organisation's session connection and its typed answer (see TqService for
// the pattern). Stateless.
class TqReqSpokesPerson final : public TqService {
public:
    static constexpr std::string_view getName() { return "TqReqSpokesPerson"; }
    std::string_view serviceName() const override { return getName(); }

    explicit TqReqSpokesPerson(std::shared_ptr<TqServiceTransport> transport);
    ~TqReqSpokesPerson() override;

    // Makes the service over the manager's transport and registers it.
    static void registerWith(TqServiceManager& manager);

    // 20101: at most `limit` spokespersons of the kind of query
    // `operationType`, matching `keyWord`.
    void querySubscribeSpokesPersonsWithOperationType(
        std::int64_t operationType, const std::string& keyWord, std::int64_t limit,
        const std::string& org, TqRespCallback<TqRespQuerySubscribeSpokesPersons> cb);
};
