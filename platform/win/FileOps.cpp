// Folders, deleting, copying, moving and linking files, delayed moves and temporary names.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/FileObjects.h"
#include "platform/win/Files.h"
#include "platform/win/HostIo.h"
#include "platform/win/Journal.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/Platform.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/WriteFaults.h"

namespace win {

namespace {

// Sets the last error and returns FALSE, so each check can end with a single return.
BOOL FailWith(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

BOOL FailWithErrno() { return FailWith(WindowsErrorFromErrno(errno)); }

// A missing name in an existing folder is "file not found" (2); a missing folder on the way is
// "path not found" (3).
DWORD MissingError(const TResolvedPath& path) { return path.ParentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND; }

// For files, read-only is the missing owner write bit. Folders are excluded, because their
// read-only attribute is kept in the attribute store.
bool ReadOnlyFile(const struct stat& info) { return !S_ISDIR(info.st_mode) && !(info.st_mode & S_IWUSR); }

std::string HostFolderOf(const std::string& host)
{
    const size_t slash = host.rfind('/');
    // "/a/b" gives "/a", and "/a" gives "/" because its only slash is at index 0.
    return slash == 0 ? "/" : host.substr(0, slash);
}

// "C:\Dir\File.txt" gives "File.txt"; with no backslash, rfind's npos plus one is 0 and the whole
// string is returned.
std::string LastName(const std::string& windows) { return windows.substr(windows.rfind('\\') + 1); }

bool Inside(const std::string& host, const std::string& folder)
{
    // The prefix must end at a separator: "/a/bc" is not inside "/a/b", but "/a/b/c" and "/a/b"
    // itself are.
    return host == folder || (host.size() > folder.size() && host.compare(0, folder.size(), folder) == 0 &&
                              host[folder.size()] == '/');
}

// Copies the host file into a temporary file in the target's folder and renames it over the target, so
// the target is either its old self or the whole copy. The temporary is noted before it is made, so that a
// run that dies meanwhile leaves none. Sets the last error on failure.
bool CopyHostFile(const std::string& source, const struct stat& sourceInfo, const std::string& target,
                  const std::string& targetWindows)
{
    static std::atomic<unsigned> copies{0};
    // The process id and a per-process counter keep concurrent copies, in this process or another,
    // from choosing the same temporary name.
    const std::string suffix = "/.scrivane-copy-" + std::to_string(::getpid()) + "-" + std::to_string(++copies);
    const std::string temporary = HostFolderOf(target) + suffix;
    // The Windows name of the temporary is the target's folder plus the suffix without its leading
    // slash. It is journaled before the temporary exists.
    if (!JournalBeforeFileCreate(temporary, targetWindows.substr(0, targetWindows.rfind('\\')) + "\\" + suffix.substr(1)))
        return false;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return FailWithErrno();
    // A create fault for the target is met before the temporary exists, so only the source
    // descriptor needs closing.
    if (InjectedWriteFault("create", target)) {
        ::close(in);
        return FailWithErrno();
    }
    // O_EXCL never reuses an existing file. The 0600 mode is replaced by the source's mode through
    // fchmod once the contents are in.
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return FailWith(WindowsErrorFromErrno(error));
    }
    // The first error wins: the contents, then the mode and times, then a failing close counts
    // only if nothing failed before it.
    int error = CopyHostContents(in, out, target);
    const timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
    if (!error && (::fchmod(out, sourceInfo.st_mode & 07777) != 0 || ::futimens(out, times) != 0))
        error = errno;
    ::close(in);
    if (::close(out) != 0 && !error)
        error = errno;
    // rename replaces the target in one step. On any error the temporary is unlinked and the
    // target keeps its old contents.
    if (!error && (InjectedWriteFault("rename", target) || ::rename(temporary.c_str(), target.c_str()) != 0))
        error = errno;
    if (error) {
        ::unlink(temporary.c_str());
        return FailWith(WindowsErrorFromErrno(error));
    }
    MarkRunnableByName(target);
    return true;
}

// Anything but a regular file counts as zero bytes when the space needed is reckoned.
int64_t SizeOf(const struct stat& info) { return S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : 0; }

// Copy of a resolved file whose checks are done: capacity, the copy itself and the attributes.
bool CopyResolved(const TResolvedPath& source, const struct stat& sourceInfo, const TResolvedPath& target,
                  const struct stat* targetInfo)
{
    // Only the growth must fit: copying 10 MB over a 4 MB file needs 6 MB free, and a copy that is
    // no larger skips the check.
    const int64_t growth = SizeOf(sourceInfo) - (targetInfo ? SizeOf(*targetInfo) : 0);
    if (growth > 0 && !FitsOnDrive(target.Drive, growth))
        return FailWith(ERROR_DISK_FULL);
    // The source's attributes are read before the copy. They are stored against the stat taken
    // after the rename, since the target is then a new inode.
    const DWORD attributes = AttributesOf(source.Host, sourceInfo);
    // An existing target is journaled as a change and a new one as a creation, before anything on
    // disk is touched.
    if (targetInfo ? !JournalBeforeFileChange(target.Host, target.Windows, false)
                   : !JournalBeforeFileCreate(target.Host, target.Windows))
        return false;
    if (!CopyHostFile(source.Host, sourceInfo, target.Host, target.Windows))
        return false;
    struct stat copied {};
    if (HostStat(target.Host, &copied))
        StoreAttributes(target.Host, copied, attributes);
    return true;
}

bool& DelayedMovesFail()
{
    static bool fail = false;
    // Runs once, on the first call, so a reset through the registered hook puts the flag back to
    // false.
    static const bool hooked = [] {
        RegisterResetHook([] { fail = false; });
        return true;
    }();
    (void)hooked;
    return fail;
}

BOOL RecordPendingMove(const char* existingFileName, const char* newFileName, DWORD flags)
{
    // The test switch fails every delayed move before any argument is looked at.
    if (DelayedMovesFail())
        return FailWith(ERROR_ACCESS_DENIED);
    // A delayed move cannot also be a copy. A null or empty new name leaves the target empty.
    if (!existingFileName || (flags & MOVEFILE_COPY_ALLOWED))
        return FailWith(ERROR_INVALID_PARAMETER);
    DWORD error = ERROR_SUCCESS;
    std::optional<std::string> source = FullWindowsPath(existingFileName, &error);
    if (!source)
        return FailWith(error);
    std::string target;
    if (newFileName && *newFileName) {
        std::optional<std::string> full = FullWindowsPath(newFileName, &error);
        if (!full)
            return FailWith(error);
        target = *full;
    }
    const std::string line = PendingMoveLine({*source, target, (flags & MOVEFILE_REPLACE_EXISTING) != 0});
    // Noted first: a run that never completes must not have its moves carried out at the next start.
    if (!JournalBeforeDelayedMove(line, true))
        return FALSE;
    try {
        std::optional<std::string> content = ReadHostFile(PendingMovesFilePath());
        // An existing list without a final line end gets one, so "a\tb\t-" is not joined to the
        // new line.
        if (content && !content->empty() && content->back() != '\n')
            *content += '\n';
        // The whole list is rewritten in one step; any read or write exception is reported as
        // access denied.
        WriteHostFileAtomically(PendingMovesFilePath(), content.value_or("") + line);
    } catch (const rtl::Exception&) {
        return FailWith(ERROR_ACCESS_DENIED);
    }
    return TRUE;
}

}  // namespace

// Switches on or off failing every delayed move with access denied.
void SetDelayedMovesFail(bool fail)
{
    DelayedMovesFail() = fail;
}

BOOL CreateDirectory(const char* pathName, SECURITY_ATTRIBUTES*)
{
    // The checks run in order: wildcards, then resolving (which sets its own error), the root, an
    // existing entry, and a missing parent.
    if (pathName && HasWildcards(pathName))
        return FailWith(ERROR_INVALID_NAME);
    std::optional<TResolvedPath> resolved = ResolvePath(pathName);
    if (!resolved)
        return FALSE;
    if (resolved->IsRoot)
        return FailWith(ERROR_ACCESS_DENIED);
    if (resolved->Exists)
        return FailWith(ERROR_ALREADY_EXISTS);
    if (!resolved->ParentExists)
        return FailWith(ERROR_PATH_NOT_FOUND);
    if (!JournalBeforeFolderCreate(resolved->Host, resolved->Windows))
        return FALSE;
    // errno is read before FailWith runs; EEXIST covers a folder made by someone else after the
    // Exists check.
    if (InjectedWriteFault("create folder", resolved->Host) || ::mkdir(resolved->Host.c_str(), 0777) != 0)
        return FailWith(errno == EEXIST ? ERROR_ALREADY_EXISTS : WindowsErrorFromErrno(errno));
    return TRUE;
}

BOOL RemoveDirectory(const char* pathName)
{
    if (pathName && HasWildcards(pathName))
        return FailWith(ERROR_INVALID_NAME);
    std::optional<TResolvedPath> resolved = ResolvePath(pathName);
    if (!resolved)
        return FALSE;
    struct stat info {};
    // lstat judges a symbolic link itself, so a link to a folder is refused with ERROR_DIRECTORY.
    if (!resolved->Exists || ::lstat(resolved->Host.c_str(), &info) != 0)
        return FailWith(MissingError(*resolved));
    if (resolved->IsRoot)
        return FailWith(ERROR_ACCESS_DENIED);
    if (!S_ISDIR(info.st_mode))
        return FailWith(ERROR_DIRECTORY);
    // A folder's read-only attribute comes from the attribute store, not from the host mode.
    if (AttributesOf(resolved->Host, info) & FILE_ATTRIBUTE_READONLY)
        return FailWith(ERROR_ACCESS_DENIED);
    // The current directory is in use, as on Windows.
    if (std::optional<std::string> current = HostPathFromWindows(CurrentDirectory()); current && Inside(*current, resolved->Host))
        return FailWith(ERROR_SHARING_VIOLATION);
    // The attributes are journaled with the removal so that undoing it can restore them.
    const DWORD attributes = AttributesOf(resolved->Host, info);
    if (!JournalBeforeFolderRemove(resolved->Host, resolved->Windows, attributes))
        return FALSE;
    // The host may report a non-empty folder as ENOTEMPTY or EEXIST; both give
    // ERROR_DIR_NOT_EMPTY.
    if (InjectedWriteFault("remove folder", resolved->Host) || ::rmdir(resolved->Host.c_str()) != 0)
        return FailWith((errno == ENOTEMPTY || errno == EEXIST) ? ERROR_DIR_NOT_EMPTY : WindowsErrorFromErrno(errno));
    ForgetAttributes(resolved->Host);
    return TRUE;
}

BOOL DeleteFile(const char* fileName)
{
    if (fileName && HasWildcards(fileName))
        return FailWith(ERROR_INVALID_NAME);
    std::optional<TResolvedPath> resolved = ResolvePath(fileName);
    if (!resolved)
        return FALSE;
    struct stat info {};
    // lstat makes a symbolic link the thing deleted, not the file it points to.
    if (::lstat(resolved->Host.c_str(), &info) != 0)
        return FailWith(MissingError(*resolved));
    if (S_ISDIR(info.st_mode) || resolved->IsRoot)
        return FailWith(ERROR_ACCESS_DENIED);
    // Only regular files are refused as read-only; links and other entries are not.
    if (S_ISREG(info.st_mode) && ReadOnlyFile(info))
        return FailWith(ERROR_ACCESS_DENIED);
    // A handle open without FILE_SHARE_DELETE, here or in another process of ours, blocks the
    // delete.
    if (LockedAgainstDelete(info, resolved->Host))
        return FailWith(ERROR_SHARING_VIOLATION);
    if (!JournalBeforeFileChange(resolved->Host, resolved->Windows, false))
        return FALSE;
    if (InjectedWriteFault("delete", resolved->Host) || ::unlink(resolved->Host.c_str()) != 0)
        return FailWithErrno();
    ForgetAttributes(resolved->Host);
    return TRUE;
}

BOOL CopyFile(const char* existingFileName, const char* newFileName, BOOL failIfExists)
{
    if ((existingFileName && HasWildcards(existingFileName)) || (newFileName && HasWildcards(newFileName)))
        return FailWith(ERROR_INVALID_NAME);
    std::optional<TResolvedPath> source = ResolvePath(existingFileName);
    if (!source)
        return FALSE;
    struct stat sourceInfo {};
    if (!source->Exists || !HostStat(source->Host, &sourceInfo))
        return FailWith(MissingError(*source));
    if (S_ISDIR(sourceInfo.st_mode))
        return FailWith(ERROR_ACCESS_DENIED);
    // The source is checked as if opened for reading, sharing reading only.
    if (ShareConflict(sourceInfo, GENERIC_READ, FILE_SHARE_READ, source->Host))
        return FailWith(ERROR_SHARING_VIOLATION);

    std::optional<TResolvedPath> target = ResolvePath(newFileName);
    if (!target)
        return FALSE;
    if (!target->ParentExists)
        return FailWith(ERROR_PATH_NOT_FOUND);
    if (target->IsRoot)
        return FailWith(ERROR_ACCESS_DENIED);
    struct stat targetInfo {};
    const bool targetExists = target->Exists && HostStat(target->Host, &targetInfo);
    if (targetExists) {
        if (failIfExists)
            return FailWith(ERROR_FILE_EXISTS);
        if (S_ISDIR(targetInfo.st_mode) || ReadOnlyFile(targetInfo))
            return FailWith(ERROR_ACCESS_DENIED);
        // Copying a file onto itself (the same device and inode, under another name or case) is
        // refused.
        if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino)
            return FailWith(ERROR_SHARING_VIOLATION);
        // The target is checked as an open for writing that shares nothing, and must be deletable,
        // since the rename replaces it.
        if (ShareConflict(targetInfo, GENERIC_WRITE, 0, target->Host) || LockedAgainstDelete(targetInfo, target->Host))
            return FailWith(ERROR_SHARING_VIOLATION);
    }
    return CopyResolved(*source, sourceInfo, *target, targetExists ? &targetInfo : nullptr) ? TRUE : FALSE;
}

