#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;

// The key material the dev server makes at its first start and reuses
// afterwards: a test CA, a TLS certificate for localhost, 127.0.0.1 and ::1
// signed by it, one for another host name, and the RSA-1024 key pair whose certificate the client
// uses to encrypt its packet-key seed and passwords for the server.
class TqDevCertificates {
public:
    ~TqDevCertificates();
    TqDevCertificates(TqDevCertificates&&) noexcept;
    TqDevCertificates& operator=(TqDevCertificates&&) noexcept;

    // Loads the files of `folder`, making the CA and the packet key pair when
    // they are missing (a first start) and the TLS certificates when they
    // are missing, unreadable or not of this CA. A damaged CA or packet key
    // pair (one file of a pair missing, unreadable, or a key that is not the
    // certificate's) is not made anew, since clients hold them: nothing
    // then, and in `error` the file, the fault and how to start afresh; the
    // same when making fails.
    static std::optional<TqDevCertificates> loadOrCreate(const std::filesystem::path& folder,
                                                         std::string& error);

    const std::filesystem::path& caFile() const { return caFile_; }
    const std::filesystem::path& serverCertFile() const { return serverCertFile_; }
    const std::filesystem::path& serverKeyFile() const { return serverKeyFile_; }
    // A certificate of the same CA for "other.example" only: what a server
    // shows when it is not the host the client asked for.
    const std::filesystem::path& otherHostCertFile() const { return otherHostCertFile_; }
    const std::filesystem::path& otherHostKeyFile() const { return otherHostKeyFile_; }
    // The packet certificate as one line of base64 DER, as the client keeps it.
    const std::string& packetCertificateBase64() const { return packetCertBase64_; }
    const std::filesystem::path& packetCertificateFile() const { return packetCertFile_; }
    EVP_PKEY* packetKey() const { return packetKey_.get(); }

private:
    struct PkeyFree {
        void operator()(EVP_PKEY* key) const;
    };
    TqDevCertificates() = default;

    std::filesystem::path caFile_;
    std::filesystem::path serverCertFile_;
    std::filesystem::path serverKeyFile_;
    std::filesystem::path otherHostCertFile_;
    std::filesystem::path otherHostKeyFile_;
    std::filesystem::path packetCertFile_;
    std::string packetCertBase64_;
    std::unique_ptr<EVP_PKEY, PkeyFree> packetKey_;
};
