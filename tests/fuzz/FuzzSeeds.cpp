// Writes the seed corpus of the fuzz targets, made by the codec itself so
// that the seeds stay valid frames: tq_fuzz_seeds <folder>.
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "Platform/TqBase64.h"
#include "TqDevCrypto.h"
#include "TqProtocol/Base/TqPacketCodec.h"
#include "TqProtocol/Util/JsonText.h"

namespace fs = std::filesystem;

namespace {

// Fills a header from the arguments, then has the codec encode it with the body text and
// attachment. The key is the one the targets pass when they decrypt, so the encrypted seeds
// (encrypt 2 and 3) are made with the key they are read with. The code goes into ptclModelType,
// which decides what type a notification is converted to.
tq::Bytes frame(std::uint32_t code, std::uint8_t action, std::uint8_t encrypt,
                const std::string& json, const tq::Bytes& attachment = {},
                std::uint16_t status = 0) {
    TqPackageHeader header;
    header.kwTag = TqPackageHeader::kTag;
    header.ptclVersion = 2;
    header.msgAction = action;
    header.ptclEncrypt = encrypt;
    // Sequence number and time are constants, so no header field depends on when the tool runs.
    header.seq = 17;
    header.bodyFormat = 1;
    header.bodyVersion = 2;
    header.time = 1700000000123;
    header.statusCode = status;
    header.ptclModelType = code;
    return tq::encodeFrame(header, json, attachment, tq_fuzz::key()).value();
}

// Replaces a file that is already there, so a second run into the same folder is fine. The folder
// itself must exist, because an ofstream creates none; callers run create_directories first. The
// stream is a temporary, closed at the end of the statement, so the file is written out before the
// next seed starts.
void write(const fs::path& file, const tq::Bytes& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Copies by length and not up to a NUL, which matters for the voice seeds: their size fields and
// samples contain zero bytes.
void write(const fs::path& file, const std::string& text) {
    write(file, tq::Bytes(text.begin(), text.end()));
}

// An input of the dev server target: the listener's index, then the frames.
tq::Bytes onListener(const char* listener, const std::vector<tq::Bytes>& frames) {
    // The target takes the first byte modulo the number of listeners, and an index below that
    // number maps to itself: "dir.tls" is entry 3, so the input starts with byte 3, and 3 % 5 is 3
    // again. The name must be one of kDevServerListeners; otherwise no index is written and the
    // first byte of the first frame would choose the listener.
    tq::Bytes input;
    for (std::size_t i = 0; i < tq_fuzz::kDevServerListeners.size(); ++i) {
        // Compared as string_view, since two const char pointers would compare addresses and not
        // text.
        if (std::string_view(tq_fuzz::kDevServerListeners[i]) == listener) {
            input.push_back(static_cast<std::uint8_t>(i));
        }
    }
    // The frames follow each other without separators; the target sends them all on one
    // connection, so later frames meet whatever state the earlier ones left there.
    for (const auto& bytes : frames) {
        input.insert(input.end(), bytes.begin(), bytes.end());
    }
    return input;
}

// Balanced arrays with nothing inside: nested(3) is [[[]]], and nested(50'000) is a valid JSON
// text of 100,000 bytes.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Voice files: AMR-NB frames of every type (their payloads a pattern), an
// AMR-WB file of several modes, and WAVs of 16 and 20-byte format chunks.
void writeVoiceSeeds(const fs::path& folder) {
    fs::create_directories(folder);
    // The magic is taken by value and doubles as the output buffer. Each pair is a frame type and
    // the number of payload bytes after its header byte.
    const auto frames = [](std::string magic, std::initializer_list<std::pair<int, int>> types) {
        for (const auto& [type, payload] : types) {
            // The header byte holds the type from bit 3 upwards and sets bit 2, the quality flag:
            // type 7 gives 7 * 8 + 4 = 60, or 0x3C.
            magic.push_back(static_cast<char>(type << 3 | 0x04));
            for (int i = 0; i < payload; ++i) {
                // Only the low byte is kept, so the pattern wraps: a type 7 payload starts 7, 44,
                // 81, and its byte at i = 7 is 266 - 256 = 10.
                magic.push_back(static_cast<char>(i * 37 + type));
            }
        }
        return magic;
    };
    // Types 15 and 12 have no payload, so the next header byte follows theirs at once. The file is
    // 6 bytes of magic, 10 headers and 114 payload bytes, 130 in all.
    write(folder / "narrow", frames("#!AMR\n", {{7, 31},
                                                {7, 31},
                                                {0, 12},
                                                {8, 5},
                                                {15, 0},
                                                {9, 6},
                                                {10, 5},
                                                {11, 5},
                                                {12, 0},
                                                {4, 19}}));
    // The same type number means another length here than in the narrow file: type 8 takes 60
    // bytes instead of 5. That is why the lengths are passed in and not derived from the type.
    write(folder / "wide", frames("#!AMR-WB\n", {{8, 60}, {1, 23}, {9, 5}, {14, 0}, {2, 32}}));
    // Writes the low bytes of a value, lowest first, as RIFF wants them: le(800, 4) is 20 03 00 00
    // in hex. Higher bytes are dropped.
    const auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<char>(value >> (8 * i)));
        }
        return out;
    };
    for (const std::uint32_t format : {16U, 20U}) {
        std::string samples;
        for (int i = 0; i < 400; ++i) {
            // Two bytes for each of the 400 samples make the 800 that the data chunk announces.
            // Values past 16 bits wrap: i = 66 gives 65802, stored as 266.
            samples += le(static_cast<std::uint32_t>(i * 997), 2);
        }
        // The format fields say PCM, one channel, 8000 samples and 16000 bytes a second, 2 bytes a
        // block, 16 bits a sample. They fill 16 bytes, so the 20-byte variant needs four zero
        // bytes more. The LIST chunk before the data has an odd length of 3; its pad byte is
        // written but not counted, as RIFF requires, and a reader that forgets it looks for the
        // data chunk one byte early.
        const std::string body = "WAVEfmt " + le(format, 4) + le(1, 2) + le(1, 2) + le(8000, 4) +
                                 le(16000, 4) + le(2, 2) + le(16, 2) +
                                 std::string(format - 16, '\0') + "LIST" + le(3, 4) + "abc" +
                                 std::string(1, '\0') + "data" + le(800, 4) + samples;
        // The RIFF size leaves out the tag and the size field: 848 for the 16-byte format chunk
        // and 852 for the other, in files of 856 and 860 bytes.
        write(folder / ("wav-" + std::to_string(format)),
              "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body);
    }
}