BOOL MoveFile(const char* existingFileName, const char* newFileName)
{
    // A plain move may fall back to copy-and-delete across drives.
    return MoveFileEx(existingFileName, newFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL MoveFileEx(const char* existingFileName, const char* newFileName, DWORD flags)
{
    // A delayed move is recorded before any other check, so even a null new name is accepted
    // there.
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT)
        return RecordPendingMove(existingFileName, newFileName, flags);
    if (!newFileName)
        return FailWith(ERROR_INVALID_PARAMETER);
    if ((existingFileName && HasWildcards(existingFileName)) || HasWildcards(newFileName))
        return FailWith(ERROR_INVALID_NAME);
    std::optional<TResolvedPath> source = ResolvePath(existingFileName);
    if (!source)
        return FALSE;
    struct stat sourceInfo {};
    if (::lstat(source->Host.c_str(), &sourceInfo) != 0)
        return FailWith(MissingError(*source));
    if (source->IsRoot)
        return FailWith(ERROR_ACCESS_DENIED);
    const bool folder = S_ISDIR(sourceInfo.st_mode);
    // A folder also cannot move while anything inside it is held open against deletion.
    if (LockedAgainstDelete(sourceInfo, source->Host) || (folder && LockedInside(source->Host)))
        return FailWith(ERROR_SHARING_VIOLATION);

    std::optional<TResolvedPath> target = ResolvePath(newFileName);
    if (!target)
        return FALSE;
    if (!target->ParentExists)
        return FailWith(ERROR_PATH_NOT_FOUND);
    if (target->IsRoot)
        return FailWith(ERROR_ACCESS_DENIED);
    std::string targetHost = target->Host;
    struct stat targetInfo {};
    bool targetExists = ::lstat(target->Host.c_str(), &targetInfo) == 0;
    // For example, with "C:\Dir\readme.txt" renamed to "README.TXT", the target resolves to the
    // existing file, and the new host name is built from the requested spelling. If it equals the
    // source, nothing is left to do.
    if (targetExists && targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino) {
        // The same file under another case: a rename to the new spelling.
        targetHost = HostFolderOf(target->Host) + "/" + Utf8FromAnsi(LastName(target->Windows));
        if (targetHost == source->Host)
            return TRUE;
        targetExists = false;
    }
    if (targetExists) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING))
            return FailWith(ERROR_ALREADY_EXISTS);
        if (folder || S_ISDIR(targetInfo.st_mode) || ReadOnlyFile(targetInfo))
            return FailWith(ERROR_ACCESS_DENIED);
        if (LockedAgainstDelete(targetInfo, target->Host))
            return FailWith(ERROR_SHARING_VIOLATION);
    }

    // Drive A: is a volume of its own even though drive_a shares the host file system.
    const bool otherVolume = source->Drive != target->Drive && (source->Drive == 'A' || target->Drive == 'A');
    // A change of drive without MOVEFILE_COPY_ALLOWED is refused even where a rename would
    // succeed.
    if (source->Drive != target->Drive && !(flags & MOVEFILE_COPY_ALLOWED))
        return FailWith(ERROR_NOT_SAME_DEVICE);
    // Journal order: the source file, a replaced target, then the folder move or the new file.
    // Across volumes the new file is journaled by CopyResolved instead.
    if (!folder && !JournalBeforeFileChange(source->Host, source->Windows, false))
        return FALSE;
    if (targetExists && !JournalBeforeFileChange(targetHost, target->Windows, false))
        return FALSE;
    if (!otherVolume && (folder ? !JournalBeforeFolderMove(source->Host, targetHost, target->Windows)
                                : (!targetExists && !JournalBeforeFileCreate(targetHost, target->Windows))))
        return FALSE;
    if (InjectedWriteFault("rename", targetHost))
        return FailWithErrno();
    // A successful rename carries the stored attributes to the new name.
    if (!otherVolume && ::rename(source->Host.c_str(), targetHost.c_str()) == 0) {
        MoveAttributes(source->Host, targetHost);
        MarkRunnableByName(targetHost);
        return TRUE;
    }
    // Only EXDEV falls through to copying; any other rename error is returned.
    if (!otherVolume && errno != EXDEV)
        return FailWithErrno();
    // Folders are never copied; files only when the caller allowed it.
    if (folder || !(flags & MOVEFILE_COPY_ALLOWED))
        return FailWith(ERROR_NOT_SAME_DEVICE);
    TResolvedPath copyTarget = *target;
    copyTarget.Host = targetHost;
    if (!CopyResolved(*source, sourceInfo, copyTarget, targetExists ? &targetInfo : nullptr))
        return FALSE;
    // If the source cannot be removed after the copy, the copy is unlinked and the source's error
    // reported.
    if (InjectedWriteFault("delete", source->Host) || ::unlink(source->Host.c_str()) != 0) {
        const int error = errno;
        ::unlink(targetHost.c_str());
        return FailWith(WindowsErrorFromErrno(error));
    }
    ForgetAttributes(source->Host);
    MarkRunnableByName(targetHost);
    return TRUE;
}

