/*
 * Gives a test class derived from it a private temporary folder in folder_, and a helper that puts
 * files into it.
 */
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace mirtolex_console::diagnostics {

// A fresh, empty log folder for each test, removed afterwards.
class LogFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id, suite and test name all go into the path, so tests running at once in
        // separate processes don't delete each other's files.
        folder_ = std::filesystem::temp_directory_path() /
                  ("mzx-diagnostics-" + std::to_string(::getpid()) + "-" + test->test_suite_name() +
                   "-" + test->name());
        // A run that died before TearDown may have left files here under a process id that has
        // since been reused.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_ / name, std::ios::binary) << bytes;
    }

    std::filesystem::path folder_;
};

}  // namespace mirtolex_console::diagnostics