// Deep bodies, members of the wrong type, a login and its follow-ups, on
// the directory server and on the plain organisation (no handshake there).
void writeDevServerSeeds(const fs::path& folder) {
    fs::create_directories(folder);
    constexpr const char* kDir = "dir.plain";
    constexpr const char* kBeta = "beta.tuqora.test.plain";
    const std::string domain = R"("recordDomain":"beta.tuqora.test","orgId":0)";
    // Makes an unencrypted request with action 1 whose body always ends in the domain members. The
    // comma is added only after other members, so request(9999, "") still gives a valid object.
    const auto request = [&](std::uint32_t code, const std::string& members) {
        return frame(code, 1, 0, "{" + members + (members.empty() ? "" : ",") + domain + "}");
    };
    // The password login of a demo user as the client sends it, unsalted.
    const auto form = tq::base64Encode(tqdev::passwordHash("demo1234"));
    // The token is computed from this text and the timestamp, the session key from this text
    // alone, and the body carries both values. Change them here and not inside the object, or the
    // derived members no longer match.
    const std::string random = "0123456789abcdef0123";
    const std::uint64_t timestamp = 1700000000123;
    // An ordered_json dumps its members in the order written here, where a plain json would sort
    // them by name. The token takes the base64 form as text, while the session key takes the bytes
    // decoded from it.
    const nlohmann::ordered_json login = {
        {"loginName", "13800000004"},
        {"random", random},
        {"allowPush", 1},
        {"timestamp", timestamp},
        {"authToken", tqdev::authToken(random, timestamp, form)},
        {"isSecLogin", 0},
        {"serverIdentity", "beta-01"},
        {"pwdMD5WithSValue", form},
        {"sessionKey",
         tq::base64Encode(tqdev::sessionKeyFor(tq::base64Decode(form).value(), random))},
        {"recordDomain", "beta.tuqora.test"}};
    // Each body parses as JSON; what is off is the kind or range of a value, such as a number for
    // sessionId, an array for loginName or a batchSize of -1. The last two bodies are not objects
    // at all, so they go through frame directly, as request would wrap them in braces.
    const std::vector<tq::Bytes> mistyped = {
        request(3105, R"("sessionId":5)"),
        request(3105, R"("sessionId":"x","random":5,"timestamp":"1","authToken":[])"),
        request(3102, R"("sessionId":["x"])"),
        request(3106, R"("loginName":5,"pwdMD5WithSValue":{})"),
        request(7101, R"("loginName":[])"),
        request(4108, R"("sessionId":"x","lastSynchTimeList":5)"),
        request(4108, R"("sessionId":"x","lastSynchTimeList":[{"itemName":5,"itemValue":0}])"),
        request(14127, R"("sessionId":"x","isLoadToRoot":"1")"),
        request(2109, R"("sessionId":"x","userUniId":20001)"),
        request(4102, R"("sessionId":"x","lastSynchTime":"0","batchSize":-1)"),
        frame(1123, 1, 0, "5"),
        frame(1123, 1, 0, "[]"),
    };
    // The pair's first half becomes the file name, so it must be unique here. Bytes(4, 0) in round
    // brackets is four zero bytes, the heartbeat; in braces it would be the two bytes 4 and 0. The
    // login seed keeps the order of a client: ask about the login name, log in, then send the
    // follow-ups.
    const std::vector<std::pair<std::string, tq::Bytes>> seeds = {
        {"deep-gzipped", onListener(kDir, {frame(1123, 1, 0, nested(50'000))})},
        {"deep-objects",
         onListener(
             kDir,
             {frame(1123, 1, 0, std::string(20'000, '{') + "\"a\":1" + std::string(20'000, '}'))})},
        {"deep-small", onListener(kDir, {request(1123, R"("a":)" + nested(300))})},
        {"mistyped", onListener(kBeta, mistyped)},
        {"mistyped-first", onListener(kBeta, {mistyped.front()})},
        {"login", onListener(kBeta, {request(7101, R"("loginName":"13800000004")"),
                                     frame(3106, 1, 0, login.dump()), tq::Bytes(4, 0),
                                     request(7102, R"("sessionId":"x")"),
                                     frame(5201, 2, 0, R"({"stateCode":0})")})},
        {"handshake",
         onListener(kDir, {request(7108, R"("initSeq":"AAAA","clientInfo":{})"), tq::Bytes(4, 0),
                           request(9999, ""), request(1002101, R"("operationType":"login")")})},
        {"tls-garbage", onListener("dir.tls", {tq::Bytes{0x16, 0x03, 0x01, 0x00, 0x05, 1, 2}})},
    };
    for (const auto& [name, bytes] : seeds) {
        write(folder / name, bytes);
    }
}

}  // namespace

// Needs exactly one argument and returns 2 otherwise, before touching the disk. Each subfolder of
// the root holds the corpus of one kind of target.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tq_fuzz_seeds <folder>\n";
        return 2;
    }
    const fs::path root = argv[1];
    const fs::path frames = root / "frame_decoder";
    const fs::path responses = root / "response_conversion";
    fs::create_directories(frames);
    fs::create_directories(responses);

    // The body texts below are shared: most are framed under one or more codes and also written
    // bare.
    const std::string small = R"({"stateCode":0,"stateDesc":"ok","serverTime":1700000000123})";
    // Fills the members of TqRespFuzz, some in another form than the class holds: flag is 1 for a
    // bool, and one id is the text "7" for an integer. The last of the ids is 2^64 - 1, the
    // largest value its unsigned 64-bit element can take.
    const std::string items =
        R"({"stateCode":0,"count":2,"text":"消息","ids":[1,2,18446744073709551615],)"
        R"("items":[{"name":"a","id":1,"flag":1,"ratio":0.5,"data":"AAEC","children":[{"name":"b"}]}],)"
        R"("byName":{"x":{"name":"x","id":"7"}},"item":{"name":"i"},"grid":[["a","b"],[]]})";
    // Comes to 625 bytes, nearly all one repeated letter. It is framed twice: alone, and encrypted
    // with a 40-byte attachment behind it.
    std::string large = R"({"stateCode":0,"text":")";
    large.append(600, 'z');
    large += R"("})";
    // Holds both members of TqPtclNotifyFuzz, a single item and a list. The bare text is 85 bytes
    // long, and the response target turns that length into code 9201, the one registered for this
    // class.
    const std::string notify =
        R"({"userMessage":{"name":"m","id":42},"userMessages":[{"id":1},{"id":2}],"synchType":3})";
    // Several numbers are given as text, such as bizchartServerPort and EnableKnowledgeBase. The
    // clientInfo member is what leads the response target into its client record step.
    const std::string profile =
        R"({"orgId":1,"tuqoraDomain":"corp.example","serverIp":"127.0.0.1","serverPort":0,)"
        R"("backupAddrs":"10.0.0.2:1,host:2","serverAttr":{"statFlag":1,"encryptType":3,)"
        R"("bizchartServerPort":"8443"},"clientInfo":{"clientNativeId":"ID","clientType":3},)"
        R"("EnableKnowledgeBase":"1","OuterContactLimit":"5"})";

    // The message area: a batch with a text, a picture list and a removal,
    // and the two message notifications.
    const std::string batch =
        R"({"stateCode":0,"serverSynchTime":1700000000123,"lastSynchTimeServer":0,)"
        R"("synchUserMessageCmds":[{"action":0,"clientRecId":7,"serverRecId":7,)"
        R"("recordDomain":"corp.example","userMessage":{"id":7,"messageType":2,"contentType":0,)"
        R"("direction":2,"sender":"u1","dialogId":"Qun-1@corp.example","message":"5L2g5aW9",)"
        R"("sendTime":1700000000000,"readStatus":4294967297}},{"action":0,"serverRecId":8,)"
        R"("userMessage":{"id":8,"contentType":1,"mimeType":"image/png","attachmentResId":"r",)"
        R"("attachmentName":"a.png, 1KB, 2, 3","extraContent":"[{"fileName":"a.png",)"
        R"("resourceId":"r","mimeType":"image/png","deleted":false}]"}},)"
        R"({"action":1,"serverRecId":3,"recordDomain":"corp.example"}],)"
        R"("dialogBeenReadList":[{"dialogId":"u1","lastReadMessageId":7}],)"
        R"("userMessages":[{"id":9,"message":"b2sg//4gZW5k"}],"userInfos":{"u1":"张伟"},)"
        R"("userDialogList":[{"id":1,"dialogId":"u1","dialogType":2,"dialogGroupIdList":[1]}],)"
        R"("dataItemList":[{"itemName":9,"itemValue":4294967298}]})";
    // Has a single message as well as a list, so one body serves both 5201 and 5202. The
    // readStatus 8589934593 is 2 * 2^32 + 1 and does not fit in 32 bits.
    const std::string instant =
        R"({"userMessage":{"id":11,"message":"5aW9","sender":"u2"},"mute":1,)"
        R"("userMessages":[{"id":12},{"id":13}],"messageReadItemList":[{"dialogId":"u2",)"
        R"("messageUniId":12,"readStatus":8589934593}],"messageId":12,"dialogId":"u2"})";

    // The group area: a batch with a group and its members and a removal,
    // and the members of an addition.
    const std::string groups =
        R"({"stateCode":0,"serverSynchTime":1700000000123,"lastSynchTimeServer":0,)"
        R"("serverBatchSize":1,"synchComplete":1,"synchQunCmds":[{"action":0,"serverRecId":5,)"
        R"("recordDomain":"corp.example","qun":{"id":5,"name":"研发部","dialogId":)"
        R"("Qun-5@corp.example","atReplyMeArray":[7,1],"members":[{"userUniId":"u1",)"
        R"("name":"张伟","roleCode":"QUN-CREATOR"},{"userUniId":"u2","qunId":5,)"
        R"("recordDomain":"corp.example"}],"invitedGroups":[{"id":1,"groupId":2}]}},)"
        R"({"action":1,"serverRecId":6,"recordDomain":"corp.example"}],"qunId":5,)"
        R"("recordDomain":"corp.example","inviterUserUniId":"u1","qunMembers":[{"name":"李娜"}],)"
        R"("qunMember":{"userUniId":"u3"},"userUniIds":["u2"],"messageReadRecordList":[)"
        R"({"itemName":"u2","itemValue":1700000000000}]})";

    // The position decides the file name, frame-0 to frame-13, so a new row in the middle renames
    // those after it. The last frame has an empty body and reports through status code 5 in its
    // header.
    const tq::Bytes seeds[] = {
        frame(4102, 2, 3, batch),   frame(4106, 2, 0, groups),
        frame(9202, 1, 3, groups),  frame(9207, 1, 0, groups),
        frame(5201, 1, 0, instant), frame(5202, 1, 3, instant),
        frame(5101, 2, 0, small),   frame(5101, 2, 3, items),
        frame(5101, 2, 0, large),   frame(5101, 2, 2, large, tq::Bytes(40, 7)),
        frame(4201, 1, 0, notify),  frame(5201, 1, 3, notify),
        frame(3101, 2, 0, profile), frame(7108, 2, 0, "", {}, 5),
    };
    int n = 0;
    tq::Bytes stream;
    for (const auto& seed : seeds) {
        // Both targets accept a whole frame as input, so each seed goes into both folders.
        write(frames / ("frame-" + std::to_string(n)), seed);
        write(responses / ("frame-" + std::to_string(n)), seed);
        stream.insert(stream.end(), seed.begin(), seed.end());
        stream.insert(stream.end(), {0, 0, 0, 0});  // a heartbeat between frames
        ++n;
    }
    // Only the frame decoder cuts its input into frames; the response target would take the whole
    // stream as a single frame, so it gets no copy.
    write(frames / "stream", stream);
    // Body texts on their own: both targets read them as JSON text.
    const std::pair<const char*, const std::string*> bodies[] = {
        {"body-items", &items}, {"body-notify", &notify},   {"body-profile", &profile},
        {"body-batch", &batch}, {"body-instant", &instant}, {"body-groups", &groups}};
    // Nothing is put before the text: its first byte, an opening brace, is what makes the targets
    // read the input as JSON.
    for (const auto& [name, body] : bodies) {
        write(responses / name, *body);
        write(frames / name, *body);
    }
    // These two create their own folders, which is why main does not.
    writeDevServerSeeds(root / "devserver_frames");
    writeVoiceSeeds(root / "voice_files");
    std::cout << "seeds written to " << root << "\n";
    return 0;
}
