/*
 * Converts the header between its fields and 32 packed bytes. encode() uses fixed offsets while
 * decode() consumes fields in sequence, so a change to the layout has to be made in both.
 */
#include "TqProtocol/Base/TqPackageHeader.h"

#include <cstring>

#include "TqProtocol/Base/TqByteOrder.h"

// Needs 32 writable bytes at out. Fields are packed without padding, so some sit at odd offsets:
// seq takes bytes 13 and 14, and time takes 18 to 25.
void TqPackageHeader::encode(std::uint8_t* out) const {
    tq::putBigEndian32(out + 0, packageSize);
    std::memcpy(out + 4, kwTag.data(), 4);
    tq::putBigEndian16(out + 8, ptclVersion);
    out[10] = ptclEncrypt;
    out[11] = ptclZip;
    out[12] = msgAction;
    tq::putBigEndian16(out + 13, seq);
    out[15] = bodyFormat;
    tq::putBigEndian16(out + 16, bodyVersion);
    tq::putBigEndian64(out + 18, time);
    tq::putBigEndian16(out + 26, statusCode);
    tq::putBigEndian32(out + 28, ptclModelType);
}

void TqPackageHeader::appendTo(tq::Bytes& out) const {
    const std::size_t at = out.size();
    // Grow first, then take data(): resize may move the storage.
    out.resize(at + kSize);
    encode(out.data() + at);
}

TqPackageHeader TqPackageHeader::decode(const std::uint8_t* data, std::size_t size) {
    TqPackageHeader header;
    tq::ByteReader reader(data, size);
    header.packageSize = reader.popUInt32();
    // The tag is copied unchecked; hasValidTag() tells whether it matches.
    for (char& c : header.kwTag) {
        c = static_cast<char>(reader.popUInt8());
    }
    header.ptclVersion = reader.popUInt16();
    header.ptclEncrypt = reader.popUInt8();
    header.ptclZip = reader.popUInt8();
    header.msgAction = reader.popUInt8();
    header.seq = reader.popUInt16();
    header.bodyFormat = reader.popUInt8();
    header.bodyVersion = reader.popUInt16();
    header.time = reader.popUInt64();
    header.statusCode = reader.popUInt16();
    header.ptclModelType = reader.popUInt32();
    return header;
}
