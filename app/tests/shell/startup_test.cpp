#include "shell/startup.h"

#include <gtest/gtest.h>

#include <vector>

#include "os/folders.h"
#include "selftest/self_test_plan.h"
#include "support/temp_dir.h"

namespace zelphar {
namespace {

TEST(SelfTestVariables, OnlySelfTestsCount) {
  struct Case {
    const char* name;
    bool self_test;
  };
  const Case cases[] = {
      {"ZELPHAR_SHOT", true},         {"ZELPHAR_TPKTEST", true},   {"ZELPHAR_EXPORTDIR", true},
      {"ZELPHAR_FAKE_MEM_GB", true},  {"ZELPHAR_SELTEST", true},   {"ZELPHAR_INJECT", true},
      {"ZELPHAR_TILE_POINTS", false}, {"ZELPHAR_MAXEDGES", false}, {"ZELPHAR_BORVANE_DIR", false},
      {"zelphar_shot", false},        {"ZELPHAR_", false},         {"ZELPHAR_SHOTS", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_self_test_variable(c.name), c.self_test) << c.name;
}

TEST(SelfTestVariables, EnvironmentScanReadsNamesOnly) {
  std::vector<std::string> entries = {"HOME=/x", "ZELPHAR_MAXEDGES=5000", "X=ZELPHAR_SHOT=1"};
  std::vector<char*> env;
  for (auto& e : entries) env.push_back(e.data());
  env.push_back(nullptr);
  EXPECT_FALSE(environment_has_self_test(env.data()));
  std::string empty_value = "ZELPHAR_SHOT=";  // set, even if empty
  env.insert(env.begin(), empty_value.data());
  EXPECT_TRUE(environment_has_self_test(env.data()));
  EXPECT_FALSE(environment_has_self_test(nullptr));
}

// The decision a second process would take with this environment.
StartDecision decision_in_child(std::vector<std::string> entries) {
  const int code = zos_test::exit_code_elsewhere([&] {
    std::vector<char*> env;
    for (auto& e : entries) env.push_back(e.data());
    env.push_back(nullptr);
    const StartCheck c = check_single_instance(environment_has_self_test(env.data()));
    return c.decision == StartDecision::AlreadyRunning ? 7 : 0;
  });
  return code == 7 ? StartDecision::AlreadyRunning : StartDecision::Run;
}

TEST(SingleInstance, SecondStartIsRefusedUnlessSelfTest) {
  zelphar_test::TempDir home;
  zos::set_environment_variable("USERPROFILE", std::nullopt);
  zos::set_environment_variable("HOME", home.path().c_str());
  std::vector<std::string> plain = {"PATH=/usr/bin"};
  std::vector<char*> env = {plain[0].data(), nullptr};
  StartCheck first = check_single_instance(environment_has_self_test(env.data()));
  ASSERT_EQ(first.decision, StartDecision::Run);
  ASSERT_TRUE(first.lock.held());

  EXPECT_EQ(decision_in_child({"PATH=/usr/bin"}), StartDecision::AlreadyRunning);
  // A user's setting is not a self-test: still one instance.
  EXPECT_EQ(decision_in_child({"ZELPHAR_MAXEDGES=5000", "ZELPHAR_TILE_POINTS=1", "ZELPHAR_BORVANE_DIR=/x"}),
            StartDecision::AlreadyRunning);
  EXPECT_EQ(decision_in_child({"ZELPHAR_SHOT=/tmp/x.png"}), StartDecision::Run);

  first.lock.release();  // the first instance has closed
  EXPECT_EQ(decision_in_child({"PATH=/usr/bin"}), StartDecision::Run);
}

TEST(SingleInstance, NoHomeOrLinkedLockFileGivesNoLock) {
  zelphar_test::TempDir home;
  zos::set_environment_variable("USERPROFILE", std::nullopt);
  zos::set_environment_variable("HOME", "relative/home");
  std::vector<char*> env = {nullptr};
  StartCheck c = check_single_instance(environment_has_self_test(env.data()));
  EXPECT_EQ(c.decision, StartDecision::Run);
  EXPECT_FALSE(c.lock.held());

  zos::set_environment_variable("HOME", home.path().c_str());
  if (!zos_test::make_link(home.file("target"), home.file(".zelphar_lock"), false))
    GTEST_SKIP() << "this system lets the user make no symbolic links";
  StartCheck linked = check_single_instance(environment_has_self_test(env.data()));
  EXPECT_EQ(linked.decision, StartDecision::Run);
  EXPECT_FALSE(linked.lock.held());
}

}  // namespace
}  // namespace zelphar
