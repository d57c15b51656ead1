#include "base/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

namespace quorlin::file {
namespace {

TEST(File, ReplaceDurablyLeavesOnlyTheNewContent) {
  auto dir = std::filesystem::path(::testing::TempDir()) / "file_test";
  std::filesystem::create_directories(dir);
  std::string path = (dir / "x.json").string();
  ASSERT_TRUE(ReplaceDurably(path, "one", 0600));
  ASSERT_TRUE(ReplaceDurably(path, "two", 0600));
  EXPECT_EQ(*Read(path), "two");
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
  auto missing = Read((dir / "nope").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Code(), ENOENT);
  EXPECT_EQ(*Read(path, 2), "tw");
}

TEST(File, PathParts) {
  EXPECT_EQ(DirName("a/b/c"), "a/b");
  EXPECT_EQ(DirName("c"), ".");
  EXPECT_EQ(BaseName("a/b/c"), "c");
  EXPECT_EQ(BaseName("../x"), "x");
  EXPECT_EQ(Join("a/", "b"), "a/b");
}

}  // namespace
}  // namespace quorlin::file
