/*
 * Tests set_aside_settings, which moves settings.json in a folder to a name built from a given
 * time, and the command that wraps it. Each test runs in a fresh folder named after the process id
 * and test name, removed afterwards.
 */
#include "app/settings_aside.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace veldrane {
namespace {

namespace fs = std::filesystem;

class SettingsAside : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("settings_aside_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears any folder a crashed earlier run left under the same name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
  // 2026-12-14 05:12:00 UTC
  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::from_time_t(1797225120);
};

TEST_F(SettingsAside, NoFileRepliesNothing) {
  auto r = set_aside_settings(dir_, now_);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_FALSE(r.value().has_value());
}

TEST_F(SettingsAside, RenamesUnderTheTimeAndKeepsTheContent) {
  write("settings.json", "{ broken");
  auto r = set_aside_settings(dir_, now_);
  ASSERT_TRUE(r.ok()) << r.error().message;
  ASSERT_TRUE(r.value().has_value());
  // The name embeds the fixed time now_, so it is predictable; the file moves with its content
  // untouched.
  EXPECT_EQ(*r.value(), "settings.set-aside-20261214-051200.json");
  EXPECT_FALSE(fs::exists(dir_ / "settings.json"));
  EXPECT_EQ(read(*r.value()), "{ broken");
}

TEST_F(SettingsAside, NeverOverwritesAnEarlierSetAsideFile) {
  write("settings.set-aside-20261214-051200.json", "first");
  write("settings.json", "second");
  auto r = set_aside_settings(dir_, now_);
  ASSERT_TRUE(r.ok()) << r.error().message;
  // When the time-based name is taken, a -2 suffix goes before .json and the earlier file keeps
  // its content.
  EXPECT_EQ(*r.value(), "settings.set-aside-20261214-051200-2.json");
  EXPECT_EQ(read("settings.set-aside-20261214-051200.json"), "first");
  EXPECT_EQ(read(*r.value()), "second");
}

TEST_F(SettingsAside, CommandRepliesTheNameOrNull) {
  CommandTable table;
  AppServices services;
  services.data_dir = dir_;
  register_settings_aside_command(table, services);
  Caller caller{"main", nullptr, nullptr};

  auto none = table.invoke("set_aside_settings", caller, Json::object());
  ASSERT_TRUE(none.ok());
  // The command replies null when there was nothing to move, and the new file name as a string
  // otherwise.
  EXPECT_TRUE(std::get<Json>(none.value()).is_null());

  write("settings.json", "{}");
  auto moved = table.invoke("set_aside_settings", caller, Json::object());
  ASSERT_TRUE(moved.ok());
  const Json& name = std::get<Json>(moved.value());
  ASSERT_TRUE(name.is_string());
  EXPECT_TRUE(fs::exists(dir_ / name.get<std::string>()));
}

}  // namespace
}  // namespace veldrane
