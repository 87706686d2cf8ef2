#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace tq {

// The order in which a file browser lists names, in the user's locale:
// case does not decide, runs of digits compare by their value ("file2"
// before "file10"), accents do. One object per sort: it is not safe to
// share between threads.
class LocalizedStandardOrder {
public:
    LocalizedStandardOrder();
    ~LocalizedStandardOrder();
    LocalizedStandardOrder(LocalizedStandardOrder&&) noexcept;
    LocalizedStandardOrder& operator=(LocalizedStandardOrder&&) noexcept;

    // -1, 0 or 1, as `a` comes before, with or after `b` (UTF-8 texts).
    int compare(std::string_view a, std::string_view b) const;
    bool operator()(std::string_view a, std::string_view b) const { return compare(a, b) < 0; }
    // Bytes whose plain order is this order: for a sort, one key per item
    // is cheaper than a comparison per pair.
    std::string sortKey(std::string_view text) const;

private:
    struct Collator;
    std::unique_ptr<Collator> collator_;
};

// One comparison (makes its own collator: for a sort, hold an order).
int localizedStandardCompare(std::string_view a, std::string_view b);

}  // namespace tq
