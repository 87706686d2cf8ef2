#pragma once

// Names as an organisation's directory holds them: a common surname and one
// to three given-name characters, some with several readings, drawn from a
// fixed seed (the same names at every run).

#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace tqbench {

inline std::vector<std::string> directoryNames(std::size_t count) {
    static const std::vector<std::string> surnames = {
        "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",   "徐",  "孙",
        "马", "朱", "胡", "郭", "何", "林", "曾", "单", "区", "欧阳", "司马"};
    static const std::vector<std::string> given = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊",
                                                   "军", "洋", "勇", "艳", "杰", "娟", "涛", "明",
                                                   "超", "秀", "霞", "平", "长", "乐", "行", "重"};
    std::mt19937 random(20240601);
    std::vector<std::string> out;
    out.reserve(count);
    while (out.size() < count) {
        std::string name = surnames[random() % surnames.size()];
        const int length = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < length; ++i) {
            name += given[random() % given.size()];
        }
        out.push_back(std::move(name));
    }
    return out;
}

}  // namespace tqbench
