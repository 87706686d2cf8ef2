#pragma once

// Message JSON as the servers and the client exchange it: a batch of chat
// messages (ids, dialog ids, times, Chinese and English text, a quote or an
// attachment now and then), cut to a given size. It compresses the way
// real bodies do, not like repeated words.

#include <random>
#include <string>

namespace tqbench {

// The text of one chat message: a few phrases, sometimes with numbers.
inline std::string chatText(std::mt19937& random) {
    static const char* kPhrases[] = {
        "明天下午三点开会，请大家准时参加",
        "收到，谢谢",
        "文件已经发到群里了",
        "这个需求下周一之前能完成吗？",
        "好的",
        "我在路上，十分钟后到",
        "please review the attached draft",
        "ok",
        "项目进度更新：已完成第二阶段测试",
        "午饭一起吗？",
        "会议室改到302",
        "the build passed on all platforms",
        "合同的扫描件在附件里",
        "周报已提交",
        "客户说价格还可以再谈谈",
        "稍等，我查一下",
        "已处理",
        "新版本的安装包在共享盘",
    };
    std::string text;
    const int phrases = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < phrases; ++i) {
        if (i > 0) {
            text += random() % 2 ? "，" : " ";
        }
        text += kPhrases[random() % std::size(kPhrases)];
        if (random() % 5 == 0) {
            text += std::to_string(random() % 10000);
        }
    }
    return text;
}

inline std::string hexId(std::mt19937& random, int digits) {
    static const char* kHex = "0123456789ABCDEF";
    std::string id;
    for (int i = 0; i < digits; ++i) {
        id += kHex[random() % 16];
    }
    return id;
}

// One message object as JSON text.
inline std::string messageJson(std::mt19937& random, std::uint64_t index) {
    std::string m = R"({"userMessageId":)" + std::to_string(9100000000000000000ull + index * 7) +
                    R"(,"dialogId":"Qun-)" + std::to_string(4000000 + random() % 40) +
                    R"(@org.example.com","senderId":)" + std::to_string(100000 + random() % 300) +
                    R"(,"sendTime":)" + std::to_string(1700000000000ull + index * 1371) +
                    R"(,"contentType":)" + std::to_string(random() % 3) + R"(,"content":")" +
                    chatText(random) + R"(","clientRecordId":")" + hexId(random, 8) + "-" +
                    hexId(random, 4) + "-" + hexId(random, 4) + "-" + hexId(random, 4) + "-" +
                    hexId(random, 12) + R"(","status":2,"beenRead":)" +
                    std::to_string(random() % 2);
    if (random() % 6 == 0) {
        m += R"(,"attachment":{"resourceId":"res-)" + hexId(random, 16) +
             R"(","fileName":"报告.pdf","size":)" + std::to_string(10000 + random() % 900000) + "}";
    }
    return m + "}";
}

// A body of exactly `size` bytes (at least 64): a batch of messages with
// the base fields every request carries, closed as valid JSON.
inline std::string messageBatchJson(std::size_t size, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::string head =
        R"({"sessionId":"a4c1e2f3-5b6d-4e7f-8a9b-0c1d2e3f4a5b","recordDomain":"org.example.com","orgId":1001,"msgs":[)";
    std::string body = head;
    std::uint64_t index = 0;
    for (;;) {
        std::string next = (index == 0 ? "" : ",") + messageJson(random, index);
        if (body.size() + next.size() + 2 > size) {
            break;
        }
        body += next;
        ++index;
    }
    // Filled up to the size inside a last string, so the text stays JSON.
    const std::string tail = R"(],"pad":")";
    if (body.size() + tail.size() + 2 <= size) {
        body += tail;
        body.append(size - body.size() - 2, ' ');
        body += "\"}";
    } else {
        body.resize(head.size() - 8);
        body += R"("pad":")";
        body.append(size > body.size() + 2 ? size - body.size() - 2 : 0, ' ');
        body += "\"}";
    }
    return body;
}

}  // namespace tqbench
