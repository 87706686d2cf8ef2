/*
 * Loads the certificates and keys of the development server from one folder and makes those that
 * are missing. The test CA comes first, because the two server certificates are signed by it; the
 * packet key pair stands apart and signs itself. Clients hold copies of the CA and the packet
 * certificate, so a damaged pair of those stops the start, while a server certificate that does
 * not fit is simply made again. On success the result holds the file paths, the packet private key
 * and the packet certificate as base64.
 */
#include "TqDevCertificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "Platform/TqBase64.h"
#include "Platform/TqFileIO.h"
#include "TqProtocol/Util/QrLog.h"

namespace fs = std::filesystem;

namespace {

// Deleters that let unique_ptr own OpenSSL objects, so that every early return below releases
// them.
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using CertPtr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Days of validity: the longer span is for the CA and the packet certificate, the shorter for the
// server certificates.
constexpr long kCaDays = 3650;
constexpr long kLeafDays = 825;

// The pointer leads into the BIO's own memory, so the text is copied out before the caller frees
// the BIO.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string certPem(X509* cert) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    return bioText(bio.get());
}

std::string keyPem(EVP_PKEY* key) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    return bioText(bio.get());
}

// Null stands for both a missing and an unreadable certificate; pairDamage tells them apart by
// looking for the files. Only the first certificate of a file is read, which matters for the
// server files, where the CA follows.
CertPtr readCert(const fs::path& file) {
    auto text = tq::readSmallFile(file, 1 << 20);
    if (!text) {
        return nullptr;
    }
    // The BIO reads `text` in place without copying. It is declared after the text and so is
    // destroyed before it.
    std::unique_ptr<BIO, BioFree> bio(
        BIO_new_mem_buf(text->data(), static_cast<int>(text->size())));
    return CertPtr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

KeyPtr readKey(const fs::path& file) {
    auto text = tq::readSmallFile(file, 1 << 20);
    if (!text) {
        return nullptr;
    }
    std::unique_ptr<BIO, BioFree> bio(
        BIO_new_mem_buf(text->data(), static_cast<int>(text->size())));
    return KeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

// What is wrong with a certificate and its key as found on disk: nothing
// when both are sound and match, or when both are missing (a first start).
std::string pairDamage(const fs::path& certFile, const fs::path& keyFile, X509* cert,
                       EVP_PKEY* key) {
    // With an error code the checks do not throw; a file that cannot be examined counts as not
    // there.
    std::error_code ec;
    const bool certThere = fs::exists(certFile, ec);
    const bool keyThere = fs::exists(keyFile, ec);
    if (!certThere && !keyThere) {
        return {};
    }
    // Half a pair is damage, not a first start. The message names the missing file first and the
    // one that was found second.
    if (!certThere || !keyThere) {
        return (certThere ? keyFile : certFile).string() + " is missing beside " +
               (certThere ? certFile : keyFile).string();
    }
    if (!cert) {
        return certFile.string() + " is damaged: no PEM certificate can be read from it";
    }
    if (!key) {
        return keyFile.string() + " is damaged: no PEM private key can be read from it";
    }
    // Both files may be readable and still not belong together, for instance when only one of them
    // was replaced.
    if (X509_check_private_key(cert, key) != 1) {
        return keyFile.string() + " is not the key of " + certFile.string();
    }
    return {};
}

bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    // The context gives the extension code the issuer and the subject, from which values such as
    // "hash" and "keyid:always" are worked out.
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!extension) {
        return false;
    }
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    // X509_add_ext stores its own copy, so this one is freed whether or not adding succeeded.
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate for `key` named `commonName`, signed by `issuerKey` (itself
// when `issuer` is null).
CertPtr makeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                 long days, bool isCa, const char* altNames) {
    CertPtr cert(X509_new());
    if (!cert) {
        return nullptr;
    }
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    std::uint8_t serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clears the top bit, for example 0xFF to 0x7F. A DER integer with that bit set would need an
    // extra zero byte in front to stay positive.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    // Starting an hour in the past lets clients whose clock runs slightly behind accept a new
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
    // This name belongs to the certificate: the entries are added in place and it must not be
    // freed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Tuqora development server"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Has to follow the two entries above, because a certificate that signs itself takes its
    // finished subject as the issuer.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    // The key must be set before the extensions, since the subject key identifier is a hash of it.
    X509_set_pubkey(cert.get(), key);
    X509* signer = issuer ? issuer : cert.get();
    // The subject identifier goes first: in a certificate that signs itself, the authority
    // identifier is taken from it.
    bool ok = addExtension(cert.get(), signer, NID_subject_key_identifier, "hash") &&
              addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (isCa) {
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
             addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    }
    // Alternative names mark a TLS server certificate. The CA and the packet certificate pass null
    // and get none of these three.
    if (altNames) {
        ok = ok && addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature") &&
             addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
             addExtension(cert.get(), signer, NID_subject_alt_name, altNames);
    }
    // Signing comes last because the signature covers everything set above. X509_sign returns the
    // signature's length, and 0 on failure.
    if (!ok || X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) {
        return nullptr;
    }
    return cert;
}

// Mode 0600: only the owner of the file can read a private key.
bool writePrivate(const fs::path& file, const std::string& text) {
    return tq::writeFileAtomically(file, text, 0600);
}

// Mode 0644: certificates are meant to be handed out, so everyone may read them.
bool writePublic(const fs::path& file, const std::string& text) {
    return tq::writeFileAtomically(file, text, 0644);
}

}  // namespace

