/*
 * Orders UTF-8 names through one ICU collator, which the constructor sets up and compare() and
 * sortKey() then share. When no collator can be made, both fall back to plain byte order, so keys
 * and comparisons still agree. The free function builds a whole order for a single comparison.
 */
#include "TqProtocol/Categories/StringCompare.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include "TqProtocol/Util/QrLog.h"

namespace tq {

// Defined here so that the header needs no ICU include; the destructor and moves are defaulted
// below, where this type is complete.
struct LocalizedStandardOrder::Collator {
    std::unique_ptr<icu::Collator> collator;
};

LocalizedStandardOrder::LocalizedStandardOrder() : collator_(std::make_unique<Collator>()) {
    UErrorCode status = U_ZERO_ERROR;
    // The POSIX locale orders by code point, capitals first; a file
    // browser there still sorts as the root order does.
    icu::Locale locale = icu::Locale::getDefault();
    if (std::string_view(locale.getVariant()) == "POSIX") {
        locale = icu::Locale::getRoot();
    }
    collator_->collator.reset(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator_->collator) {
        TQLOG_ERROR("no collator: %s", u_errorName(status));
        collator_->collator.reset();
        return;
    }
    // Secondary strength: letters and accents decide, case does not.
    collator_->collator->setStrength(icu::Collator::SECONDARY);
    collator_->collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
}

LocalizedStandardOrder::~LocalizedStandardOrder() = default;
// The source is left with a null collator_: assign a new order to it before calling compare() or
// sortKey() on it again.
LocalizedStandardOrder::LocalizedStandardOrder(LocalizedStandardOrder&&) noexcept = default;
LocalizedStandardOrder& LocalizedStandardOrder::operator=(LocalizedStandardOrder&&) noexcept =
    default;

int LocalizedStandardOrder::compare(std::string_view a, std::string_view b) const {
    if (!collator_->collator) {
        return a < b ? -1 : (b < a ? 1 : 0);
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator_->collator->compareUTF8(
        icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
        icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), status);
    if (U_FAILURE(status)) {
        return a < b ? -1 : (b < a ? 1 : 0);
    }
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

std::string LocalizedStandardOrder::sortKey(std::string_view text) const {
    // The text is its own key here, matching the byte order compare() uses without a collator.
    if (!collator_->collator) {
        return std::string(text);
    }
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::string key(64, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(key.data());
    std::int32_t length =
        collator_->collator->getSortKey(unicode, bytes, static_cast<std::int32_t>(key.size()));
    // getSortKey() returns the length it needs even when the key does not fit. A 100-byte key
    // therefore fails the first 64-byte try, is written whole by the second call, and is then cut
    // to 99.
    if (length > static_cast<std::int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        bytes = reinterpret_cast<std::uint8_t*>(key.data());
        length = collator_->collator->getSortKey(unicode, bytes, length);
    }
    // The key ends with its zero byte, which orders nothing.
    key.resize(length > 0 ? static_cast<std::size_t>(length - 1) : 0);
    return key;
}

int localizedStandardCompare(std::string_view a, std::string_view b) {
    return LocalizedStandardOrder().compare(a, b);
}

}  // namespace tq
