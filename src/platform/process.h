// process.h
//
// The id of the running process, kept rather than asked of the system at
// every call: a service call asks it a few times, and each system call
// costs as much as a short statement. The kept id is renewed in a child
// made by fork() (through pthread_atfork), before the child's own code
// runs. A child made some other way (vfork, clone, _Fork) must exec or
// keep from calling this.
//
// Thread-safe.
#pragma once

#include <cstdint>

namespace tolvane {

int32_t ProcessId();

}  // namespace tolvane
