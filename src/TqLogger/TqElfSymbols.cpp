/*
 * Maps an ELF file into memory and turns places in it into function names. open checks the file
 * header, copies the program and section headers, gathers function symbols from both symbol
 * tables, sorts them by address and reads the build id; after that nothing changes and the queries
 * only read. A caller goes from a file offset to an address with addressOfFileOffset, and from the
 * address to a name with symbolAt.
 */
#include "TqLogger/TqElfSymbols.h"

#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The name points into the mapped file, so a RawSymbol must not outlive the Impl that holds the
// mapping.
struct RawSymbol {
    std::uint64_t value;
    std::uint64_t size;
    const char* name;
};

// A name that does not demangle, such as a plain C one, comes back unchanged. The demangler
// allocates its result with malloc, hence the free.
std::string demangle(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status != 0 || !readable) {
        return name;
    }
    std::string result(readable);
    std::free(readable);
    return result;
}

}  // namespace

struct TqElfSymbols::Impl {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::vector<Elf64_Phdr> segments;
    std::vector<RawSymbol> symbols;  // sorted by value
    std::string buildId;

    // Runs also when open gives up after mapping, so its early returns need no unmapping of their
    // own.
    ~Impl() {
        if (data) {
            ::munmap(const_cast<std::uint8_t*>(data), size);
        }
    }

    bool holds(std::uint64_t offset, std::uint64_t length) const {
        // Subtracts instead of adding, because offset + length from a damaged file could wrap
        // round and seem to fit. With size 100, offset 90 and length 20 fail, as 20 > 10.
        return offset <= size && length <= size - offset;
    }

    template <class T>
    bool read(std::uint64_t offset, T& out) const {
        if (!holds(offset, sizeof(T))) {
            return false;
        }
        // Copied rather than cast: an offset from the file need not be aligned for T.
        std::memcpy(&out, data + offset, sizeof(T));
        return true;
    }

    // A zero-terminated name inside the string table [tableOffset, +tableSize).
    const char* name(std::uint64_t tableOffset, std::uint64_t tableSize,
                     std::uint64_t index) const {
        if (index >= tableSize || !holds(tableOffset, tableSize)) {
            return nullptr;
        }
        const char* start = reinterpret_cast<const char*>(data + tableOffset + index);
        const std::size_t room = tableSize - index;
        // The terminating zero must lie inside the table, or whoever reads the name would run on
        // past it.
        return std::memchr(start, 0, room) ? start : nullptr;
    }

    void loadSymbols(const std::vector<Elf64_Shdr>& sections, std::uint32_t type) {
        for (const Elf64_Shdr& section : sections) {
            if (section.sh_type != type || section.sh_entsize != sizeof(Elf64_Sym) ||
                section.sh_link >= sections.size() || !holds(section.sh_offset, section.sh_size)) {
                continue;
            }
            // For a symbol table, sh_link is the index of the section that holds its names; it was
            // checked against the section count above.
            const Elf64_Shdr& strings = sections[section.sh_link];
            const std::uint64_t count = section.sh_size / sizeof(Elf64_Sym);
            for (std::uint64_t i = 0; i < count; ++i) {
                Elf64_Sym symbol{};
                if (!read(section.sh_offset + i * sizeof(Elf64_Sym), symbol)) {
                    break;
                }
                const unsigned kind = ELF64_ST_TYPE(symbol.st_info);
                // Undefined symbols are imports whose code lies in another file, so they cannot
                // name an address of this one.
                if ((kind != STT_FUNC && kind != STT_GNU_IFUNC) || symbol.st_shndx == SHN_UNDEF ||
                    symbol.st_value == 0) {
                    continue;
                }
                if (const char* text = name(strings.sh_offset, strings.sh_size, symbol.st_name);
                    text && *text) {
                    symbols.push_back({symbol.st_value, symbol.st_size, text});
                }
            }
        }
    }

    void loadBuildId() {
        for (const Elf64_Phdr& segment : segments) {
            if (segment.p_type != PT_NOTE || !holds(segment.p_offset, segment.p_filesz)) {
                continue;
            }
            std::uint64_t at = segment.p_offset;
            const std::uint64_t end = segment.p_offset + segment.p_filesz;
            while (at + sizeof(Elf64_Nhdr) <= end) {
                Elf64_Nhdr note{};
                if (!read(at, note)) {
                    return;
                }
                // Name and descriptor are padded to four bytes, so 5 becomes 8. Widening to 64
                // bits first keeps a size near the 32-bit limit from wrapping to zero.
                const std::uint64_t nameSize =
                    (std::uint64_t{note.n_namesz} + 3) & ~std::uint64_t{3};
                const std::uint64_t descSize =
                    (std::uint64_t{note.n_descsz} + 3) & ~std::uint64_t{3};
                const std::uint64_t desc = at + sizeof(Elf64_Nhdr) + nameSize;
                // The first test keeps end - desc from wrapping. Past it, both the name and the
                // descriptor lie inside the segment, so the reads below need no checks of their
                // own.
                if (desc > end || descSize > end - desc) {
                    return;
                }
                // The length 4 counts the zero after "GNU", which memcmp compares too.
                if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
                    std::memcmp(data + at + sizeof(Elf64_Nhdr), "GNU", 4) == 0) {
                    static const char* digits = "0123456789abcdef";
                    for (std::uint32_t i = 0; i < note.n_descsz; ++i) {
                        buildId += digits[data[desc + i] >> 4];
                        buildId += digits[data[desc + i] & 0xF];
                    }
                    return;
                }
                // Moves on by at least the note header, so even notes with empty parts bring the
                // loop to its end.
                at = desc + descSize;
            }
        }
    }
};

