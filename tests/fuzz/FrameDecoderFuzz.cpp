// The frame decoder: whatever bytes arrive are cut into frames and each is
// decoded; nothing may crash, leak or read outside its buffer. Input that
// opens like a body text is also read as one, and must read as
// nlohmann-json's parser reads it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "TqProtocol/Base/TqFrameSplitter.h"
#include "TqProtocol/Base/TqResponsePackage.h"

namespace {

void decode(tq::Bytes frame) {
    TqResponsePackage response;
    if (!response.parsePackageHeader(std::move(frame))) {
        return;
    }
    response.parsePackageBodyWithKey(tq_fuzz::key());
    (void)response.stateCode();
    (void)response.stateDesc();
    (void)response.isMalformed();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tq_fuzz::quietLogs();
    tq_fuzz::temporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && (data[0] == '{' || data[0] == '[')) {
        tq_fuzz::checkJsonReading(std::string_view(reinterpret_cast<const char*>(data), size));
    }
    // As one frame, however its size field reads…
    decode(tq::Bytes(data, data + size));
    // …and as a stream, in two reads split in the middle.
    TqFrameSplitter splitter(1u << 20);
    const std::size_t half = size / 2;
    if (splitter.append(data, half, decode) == TqFrameSplitter::Status::Ok) {
        (void)splitter.append(data + half, size - half, decode);
    }
    return 0;
}
