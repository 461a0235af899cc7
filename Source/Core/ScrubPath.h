#pragma once

#include <string>

namespace Zelmar {

/// Turns every "\" into "/" and collapses separator runs to one "/", except a run at the
/// very start, which is kept in full. Nothing else ("." or "..") is resolved.
std::string ScrubPath(const std::string& path);

} // namespace Zelmar
