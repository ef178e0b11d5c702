#include "platform/win/Temporaries.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/Files.h"
#include "platform/win/HostIo.h"
#include "platform/win/Paths.h"
#include "platform/win/Platform.h"
#include "platform/win/WriteFaults.h"

namespace win {

namespace {

constexpr std::string_view Marker = ".tmp-";

// "<pid>-<tag>", the end of a temporary's name after the marker.
std::optional<long> OwnerOf(std::string_view rest)
{
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == rest.size())
        return std::nullopt;
    long pid = 0;
    for (const char c : rest.substr(0, dash)) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        pid = pid * 10 + (c - '0');
    }
    const std::string_view tag = rest.substr(dash + 1);
    const auto letterOrDigit = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    if (pid <= 0 || !std::all_of(tag.begin(), tag.end(), letterOrDigit))
        return std::nullopt;
    return pid;
}

bool SameLetters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Removes the dead temporaries in `folder`: of the file named `file` (in any case), or of every file when
// `file` is empty.
void SweepFolder(const std::string& folder, const std::string& file)
{
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return;
    std::vector<std::string> dead;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        std::optional<long> owner;
        if (file.empty())
            owner = TemporaryOwner(name);
        else if (name.size() > file.size() + Marker.size() && SameLetters(name.substr(0, file.size()), file) &&
                 name.substr(file.size(), Marker.size()) == Marker)
            owner = OwnerOf(name.substr(file.size() + Marker.size()));
        if (owner && ProcessGone(*owner))
            dead.push_back(folder + "/" + std::string(name));
    }
    ::closedir(listing);
    // A leftover that cannot be removed now is removed by a later sweep.
    for (const std::string& path : dead)
        if (!InjectedWriteFault("delete", path))
            ::unlink(path.c_str());
}

std::string FolderOf(const std::string& host)
{
    const size_t slash = host.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
}

}  // namespace

std::optional<long> TemporaryOwner(std::string_view name)
{
    const size_t marker = name.rfind(Marker);
    if (marker == std::string_view::npos || marker == 0)
        return std::nullopt;
    return OwnerOf(name.substr(marker + Marker.size()));
}

bool ProcessGone(long pid)
{
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return errno == ESRCH;
    // A process that has ended but whose parent has not yet asked for its exit code writes nothing more.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'Z';
}

void SweepDeadTemporaries()
{
    // Every file of the layer's own that is replaced through a temporary lies in the prefix folder itself;
    // the drives below it are left to the writes of their own files.
    SweepFolder(PrefixFolder(), {});
}

void SweepDeadTemporariesOf(const std::string& host)
{
    const size_t slash = host.rfind('/');
    const std::string name = slash == std::string::npos ? host : host.substr(slash + 1);
    if (!name.empty())
        SweepFolder(FolderOf(host), name);
}

BOOL WriteWholeFile(const char* fileName, const std::string& bytes, rtl::TWholeFileStep* failed)
{
    using rtl::TWholeFileStep;
    const auto fail = [&](TWholeFileStep step, DWORD error) {
        SetLastError(error);
        if (failed)
            *failed = step;
        return FALSE;
    };
    const std::optional<TResolvedPath> target = ResolvePath(fileName);
    if (!target)
        return fail(TWholeFileStep::Create, GetLastError());
    if (!target->ParentExists)
        return fail(TWholeFileStep::Create, ERROR_PATH_NOT_FOUND);
    if (target->IsRoot)
        return fail(TWholeFileStep::Create, ERROR_ACCESS_DENIED);
    SweepDeadTemporariesOf(target->Host);

    static std::atomic<unsigned> counter{0};
    const std::string stem = target->Windows + std::string(Marker) + std::to_string(::getpid()) + "-";
    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%04X", counter.fetch_add(1));
        temporary = stem + tag;
        file = CreateFile(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE)
        return fail(TWholeFileStep::Create, GetLastError());

    const auto discard = [&](TWholeFileStep step) {
        const DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        DeleteFile(temporary.c_str());
        return fail(step, error);
    };
    for (size_t done = 0; done < bytes.size();) {
        const auto step = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, size_t{1} << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, step, &written, nullptr))
            return discard(TWholeFileStep::Write);
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return discard(TWholeFileStep::Write);
        }
        done += written;
    }
    // The bytes reach the disk before the name does: after a power loss the name holds the old file or
    // the whole new one.
    if (!FlushFileBuffers(file))
        return discard(TWholeFileStep::Write);
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    if (!MoveFileEx(temporary.c_str(), target->Windows.c_str(), MOVEFILE_REPLACE_EXISTING))
        return discard(TWholeFileStep::Replace);
    SyncHostFolderOf(target->Host);
    return TRUE;
}

}  // namespace win
