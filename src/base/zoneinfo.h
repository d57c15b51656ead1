// The IANA zone database built into the program (from Debian's tzdata at
// build time), for tablets whose system has none.
#pragma once

#include <optional>
#include <string_view>

namespace quorlin {

// The compiled zone file of an IANA name, when the built-in copy has it.
std::optional<std::string_view> EmbeddedZone(std::string_view name);

}  // namespace quorlin
