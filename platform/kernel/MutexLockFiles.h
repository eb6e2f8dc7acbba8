#pragma once
// Named mutexes seen by the user's other processes: each process that knows a name holds a
// shared flock on the name's lock file in the per-user runtime folder, so the system drops the
// hold of a process that ends in any way, and a crashed process never leaves a name held. A
// folder-wide guard lock makes "is anyone else holding it, then hold it" one step.
#include <memory>
#include <string>
#include <string_view>

namespace tvq::file
{
// The claim behind SetCrossProcessMutexNames: holds the name while the token lives and sets
// heldElsewhere when another process holds it. Without a usable runtime folder the name stays
// inside the process (a null token, heldElsewhere false).
std::shared_ptr<void> ClaimMutexLockFile(std::u16string_view name, bool& heldElsewhere);

// The lock file's name for a mutex name: letters, digits, '-', '_' and '.' kept, every other
// UTF-8 byte as %XX, names too long for a file shortened and told apart by a hash.
std::string MutexLockFileName(std::u16string_view name);
} // namespace tvq::file
