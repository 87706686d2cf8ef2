#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "Business/Searcher/FTSProtocol.h"

struct TqSearchServices;

// The searchers by type bit: one factory per bit, from which a search task
// makes its searcher of each type. standard() is the application's table:
//   1  ContactFTS       contacts and colleagues (stored chats, the server)
//   8  TqFTSAttachment  the files of one conversation
//   16 TqFTSGonghao     public accounts
//   32 TqFTSDocument    the work-document library
// The groups (2) and chat messages (4) join it with their searchers; until
// then those bits have no searcher. Tests build tables of fakes.
class TqSearcherFactories {
public:
    using Factory = std::function<std::shared_ptr<FTSProtocol>()>;

    // The application's searchers over these services.
    static TqSearcherFactories standard(const TqSearchServices& services);

    // The factory of a bit; an empty one removes it.
    void set(std::uint64_t typeBit, Factory factory);
    // A new searcher of the bit, or null when no factory serves it.
    std::shared_ptr<FTSProtocol> make(std::uint64_t typeBit) const;

private:
    std::map<std::uint64_t, Factory> factories_;
};
