#pragma once

#include "TqDB/TqPlatMgr.h"
#include "support/TqFakeServiceManagerDelegate.h"

// The business manager's folder answers (the platform registry's folders,
// whatever the domain) over the fake's other answers: for tests of the file
// transfers that write where the application would. Store tests only (it
// needs tq_store).
class TqPlatFolderDelegate final : public TqFakeServiceManagerDelegate {
public:
    explicit TqPlatFolderDelegate(TqPlatMgr& registry) : answers_(registry) {}

    std::string onGetDownloadTempPathWithDomain(const std::string& domain) override {
        return answers_.onGetDownloadTempPathWithDomain(domain);
    }
    std::string onGetDownloadPathWithDomain(const std::string& domain) override {
        return answers_.onGetDownloadPathWithDomain(domain);
    }
    std::string onGetImagePathWithDomain(const std::string& domain) override {
        return answers_.onGetImagePathWithDomain(domain);
    }
    std::string onGetVoicePathWithDomain(const std::string& domain) override {
        return answers_.onGetVoicePathWithDomain(domain);
    }
    std::string onGetEncryptPathWithDomain(const std::string& domain) override {
        return answers_.onGetEncryptPathWithDomain(domain);
    }
    std::string onGetDecryptPathWithDomain(const std::string& domain) override {
        return answers_.onGetDecryptPathWithDomain(domain);
    }

private:
    TqPlatFolderAnswers answers_;
};