BOOL CreateHardLink(const char* fileName, const char* existingFileName, SECURITY_ATTRIBUTES*)
{
    if ((fileName && HasWildcards(fileName)) || (existingFileName && HasWildcards(existingFileName)))
        return FailWith(ERROR_INVALID_NAME);
    std::optional<TResolvedPath> existing = ResolvePath(existingFileName);
    if (!existing)
        return FALSE;
    struct stat info {};
    if (!existing->Exists || !HostStat(existing->Host, &info))
        return FailWith(MissingError(*existing));
    if (S_ISDIR(info.st_mode))
        return FailWith(ERROR_ACCESS_DENIED);
    std::optional<TResolvedPath> link = ResolvePath(fileName);
    if (!link)
        return FALSE;
    if (link->Exists)
        return FailWith(ERROR_ALREADY_EXISTS);
    if (!link->ParentExists)
        return FailWith(ERROR_PATH_NOT_FOUND);
    // Hard links stay within one drive.
    if (link->Drive != existing->Drive)
        return FailWith(ERROR_NOT_SAME_DEVICE);
    if (!JournalBeforeFileCreate(link->Host, link->Windows))
        return FALSE;
    if (InjectedWriteFault("link", link->Host) || ::link(existing->Host.c_str(), link->Host.c_str()) != 0)
        return FailWith(errno == EEXIST ? ERROR_ALREADY_EXISTS : WindowsErrorFromErrno(errno));
    // The link shares the inode, and the existing file's attributes are stored under the new name
    // too.
    StoreAttributes(link->Host, info, AttributesOf(existing->Host, info));
    return TRUE;
}

