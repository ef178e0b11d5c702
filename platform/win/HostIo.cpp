/*
 * Host-side file helpers: whole-file reading, descriptor copying and writing, atomic replacement
 * of a file, folder syncing, errno-to-Windows error mapping, line splitting and program-extension
 * handling. The whole-file helpers throw rtl::Exception with the host reason, while the descriptor
 * helpers return errno, or 0 on success, and leave closing to the caller. Each writing step asks
 * InjectedWriteFault first, so a fault can be placed at create, write, fsync, rename or folder
 * sync.
 */
#include "platform/win/HostIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/rtl/SysUtils.h"
#include "platform/win/WinError.h"
#include "platform/win/WriteFaults.h"

namespace win {

namespace {

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

// A missing file gives nullopt; any other failure throws. The descriptor is closed on every path.
std::optional<std::string> ReadHostFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw rtl::Exception("Cannot read " + path + ": " + Reason(errno));
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            throw rtl::Exception("Cannot read " + path + ": " + Reason(error));
        }
        if (count == 0)
            break;
        content.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    return content;
}

// Returns 0 at end of input, or the errno of the failing read or write. A non-empty counted path
// is checked for a write fault once, before the first write, and then cleared.
int CopyHostContents(int in, int out, std::string counted)
{
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(in, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        if (count == 0)
            return 0;
        if (!counted.empty() && InjectedWriteFault("write", counted))
            return errno;
        counted.clear();
        // Partial writes are resumed and EINTR is retried.
        for (ssize_t done = 0; done < count;) {
            const ssize_t step = ::write(out, buffer + done, static_cast<size_t>(count - done));
            if (step < 0 && errno != EINTR)
                return errno;
            if (step > 0)
                done += step;
        }
    }
}

bool SyncHostFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // For example "a/b.txt" gives "a", "/x" gives "/" and "x" gives ".".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int error = 0;
    if (InjectedWriteFault("fsync folder", path)) {
        error = errno;
    } else if (const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd < 0) {
        error = errno;
    } else {
        // Some file systems cannot sync a folder at all (EINVAL); they have nothing more to give.
        if (::fsync(fd) != 0 && errno != EINVAL)
            error = errno;
        ::close(fd);
    }
    // A failure is only logged and returned as false; WriteHostFileAtomically ignores the result,
    // so its write stands once renamed.
    if (error != 0)
        std::cerr << "Cannot sync the folder of " << path << ": " << Reason(error) << "\n";
    return error == 0;
}

int WriteHostContents(int fd, const std::string& text)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += static_cast<size_t>(count);
    }
    return 0;
}

void WriteHostFileAtomically(const std::string& path, const std::string& content)
{
    // The process's number in the name lets the sweep at the next start tell a dead writer's leftover
    // from a file that a running process is still writing (Temporaries.h).
    std::string temporary = path + ".tmp-" + std::to_string(::getpid()) + "-XXXXXX";
    if (InjectedWriteFault("create", path))
        throw rtl::Exception("Cannot write " + path + ": " + Reason(errno));
    // The temporary sits in the target's folder so the rename stays on one file system; mkstemp
    // replaces the X's and creates the file with mode 0600, hence the fchmod below.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw rtl::Exception("Cannot write " + path + ": " + Reason(errno));
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw rtl::Exception("Cannot write " + path + ": " + Reason(error));
    };
    if (InjectedWriteFault("write", path))
        fail(errno);
    if (const int error = WriteHostContents(fd, content))
        fail(error);
    // The data is synced before the rename, so the name never points at content that is not yet on
    // disk.
    if (::fchmod(fd, 0644) != 0 || InjectedWriteFault("fsync", path) || ::fsync(fd) != 0)
        fail(errno);
    // Handled apart from fail because the descriptor must not be closed a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw rtl::Exception("Cannot write " + path + ": " + Reason(error));
    }
    if (InjectedWriteFault("rename", path) || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw rtl::Exception("Cannot write " + path + ": " + Reason(error));
    }
    // Syncing the folder makes the rename itself durable.
    SyncHostFolderOf(path);
}

unsigned WindowsErrorFromErrno(int error)
{
    switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    // Any errno not listed becomes ERROR_GEN_FAILURE.
    default: return ERROR_GEN_FAILURE;
    }
}

// One trailing CR is stripped from each line, and a final newline adds no empty line. For example
// "a\r\n\nb\n" gives {"a", "", "b"}, and empty text gives none.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        if (!lines.back().empty() && lines.back().back() == '\r')
            lines.back().pop_back();
        start = end + 1;
    }
    return lines;
}

bool HasProgramExtension(const std::string& name)
{
    // Separators are searched too, so a dot in a folder name does not count: "dir.exe/file" is not
    // a program. The test ignores case, so "RUN.EXE" is.
    const size_t dot = name.find_last_of("./\\");
    if (dot == std::string::npos || name[dot] != '.')
        return false;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "exe" || extension == "com" || extension == "bat" || extension == "cmd" || extension == "pif";
}

void MarkRunnableByName(const std::string& host)
{
    if (!HasProgramExtension(host))
        return;
    struct stat info {};
    if (::stat(host.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    // Adds an execute bit wherever there is a read bit, so 0644 becomes 0755. Only regular files
    // are changed, and a failing stat or chmod is ignored.
    const mode_t mode = info.st_mode | ((info.st_mode & 0444) >> 2);
    if ((mode & 07777) != (info.st_mode & 07777))
        ::chmod(host.c_str(), mode & 07777);
}

}  // namespace win
