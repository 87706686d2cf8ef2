/*
 * Maps type bits to functions that build searchers, and fills the standard table with four
 * searcher classes that share one set of services.
 */
#include "Business/Searcher/TqSearcherFactories.h"

#include <utility>

#include "Business/Searcher/ContactFTS.h"
#include "Business/Searcher/TqFTSAttachment.h"
#include "Business/Searcher/TqFTSDocument.h"
#include "Business/Searcher/TqFTSGonghao.h"

namespace {

template <class Searcher>
TqSearcherFactories::Factory searcherFactory(const TqSearchServices& services) {
    // The services are captured by value, so a factory does not depend on the caller's object.
    // Each call builds a new searcher; keeping it is up to the caller.
    return [services] { return std::make_shared<Searcher>(services); };
}

}  // namespace

TqSearcherFactories TqSearcherFactories::standard(const TqSearchServices& services) {
    TqSearcherFactories table;
    table.set(FTSProtocol::kContacts, searcherFactory<ContactFTS>(services));
    table.set(FTSProtocol::kAttachments, searcherFactory<TqFTSAttachment>(services));
    table.set(FTSProtocol::kPublicAccounts, searcherFactory<TqFTSGonghao>(services));
    table.set(FTSProtocol::kDocuments, searcherFactory<TqFTSDocument>(services));
    return table;
}

void TqSearcherFactories::set(std::uint64_t typeBit, Factory factory) {
    if (factory) {
        factories_[typeBit] = std::move(factory);
    } else {
        // Erased rather than stored empty: make calls whatever it finds, and calling an empty
        // std::function throws.
        factories_.erase(typeBit);
    }
}

std::shared_ptr<FTSProtocol> TqSearcherFactories::make(std::uint64_t typeBit) const {
    const auto found = factories_.find(typeBit);
    return found == factories_.end() ? nullptr : found->second();
}
