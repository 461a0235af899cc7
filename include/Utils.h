#pragma once
// The library's diagnostic channel. Every failure is reported here as text.

#include "ZelmarExport.h"

namespace Zelmar {
namespace Utils {

/// Routes every library message to `callback` (called with the bare message, from
/// whichever thread reports it). Null restores console output.
ZELMAR_API void SetDebugMsgCB(void (*callback)(const char*));

/// Reports one message: to the callback when set, else to standard output prefixed
/// "ZELMAR: ". Gated by the settings "enable-debug-messages" and
/// "enable-debug-messages-to-console". The message is never used as a format string.
ZELMAR_API void DebugMsg(const char* message);

} // namespace Utils
} // namespace Zelmar
