/*
 * Serves the rtl file system interface through the layer's Windows file functions, as one shared
 * object returned by WindowsFileSystem. Open maps the rtl access, share and disposition values to
 * CreateFile arguments and wraps the handle in a TWindowsFileHandle, which closes it when
 * destroyed. Reads and writes go in pieces of at most 2^30 bytes to fit the DWORD counts. Failures
 * hand the last error back through an optional error pointer. Replacements sync the target's host
 * folder, and LockForChange takes a host lock file for a change, failing with a sharing violation
 * on timeout.
 */
#include "platform/win/WinFileSystem.h"

#include <algorithm>

#include "platform/win/Files.h"
#include "platform/win/HostIo.h"
#include "platform/win/HostLock.h"
#include "platform/win/Paths.h"
#include "platform/win/Platform.h"
#include "platform/win/Temporaries.h"

namespace win {

namespace {

// Nothing is written when the caller passed no pointer.
void Report(uint32_t* error)
{
    if (error)
        *error = GetLastError();
}

// It owns the handle; copying is deleted so the handle is closed exactly once.
class TWindowsFileHandle final : public rtl::IFileHandle {
public:
    explicit TWindowsFileHandle(HANDLE handle) : handle_(handle) {}
    ~TWindowsFileHandle() override { CloseHandle(handle_); }
    TWindowsFileHandle(const TWindowsFileHandle&) = delete;
    TWindowsFileHandle& operator=(const TWindowsFileHandle&) = delete;

    int64_t Read(void* buffer, int64_t count, uint32_t* error) override
    {
        int64_t done = 0;
        while (done < count) {
            // A 3 GiB request is done as three reads of 1 GiB each.
            const auto step = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
            DWORD read = 0;
            if (!ReadFile(handle_, static_cast<char*>(buffer) + done, step, &read, nullptr)) {
                Report(error);
                return -1;
            }
            done += read;
            // A short read means the end of the file, so the result can be less than count, and it
            // is 0 at the end.
            if (read < step)
                break;
        }
        return done;
    }

    int64_t Write(const void* buffer, int64_t count, uint32_t* error) override
    {
        int64_t done = 0;
        while (done < count) {
            // Unlike Read, this goes on until every byte is written or WriteFile fails.
            const auto step = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
            DWORD written = 0;
            if (!WriteFile(handle_, static_cast<const char*>(buffer) + done, step, &written, nullptr)) {
                Report(error);
                return -1;
            }
            done += written;
        }
        return done;
    }

    int64_t Seek(int64_t offset, rtl::TSeekOrigin origin, uint32_t* error) override
    {
        // Any origin other than Beginning or Current is taken as FILE_END. The result is the new
        // position from the start.
        const DWORD method = origin == rtl::TSeekOrigin::Beginning ? FILE_BEGIN
                             : origin == rtl::TSeekOrigin::Current ? FILE_CURRENT
                                                                   : FILE_END;
        int64_t position = 0;
        if (!SetFilePointerEx(handle_, offset, &position, method)) {
            Report(error);
            return -1;
        }
        return position;
    }

    int64_t Size() override
    {
        int64_t size = 0;
        // A failure gives -1 without reporting an error.
        return GetFileSizeEx(handle_, &size) ? size : -1;
    }

    bool SetSize(int64_t size, uint32_t* error) override
    {
        int64_t position = 0;
        // The current position is saved first, so that it can be put back after the file is cut or
        // grown.
        if (size < 0 || !SetFilePointerEx(handle_, 0, &position, FILE_CURRENT) ||
            !SetFilePointerEx(handle_, size, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) {
            // A negative size is refused with ERROR_INVALID_PARAMETER. Report runs before the
            // position is restored, so the reported error is the failing step's.
            if (size < 0)
                SetLastError(ERROR_INVALID_PARAMETER);
            Report(error);
            SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN);
            return false;
        }
        // The position stays where it was, or at the new end when that is before it.
        SetFilePointerEx(handle_, std::min(position, size), nullptr, FILE_BEGIN);
        return true;
    }

