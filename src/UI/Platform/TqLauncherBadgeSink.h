#pragma once

#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <string>

#include "UI/Platform/TqBadgeSink.h"

// The count on the launcher's icon of the application: the desktop's
// launcher-entry signal on the session bus, for the application's desktop
// entry. A decimal label shows its number; an empty one hides the count.
class TqLauncherBadgeSink final : public TqBadgeSink {
public:
    static constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
    static constexpr const char* kPath = "/com/tuqora/Tuqora/LauncherEntry";
    static constexpr const char* kApplicationUri = "application://tuqora.desktop";

    void setBadgeLabel(const std::string& label) override;

    // The signal's properties for a label: "count" and "count-visible".
    static QVariantMap propertiesOf(const std::string& label);
};
