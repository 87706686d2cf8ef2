/*
 * Turns the pending text left by a crashed process into a readable crash report. Parsing takes one
 * keyed line at a time until "maps", after which each line is tried as a memory mapping.
 * Formatting then merges the mappings into modules, finds the mapping each crashed address falls
 * in, and asks that module's symbols for a function name. The parsed report is not changed by
 * formatting, and the symbols opened on the way live no longer than that call.
 */
#include "TqLogger/TqCrashReport.h"

#include <signal.h>
#include <sys/utsname.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

#include "TqLogger/TqCrashHandler.h"
#include "TqLogger/TqElfSymbols.h"

namespace {

// Entries beyond these caps are dropped while parsing goes on, so an overlong file cannot grow the
// report without bound.
constexpr std::size_t kMaxReadFrames = 512;
constexpr std::size_t kMaxMappings = 20000;

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Answers true only if the whole trimmed text is one number in range. "12x" fails although out
// already holds 12; text without digits, or a number too large, leaves out as it was. The "0x" is
// removed by hand because from_chars does not accept it.
template <class T>
bool parseNumber(std::string_view text, T& out, int base = 10) {
    text = trim(text);
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return error == std::errc() && end == text.data() + text.size();
}

// "start-end perms offset device inode   path"
std::optional<TqCrashReport::Mapping> parseMapping(std::string_view line) {
    TqCrashReport::Mapping mapping;
    const auto dash = line.find('-');
    const auto space = line.find(' ');
    // A dash after the first space belongs to the permissions or the path, not to an address
    // range.
    if (dash == std::string_view::npos || space == std::string_view::npos || dash > space ||
        !parseNumber(line.substr(0, dash), mapping.start, 16) ||
        !parseNumber(line.substr(dash + 1, space - dash - 1), mapping.end, 16)) {
        return std::nullopt;
    }
    std::string_view rest = trim(line.substr(space + 1));
    std::string_view fields[4];
    // Cuts off permissions, offset, device and inode. Trimming the rest each time swallows the
    // padding before the path, and a path with spaces survives whole because nothing is split
    // after the fourth field.
    for (auto& field : fields) {
        const auto end = rest.find(' ');
        field = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : trim(rest.substr(end + 1));
    }
    if (!parseNumber(fields[1], mapping.offset, 16) || fields[0].size() < 3) {
        return std::nullopt;
    }
    // In "r-xp" the third character is the execute permission; the length check above makes this
    // index valid.
    mapping.executable = fields[0][2] == 'x';
    if (rest.empty() || rest.front() != '/') {
        return std::nullopt;  // anonymous memory, the stack, the vdso
    }
    mapping.path = std::string(rest);
    return mapping;
}

std::string signalName(int signal) {
    // A GNU extension that gives the name without its prefix, such as "SEGV", and null for a
    // number it does not know.
    if (const char* abbreviation = ::sigabbrev_np(signal)) {
        return std::string("SIG") + abbreviation;
    }
    return "signal " + std::to_string(signal);
}

// Code numbers are reused between signals (SEGV_MAPERR and BUS_ADRALN are both 1), so the table is
// matched on the pair. The SI_ codes tell how a signal was sent and apply to any signal, so they
// are tried afterwards.
std::string codeName(int signal, int code) {
    struct Entry {
        int signal;
        int code;
        const char* name;
    };
    static const Entry kCodes[] = {
        {SIGSEGV, SEGV_MAPERR, "SEGV_MAPERR"}, {SIGSEGV, SEGV_ACCERR, "SEGV_ACCERR"},
        {SIGBUS, BUS_ADRALN, "BUS_ADRALN"},    {SIGBUS, BUS_ADRERR, "BUS_ADRERR"},
        {SIGBUS, BUS_OBJERR, "BUS_OBJERR"},    {SIGILL, ILL_ILLOPC, "ILL_ILLOPC"},
        {SIGILL, ILL_ILLOPN, "ILL_ILLOPN"},    {SIGILL, ILL_PRVOPC, "ILL_PRVOPC"},
        {SIGFPE, FPE_INTDIV, "FPE_INTDIV"},    {SIGFPE, FPE_INTOVF, "FPE_INTOVF"},
        {SIGFPE, FPE_FLTDIV, "FPE_FLTDIV"},    {SIGFPE, FPE_FLTINV, "FPE_FLTINV"},
        {SIGTRAP, TRAP_BRKPT, "TRAP_BRKPT"},
    };
    for (const Entry& entry : kCodes) {
        if (entry.signal == signal && entry.code == code) {
            return entry.name;
        }
    }
    switch (code) {
        case SI_USER:
            return "SI_USER";
        case SI_TKILL:
            return "SI_TKILL";
        case SI_QUEUE:
            return "SI_QUEUE";
        default:
            return "code " + std::to_string(code);
    }
}

// The width is a minimum number of digits and does not count the "0x": 0x1f prints as "0x1f" with
// width 1 and with 14 leading zeros by default.
std::string hex(std::uint64_t value, int width = 16) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%0*llx", width,
                  static_cast<unsigned long long>(value));
    return buffer;
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Uses the time zone of the process that formats the report. A value ending in 042 milliseconds
// prints ".042" before the zone.
std::string localTime(std::int64_t millis) {
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm parts{};
    ::localtime_r(&seconds, &parts);
    char date[64];
    std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M:%S", &parts);
    char zone[16];
    std::strftime(zone, sizeof(zone), "%z", &parts);
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "%s.%03d %s", date, static_cast<int>(millis % 1000),
                  zone);
    return buffer;
}

