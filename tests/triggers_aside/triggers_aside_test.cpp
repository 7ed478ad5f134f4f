/*
 * Tests the command that moves an unreadable triggers.json aside. It is reached both through the
 * command table by name and through set_aside_triggers with a fixed clock. Each test gets its own
 * temporary data folder. SetUp points the services at that folder before registering the commands,
 * and TearDown deletes it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/command_surface.h"
#include "app/settings_aside.h"

namespace veldrane {
namespace {

namespace fs = std::filesystem;

// An unreadable "triggers.json" is moved aside before the page saves an empty set in its place.
class TriggersAside : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep the folder apart from parallel test processes and other
    // tests. remove_all first clears whatever an interrupted earlier run left there.
    dir_ = fs::temp_directory_path() /
           ("triggers_aside_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    services_.data_dir = dir_;
    install_commands(table_, services_);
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
  Result<Reply> set_aside() {
    return table_.invoke("set_aside_triggers", Caller{"main", nullptr, nullptr}, Json::object());
  }

  fs::path dir_;
  AppServices services_;
  CommandTable table_;
};

TEST_F(TriggersAside, NoFileRepliesNull) {
  auto r = set_aside();
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_TRUE(std::get<Json>(r.value()).is_null());
}

TEST_F(TriggersAside, MovesOnlyTheTriggersFileAndKeepsItsBytes) {
  write("triggers.json", "{\"version\": 2, \"items\": [ broken");
  write("settings.json", "{}");
  auto r = set_aside();
  ASSERT_TRUE(r.ok()) << r.error().message;
  // The reply is the new file's name, which read() resolves against dir_, so it names a file
  // inside the data folder.
  const std::string name = std::get<Json>(r.value()).get<std::string>();
  EXPECT_EQ(name.rfind("triggers.set-aside-", 0), 0u) << name;
  EXPECT_FALSE(fs::exists(dir_ / "triggers.json"));
  EXPECT_EQ(read(name), "{\"version\": 2, \"items\": [ broken");
  EXPECT_EQ(read("settings.json"), "{}");
}

TEST_F(TriggersAside, TwoFilesSetAsideInOneSecondBothSurvive) {
  // Both calls pass the same instant, so the second name collides with the first. The second file
  // must then take a "-2" suffix instead of replacing the first.
  const auto now = std::chrono::system_clock::from_time_t(1797225120);
  write("triggers.json", "first");
  auto a = set_aside_triggers(dir_, now);
  write("triggers.json", "second");
  auto b = set_aside_triggers(dir_, now);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a.value(), "triggers.set-aside-20261214-051200.json");
  EXPECT_EQ(*b.value(), "triggers.set-aside-20261214-051200-2.json");
  EXPECT_EQ(read(*a.value()), "first");
  EXPECT_EQ(read(*b.value()), "second");
}

}  // namespace
}  // namespace veldrane
