#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Gives each test a fresh, empty home: HOME and the XDG folders point into a
// temporary folder (removed afterwards) and the shared settings store is
// reopened there. Tests never touch the real home folder.
class TqTestHome : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::filesystem::path& home() const { return home_; }

private:
    std::filesystem::path home_;
};

// Makes a fresh temporary folder; the caller removes it.
std::filesystem::path tqMakeTempDir(const char* prefix = "tq-test-");

// The bytes of a file as they are; empty where it cannot be read.
std::string tqReadFile(const std::filesystem::path& path);

// The lines of a text file, without their ends; none where it cannot be read.
std::vector<std::string> tqFileLines(const std::filesystem::path& path);
