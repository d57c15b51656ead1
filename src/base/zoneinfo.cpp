#include "base/zoneinfo.h"

#include <algorithm>
#include <iterator>

namespace quorlin {
namespace {

struct Zone {
  std::string_view name;
  const unsigned char* begin;
  const unsigned char* end;
};

// Generated at build time: the extern symbols and the sorted table kZones.
#include "zoneinfo_index.inc"

}  // namespace

std::optional<std::string_view> EmbeddedZone(std::string_view name) {
  auto it = std::lower_bound(std::begin(kZones), std::end(kZones), name,
                             [](const Zone& z, std::string_view n) { return z.name < n; });
  if (it == std::end(kZones) || it->name != name) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(it->begin), static_cast<size_t>(it->end - it->begin));
}

}  // namespace quorlin
