#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/TqTypes.h"

// One positional argument of a statement, by kind: integers as 64-bit
// integers (unsigned values bit for bit, booleans as 0 and 1), floating
// point numbers as doubles, text as text,
// bytes as a blob, and an absent value as NULL. It only points at the
// caller's text or bytes, which must outlive the call that binds it.
class TqDBValue {
public:
    enum class Kind { null, integer, real, text, blob };

    TqDBValue() = default;
    TqDBValue(std::nullopt_t) {}
    template <std::integral T>
    TqDBValue(T value) : kind_(Kind::integer), integer_(static_cast<std::int64_t>(value)) {}
    template <std::floating_point T>
    TqDBValue(T value) : kind_(Kind::real), real_(static_cast<double>(value)) {}
    TqDBValue(std::string_view text) : kind_(Kind::text), data_(text.data()), size_(text.size()) {}
    TqDBValue(const std::string& text) : TqDBValue(std::string_view(text)) {}
    TqDBValue(const char* text) : TqDBValue(std::string_view(text)) {}
    TqDBValue(const tq::Bytes& bytes)
        : kind_(Kind::blob), data_(bytes.data()), size_(bytes.size()) {}
    template <class T>
    TqDBValue(const std::optional<T>& value) {
        if (value) {
            *this = TqDBValue(*value);
        }
    }

    Kind kind() const { return kind_; }
    std::int64_t integer() const { return integer_; }
    double real() const { return real_; }
    const void* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    Kind kind_ = Kind::null;
    std::int64_t integer_ = 0;
    double real_ = 0;
    const void* data_ = nullptr;
    std::size_t size_ = 0;
};