TqElfSymbols::TqElfSymbols() : impl_(std::make_unique<Impl>()) {}

// Defined here because unique_ptr can only delete Impl where its type is complete.
TqElfSymbols::~TqElfSymbols() = default;

std::unique_ptr<TqElfSymbols> TqElfSymbols::open(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    // The size test also turns away an empty file, which could not be mapped.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size < static_cast<off_t>(sizeof(Elf64_Ehdr))) {
        ::close(fd);
        return nullptr;
    }
    // The mapping stays valid after the descriptor is closed.
    void* mapped =
        ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    std::unique_ptr<TqElfSymbols> result(new TqElfSymbols());
    Impl& elf = *result->impl_;
    // From here Impl owns the mapping.
    elf.data = static_cast<const std::uint8_t*>(mapped);
    elf.size = static_cast<std::size_t>(info.st_size);

    Elf64_Ehdr header{};
    // The structures are copied without swapping bytes, so only little-endian 64-bit files are
    // accepted.
    if (!elf.read(0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB) {
        return nullptr;
    }
    // With another entry size no segment is read: names can still be found by address, but
    // addressOfFileOffset then has no answers.
    for (unsigned i = 0; i < header.e_phnum && header.e_phentsize == sizeof(Elf64_Phdr); ++i) {
        Elf64_Phdr segment{};
        if (!elf.read(header.e_phoff + i * sizeof(Elf64_Phdr), segment)) {
            break;
        }
        elf.segments.push_back(segment);
    }
    std::vector<Elf64_Shdr> sections;
    for (unsigned i = 0; i < header.e_shnum && header.e_shentsize == sizeof(Elf64_Shdr); ++i) {
        Elf64_Shdr section{};
        if (!elf.read(header.e_shoff + i * sizeof(Elf64_Shdr), section)) {
            break;
        }
        sections.push_back(section);
    }
    // A function listed in both tables gets two entries; symbolAt answers with one of them.
    elf.loadSymbols(sections, SHT_SYMTAB);
    elf.loadSymbols(sections, SHT_DYNSYM);
    // symbolAt searches by halves and relies on this order.
    std::sort(elf.symbols.begin(), elf.symbols.end(),
              [](const RawSymbol& a, const RawSymbol& b) { return a.value < b.value; });
    elf.loadBuildId();
    return result;
}

std::optional<std::uint64_t> TqElfSymbols::addressOfFileOffset(std::uint64_t fileOffset) const {
    for (const Elf64_Phdr& segment : impl_->segments) {
        // With p_offset 0x1000 and p_vaddr 0x401000, file offset 0x1234 gives 0x401234. The bound
        // is the size in the file: memory beyond it, such as zeroed data, has no file offset.
        if (segment.p_type == PT_LOAD && fileOffset >= segment.p_offset &&
            fileOffset - segment.p_offset < segment.p_filesz) {
            return fileOffset - segment.p_offset + segment.p_vaddr;
        }
    }
    return std::nullopt;
}

std::optional<TqElfSymbols::Symbol> TqElfSymbols::symbolAt(std::uint64_t address) const {
    const auto& symbols = impl_->symbols;
    auto it = std::upper_bound(symbols.begin(), symbols.end(), address,
                               [](std::uint64_t a, const RawSymbol& s) { return a < s.value; });
    // Of the symbols starting at or before the address, the nearest one that
    // covers it; a symbol without a size covers up to the next one.
    while (it != symbols.begin()) {
        --it;
        const std::uint64_t offset = address - it->value;
        const bool sized = it->size > 0;
        // A sized symbol that ends before the address is passed over, since an earlier, longer one
        // may still cover it. The unsized case can only hold for the first symbol looked at:
        // further back, the next one starts at or before the address.
        if ((sized && offset < it->size) ||
            (!sized && (std::next(it) == symbols.end() || std::next(it)->value > address))) {
            return Symbol{demangle(it->name), offset};
        }
        if (offset > (1u << 24)) {
            break;  // far past any function that could hold it
        }
    }
    return std::nullopt;
}

const std::string& TqElfSymbols::buildId() const { return impl_->buildId; }