// Chosen when this code is compiled; nothing in the pending text says which architecture crashed.
const char* codeType() {
#if defined(__x86_64__)
    return "X86-64";
#elif defined(__aarch64__)
    return "ARM-64";
#else
    return "unknown";
#endif
}

const char* architecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#else
    return "unknown";
#endif
}

// One module of the crashed process as it was mapped: its span and, opened
// on first use, its symbols.
struct Image {
    std::string path;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool executable = false;
    std::unique_ptr<TqElfSymbols> symbols;
    bool opened = false;

    TqElfSymbols* elf() {
        if (!opened) {
            // Set before the attempt, so a module that yields no symbols is not tried again for
            // each frame.
            opened = true;
            symbols = TqElfSymbols::open(path);
        }
        return symbols.get();
    }
};

}  // namespace

// Needs the tag on the first line and a positive signal number, else there is no report. Other
// fields that are absent keep their defaults and unknown keys are skipped, so a report cut short
// after its signal line still parses.
std::optional<TqCrashReport> TqCrashReport::parse(std::string_view text) {
    const auto firstEnd = text.find('\n');
    if (trim(text.substr(0, firstEnd)) != TqCrashHandler::kReportTag) {
        return std::nullopt;
    }
    TqCrashReport report;
    bool haveSignal = false;
    bool inMaps = false;
    std::size_t at = firstEnd == std::string_view::npos ? text.size() : firstEnd + 1;
    while (at < text.size()) {
        const auto end = text.find('\n', at);
        const std::string_view line =
            text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        // There is no way back out of this section: the handler writes the maps last, so the
        // remaining lines are never read as keys.
        if (inMaps) {
            if (report.mappings.size() < kMaxMappings) {
                if (auto mapping = parseMapping(line)) {
                    report.mappings.push_back(std::move(*mapping));
                }
            }
            continue;
        }
        // Splits at the first space only, so thread names and paths keep their own spaces.
        const auto space = line.find(' ');
        const std::string_view key = line.substr(0, space);
        const std::string_view value =
            space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
        if (key == "signal") {
            haveSignal = parseNumber(value, report.signal) && report.signal > 0;
        } else if (key == "code") {
            parseNumber(value, report.code);
        } else if (key == "address") {
            parseNumber(value, report.faultAddress, 16);
        } else if (key == "pid") {
            parseNumber(value, report.pid);
        } else if (key == "ppid") {
            parseNumber(value, report.parentPid);
        } else if (key == "tid") {
            parseNumber(value, report.threadId);
        } else if (key == "thread") {
            report.threadName = std::string(value);
        } else if (key == "time") {
            const auto dot = value.find('.');
            std::int64_t seconds = 0;
            int millis = 0;
            if (parseNumber(value.substr(0, dot), seconds)) {
                if (dot != std::string_view::npos) {
                    // The handler writes the milliseconds as a plain count without leading zeros,
                    // not as a decimal fraction: "12.5" means 12 seconds and 5 milliseconds, 12005
                    // in all.
                    parseNumber(value.substr(dot + 1), millis);
                }
                report.timeMillis = seconds * 1000 + millis;
            }
        } else if (key == "exe") {
            report.executable = std::string(value);
        } else if (key == "identifier") {
            report.identifier = std::string(value);
        } else if (key == "version") {
            report.version = std::string(value);
        } else if (key == "pc") {
            parseNumber(value, report.programCounter, 16);
        } else if (key == "frame") {
            std::uint64_t frame = 0;
            if (report.frames.size() < kMaxReadFrames && parseNumber(value, frame, 16)) {
                report.frames.push_back(frame);
            }
        } else if (key == "maps") {
            inMaps = true;
        }
    }
    if (!haveSignal) {
        return std::nullopt;
    }
    return report;
}

std::vector<std::uint64_t> TqCrashReport::crashedFrames() const {
    // The unwinder starts inside the handler; the interrupted code begins at
    // the program counter of the signal context.
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // With frames {H, T, P, A} and program counter P the result is {P, A}: what ran on behalf
        // of the handler drops out.
        if (frames[i] == programCounter) {
            return {frames.begin() + static_cast<std::ptrdiff_t>(i), frames.end()};
        }
    }
    // Without a match nothing shows where the handler's own frames end, so they are all kept
    // behind the program counter. A program counter of 0 is left out.
    std::vector<std::uint64_t> result;
    if (programCounter != 0) {
        result.push_back(programCounter);
    }
    result.insert(result.end(), frames.begin(), frames.end());
    return result;
}

