/*
 * Turns a spokesperson query into a request package of its own and passes it on with the callback
 * for the typed answer.
 */
#include "TqProtocol/SpokesPerson/TqReqSpokesPerson.h"

#include "TqProtocol/Base/TqServiceManager.h"
#include "TqProtocol/SpokesPerson/TqSpokesPersonPackets.h"

TqReqSpokesPerson::TqReqSpokesPerson(std::shared_ptr<TqServiceTransport> transport)
    : TqService(std::move(transport)) {}

TqReqSpokesPerson::~TqReqSpokesPerson() = default;

void TqReqSpokesPerson::registerWith(TqServiceManager& manager) {
    manager.addService(std::make_shared<TqReqSpokesPerson>(manager.transport()));
}

void TqReqSpokesPerson::querySubscribeSpokesPersonsWithOperationType(
    std::int64_t operationType, const std::string& keyWord, std::int64_t limit,
    const std::string& org, TqRespCallback<TqRespQuerySubscribeSpokesPersons> cb) {
    auto package = std::make_shared<TqPtclQuerySubscribeSpokesPersons>();
    package->operationType = operationType;
    package->keyWord = keyWord;
    package->limit = limit;
    // Package and callback are moved out, so neither can be used after this line; org names the
    // organisation the query goes to.
    request(std::move(package), org, std::move(cb));
}
