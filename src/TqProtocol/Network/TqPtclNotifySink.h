#pragma once

#include <memory>
#include <string>

class TqResponsePackage;

// Where the connections hand the server notifications they receive: the
// notification dispatcher implements it (converts the frame by its command
// code, runs the handler registered for it and acknowledges it). Called
// on the protocol-response queue, so two notifications may arrive at once.
class TqPtclNotifySink {
public:
    virtual ~TqPtclNotifySink() = default;

    virtual void dispatchPtclNotify(const std::shared_ptr<TqResponsePackage>& package,
                                    const std::string& domain) = 0;
};

// The process's dispatcher as the connections find it, at the moment of
// use; held weakly. The dispatcher registers itself when it is created.
class TqPtclNotifySinkHolder {
public:
    static std::shared_ptr<TqPtclNotifySink> current();
    static void set(std::weak_ptr<TqPtclNotifySink> sink);
};
