#pragma once

#include <memory>
#include <string>

class TqResponsePackage;

// Where the connections hand the server notifications they receive: the
// notification dispatcher implements it (converts the frame by its command
// code, runs the handler registered for it and acknowledges it). Called
// on the protocol-response queue, so two notifications may arrive at once.
// Each protocol framework is handed its sink by its owner (TqCore).
class TqPtclNotifySink {
public:
    virtual ~TqPtclNotifySink() = default;

    virtual void dispatchPtclNotify(const std::shared_ptr<TqResponsePackage>& package,
                                    const std::string& domain) = 0;
};