std::string PendingMovesFilePath() { return PrefixFolder() + "/pending-moves.txt"; }

std::vector<TPendingMove> PendingMoves()
{
    const std::string path = PendingMovesFilePath();
    const std::string content = ReadHostFile(path).value_or("");
    std::vector<TPendingMove> moves;
    size_t start = 0;
    int number = 0;
    // Each line is "source, tab, target, tab, R or -"; a trailing CR is dropped and blank lines
    // are skipped. "C:\a\tC:\b\tR" gives a move that replaces an existing target.
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const size_t first = line.find('\t');
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        const std::string flag = second == std::string::npos ? "" : line.substr(second + 1);
        // An empty source is rejected, an empty target is allowed, and the last field must be
        // exactly R or -. An error names the file and the line number.
        if (second == std::string::npos || first == 0 || (flag != "R" && flag != "-"))
            throw rtl::Exception(path + ":" + std::to_string(number) +
                                 ": expected source, tab, target, tab and R or -");
        moves.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1), flag == "R"});
    }
    return moves;
}

void ClearPendingMoves()
{
    const std::string path = PendingMovesFilePath();
    // A list that is already missing counts as cleared.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw rtl::Exception("Cannot remove " + path + ": " + std::strerror(errno));
}

namespace {

std::string EndedText(std::string content)
{
    if (!content.empty() && content.back() != '\n')
        content += '\n';
    return content;
}

// Writes the list of delayed moves, or removes it when it lists none; false with `why`.
bool WriteDelayedMoves(const std::string& content, std::string& why)
{
    const std::string path = PendingMovesFilePath();
    try {
        if (!content.empty()) {
            WriteHostFileAtomically(path, content);
            return true;
        }
        // A list with no lines is removed rather than written empty; a missing file counts as
        // removed.
        if (!InjectedWriteFault("delete", path) && (::unlink(path.c_str()) == 0 || errno == ENOENT))
            return true;
        why = "Cannot remove " + path + ": " + std::strerror(errno);
    } catch (const rtl::Exception& error) {
        why = error.Message();
    }
    return false;
}

}  // namespace

