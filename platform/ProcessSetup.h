#pragma once

namespace quorvel {

// What every program of ours sets for its own process before Qt starts.
// Call it first in main().
//
// Windows (MinGW): a thread's thread_local objects are destroyed after its
// emulated TLS is already freed, so Qt's per-thread stack for compiled
// regular expressions faults (a read at FFFFFFFFFFFFFFFF) when any worker
// thread that matched a pattern ends: the backup at start, the thread
// pool's threads (QDir name filters match with patterns too). Without Qt's
// regular expression JIT, no such stack is ever made; a site may still turn
// it on with QT_ENABLE_REGEXP_JIT.
void prepareProcess();

} // namespace quorvel
