/*
 * Walks through a password login as a client and reports each step on a stream. tqDevTryLogin
 * reads client.json, asks the directory server for the organisations of a mobile number, then
 * connects to the chosen one and logs in; a failed step ends the run with 1. The two servers are
 * spoken to over separate TqDevClient connections, each with its own handshake step before its
 * first request. With `stay`, control passes on to stayLoggedIn, which handles pushes until a
 * heartbeat cannot be sent.
 */
#include "TqDevTryLogin.h"

#include <ostream>

#include "Platform/TqFileIO.h"
#include "TqDevClient.h"
#include "TqDevCommands.h"
#include "TqDevCrypto.h"
#include "TqDevJson.h"

using json = nlohmann::ordered_json;

namespace {

// Missing and wrongly typed fields both give an empty string. find returns end() for a value that
// is no object, so a null answer may be passed in.
std::string stringField(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// -1 stands for a missing or non-integer field, and the callers' tests rely on it: as a stateCode
// it is not 0 and counts as refused, as a port it is out of range, as an encryptType it means no
// handshake.
long long integerField(const json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number_integer() ? found->get<long long>() : -1;
}

// "refused: state 2 (密码错误)", or why no answer came.
std::string refusal(const json& answer, const TqDevClient& client) {
    // A reply without a body is turned into null by the server list step, so the reason has to
    // come from the client's own error text.
    if (!answer.is_object()) {
        return "no answer: " + client.error();
    }
    return "refused with state " + std::to_string(integerField(answer, "stateCode")) + " (" +
           stringField(answer, "stateDesc") + ")";
}

// The key handshake where the server asks for it; false (told on `out`) when it fails.
bool handshake(TqDevClient& client, const std::string& packetCertificate, long long encryptType,
               int& step, std::ostream& out) {
    // A missing encryptType arrives as -1 and is treated like 0: success, with setEncrypt not
    // called.
    if (encryptType <= 0) {
        out << "[" << ++step << "] No key handshake: this organisation sends plain packets.\n";
        return true;
    }
    out << "[" << ++step << "] Key handshake (" << tqdev::kInitConnection
        << "), a new seed sealed with the packet certificate: " << std::flush;
    const int code = client.handshake(packetCertificate);
    if (code != 0) {
        // A negative code means that no answer came and client.error() tells why; a positive one
        // is the server's state.
        out << (code < 0 ? "no answer: " + client.error()
                         : "refused with state " + std::to_string(code))
            << "\n";
        return false;
    }
    // Comes after the handshake has succeeded, because there is no agreed packet key before that.
    client.setEncrypt(static_cast<std::uint8_t>(encryptType));
    out << "packet key agreed; packets are now enciphered (type " << encryptType << ").\n";
    return true;
}

// Prints and acknowledges what the server pushes, with a heartbeat after a
// minute of silence, until the server closes the connection.
int stayLoggedIn(TqDevClient& org, std::ostream& out) {
    out << "Staying logged in: pushes to this connection show below and are acknowledged. "
        << "Ctrl-C ends it." << std::endl;
    const tq::Bytes heartbeat(4, 0);
    for (;;) {
        const auto pushed = org.nextNotification(std::chrono::seconds(60));
        // Silence leads to a heartbeat, and a heartbeat that cannot be sent is the only way out of
        // the loop. That ending counts as normal, hence 0.
        if (!pushed) {
            if (!org.sendBytes(heartbeat)) {
                out << "The server closed the connection.\n";
                return 0;
            }
            continue;
        }
        // A push without a body becomes null: neither key is found below, and it is acknowledged
        // with no extra fields.
        const json body = pushed->body ? *pushed->body : json();
        out << "Push " << pushed->ptclModelType << " (seq " << pushed->seq << "): " << body.dump()
            << std::endl;
        // The message pushes are acknowledged by the ids they carry.
        json fields = json::object();
        if (const auto message = body.find("userMessage");
            message != body.end() && message->is_object() && message->contains("id")) {
            fields["userMessageId"] = (*message)["id"];
        } else if (const auto messages = body.find("userMessages");
                   messages != body.end() && messages->is_array()) {
            fields["userMessageIdList"] = json::array();
            // A message without an id puts null in the list, so the ids keep the positions of
            // their messages.
            for (const auto& each : *messages) {
                fields["userMessageIdList"].push_back(each.is_object() ? each.value("id", json())
                                                                       : json());
            }
        }
        org.acknowledge(*pushed, std::move(fields));
    }
}

}  // namespace

int tqDevTryLogin(const TqDevTryLoginOptions& options, std::ostream& out) {
    const auto configFile = options.stateDir / "client.json";
    const auto configText = tq::readSmallFile(configFile, 1 << 20);
    // A missing file, text that does not parse and JSON that is no object all end in the same
    // message below.
    const auto config = configText ? tqDevParseJson(*configText) : std::nullopt;
    if (!config || !config->is_object()) {
        out << "Cannot read " << configFile.string()
            << ": start the server first (make run), with the same --state-dir.\n";
        return 1;
    }
    const std::string caFile = stringField(*config, "TqCaFile");
    const std::string packetCertificate = stringField(*config, "TqPacketCertificate");
    const auto dirPort = integerField(*config, "TqDirSslPort");
    out << "Trying a password login as " << options.mobile << " against the dev server of "
        << configFile.string() << ".\n";

    // Counted across the whole run: handshake takes it by reference, so its lines carry on the
    // numbering.
    int step = 0;
    TqDevClient directory;
    out << "[" << ++step << "] Directory server 127.0.0.1:" << dirPort
        << " over TLS, its certificate checked against " << caFile << ": " << std::flush;
    // The range is tested before the cast to 16 bits, which would turn 65537 into port 1.
    if (dirPort <= 0 || dirPort > 65535 ||
        !directory.connect(static_cast<std::uint16_t>(dirPort), true, caFile)) {
        out << "cannot connect (" << directory.error() << "). Is the server running?\n";
        return 1;
    }
    out << "connected.\n";
    // No server has named an encryptType yet, so the directory handshake uses the fixed type 3;
    // the organisation's type comes later from its serverAttr.
    if (!handshake(directory, packetCertificate, 3, step, out)) {
        return 1;
    }
    out << "[" << ++step << "] Server list (" << tqdev::kQueryRealServerList << ") for "
        << options.mobile << ": " << std::flush;
    auto list = directory.request(
        tqdev::kQueryRealServerList,
        TqDevClient::requestBody(
            "TqDomainMobile",
            {{"secretMobile", tqdev::md5Hex(options.mobile)},
             {"clientNativeId", TqDevClient::seal(packetCertificate, TqDevClient::nativeId())}}));
    // Must live until the login is over, because `chosen` and `attributes` below refer into it.
    const json listAnswer = list && list->body ? *list->body : json();
    if (integerField(listAnswer, "stateCode") != 0 || !listAnswer.contains("serverList") ||
        !listAnswer["serverList"].is_array()) {
        out << refusal(listAnswer, directory) << "\n";
        return 1;
    }
    const json* chosen = nullptr;
    out << listAnswer["serverList"].size() << " organisation(s):";
    for (const auto& org : listAnswer["serverList"]) {
        out << " " << stringField(org, "tuqoraDomain") << " \"" << stringField(org, "orgName")
            << "\"";
        // The loop goes on after a match so that each organisation is printed; `!chosen` keeps the
        // first match, which with an empty domain is the first entry.
        if (!chosen &&
            (options.domain.empty() || stringField(org, "tuqoraDomain") == options.domain)) {
            chosen = &org;
        }
    }
    out << ".\n";
    if (!chosen || !chosen->contains("serverAttr") || !(*chosen)["serverAttr"].is_object()) {
        out << "No organisation " << options.domain << " for " << options.mobile << ".\n";
        return 1;
    }
    const std::string domain = stringField(*chosen, "tuqoraDomain");
    const json& attributes = (*chosen)["serverAttr"];
    const auto orgPort = integerField(attributes, "sslPort");

    TqDevClient org;
    out << "[" << ++step << "] " << domain << ", 127.0.0.1:" << orgPort
        << " over TLS: " << std::flush;
    if (orgPort <= 0 || orgPort > 65535 ||
        !org.connect(static_cast<std::uint16_t>(orgPort), true, caFile)) {
        out << "cannot connect (" << org.error() << ").\n";
        return 1;
    }
    out << "connected.\n";
    if (!handshake(org, packetCertificate, integerField(attributes, "encryptType"), step, out)) {
        return 1;
    }
    out << "[" << ++step << "] Server random (7101), then the password login (3106) with the "
        << "salted password form, auth token and session key: " << std::flush;
    const json login = org.passwordLogin(domain, options.mobile, options.password,
                                         stringField(*chosen, "serverIdentity"));
    // Only an explicit stateCode of 0 is a login; an answer without one reads as -1 and is
    // reported as refused.
    if (integerField(login, "stateCode") != 0) {
        out << refusal(login, org) << "\n";
        return 1;
    }
    out << "logged in as user " << integerField(login, "userId") << " ("
        << stringField(login, "userUniId") << "); the session id is kept secret.\n"
        << "Logged in. The server's terminal shows each request; the frames it read and sent: "
        << "curl -s " << stringField(*config, "TqDevServerControl") << "/frames\n";
    return options.stay ? stayLoggedIn(org, out) : 0;
}
