#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

#include "UI/Platform/TqAppRelauncher.h"

// Starts the program again as a process of its own, detached, with this
// process's environment and no URL arguments. `letGo` runs first (the
// single-instance socket and its lock are released there), so that the new
// process becomes the one instance instead of handing over to this one.
class TqProcessRelauncher final : public TqAppRelauncher {
public:
    TqProcessRelauncher(std::function<void()> letGo, QString program, QStringList arguments = {});
    // This program, again.
    static QString currentProgram();

    void relaunch() override;

private:
    std::function<void()> letGo_;
    QString program_;
    QStringList arguments_;
};
