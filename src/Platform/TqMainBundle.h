#pragma once

#include <filesystem>
#include <string>

#include "Platform/TqExport.h"

// The values a desktop bundle's information dictionary carries: the
// application's identifier, its version for people and its build number.
// Fixed at build time; reports and uploads send them.
class TQ_EXPORT TqMainBundle {
public:
    static std::string bundleIdentifier();    // "com.tuqora.Tuqora"
    static std::string shortVersionString();  // the version, "4.0.4"
    static std::string bundleVersion();       // the build number, "601441"
    static std::string displayName();         // the name users see, "Tuqora"
    // Where users ask for more than their organisation allows (the member
    // picker's limit): one address for every organisation.
    static std::string supportContactAddress();

    // The application's resources: the folder "resources" beside the
    // executable ("./resources" when the executable cannot be found).
    static std::filesystem::path resourcesDirectory();
};
