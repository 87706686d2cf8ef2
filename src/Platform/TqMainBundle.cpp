/*
 * Answers the application's fixed identity strings, the version coming from a build macro, and
 * locates its resources.
 */
#include "Platform/TqMainBundle.h"

#include <system_error>

#ifndef TQ_VERSION
#error "TQ_VERSION comes from the project version"
#endif

std::string TqMainBundle::bundleIdentifier() { return "com.tuqora.Tuqora"; }

std::string TqMainBundle::shortVersionString() { return TQ_VERSION; }

std::string TqMainBundle::bundleVersion() { return "601441"; }

std::string TqMainBundle::displayName() { return "Tuqora"; }

std::string TqMainBundle::supportContactAddress() { return "support@tuqora.com"; }

std::filesystem::path TqMainBundle::resourcesDirectory() {
    std::error_code error;
    // The link names the running binary, so the folder does not depend on the working directory;
    // only the fallback does.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return (error ? std::filesystem::path(".") : executable.parent_path()) / "resources";
}
