/*
 * Holds the process-wide file system pointer and writes whole files by creating a temporary file
 * beside the target, writing and flushing all bytes, then replacing the target with it.
 * SetFileSystem must run before FileSystem, which throws otherwise.
 */
#include "platform/rtl/FileSystem.h"

#include <atomic>

namespace rtl {

namespace {

IFileSystem* installed = nullptr;

constexpr uint32_t ErrorFileExists = 80;
constexpr uint32_t ErrorDiskFull = 112;
constexpr uint32_t ErrorAlreadyExists = 183;

// Shared and atomic so concurrent callers get distinct temporary names; for example, a count of 26
// gives "name.~001A".
std::atomic<unsigned> temporaryCounter{0};

// A new file beside `fileName`, created exclusively; null with `error` set when none can be made.
std::unique_ptr<IFileHandle> CreateTemporaryBeside(IFileSystem& fs, const AnsiString& fileName,
                                                   AnsiString& temporaryName, uint32_t& error)
{
    // Only name collisions retry; any other open error returns at once with `error` set.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryName = fileName + ".~" + IntToHex(temporaryCounter.fetch_add(1), 4);
        auto handle =
            fs.Open(temporaryName, TFileAccess::Write, TFileShare::Exclusive, TFileDisposition::CreateNew, &error);
        if (handle || (error != ErrorFileExists && error != ErrorAlreadyExists))
            return handle;
    }
    // After 100 collisions `error` keeps the last collision code.
    return nullptr;
}

}  // namespace

bool IFileSystem::WriteWholeFile(const AnsiString& path, const AnsiString& bytes, uint32_t* error,
                                 TWholeFileStep* failed)
{
    uint32_t reason = 0;
    // Copies `reason` and the failing step into whichever out-parameters were given.
    const auto fail = [&](TWholeFileStep step) {
        if (error)
            *error = reason;
        if (failed)
            *failed = step;
        return false;
    };
    AnsiString temporaryName;
    std::unique_ptr<IFileHandle> handle = CreateTemporaryBeside(*this, path, temporaryName, reason);
    if (!handle)
        return fail(TWholeFileStep::Create);
    // Closes the handle before deleting the temporary file; the delete's own error is ignored so
    // `reason` still names the first failure.
    const auto discard = [&](TWholeFileStep step) {
        handle.reset();
        uint32_t ignored = 0;
        DeleteFile(temporaryName, &ignored);
        return fail(step);
    };
    size_t written = 0;
    while (written < bytes.size()) {
        const int64_t n = handle->Write(bytes.data() + written, static_cast<int64_t>(bytes.size() - written), &reason);
        if (n <= 0) {
            if (n == 0)
                reason = ErrorDiskFull;  // nothing written and no error: the disk is full
            return discard(TWholeFileStep::Write);
        }
        written += static_cast<size_t>(n);
    }
    if (!handle->Flush(&reason))
        return discard(TWholeFileStep::Write);
    // The temporary file is closed before ReplaceFile moves it into place.
    handle.reset();
    if (!ReplaceFile(temporaryName, path, &reason))
        return discard(TWholeFileStep::Replace);
    return true;
}

IFileSystem& FileSystem()
{
    if (!installed)
        throw Exception("No file system is installed (the platform was not initialised)");
    return *installed;
}

void SetFileSystem(IFileSystem* fs) { installed = fs; }

}  // namespace rtl
