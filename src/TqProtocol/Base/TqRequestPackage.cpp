/*
 * Turns a request's fields into a frame ready to write. Both pack() overloads settle the key and
 * end in packWithKey(), which fills the header, builds the body, writes it as JSON text and has
 * encodeFrame() seal it into packageData_. A stored body marks the packet as already encoded, so
 * later calls return at once and a resend keeps the same bytes and time.
 */
#include "TqProtocol/Base/TqRequestPackage.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "Platform/TqClock.h"
#include "TqProtocol/Base/ProtocolGlobal.h"
#include "TqProtocol/Base/TqByteOrder.h"
#include "TqProtocol/Base/TqLogTime.h"
#include "TqProtocol/Base/TqPacketCodec.h"
#include "TqProtocol/Util/JsonText.h"
#include "TqProtocol/Util/ObjectFastJson.h"
#include "TqProtocol/Util/QrLog.h"

TQ_JSON_FIELDS(TqRequestPackage, sessionId, recordDomain, orgId, intervals);

namespace {

// The platform's JSON writer wrote a whole number held as a double without
// a fraction ([45], not [45.0]); the servers have always seen it so.
void writeWholeNumbersAsIntegers(nlohmann::ordered_json& value) {
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 45.0 becomes 45 while 0.5 stays. The bound lies below 2^53, where a double still holds
        // each whole number exactly, and it keeps infinity out of the cast; NaN fails the first
        // comparison.
        if (std::trunc(number) == number && std::abs(number) < 9.0e15) {
            value = static_cast<std::int64_t>(number);
        }
    } else if (value.is_structured()) {
        for (auto& element : value) {
            writeWholeNumbersAsIntegers(element);
        }
    }
}

}  // namespace

TqRequestPackage::TqRequestPackage(std::int32_t commandCode) {
    packageHeader.ptclModelType = static_cast<std::uint32_t>(commandCode);
    packageHeader.msgAction = TqPackageHeader::kActionRequest;
}

TqRequestPackage::~TqRequestPackage() = default;

void TqRequestPackage::pack(const ProtocolGlobal& packetKey) {
    if (body() != nullptr) {
        return;
    }
    static const tq::Bytes kNoKey;
    const auto type = packageHeader.ptclEncrypt;
    // Type 5 goes on without a key: encodeFrame() refuses it, so packageData_ stays empty.
    const bool encrypted = type >= tq::kFirstEncryptedType && type != tq::kUnsupportedEncryptType;
    packWithKey(encrypted ? packetKey.encryptSeedMD5() : kNoKey);
}

void TqRequestPackage::pack() {
    if (body() != nullptr) {
        return;
    }
    const auto type = packageHeader.ptclEncrypt;
    if (type >= tq::kFirstEncryptedType && type != tq::kUnsupportedEncryptType) {
        // Nothing to write: the request is answered by its time-out.
        TQLOG_ERROR("no packet key for encrypted type:%d, command:%u", type,
                    packageHeader.ptclModelType);
        // No body has been stored yet, so a later pack() with a packet key can still encode this
        // packet.
        return;
    }
    static const tq::Bytes kNoKey;
    packWithKey(kNoKey);
}

// The body is stored before encoding, so a failure further down is final: packageData_ stays empty
// and the next call returns at the check.
void TqRequestPackage::packWithKey(const tq::Bytes& key) {
    if (body() != nullptr) {
        return;
    }
    // Comes first because the log lines and the encoded header both use the time set here.
    initPackageHeader();
    // Tells genBody() to leave the storing to the setBody() below.
    packing_ = true;
    nlohmann::ordered_json built = genBody();
    packing_ = false;
    setBody(std::move(built));
    const nlohmann::ordered_json& json = *body();
    const auto time = tq::formatLogTime(packageHeader.time);
    // The text is needed only until the frame is made: the thread's writer
    // keeps it.
    const auto text = json.is_object() ? tq::writeJSONText(json) : std::nullopt;
    if (!text) {
        // Nothing to write: the request is answered by its time-out.
        TQLOG_ERROR("body empty:%s, type:%d, seq:%d, orgId:%lld, time:%s",
                    json.is_object() ? "{…}" : json.type_name(),
                    static_cast<int>(packageHeader.ptclModelType), packageHeader.seq,
                    static_cast<long long>(orgId), time.c_str());
        return;
    }
    TQLOG_INFO("pack type:%d, seq:%d, orgId:%lld, time:%s\n",
               static_cast<int>(packageHeader.ptclModelType), packageHeader.seq,
               static_cast<long long>(orgId), time.c_str());
    QrLog::body(__FILE__, __func__, __LINE__, *text);
    if (auto frame = tq::encodeFrame(packageHeader, *text, attachData, key)) {
        packageData_ = std::move(*frame);
    }
    indexTag = 0;
}

void TqRequestPackage::initPackageHeader() {
    packageHeader.kwTag = TqPackageHeader::kTag;
    packageHeader.ptclVersion = 2;
    // Only a starting value: encodeFrame() sets gzip once body and attachment together reach 257
    // bytes.
    packageHeader.ptclZip = TqPackageHeader::kZipNone;
    packageHeader.bodyFormat = 1;
    packageHeader.bodyVersion = 2;
    packageHeader.statusCode = 0;
    packageHeader.time = static_cast<std::uint64_t>(TqClock::shared().wallMillis());
}

void TqRequestPackage::packUInt32(std::uint32_t value) {
    const std::size_t at = packageData_.size();
    packageData_.resize(at + 4);
    tq::putBigEndian32(packageData_.data() + at, value);
    indexTag += 4;
}

nlohmann::ordered_json TqRequestPackage::genBody() {
    TqJsonPackOptions options;
    options.includeReadOnly = false;
    nlohmann::ordered_json json = tq::packProperties(*this, options);
    // Runs on the finished dictionary, so it reaches nested values too, such as the numbers in
    // intervals.
    writeWholeNumbersAsIntegers(json);
    if (!packing_) {
        setBody(json);
    }
    return json;
}

// The base fields are written last, so they overwrite equal keys in child. A child that is not an
// object is replaced by an empty one, and an orgId of 0 counts as unset. Unlike the field-driven
// genBody(), this adds no intervals and leaves whole-number doubles as they are.
nlohmann::ordered_json TqRequestPackage::createBaseBodyWithChild(nlohmann::ordered_json child) {
    if (!child.is_object()) {
        child = nlohmann::ordered_json::object();
    }
    if (sessionId) {
        child["sessionId"] = *sessionId;
    }
    if (recordDomain) {
        child["recordDomain"] = *recordDomain;
    }
    if (orgId != 0) {
        child["orgId"] = orgId;
    }
    if (!packing_) {
        setBody(child);
    }
    return child;
}
