#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/TqExecutor.h"
#include "TqProtocol/Base/TqStateCodes.h"

namespace tq {

// Hands a business answer's state code and description to `cb` on the main
// thread; no answer at all counts as one that did not parse.
template <class Callback, class Response>
void postStateAnswer(const Callback& cb, const std::shared_ptr<Response>& response) {
    TqMainThread::executor()->post(
        [cb, code = response ? response->stateCode : kStateNotParsed,
         desc = response ? response->stateDesc : std::optional<std::string>()] { cb(code, desc); });
}

}  // namespace tq
