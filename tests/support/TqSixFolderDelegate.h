#pragma once

#include <filesystem>
#include <string>

#include "support/TqFakeServiceManagerDelegate.h"

// The business manager's six folder answers, each a folder of its own.
class TqSixFolderDelegate final : public TqFakeServiceManagerDelegate {
public:
    explicit TqSixFolderDelegate(const std::filesystem::path& root) {
        for (const char* name : {"temp", "download", "image", "voice", "encrypt", "decrypt"}) {
            std::filesystem::create_directories(root / name);
        }
        base = root.string() + "/";
    }
    std::string onGetDownloadTempPathWithDomain(const std::string&) override {
        return base + "temp/";
    }
    std::string onGetDownloadPathWithDomain(const std::string&) override {
        return base + "download/";
    }
    std::string onGetImagePathWithDomain(const std::string&) override { return base + "image/"; }
    std::string onGetVoicePathWithDomain(const std::string&) override { return base + "voice/"; }
    std::string onGetEncryptPathWithDomain(const std::string&) override {
        return base + "encrypt/";
    }
    std::string onGetDecryptPathWithDomain(const std::string&) override {
        return base + "decrypt/";
    }

    std::string base;
};
