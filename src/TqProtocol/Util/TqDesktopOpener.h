#pragma once

#include <filesystem>
#include <memory>
#include <string>

// Hands files and links to the desktop's own handlers. The process has one
// opener: the xdg one unless a test installed another, so that tests launch
// nothing. Callers decide what may be opened; the opener only opens.
class TqDesktopOpener {
public:
    virtual ~TqDesktopOpener();

    // Opens an absolute path or a URL with its default application; true
    // when it was handed over.
    virtual bool open(const std::string& target) = 0;
    // Shows an item in the file manager, selected where the file manager can.
    virtual bool reveal(const std::filesystem::path& item) = 0;

    static TqDesktopOpener& shared();
    // Replaces the shared opener; answers the one it replaced.
    static std::shared_ptr<TqDesktopOpener> install(std::shared_ptr<TqDesktopOpener> opener);
};

// xdg-open, and the file manager's D-Bus interface for revealing an item,
// each started as a program with an argument vector, never through a shell.
// Returns once the helper has started; a helper that exits is reaped on a
// thread of its own.
class TqXdgOpener final : public TqDesktopOpener {
public:
    bool open(const std::string& target) override;
    bool reveal(const std::filesystem::path& item) override;
};

namespace tq {

// A file URI whose path keeps only unreserved characters and "/" unescaped,
// so that no helper splits or reinterprets it.
std::string fileUri(const std::filesystem::path& path);

}  // namespace tq
