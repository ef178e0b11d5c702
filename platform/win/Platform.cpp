/*
 * Finds the prefix folder, makes sure its drive folders exist, and starts the platform layer on
 * it. PrefixFolder reads SCRIVANE_PREFIX, or else HOME (or the user's password entry) plus
 * "/.scrivane", prepares the folders and caches the result under the state's lock until
 * ResetPlatform clears it and runs the hooks others registered. InitializePlatform comes before
 * the layer is used: it installs the Windows file system, settles what dead processes of the
 * prefix left behind, replays their journals and then holds the program image. The last error is
 * kept per thread.
 */
#include "platform/win/Platform.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/rtl/FileSystem.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/FileObjects.h"
#include "platform/win/Journal.h"
#include "platform/win/Temporaries.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/WinFileSystem.h"

namespace win {

namespace fs = std::filesystem;

namespace {

// Prefix stays empty until PrefixFolder first succeeds, and again after ResetPlatform; ResetHooks
// run in the order they were registered.
struct TPlatformState {
    std::recursive_mutex Lock;
    std::optional<std::string> Prefix;
    std::vector<std::function<void()>> ResetHooks;
};

TPlatformState& State()
{
    static TPlatformState state;
    return state;
}

// Windows keeps the last error per thread; so do we.
thread_local uint32_t lastError = 0;

std::string HomeFolder()
{
    // An empty HOME counts as unset, so the user's password entry is asked next.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    throw rtl::Exception("Cannot find the prefix folder: neither SCRIVANE_PREFIX nor HOME is set");
}

std::string PrefixFromEnvironment()
{
    std::string folder;
    if (const char* prefix = std::getenv("SCRIVANE_PREFIX"); prefix && *prefix)
        folder = prefix;
    else
        folder = HomeFolder() + "/.scrivane";
    std::error_code error;
    fs::path absolute = fs::absolute(folder, error);
    if (error)
        throw rtl::Exception("Cannot use the prefix folder " + folder + ": " + error.message());
    std::string result = absolute.lexically_normal().string();
    // lexically_normal keeps a trailing separator, so "/home/u/.scrivane/" stays so; the loop
    // turns it into "/home/u/.scrivane" but leaves "/" whole.
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

// "C:\a\b" -> <drive folder>/a/b, for the fixed folder names of a fresh installation only.
fs::path HostFolderOnDrive(const fs::path& drive, const std::string& windowsPath)
{
    fs::path result = drive;
    std::string component;
    // Index 3 skips "C:\", and the bound i == size flushes the last name: "C:\WINDOWS\Fonts" gives
    // <drive>/WINDOWS/Fonts, while doubled backslashes give no empty name.
    for (size_t i = 3; i <= windowsPath.size(); ++i) {
        if (i == windowsPath.size() || windowsPath[i] == '\\') {
            if (!component.empty())
                result /= component;
            component.clear();
        } else {
            component += windowsPath[i];
        }
    }
    return result;
}

void MakeFolder(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        throw rtl::Exception("Cannot create the folder " + folder.string() + " of the prefix: " + error.message());
}

// The tree is built beside drive_c and renamed into place, so an interrupted first run never leaves a
// half-made drive that later runs would take for a finished one.
void PopulateDriveC(const std::string& prefix)
{
    const fs::path driveC = fs::path(prefix) / "drive_c";
    // Named by the process id, so two first runs at once build separate trees; a leftover of an
    // earlier process with the same id is removed first.
    const fs::path staging = fs::path(prefix) / ("drive_c.new-" + std::to_string(getpid()));
    std::error_code ignored;
    fs::remove_all(staging, ignored);

    std::vector<std::string> folders = {WindowsFolder,
                                        SystemFolder,
                                        std::string(WindowsFolder) + "\\system",
                                        std::string(WindowsFolder) + "\\Fonts",
                                        std::string(WindowsFolder) + "\\Temp",
                                        ProgramFilesFolder,
                                        CommonFilesFolder,
                                        UserProfileFolder(),
                                        TempFolder()};
    for (const TKnownFolder& folder : ShellFolders())
        folders.push_back(folder.Path);
    for (const std::string& folder : folders)
        MakeFolder(HostFolderOnDrive(staging, folder));

    std::error_code error;
    fs::rename(staging, driveC, error);
    // The staging tree is removed whenever the rename fails; the error is thrown only when no
    // drive_c is there to use.
    if (error) {
        fs::remove_all(staging, ignored);
        // Another process may have finished the same work first.
        if (!fs::is_directory(driveC))
            throw rtl::Exception("Cannot create drive C: in the prefix " + prefix + ": " + error.message());
    }
}

void PreparePrefix(const std::string& prefix)
{
    MakeFolder(prefix);
    // drive_c is populated only when missing; drive_a is made each time, which does nothing when
    // it exists.
    if (!fs::is_directory(fs::path(prefix) / "drive_c"))
        PopulateDriveC(prefix);
    MakeFolder(fs::path(prefix) / "drive_a");
}

}  // namespace

std::string PrefixFolder()
{
    TPlatformState& state = State();
    std::lock_guard lock(state.Lock);
    // An exception from PrefixFromEnvironment or PreparePrefix leaves Prefix empty, so the next
    // call tries again.
    if (!state.Prefix) {
        std::string prefix = PrefixFromEnvironment();
        PreparePrefix(prefix);
        state.Prefix = prefix;
    }
    return *state.Prefix;
}

void InitializePlatform()
{
    rtl::SetFileSystem(&WindowsFileSystem());
    const std::string prefix = PrefixFolder();
    // What programs of the prefix that died left half-written goes first; a run of the prefix that died is
    // finished or taken back before this program reads or changes anything.
    SweepDeadTemporaries();
    std::vector<std::string> failed;
    ReplayJournals(nullptr, &failed);
    for (const std::string& line : failed)
        std::fprintf(stderr, "An unfinished installation could not be taken back: %s\n", line.c_str());
    std::error_code imageError;
    std::error_code prefixError;
    // The program image is held only when both its path and the prefix's real path resolve;
    // otherwise the step is skipped without an error.
    const fs::path image = fs::read_symlink("/proc/self/exe", imageError);
    const fs::path realPrefix = fs::weakly_canonical(prefix, prefixError);
    if (!imageError && !prefixError)
        HoldProgramImage(image.string(), realPrefix.string());
}

void ResetPlatform()
{
    TPlatformState& state = State();
    std::vector<std::function<void()>> hooks;
    {
        std::lock_guard lock(state.Lock);
        // The prefix is forgotten before the hooks run, so a hook that asks for it gets it read
        // afresh from the environment.
        state.Prefix.reset();
        hooks = state.ResetHooks;
    }
    // Only the calling thread's last error is cleared.
    lastError = 0;
    // Outside the lock: a hook may well ask for the prefix again.
    for (const auto& hook : hooks)
        hook();
}

void RegisterResetHook(std::function<void()> hook)
{
    TPlatformState& state = State();
    std::lock_guard lock(state.Lock);
    // Hooks are never removed; one registered twice runs twice.
    state.ResetHooks.push_back(std::move(hook));
}

uint32_t GetLastError() { return lastError; }

void SetLastError(uint32_t error) { lastError = error; }

}  // namespace win