    bool Flush(uint32_t* error) override
    {
        if (FlushFileBuffers(handle_))
            return true;
        Report(error);
        return false;
    }

private:
    HANDLE handle_;
};

DWORD AccessOf(rtl::TFileAccess access)
{
    // A value outside the enum falls back to read access.
    switch (access) {
    case rtl::TFileAccess::Read: return GENERIC_READ;
    case rtl::TFileAccess::Write: return GENERIC_WRITE;
    case rtl::TFileAccess::ReadWrite: return GENERIC_READ | GENERIC_WRITE;
    }
    return GENERIC_READ;
}

DWORD ShareOf(rtl::TFileShare share)
{
    // Each Deny value names what others may not do: DenyWrite lets other openers read only. A
    // value outside the enum shares nothing.
    switch (share) {
    case rtl::TFileShare::Exclusive: return 0;
    case rtl::TFileShare::DenyWrite: return FILE_SHARE_READ;
    case rtl::TFileShare::DenyRead: return FILE_SHARE_WRITE;
    case rtl::TFileShare::DenyNone: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    case rtl::TFileShare::ShareAll: return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    }
    return 0;
}

DWORD DispositionOf(rtl::TFileDisposition disposition)
{
    // A value outside the enum opens only an existing file.
    switch (disposition) {
    case rtl::TFileDisposition::OpenExisting: return OPEN_EXISTING;
    case rtl::TFileDisposition::CreateAlways: return CREATE_ALWAYS;
    case rtl::TFileDisposition::OpenAlways: return OPEN_ALWAYS;
    case rtl::TFileDisposition::CreateNew: return CREATE_NEW;
    }
    return OPEN_EXISTING;
}

// The lock file is removed again when the turn ends and lies in the user's lock folder, never beside the
// file: the file itself cannot carry the lock, since every change replaces it by another.
class TChangeLock final : public rtl::IFileLock {
public:
    TChangeLock(std::string lockFile, int timeoutMs) : Turn(std::move(lockFile), timeoutMs, true) {}
    // LockForChange checks TimedOut right after construction to decide whether the change may go
    // on.
    THostLock Turn;
};

class TWindowsFileSystem final : public rtl::IFileSystem {
public:
    std::unique_ptr<rtl::IFileHandle> Open(const rtl::AnsiString& path, rtl::TFileAccess access, rtl::TFileShare share,
                                           rtl::TFileDisposition disposition, uint32_t* error) override
    {
        HANDLE handle = CreateFile(path.c_str(), AccessOf(access), ShareOf(share), nullptr, DispositionOf(disposition),
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            Report(error);
            return nullptr;
        }
        return std::make_unique<TWindowsFileHandle>(handle);
    }

    bool FileExists(const rtl::AnsiString& path) override
    {
        const DWORD attributes = GetFileAttributes(path.c_str());
        // A missing path gives INVALID_FILE_ATTRIBUTES, and so false here and in DirectoryExists.
        return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    bool DirectoryExists(const rtl::AnsiString& path) override
    {
        const DWORD attributes = GetFileAttributes(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }

    bool DeleteFile(const rtl::AnsiString& path, uint32_t* error) override
    {
        // The win:: qualifier is needed because inside this class DeleteFile names the member
        // itself; the same holds for WriteWholeFile below.
        if (win::DeleteFile(path.c_str()))
            return true;
        Report(error);
        return false;
    }

    bool ReplaceFile(const rtl::AnsiString& source, const rtl::AnsiString& target, uint32_t* error) override
    {
        // An existing target is replaced by the source.
        if (!MoveFileEx(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            Report(error);
            return false;
        }
        // The new name is to outlive a power loss as the bytes behind it do.
        if (const std::optional<std::string> host = HostPathFromWindows(target))
            SyncHostFolderOf(*host);
        return true;
    }

    bool WriteWholeFile(const rtl::AnsiString& path, const rtl::AnsiString& bytes, uint32_t* error,
                        rtl::TWholeFileStep* failed) override
    {
        if (win::WriteWholeFile(path.c_str(), bytes, failed))
            return true;
        Report(error);
        return false;
    }

    std::unique_ptr<rtl::IFileLock> LockForChange(const rtl::AnsiString& path, int timeoutMs, uint32_t* error) override
    {
        // A path that names no host file, or a user without a lock folder, leaves the change to go on alone as
        // it always could; the change's own steps report a bad path.
        const std::optional<std::string> host = HostPathFromWindows(path);
        // A path with no host file gets an empty lock file name.
        auto lock = std::make_unique<TChangeLock>(host ? ChangeLockFileOf(*host) : std::string(), timeoutMs);
        // Only a timed-out wait fails; otherwise the returned lock holds the turn for its
        // lifetime.
        if (!lock->Turn.TimedOut())
            return lock;
        // A sharing violation tells the caller that the file is busy with another change.
        SetLastError(ERROR_SHARING_VIOLATION);
        Report(error);
        return nullptr;
    }
};

}  // namespace

rtl::IFileSystem& WindowsFileSystem()
{
    // A function-local static is made once, on the first call, and every caller shares it.
    static TWindowsFileSystem fileSystem;
    return fileSystem;
}

}  // namespace win