// The list of delayed moves, each line ended; false with `why` when it cannot be read.
static bool ReadDelayedMoves(std::string& content, std::string& why)
{
    try {
        content = EndedText(ReadHostFile(PendingMovesFilePath()).value_or(""));
        return true;
    } catch (const rtl::Exception& error) {
        why = error.Message();
        return false;
    }
}

std::string PendingMoveLine(const TPendingMove& move)
{
    return move.Source + "\t" + move.Target + "\t" + (move.ReplaceExisting ? "R" : "-") + "\n";
}

bool DropDelayedMoveLine(const std::string& line, std::string& why)
{
    std::string content;
    if (!ReadDelayedMoves(content, why))
        return false;
    // Whole lines only, the last one first: one move's text may end another's.
    const size_t at = ("\n" + content).rfind("\n" + line);
    // A line already gone leaves nothing to drop, which counts as success.
    if (at == std::string::npos)
        return true;
    content.erase(at, line.size());
    return WriteDelayedMoves(content, why);
}

bool RestoreDelayedMoveLine(const std::string& line, size_t offset, std::string& why)
{
    std::string content;
    if (!ReadDelayedMoves(content, why))
        return false;
    // A line already present means nothing to restore.
    if (("\n" + content).find("\n" + line) != std::string::npos)
        return true;
    // The old offset is reused only at a line start within the list; otherwise the line is
    // appended. With a 2-byte list, offset 5 appends.
    const bool atLineStart = offset <= content.size() && (offset == 0 || content[offset - 1] == '\n');
    content.insert(atLineStart ? offset : content.size(), line);
    return WriteDelayedMoves(content, why);
}

