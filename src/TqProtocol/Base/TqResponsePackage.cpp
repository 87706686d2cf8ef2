/*
 * Decodes a received frame in two steps and reports its state. parsePackageHeader comes first: it
 * stores the bytes and leaves indexTag at the end of the header, from where the body step reads
 * two length-prefixed parts, the JSON body and then the attachment. Damage is recorded in
 * malformed_ and bodyFailed_, and stateCode() lets the latter override everything else. A frame
 * from makeState skips the decoding and gets its body directly.
 */
#include "TqProtocol/Base/TqResponsePackage.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "TqProtocol/Base/ProtocolGlobal.h"
#include "TqProtocol/Base/TqByteOrder.h"
#include "TqProtocol/Base/TqPacketCodec.h"
#include "TqProtocol/Base/TqStateCodes.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"

namespace {

// One length-prefixed part of a frame.
struct Part {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool present = false;    // a length of 1 or more, wholly inside the frame
    bool truncated = false;  // a length (or its field) that runs past the frame
};

// Reads a 4-byte length and the bytes it announces. A length of 0 or with
// its top bit set announces nothing; the cursor moves past the announced
// length in any case.
Part popData(tq::ByteReader& reader) {
    Part part;
    if (reader.remaining() == 0) {
        return part;
    }
    // One to three leftover bytes cannot hold a length, so the part counts as truncated; no bytes
    // at all is merely an absent part.
    if (reader.remaining() < 4) {
        part.truncated = true;
        reader.skip(reader.remaining());
        return part;
    }
    const std::uint32_t length = reader.popUInt32();
    // A length of 0 is a legal absent part, while one such as 0x80000001 is marked as truncated.
    if (length == 0 || (length & 0x80000000u) != 0) {
        part.truncated = length != 0;
        reader.skip(length);
        return part;
    }
    if (reader.remaining() < length) {
        part.truncated = true;
        reader.skip(length);
        return part;
    }
    // The part points into the reader's buffer without copying, so it is valid only while that
    // buffer stays unchanged.
    part.data = reader.current();
    part.size = length;
    part.present = true;
    reader.skip(length);
    return part;
}

}  // namespace

TqResponsePackage::TqResponsePackage() = default;
TqResponsePackage::~TqResponsePackage() = default;

std::shared_ptr<TqResponsePackage> TqResponsePackage::makeState(std::int32_t code,
                                                                std::optional<std::string> desc) {
    auto frame = std::make_shared<TqResponsePackage>();
    // The state goes into the body, so typed responses read it the same way as a server's answer.
    nlohmann::ordered_json body = {{"stateCode", code}};
    if (desc) {
        body["stateDesc"] = *desc;
    }
    frame->setBody(std::move(body));
    return frame;
}

bool TqResponsePackage::parsePackageHeader(tq::Bytes frame) {
    parseData = std::move(frame);
    // A size beyond the 32-bit signed range is stored as 2147483647 instead of wrapping to a
    // negative number.
    parseDatalength = static_cast<std::int32_t>(
        std::min<std::size_t>(parseData.size(), std::numeric_limits<std::int32_t>::max()));
    packageHeader = TqPackageHeader::decode(parseData.data(), parseData.size());
    // For a frame shorter than the header this is the frame's end, so the body step finds nothing
    // to read.
    indexTag = static_cast<std::int32_t>(std::min(parseData.size(), TqPackageHeader::kSize));
    // The size field leaves out its own 4 bytes: a frame of 100 bytes must announce 96. The sum is
    // done in 64 bits so that a huge size field cannot wrap round to a match.
    malformed_ = parseData.size() < TqPackageHeader::kSize ||
                 std::uint64_t{packageHeader.packageSize} + 4 != parseData.size();
    bodyFailed_ = false;
    clearBody();
    attachData.clear();
    return packageHeader.hasValidTag();
}

std::optional<std::string> TqResponsePackage::parsePackageBody(const ProtocolGlobal& packetKey) {
    static const tq::Bytes kNoKey;
    const auto type = packageHeader.ptclEncrypt;
    const bool encrypted = type >= tq::kFirstEncryptedType && type != tq::kUnsupportedEncryptType;
    return parsePackageBodyWithKey(encrypted ? packetKey.encryptSeedMD5() : kNoKey);
}

std::optional<std::string> TqResponsePackage::parsePackageBodyWithKey(const tq::Bytes& key) {
    clearBody();
    attachData.clear();
    bodyFailed_ = false;

    tq::ByteReader reader(parseData.data(), parseData.size());
    // Relies on indexTag as parsePackageHeader left it. It is set to 0 at the end, so another
    // parse needs the header step again.
    reader.skip(static_cast<std::size_t>(std::max(indexTag, 0)));
    const bool zip = packageHeader.ptclZip == TqPackageHeader::kZipGzip;
    const auto encryptType = packageHeader.ptclEncrypt;
    const auto limits = tq::TqFrameLimits::current();

    std::optional<std::string> text;
    const Part bodyPart = popData(reader);
    if (bodyPart.truncated) {
        malformed_ = true;
        bodyFailed_ = true;
    }
    if (bodyPart.present) {
        text.emplace();
        if (tq::openPacketPart(bodyPart.data, bodyPart.size, zip, encryptType, key,
                               limits.maxUnzippedSize, *text)) {
            auto json = tq::JSONValue(*text, limits.maxBodyNesting);
            if (json && json->is_object()) {
                setBody(std::move(*json));
            } else {
                // Text that was decoded but is not a JSON object is still returned to the caller,
                // though the frame keeps no body.
                bodyFailed_ = true;
            }
        } else {
            text.reset();
            bodyFailed_ = true;
        }

        // The attachment is looked for only behind a present body, even one that failed to decode.
        // After a body length of 0 the rest of the frame is not read.
        const Part attachPart = popData(reader);
        if (attachPart.truncated) {
            malformed_ = true;
            bodyFailed_ = true;
        }
        if (attachPart.present) {
            auto attachment = tq::openPacketPart(attachPart.data, attachPart.size, zip, encryptType,
                                                 key, limits.maxUnzippedSize);
            if (attachment) {
                attachData = std::move(*attachment);
            } else {
                // A failed attachment also costs the frame its good body below, so stateCode()
                // gives -14 even where the body said 0.
                bodyFailed_ = true;
            }
        }
    }
    if (bodyFailed_) {
        // What could not be read wholly is not handed on in part.
        clearBody();
        attachData.clear();
    }
    indexTag = 0;
    return text;
}

std::int32_t TqResponsePackage::stateCode() const {
    // Must come before the body check: a failed body has been cleared, and the header's status
    // code would otherwise be reported in its place.
    if (bodyFailed_) {
        return tq::kStateNotParsed;
    }
    if (const auto* json = body()) {
        auto code = json->find("stateCode");
        return code != json->end() ? tq::fromJson<std::int32_t>(*code) : tq::kStateSuccess;
    }
    return packageHeader.statusCode;
}

std::optional<std::string> TqResponsePackage::stateDesc() const {
    const auto* json = body();
    if (bodyFailed_ || json == nullptr) {
        return std::nullopt;
    }
    auto desc = json->find("stateDesc");
    return desc != json->end() ? tq::fromJson<std::optional<std::string>>(*desc) : std::nullopt;
}
