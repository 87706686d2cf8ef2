// Writes the seed corpus of the fuzz targets, made by the codec itself so
// that the seeds stay valid frames: tq_fuzz_seeds <folder>.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "FuzzSupport.h"
#include "TqProtocol/Base/TqPacketCodec.h"
#include "TqProtocol/Util/JsonText.h"

namespace fs = std::filesystem;

namespace {

tq::Bytes frame(std::uint32_t code, std::uint8_t action, std::uint8_t encrypt,
                const std::string& json, const tq::Bytes& attachment = {},
                std::uint16_t status = 0) {
    TqPackageHeader header;
    header.kwTag = TqPackageHeader::kTag;
    header.ptclVersion = 2;
    header.msgAction = action;
    header.ptclEncrypt = encrypt;
    header.seq = 17;
    header.bodyFormat = 1;
    header.bodyVersion = 2;
    header.time = 1700000000123;
    header.statusCode = status;
    header.ptclModelType = code;
    return tq::encodeFrame(header, json, attachment, tq_fuzz::key()).value();
}

void write(const fs::path& file, const tq::Bytes& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void write(const fs::path& file, const std::string& text) {
    write(file, tq::Bytes(text.begin(), text.end()));
}

}  // namespace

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

    const std::string small = R"({"stateCode":0,"stateDesc":"ok","serverTime":1700000000123})";
    const std::string items =
        R"({"stateCode":0,"count":2,"text":"消息","ids":[1,2,18446744073709551615],)"
        R"("items":[{"name":"a","id":1,"flag":1,"ratio":0.5,"data":"AAEC","children":[{"name":"b"}]}],)"
        R"("byName":{"x":{"name":"x","id":"7"}},"item":{"name":"i"},"grid":[["a","b"],[]]})";
    std::string large = R"({"stateCode":0,"text":")";
    large.append(600, 'z');
    large += R"("})";
    const std::string notify =
        R"({"userMessage":{"name":"m","id":42},"userMessages":[{"id":1},{"id":2}],"synchType":3})";
    const std::string profile =
        R"({"orgId":1,"tuqoraDomain":"corp.example","serverIp":"127.0.0.1","serverPort":0,)"
        R"("backupAddrs":"10.0.0.2:1,host:2","serverAttr":{"statFlag":1,"encryptType":3,)"
        R"("bizchartServerPort":"8443"},"clientInfo":{"clientNativeId":"ID","clientType":3},)"
        R"("EnableKnowledgeBase":"1","OuterContactLimit":"5"})";

    const tq::Bytes seeds[] = {
        frame(5101, 2, 0, small),   frame(5101, 2, 3, items),
        frame(5101, 2, 0, large),   frame(5101, 2, 2, large, tq::Bytes(40, 7)),
        frame(4201, 1, 0, notify),  frame(5201, 1, 3, notify),
        frame(3101, 2, 0, profile), frame(7108, 2, 0, "", {}, 5),
    };
    int n = 0;
    tq::Bytes stream;
    for (const auto& seed : seeds) {
        write(frames / ("frame-" + std::to_string(n)), seed);
        write(responses / ("frame-" + std::to_string(n)), seed);
        stream.insert(stream.end(), seed.begin(), seed.end());
        stream.insert(stream.end(), {0, 0, 0, 0});  // a heartbeat between frames
        ++n;
    }
    write(frames / "stream", stream);
    write(responses / "body-items", items);
    write(responses / "body-notify", notify);
    write(responses / "body-profile", profile);
    std::cout << "seeds written to " << root << "\n";
    return 0;
}
