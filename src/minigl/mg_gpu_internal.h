// mg_gpu internals exposed for tests: the debug-output filter. Main thread only.
#pragma once

// Non-zero when a message of this GL severity passes the minimum set by mg_debug_set_severity.
int mg__debug_message_shown(unsigned int gl_severity);
