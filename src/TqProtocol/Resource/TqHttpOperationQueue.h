#pragma once

#include <cstddef>
#include <memory>
#include <string>

class TqHttpOperation;

// HTTP operations of one organisation on one network thread of their own
// (libcurl's multi interface): at most `maxConcurrent` run at once, the
// others wait in the order they were added. No thread blocks per transfer.
// TLS verifies the server's certificate and host name (system roots plus
// the deployment CA of $TQ_CA_FILE); only http and https are spoken and
// redirects are not followed. Every call is safe from any thread.
class TqHttpOperationQueue {
public:
    TqHttpOperationQueue(std::string label, std::size_t maxConcurrent);
    // Cancels every operation (each completes with kCancelled) and joins
    // the thread.
    ~TqHttpOperationQueue();
    TqHttpOperationQueue(const TqHttpOperationQueue&) = delete;
    TqHttpOperationQueue& operator=(const TqHttpOperationQueue&) = delete;

    void addOperation(std::shared_ptr<TqHttpOperation> operation);
    void cancelAllOperations();

    std::size_t maxConcurrentOperationCount() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
