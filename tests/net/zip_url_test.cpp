#include <gtest/gtest.h>

#include "net/fetch.h"

namespace quorlin::net {
namespace {

TEST(ZipURL, SetsDlToOneAndSortsTheQuery) {
  struct Case {
    const char* link;
    const char* want;
  } cases[] = {
      {"https://www.dropbox.com/scl/fo/abc/def?rlkey=k&dl=0", "https://www.dropbox.com/scl/fo/abc/def?dl=1&rlkey=k"},
      {"https://www.dropbox.com/s/x?z=1&dl=1&a=b", "https://www.dropbox.com/s/x?a=b&dl=1&z=1"},
      {"https://www.dropbox.com/sh/x", "https://www.dropbox.com/sh/x?dl=1"},
      // Every old "dl" goes, other names keep all their values in order.
      {"https://h/p?dl=0&b=2&dl=0&b=1&DL=3", "https://h/p?DL=3&b=2&b=1&dl=1"},
      // Names and values are decoded, then encoded the one way (space as +).
      {"https://h/p?q=a%20b+c&k%C3%A9y=%2F", "https://h/p?dl=1&k%C3%A9y=%2F&q=a+b+c"},
      {"https://h/p?flag&&=v", "https://h/p?=v&dl=1&flag="},
      // A piece with a broken escape cannot be read and is left out.
      {"https://h/p?a=%zz&b=1", "https://h/p?b=1&dl=1"},
      // Everything but the query stays as written.
      {"HTTPS://User@Host.Example:8443/A%20b/?dl=0#frag?x", "HTTPS://User@Host.Example:8443/A%20b/?dl=1#frag?x"},
      {"https://[::1]:8443/p", "https://[::1]:8443/p?dl=1"},
      {"http://h", "http://h?dl=1"},
  };
  for (const auto& c : cases) {
    auto got = ZipURL(c.link);
    ASSERT_TRUE(got.has_value()) << c.link << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.link;
  }
}

TEST(ZipURL, RejectsLinksWithoutAHost) {
  const char* links[] = {
      "",
      "www.dropbox.com/s/abc/folder",  // no scheme: all path
      " https://www.dropbox.com/s/x",  // white space is not trimmed
      "https://www.dropbox.com/s/x\n",
      "mailto:someone@example.com",
      "https:///path-only",
      "https://:443/p",
      "://www.dropbox.com/s/x",
      "https://host:port/p",
      "https://[::1/p",
      "https://exa mple.com/p",
      "file:///etc/passwd",
  };
  for (const char* link : links) {
    auto got = ZipURL(link);
    ASSERT_FALSE(got.has_value()) << "accepted " << link << " as " << *got;
    EXPECT_EQ(got.error().Text(), "dropbox_url is not a valid link") << link;
  }
}

}  // namespace
}  // namespace quorlin::net