BOOL CancelPendingMove(const TPendingMove& move)
{
    const std::string line = PendingMoveLine(move);
    std::string content;
    try {
        content = EndedText(ReadHostFile(PendingMovesFilePath()).value_or(""));
    } catch (const rtl::Exception&) {
        return FailWith(ERROR_ACCESS_DENIED);
    }
    // Whole lines only: one move's text may end another's.
    const size_t found = ("\n" + content).find("\n" + line);
    if (found == std::string::npos)
        return FailWith(ERROR_FILE_NOT_FOUND);
    if (!JournalBeforeDelayedMove(line, false, found))
        return FALSE;
    content.erase(found, line.size());
    std::string why;
    return WriteDelayedMoves(content, why) ? TRUE : FailWith(ERROR_ACCESS_DENIED);
}

DWORD GetTempPath(DWORD bufferLength, char* buffer)
{
    const std::string folder = TempFolder();
    // A temp folder removed by hand comes back, as programs expect it to exist.
    if (std::optional<std::string> host = HostPathFromWindows(folder); host && ::access(host->c_str(), F_OK) != 0)
        CreateDirectory(folder.c_str(), nullptr);
    return CopyToBuffer(folder + "\\", buffer, bufferLength);
}

UINT GetTempFileName(const char* pathName, const char* prefixString, UINT unique, char* tempFileName)
{
    if (!pathName || !tempFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string base = pathName;
    // The name is the folder, a separator if missing, and at most three characters of the prefix.
    if (base.empty() || (base.back() != '\\' && base.back() != '/'))
        base += '\\';
    base += std::string(prefixString ? prefixString : "").substr(0, 3);
    const auto nameOf = [&](UINT number) {
        char hex[16];
        // Uppercase hex of the low 16 bits, unpadded: 0x1A2B gives "1A2B.tmp", and a unique value
        // of 0x12345 gives "2345.tmp".
        std::snprintf(hex, sizeof hex, "%X", number & 0xFFFF);
        return base + hex + ".tmp";
    };
    const auto deliver = [&](const std::string& name, UINT number) -> UINT {
        if (name.size() >= MAX_PATH) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        CopyToBuffer(name, tempFileName, MAX_PATH);
        return number;
    };
    // A nonzero unique only builds the name: no folder check and no file. The full value is
    // returned, not its low 16 bits.
    if (unique != 0)
        return deliver(nameOf(unique), unique);

    std::optional<TResolvedPath> folder = ResolvePath(pathName);
    struct stat info {};
    if (!folder || !folder->Exists || !HostStat(folder->Host, &info) || !S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    // 0xFFFF gives the longest name, so checking it once covers every number the loop can try.
    if (nameOf(0xFFFF).size() >= MAX_PATH) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return 0;
    }
    const UINT start = GetTickCount();
    // Starts at the tick count and wraps through all 16-bit values, skipping 0, so at most 65535
    // names are tried.
    for (UINT step = 0; step < 0x10000; ++step) {
        const UINT number = (start + step) & 0xFFFF;
        if (number == 0)
            continue;
        const std::string name = nameOf(number);
        // Outside a run a placeholder is this process's own: should it die before removing it, it goes at the
        // next start. Noted before it is made.
        if (!JournalOpen() && GetFileAttributes(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
            const std::optional<std::string> host = HostPathFromWindows(name);
            if (host && !RemoveWhenGone(*host))
                return 0;
        }
        // CREATE_NEW fails on an existing file, so a name returned is held by the empty file just
        // made.
        HANDLE file = CreateFile(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return deliver(name, number);
        }
        const DWORD error = GetLastError();
        // A taken, denied or shared name moves on to the next number; any other error stops with
        // CreateFile's error.
        if (error != ERROR_FILE_EXISTS && error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)
            return 0;
    }
    // Every one of the 65535 names was taken.
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}

}  // namespace win
