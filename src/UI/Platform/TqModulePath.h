#pragma once

#include <QtCore/QCoreApplication>

#include <filesystem>
#include <system_error>

namespace tq {

// Where a module of ours that the program opens at first use lies: beside
// the program once installed, else where the build put it.
inline std::filesystem::path modulePath(const char* name, const char* buildPath) {
    std::filesystem::path path =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / name;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        path = buildPath;
    }
    return path;
}

}  // namespace tq