std::string TqCrashReport::text() const {
    // Modules in load order, each spanning all of its mappings.
    std::vector<Image> images;
    // Holds indexes, not pointers, since the vector moves its images as it grows.
    std::map<std::string, std::size_t> byPath;
    for (const Mapping& mapping : mappings) {
        // images.size() is the index a new image is about to get; for a path already known,
        // emplace changes nothing and answers the existing entry.
        auto [it, added] = byPath.emplace(mapping.path, images.size());
        if (added) {
            images.push_back({mapping.path, mapping.start, mapping.end, false, nullptr, false});
        }
        Image& image = images[it->second];
        // Mappings 0x1000–0x2000 and 0x2000–0x5000 of one file become the span 0x1000–0x5000. One
        // executable mapping is enough to mark the whole image.
        image.start = std::min(image.start, mapping.start);
        image.end = std::max(image.end, mapping.end);
        image.executable |= mapping.executable;
    }

    std::string out;
    auto line = [&out](const char* label, const std::string& value) {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%-23s", label);
        out += buffer;
        out += value;
        out += '\n';
    };
    // Asked of the running system, so this is the kernel at formatting time, which may differ from
    // the one at the crash.
    utsname system{};
    ::uname(&system);
    line("Process:", baseName(executable) + " [" + std::to_string(pid) + "]");
    line("Path:", executable);
    line("Identifier:", identifier);
    line("Version:", version);
    line("Code Type:", codeType());
    line("Parent Process:", "[" + std::to_string(parentPid) + "]");
    line("Date/Time:", localTime(timeMillis));
    line("OS Version:", std::string(system.sysname) + " " + system.release);
    line("Report Version:", "104");
    out += '\n';
    line("Exception Type:", signalName(signal));
    line("Exception Codes:", codeName(signal, code) + " at " + hex(faultAddress));
    line("Crashed Thread:", "0  " + threadName + " (tid " + std::to_string(threadId) + ")");
    out += "\nThread 0 Crashed:\n";

    const std::vector<std::uint64_t> crashed = crashedFrames();
    for (std::size_t index = 0; index < crashed.size(); ++index) {
        const std::uint64_t address = crashed[index];
        // Past the first frame the addresses are return addresses: the call
        // sits just before them.
        const std::uint64_t lookup = index == 0 ? address : address - 1;
        // Stays, with no location, for an address outside the mappings kept by the parser, such as
        // one in anonymous memory.
        std::string module = "???";
        std::string where;
        for (const Mapping& mapping : mappings) {
            if (lookup < mapping.start || lookup >= mapping.end) {
                continue;
            }
            // The path is sure to be present, as the first loop entered each mapping's path.
            Image& image = images[byPath[mapping.path]];
            // The fallback when no symbol is found: the decimal distance from the module's lowest
            // address, so 0x1500 in a module starting at 0x1000 gives "+ 1280".
            module = baseName(mapping.path);
            where = module + " + " + std::to_string(address - image.start);
            if (TqElfSymbols* elf = image.elf()) {
                // Symbols are found by the file's own addresses, not by where it was loaded, so
                // the address first becomes a file offset. With a mapping at 0x7000 of offset
                // 0x1000, lookup 0x7234 is file offset 0x1234.
                const auto virtualAddress =
                    elf->addressOfFileOffset(lookup - mapping.start + mapping.offset);
                // Adding address - lookup puts back the byte taken off for return addresses, so
                // the printed offset matches the printed address.
                if (auto symbol = virtualAddress ? elf->symbolAt(*virtualAddress) : std::nullopt) {
                    where =
                        symbol->name + " + " + std::to_string(symbol->offset + (address - lookup));
                }
            }
            break;
        }
        char prefix[96];
        // A module name longer than 32 characters pushes the address column to the right; the
        // buffer cuts very long ones.
        std::snprintf(prefix, sizeof(prefix), "%-4zu%-32s", index, module.c_str());
        out += prefix;
        out += hex(address) + " " + where + '\n';
    }

    out += "\nBinary Images:\n";
    // By reference, because elf() stores the symbols it opens in the image; modules without a
    // crashed frame are first opened here.
    for (Image& image : images) {
        if (!image.executable) {
            continue;  // data files the process had mapped
        }
        char range[96];
        // The printed end is inclusive: the span 0x1000–0x5000 shows as 0x1000 - 0x4fff.
        std::snprintf(range, sizeof(range), "%18s - %18s  ", hex(image.start, 1).c_str(),
                      hex(image.end - 1, 1).c_str());
        out += range;
        out += baseName(image.path) + " " + architecture();
        if (TqElfSymbols* elf = image.elf(); elf && !elf->buildId().empty()) {
            out += "  <" + elf->buildId() + ">";
        }
        out += " " + image.path + '\n';
    }
    return out;
}
