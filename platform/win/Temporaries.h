#pragma once
// The layer's temporary files: a file about to be replaced as a whole is first written to
// "<file>.tmp-<pid>-<tag>" beside it, so that anyone can tell whose temporary it is and whether that
// process still runs. A temporary whose process is gone is a leftover of a killed or crashed writer:
// SweepDeadTemporaries removes those of the layer's own files at a program's start, and every whole-file
// write removes those of its own file first. A running process's temporaries are never touched.

#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/FileSystem.h"
#include "platform/win/WinTypes.h"

namespace win {

// The process that made the temporary `name` ("<file>.tmp-<pid>-<tag>", the tag letters and digits), or
// nothing when `name` is no such name.
std::optional<long> TemporaryOwner(std::string_view name);
// Whether the process `pid` is gone (a process of another user still counts as running).
bool ProcessGone(long pid);

// Removes, in the prefix folder (the registry files, settings, attribute and short-name tables, pending
// moves), every temporary whose process is gone. Reads that folder once and nothing below it; called at
// every program's start.
void SweepDeadTemporaries();
// Removes the temporaries of the host file `host`, in its folder, whose process is gone.
void SweepDeadTemporariesOf(const std::string& host);

// Puts `bytes` in the place of the Windows file `fileName` through the Windows file functions (so a run's
// journal notes the new file or keeps the old one): a temporary beside it, written, flushed and moved over
// it, then its folder synced. Readers see the old file or the whole new one, and so does the disk after a
// power loss. FALSE with the last error set (and *failed, when given, the step) when any step fails; then
// the file is as it was and no temporary is left.
BOOL WriteWholeFile(const char* fileName, const std::string& bytes, rtl::TWholeFileStep* failed = nullptr);

}  // namespace win
