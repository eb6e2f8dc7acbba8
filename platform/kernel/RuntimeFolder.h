#pragma once
// The per-user folder where the program's processes meet: the sockets of the window directory
// and the lock files of named mutexes. Inside the layer only.
#include <string>

namespace tvq::file
{
// Made on first use with mode 0700, and used only while it is a real folder (no link) owned by
// the user that no one else may enter, so other users can neither reach the sockets nor hold
// the locks: $XDG_RUNTIME_DIR/Orvanta when that variable holds an absolute path, else
// $XDG_CONFIG_HOME/Orvanta/run (~/.config by default), else /tmp/tvq-<uid>; a candidate too long
// for a socket path is passed over. Empty when none can be used. Read at every call, so a change
// of the environment takes effect.
std::string PerUserRuntimeFolder();

// Whether the folder is a real folder owned by the user, with no access for group and others;
// a folder of the user with a wider mode is narrowed first.
bool MakePrivateFolder(const std::string& folder);
} // namespace tvq::file
