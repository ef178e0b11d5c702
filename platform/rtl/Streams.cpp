// The streams of Classes.h and the whole-file helpers built on the file-system seam.
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/rtl/Classes.h"

namespace rtl {

namespace {

// Bounds the buffer used by CopyFrom and ReadWholeFile: a CopyFrom of 200 KiB runs four passes of
// 64, 64, 64 and 8 KiB.
constexpr int64_t CopyChunk = 64 * 1024;

// Positions past the end are allowed (a write there fills the gap with zeros), negative ones are not.
int64_t NewPosition(int64_t offset, TSeekOrigin origin, int64_t position, int64_t size)
{
    // The check refuses a sum that would overflow int64 or fall below zero: from position 10 with
    // Current, an offset of -11 gives -1 and throws, so the stream's position is left as it was.
    int64_t base = origin == TSeekOrigin::Beginning ? 0 : origin == TSeekOrigin::Current ? position : size;
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
        throw EStreamError("Invalid stream position");
    return base + offset;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TStream

int64_t TStream::Position() { return Seek(0, TSeekOrigin::Current); }

void TStream::SetPosition(int64_t position) { Seek(position, TSeekOrigin::Beginning); }

int64_t TStream::Size()
{
    // Finds the size by seeking to the end and back, so it works for any stream whose Seek reports
    // positions, at the cost of three seeks.
    int64_t position = Seek(0, TSeekOrigin::Current);
    int64_t size = Seek(0, TSeekOrigin::End);
    Seek(position, TSeekOrigin::Beginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count)
{
    // Read may return fewer bytes than asked; a short read becomes EReadError. A zero count never
    // calls Read.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, int64_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError();
}

int64_t TStream::CopyFrom(TStream& source, int64_t count)
{
    // A count of zero means the whole source from its start: the source is rewound and its full
    // size copied, not what remains after its position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // A negative count copies nothing and reports 0.
    if (count < 0)
        return 0;
    // Sized to the smaller of count and the chunk, so a 100-byte copy allocates 100 bytes, not 64
    // KiB.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min(count, CopyChunk)));
    int64_t left = count;
    while (left > 0) {
        int64_t n = std::min(left, CopyChunk);
        // Each chunk goes through ReadBuffer and WriteBuffer, so a short read or write throws,
        // with the earlier chunks already written to this stream.
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------------------
// TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count)
{
    int64_t size = Size();
    // Seek allows positions past the end; reading there returns 0. With size 10, position 7 and
    // count 5, n is 3.
    if (count <= 0 || position_ >= size)
        return 0;
    int64_t n = std::min(count, size - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    // A write whose end would overflow int64 writes nothing and reports 0, which WriteBuffer turns
    // into EWriteError.
    if (position_ > std::numeric_limits<int64_t>::max() - count)
        return 0;
    int64_t end = position_ + count;
    // Growing through resize zero-fills any gap: size 4, position 10, writing 2 bytes gives size
    // 12 with bytes 4 to 9 zero.
    if (end > Size())
        data_.resize(static_cast<size_t>(end));
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin)
{
    position_ = NewPosition(offset, origin, position_, Size());
    return position_;
}

void TMemoryStream::SetSize(int64_t size)
{
    if (size < 0)
        throw EStreamError("Invalid stream size");
    data_.resize(static_cast<size_t>(size));
    // Shrinking below the position moves it to the new end; growing leaves it where it was.
    position_ = std::min(position_, size);
}

void TMemoryStream::Clear()
{
    data_.clear();
    // Releases the capacity too, which SetSize(0) does not.
    data_.shrink_to_fit();
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream)
{
    stream.SetPosition(0);
    int64_t size = stream.Size();
    // Reads into a separate vector and swaps it in only after ReadBuffer succeeds, so a short read
    // throws and leaves the old contents and position intact.
    std::vector<uint8_t> data(static_cast<size_t>(size));
    stream.ReadBuffer(data.data(), size);
    data_ = std::move(data);
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const AnsiString& fileName)
{
    // A failing read throws before data_ is touched.
    AnsiString bytes = ReadWholeFile(fileName);
    data_.assign(bytes.begin(), bytes.end());
    position_ = 0;
}

// Writes every byte, whatever the current position.
void TMemoryStream::SaveToStream(TStream& stream) { stream.WriteBuffer(data_.data(), Size()); }

void TMemoryStream::SaveToFile(const AnsiString& fileName)
{
    // Goes through the whole-file write, so the file is replaced in one step: readers see the old
    // file or all of these bytes.
    WriteWholeFile(fileName, AnsiString(data_.begin(), data_.end()));
}

// ---------------------------------------------------------------------------------------------------------
// TStringStream

TStringStream::TStringStream(AnsiString data) : data_(std::move(data)) {}

// Follows the same rules as TMemoryStream, over the bytes of an AnsiString.
int64_t TStringStream::Read(void* buffer, int64_t count)
{
    int64_t size = Size();
    if (count <= 0 || position_ >= size)
        return 0;
    int64_t n = std::min(count, size - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

int64_t TStringStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0 || position_ > std::numeric_limits<int64_t>::max() - count)
        return 0;
    int64_t end = position_ + count;
    if (end > Size())
        data_.resize(static_cast<size_t>(end));
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

int64_t TStringStream::Seek(int64_t offset, TSeekOrigin origin)
{
    position_ = NewPosition(offset, origin, position_, Size());
    return position_;
}

void TStringStream::SetSize(int64_t size)
{
    if (size < 0)
        throw EStreamError("Invalid stream size");
    data_.resize(static_cast<size_t>(size));
    position_ = std::min(position_, size);
}

AnsiString TStringStream::ReadString(int64_t count)
{
    int64_t size = Size();
    // Returns at most count bytes from the position, and an empty string at or past the end.
    if (count <= 0 || position_ >= size)
        return AnsiString();
    int64_t n = std::min(count, size - position_);
    AnsiString result = data_.substr(static_cast<size_t>(position_), static_cast<size_t>(n));
    position_ += n;
    return result;
}

// Throws EWriteError unless every byte is written; empty text writes nothing.
void TStringStream::WriteString(const AnsiString& text) { WriteBuffer(text.data(), static_cast<int64_t>(text.size())); }

// ---------------------------------------------------------------------------------------------------------
// TFileStream

namespace {

// Reported when the mode bits name no valid share or access, so the error message still has a code
// to describe.
constexpr uint32_t ErrorInvalidParameter = 87;

bool ShareFromMode(uint16_t mode, TFileShare& share)
{
    // The share mode sits in bits 0x00F0; compatibility mode is treated as exclusive, and any
    // other value makes the mode invalid.
    switch (mode & 0x00F0) {
    case fmShareCompat:
    case fmShareExclusive: share = TFileShare::Exclusive; return true;
    case fmShareDenyWrite: share = TFileShare::DenyWrite; return true;
    case fmShareDenyRead: share = TFileShare::DenyRead; return true;
    case fmShareDenyNone: share = TFileShare::DenyNone; return true;
    default: return false;
    }
}

bool AccessFromMode(uint16_t mode, TFileAccess& access)
{
    // The access is the low two bits; a value that matches none of the three access constants
    // makes the mode invalid.
    switch (mode & 0x0003) {
    case fmOpenRead: access = TFileAccess::Read; return true;
    case fmOpenWrite: access = TFileAccess::Write; return true;
    case fmOpenReadWrite: access = TFileAccess::ReadWrite; return true;
    default: return false;
    }
}

}  // namespace

TFileStream::TFileStream(const AnsiString& fileName, uint16_t mode) : fileName_(fileName)
{
    // fmCreate is tested with all of its bits. A create opens for reading and writing with
    // CreateAlways, so an existing file is cut to zero.
    const bool create = (mode & fmCreate) == fmCreate;
    TFileAccess access = TFileAccess::ReadWrite;
    TFileShare share = TFileShare::Exclusive;
    uint32_t error = 0;
    // With fmCreate the access bits are not checked at all, because of the short-circuit.
    bool valid = ShareFromMode(mode, share) && (create || AccessFromMode(mode, access));
    if (valid) {
        handle_ = FileSystem().Open(fileName, access, share,
                                    create ? TFileDisposition::CreateAlways : TFileDisposition::OpenExisting,
                                    &error);
    } else {
        error = ErrorInvalidParameter;
    }
    if (!handle_) {
        // The message names a create or an open by the mode alone; an invalid mode reports error
        // 87.
        const AnsiString reason = SysErrorMessage(error);
        if (create)
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + reason);
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + reason);
    }
}

TFileStream::~TFileStream()
{
    try {
        // Resetting inside try keeps a throwing close in the file system from escaping the
        // destructor.
        handle_.reset();
    } catch (...) {
        // A destructor must not throw; the handle is gone either way.
    }
}

int64_t TFileStream::Read(void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    uint32_t error = 0;
    int64_t n = handle_->Read(buffer, count, &error);
    // A failure of -1 becomes 0 bytes, and the Windows code goes no further; ReadBuffer and
    // WriteBuffer then raise their own errors.
    return n < 0 ? 0 : n;
}

int64_t TFileStream::Write(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    uint32_t error = 0;
    int64_t n = handle_->Write(buffer, count, &error);
    return n < 0 ? 0 : n;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin)
{
    uint32_t error = 0;
    int64_t position = handle_->Seek(offset, origin, &error);
    // Unlike Read and Write, a failed seek throws with the file name and the system's message.
    if (position < 0)
        throw EStreamError("Cannot seek in file \"" + fileName_ + "\". " + SysErrorMessage(error));
    return position;
}

int64_t TFileStream::Size() { return handle_->Size(); }

void TFileStream::SetSize(int64_t size)
{
    uint32_t error = 0;
    // A negative size is refused before the handle is asked, and is reported as an invalid
    // parameter.
    if (size < 0 || !handle_->SetSize(size, &error))
        throw EStreamError("Cannot change the size of file \"" + fileName_ + "\". " +
                           SysErrorMessage(size < 0 ? ErrorInvalidParameter : error));
}

// ---------------------------------------------------------------------------------------------------------
// Whole files

AnsiString ReadWholeFile(const AnsiString& fileName, TFileShare share)
{
    uint32_t error = 0;
    std::unique_ptr<IFileHandle> file =
        FileSystem().Open(fileName, TFileAccess::Read, share, TFileDisposition::OpenExisting, &error);
    if (!file)
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + SysErrorMessage(error));
    // Used only to reserve space in advance; the loop decides how many bytes there are.
    int64_t size = file->Size();
    AnsiString bytes;
    if (size > 0)
        bytes.reserve(static_cast<size_t>(size));
    // Read until the end rather than trusting the size: the file may change while it is read.
    std::vector<char> buffer(CopyChunk);
    for (;;) {
        // Reads in 64 KiB pieces until Read returns 0, so a file that grows or shrinks while it is
        // read is taken as it reads.
        int64_t n = file->Read(buffer.data(), CopyChunk, &error);
        if (n < 0)
            throw EReadError("Cannot read file \"" + fileName + "\". " + SysErrorMessage(error));
        if (n == 0)
            break;
        bytes.append(buffer.data(), static_cast<size_t>(n));
    }
    return bytes;
}

void WriteWholeFile(const AnsiString& fileName, const AnsiString& bytes)
{
    uint32_t error = 0;
    // Starts at Create, so a failure that leaves the step unset reports a create error.
    TWholeFileStep failed = TWholeFileStep::Create;
    if (FileSystem().WriteWholeFile(fileName, bytes, &error, &failed))
        return;
    // Only a failed Write step raises EWriteError; a Create or Replace failure raises
    // EFCreateError.
    if (failed == TWholeFileStep::Write)
        throw EWriteError("Cannot write file \"" + fileName + "\". " + SysErrorMessage(error));
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + SysErrorMessage(error));
}

}  // namespace rtl
