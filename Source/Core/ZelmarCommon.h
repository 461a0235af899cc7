#pragma once
// Internal helpers of the diagnostic channel.

#include <cstddef>

#include "Utils.h"

namespace Zelmar {

class Stream;

namespace Utils {

/// Clears pending GL errors before a checked sequence (a hook; no GL call here).
void ClearGLErrors(Stream* stream);
/// Called after GL sequences; false means the operation in progress failed.
bool PrintGLErrors(const char* file, int line, Stream* stream);

/// Formats one value as snprintf does, writing at most `size` bytes.
int Sprintf(char* buffer, size_t size, const char* format, float value);
int Sprintf(char* buffer, size_t size, const char* format, double value);
int Sprintf(char* buffer, size_t size, const char* format, int value);

} // namespace Utils
} // namespace Zelmar
