/*
 * Turns data into length-prefixed RC4 records and back. encryptData writes a plain nine-digit
 * length and then the encrypted bytes; decryptData walks such records one after another and joins
 * their contents. Both go through arcFour, which works on the bytes in place.
 */
#include <array>
#include <cstdio>

#include "TqLogger/TqArcFour.h"
#include "TqLogger/TqLoggerUtils.h"

// The state needs 258 integers: two running indices, then the 256-entry box. The key is repeated
// over the 256 rounds; a zero length counts as zero bytes. The result is the key position reached,
// such as 1 for five bytes (256 mod 5).
extern "C" std::int32_t CRYPT_ArcFourSetup(std::int32_t* state, const std::uint8_t* key,
                                           std::uint32_t length) {
    state[0] = 0;
    state[1] = 0;
    std::int32_t* box = state + 2;
    for (int n = 0; n < 256; ++n) {
        box[n] = n;
    }
    std::uint32_t k = 0;
    std::int32_t j = 0;
    for (int n = 0; n < 256; ++n) {
        const std::int32_t a = box[n];
        const std::int32_t keyByte = length ? key[k] : 0;
        j = (j + a + keyByte) & 0xFF;
        box[n] = box[j];
        box[j] = a;
        if (length && ++k >= length) {
            k = 0;
        }
    }
    return static_cast<std::int32_t>(k);
}

extern "C" void CRYPT_ArcFourCrypt(std::int32_t* state, std::uint8_t* buffer,
                                   std::uint32_t length) {
    std::int32_t i = state[0];
    std::int32_t j = state[1];
    std::int32_t* box = state + 2;
    for (std::uint32_t n = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        const std::int32_t a = box[i];
        j = (j + a) & 0xFF;
        const std::int32_t b = box[j];
        box[i] = b;
        box[j] = a;
        buffer[n] ^= static_cast<std::uint8_t>(box[(a + b) & 0xFF]);
    }
    // Keeping the indices lets a further call continue the key stream where this one stopped.
    state[0] = i;
    state[1] = j;
}

namespace {

constexpr std::size_t kLengthDigits = 9;

void arcFour(const std::string& key, std::uint8_t* data, std::size_t size) {
    // A fresh state per call makes each record decryptable without its predecessors.
    std::array<std::int32_t, kTqArcFourStateSize> state{};
    CRYPT_ArcFourSetup(state.data(), reinterpret_cast<const std::uint8_t*>(key.data()),
                       static_cast<std::uint32_t>(key.size()));
    CRYPT_ArcFourCrypt(state.data(), data, static_cast<std::uint32_t>(size));
}

}  // namespace

tq::Bytes TqLoggerUtils::encryptData(const tq::Bytes& data, const std::string& key) {
    char digits[32];
    // Five bytes of data give "000000005", so a record of 14 bytes.
    std::snprintf(digits, sizeof digits, "%09lu", static_cast<unsigned long>(data.size()));
    tq::Bytes record(digits, digits + std::char_traits<char>::length(digits));
    const std::size_t start = record.size();
    record.insert(record.end(), data.begin(), data.end());
    arcFour(key, record.data() + start, data.size());
    return record;
}

tq::Bytes TqLoggerUtils::decryptData(const tq::Bytes& data, const std::string& key) {
    tq::Bytes out;
    std::size_t offset = 0;
    while (data.size() - offset >= kLengthDigits) {
        std::uint64_t length = 0;
        bool digitsOnly = true;
        for (std::size_t n = 0; n < kLengthDigits; ++n) {
            const std::uint8_t c = data[offset + n];
            if (c < '0' || c > '9') {
                digitsOnly = false;
                break;
            }
            length = length * 10 + (c - '0');
        }
        offset += kLengthDigits;
        // A bad prefix, a zero length or a record cut short ends the walk, and the contents
        // gathered so far are returned. The length check also keeps offset within the data, so the
        // unsigned subtraction cannot wrap.
        if (!digitsOnly || length == 0 || length > data.size() - offset) {
            break;
        }
        const std::size_t start = out.size();
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                   data.begin() + static_cast<std::ptrdiff_t>(offset + length));
        arcFour(key, out.data() + start, length);
        offset += length;
    }
    return out;
}
