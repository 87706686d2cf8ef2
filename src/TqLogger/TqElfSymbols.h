#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// The function symbols of one ELF file (executable or shared object), read
// from its symbol tables, to name the addresses of a crash backtrace after
// the crashed process is gone. Every offset read from the file is checked
// against its size: a damaged or replaced file yields no names, never a
// fault.
class TqElfSymbols {
public:
    struct Symbol {
        std::string name;      // demangled where it is a C++ name
        std::uint64_t offset;  // of the address from the symbol's start
    };

    // Nothing when the file cannot be read or is not a 64-bit ELF file.
    static std::unique_ptr<TqElfSymbols> open(const std::filesystem::path& file);
    ~TqElfSymbols();

    // The virtual address (as the file's program headers lay it out) that a
    // byte at `fileOffset` of the file is loaded at.
    std::optional<std::uint64_t> addressOfFileOffset(std::uint64_t fileOffset) const;
    // The function that holds `address`.
    std::optional<Symbol> symbolAt(std::uint64_t address) const;
    // The GNU build id as lower-case hexadecimal, "" when the file has none.
    const std::string& buildId() const;

private:
    TqElfSymbols();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
