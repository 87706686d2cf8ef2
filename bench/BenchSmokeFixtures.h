#pragma once

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "BenchHome.h"
#include "BenchSmoke.h"

namespace tqbench {

// The demo fixtures as a benchmark reads them: in a smoke run the generated
// organisation shrinks to 2,000 members in 200 departments (a written copy).
inline std::filesystem::path smokeFixtures(const std::filesystem::path& fixtures) {
    if (!smokeRun()) {
        return fixtures;
    }
    std::ifstream in(fixtures);
    auto data = nlohmann::ordered_json::parse(in);
    for (auto& org : data["organisations"]) {
        if (org.contains("generatedTree")) {
            org["generatedTree"]["departments"] = 200;
            org["generatedTree"]["members"] = 2000;
        }
    }
    const auto file = benchHome() / "smoke-fixtures.json";
    std::ofstream(file) << data.dump();
    return file;
}

}  // namespace tqbench