void TqDevCertificates::PkeyFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

TqDevCertificates::~TqDevCertificates() = default;
TqDevCertificates::TqDevCertificates(TqDevCertificates&&) noexcept = default;
TqDevCertificates& TqDevCertificates::operator=(TqDevCertificates&&) noexcept = default;

// Works in a fixed order: CA, server certificates, packet pair. Any failure returns nothing with
// the reason in `error`; files already written by then stay and are picked up on the next start.
std::optional<TqDevCertificates> TqDevCertificates::loadOrCreate(const fs::path& folder,
                                                                 std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    TqDevCertificates out;
    out.caFile_ = folder / "ca.pem";
    const fs::path caKeyFile = folder / "ca-key.pem";
    out.serverCertFile_ = folder / "server.pem";
    out.serverKeyFile_ = folder / "server-key.pem";
    out.otherHostCertFile_ = folder / "other-host.pem";
    out.otherHostKeyFile_ = folder / "other-host-key.pem";
    out.packetCertFile_ = folder / "packet-cert.pem";
    const fs::path packetKeyFile = folder / "packet-key.pem";
    const fs::path packetBase64File = folder / "packet-cert.b64";

    CertPtr ca = readCert(out.caFile_);
    KeyPtr caKey = readKey(caKeyFile);
    std::string damage = pairDamage(out.caFile_, caKeyFile, ca.get(), caKey.get());
    if (!damage.empty()) {
        error = damage +
                ". Clients trust this test CA (TQ_CA_FILE): a new one made now would fail every "
                "client that holds the old one, so none is made. To start with a new CA, stop "
                "the server, delete both files (or the whole certs folder) and give clients the "
                "new " +
                out.caFile_.string();
        return std::nullopt;
    }
    // With no damage reported, a missing certificate can only mean that both files are absent, so
    // this is a first start.
    const bool newCa = !ca;
    if (newCa) {
        caKey.reset(EVP_EC_gen("P-256"));
        ca = caKey ? makeCert(caKey.get(), "Tuqora development CA", nullptr, caKey.get(), kCaDays,
                              true, nullptr)
                   : nullptr;
        // The key is written before the certificate. If the second write fails, the next start
        // finds a lone key and reports it instead of quietly making another CA.
        if (!ca || !writePrivate(caKeyFile, keyPem(caKey.get())) ||
            !writePublic(out.caFile_, certPem(ca.get()))) {
            error = "cannot make the test CA in " + folder.string();
            return std::nullopt;
        }
        TQLOG_INFO("made a new test CA: %s", out.caFile_.c_str());
    }

    // A leaf certificate signed by the CA, made again when it is missing or
    // does not belong to this CA.
    auto leaf = [&](const fs::path& certFile, const fs::path& keyFile, const char* commonName,
                    const char* altNames) {
        CertPtr cert = readCert(certFile);
        KeyPtr key = readKey(keyFile);
        // An existing certificate is kept only when its key fits and this CA is its issuer. After
        // a new CA was made, neither is looked at and the pair is made again.
        if (!newCa && cert && key && X509_check_private_key(cert.get(), key.get()) == 1 &&
            X509_check_issued(ca.get(), cert.get()) == X509_V_OK) {
            return true;
        }
        key.reset(EVP_EC_gen("P-256"));
        cert =
            key ? makeCert(key.get(), commonName, ca.get(), caKey.get(), kLeafDays, false, altNames)
                : nullptr;
        // The file holds the server certificate first and the CA after it, the order in which a
        // TLS server presents its chain.
        if (!cert || !writePrivate(keyFile, keyPem(key.get())) ||
            !writePublic(certFile, certPem(cert.get()) + certPem(ca.get()))) {
            error = "cannot make the certificate " + certFile.string();
            return false;
        }
        TQLOG_INFO("made a new certificate: %s", certFile.c_str());
        return true;
    };
    // The first certificate covers the local host by name and by both loopback addresses. The
    // second is valid in every respect but its name, so a client that checks names refuses it on a
    // local connection.
    if (!leaf(out.serverCertFile_, out.serverKeyFile_, "localhost",
              "DNS:localhost,IP:127.0.0.1,IP:::1") ||
        !leaf(out.otherHostCertFile_, out.otherHostKeyFile_, "other.example",
              "DNS:other.example")) {
        return std::nullopt;
    }

    CertPtr packet = readCert(out.packetCertFile_);
    KeyPtr packetKey = readKey(packetKeyFile);
    damage = pairDamage(out.packetCertFile_, packetKeyFile, packet.get(), packetKey.get());
    // The size is checked only for a key that was read; with both files absent there is nothing to
    // measure and the pair is made below.
    if (damage.empty() && packetKey && EVP_PKEY_get_bits(packetKey.get()) != 1024) {
        damage = packetKeyFile.string() + ": not an RSA-1024 key";
    }
    if (!damage.empty()) {
        error = damage +
                ". Clients seal their packet keys and passwords with this packet certificate "
                "(TQ_SERVER_CERT, TqPacketCertificate of client.json): a new pair made now "
                "would fail every client that holds the old one, so none is made. To start "
                "with a new pair, stop the server, delete both files (or the whole certs "
                "folder) and give clients the new " +
                out.packetCertFile_.string();
        return std::nullopt;
    }
    // Empty `damage` and no certificate again mean that both files are absent.
    if (!packet) {
        packetKey.reset(EVP_RSA_gen(1024));
        // Issued by itself and not by the test CA, so replacing the CA leaves the packet pair
        // untouched.
        packet = packetKey ? makeCert(packetKey.get(), "Tuqora packet key", nullptr,
                                      packetKey.get(), kCaDays, false, nullptr)
                           : nullptr;
        if (!packet || !writePrivate(packetKeyFile, keyPem(packetKey.get())) ||
            !writePublic(out.packetCertFile_, certPem(packet.get()))) {
            error = "cannot make the packet key pair in " + folder.string();
            return std::nullopt;
        }
        TQLOG_INFO("made a new packet key pair: %s", out.packetCertFile_.c_str());
    }
    // Given a null pointer, i2d_X509 allocates the buffer itself, which is why it is released with
    // OPENSSL_free once the base64 text is made.
    unsigned char* der = nullptr;
    const int derLength = i2d_X509(packet.get(), &der);
    if (derLength <= 0) {
        error = "cannot encode the packet certificate";
        return std::nullopt;
    }
    out.packetCertBase64_ = tq::base64Encode(der, static_cast<std::size_t>(derLength));
    OPENSSL_free(der);
    // Written on each successful start from the certificate in use, so the text file follows the
    // PEM file.
    writePublic(packetBase64File, out.packetCertBase64_ + "\n");
    // The local pointer and the member have different deleter types, so ownership is handed over
    // by release and reset; the key is then freed by the member alone.
    out.packetKey_.reset(packetKey.release());
    return out;
}
