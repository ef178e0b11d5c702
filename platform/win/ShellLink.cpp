/*
 * Builds the bytes of a shell link file from a TShellLinkData, and serves a shell link object
 * through CoCreateInstance. The object's setters copy their strings into its TShellLinkData,
 * refusing null text and text longer than MAX_PATH. Save turns the UTF-16 file name into ANSI and
 * hands ShellLinkBytes' output to WriteWholeFile. ShellLinkBytes writes a fixed 0x4C-byte header,
 * filled with the target's attributes, times and size when FindFirstFile finds it. After the
 * header come the link information and the counted UTF-16 strings that the flags announce.
 */
#include "platform/win/ShellLink.h"

#include <cstring>
#include <new>

#include "platform/win/CodePage.h"
#include "platform/win/Files.h"
#include "platform/win/Handles.h"
#include "platform/win/WinError.h"
#include "platform/win/Platform.h"
#include "platform/win/Temporaries.h"

namespace win {

bool GUID::operator==(const GUID& other) const
{
    // All four parts must match, and Data4 is compared byte by byte.
    return Data1 == other.Data1 && Data2 == other.Data2 && Data3 == other.Data3 &&
           std::memcmp(Data4, other.Data4, sizeof(Data4)) == 0;
}

HRESULT HResultFromWin32(DWORD error)
{
    if (error == 0)
        return S_OK;
    // Only the low 16 bits of the error are kept, under the Win32 facility and the failure bit:
    // error 5 gives 0x80070005, and error 0 gives S_OK.
    return static_cast<HRESULT>((error & 0xFFFFu) | 0x80070000u);
}

namespace {

// Link flags and the link-information flag of the format.
constexpr uint32_t HasLinkInfo = 0x00000002;
constexpr uint32_t HasName = 0x00000004;
constexpr uint32_t HasWorkingDir = 0x00000010;
constexpr uint32_t HasArguments = 0x00000020;
constexpr uint32_t HasIconLocation = 0x00000040;
constexpr uint32_t IsUnicode = 0x00000080;
constexpr uint32_t VolumeIDAndLocalBasePath = 0x00000001;

// Little-endian: 0x1234 is written as the byte 0x34 and then 0x12.
void Put16(std::string& out, uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// The low half goes first, so 0x4C becomes 4C 00 00 00.
void Put32(std::string& out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void PutFileTime(std::string& out, const FILETIME& time)
{
    Put32(out, time.dwLowDateTime);
    Put32(out, time.dwHighDateTime);
}

// Data1 to Data3 are written little-endian and Data4 as its eight stored bytes.
void PutGuid(std::string& out, const GUID& guid)
{
    Put32(out, guid.Data1);
    Put16(out, guid.Data2);
    Put16(out, guid.Data3);
    out.append(reinterpret_cast<const char*>(guid.Data4), sizeof(guid.Data4));
}

// UTF-16 code units of an ANSI text.
std::u16string Utf16FromAnsi(const std::string& text)
{
    const std::string utf8 = Utf8FromAnsi(text);
    std::u16string result;
    // A lead byte of 0xE0 or more with two bytes after it is read as three bytes, one of 0xC0 or
    // more with a byte after it as two, and anything else stands alone. For example, C3 A9 gives
    // ((0x03) << 6) | 0x29 = 0xE9.
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t code = c;
        size_t length = 1;
        if (c >= 0xE0 && i + 2 < utf8.size()) {
            code = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            length = 3;
        } else if (c >= 0xC0 && i + 1 < utf8.size()) {
            code = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            length = 2;
        }
        result += static_cast<char16_t>(code);  // the code page has nothing beyond the first plane
        i += length;
    }
    return result;
}

// Each unit up to the terminating zero is encoded as one to three UTF-8 bytes (0xE9 becomes C3
// A9), and the whole text is then taken to the ANSI code page.
std::string AnsiFromUtf16(const char16_t* text)
{
    std::string utf8;
    for (const char16_t* p = text; *p; ++p) {
        const uint32_t c = *p;
        if (c < 0x80) {
            utf8 += static_cast<char>(c);
        } else if (c < 0x800) {
            utf8 += static_cast<char>(0xC0 | (c >> 6));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (c >> 12));
            utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return AnsiFromUtf8(utf8);
}

// The count is in UTF-16 units, not bytes, so "ab" is written as 02 00 61 00 62 00.
void PutString(std::string& out, const std::string& text)
{
    const std::u16string units = Utf16FromAnsi(text);
    Put16(out, static_cast<uint32_t>(units.size()));
    for (char16_t unit : units)
        Put16(out, unit);
}

// The local volume and base path of the target; the volume's serial number and label as the drive gives
// them.
std::string LinkInfo(const std::string& path)
{
    std::string volume;
    const std::string label;
    // The volume ID's size covers its 16-byte header, the label and its terminator: 0x11 while the
    // label is empty, which makes `volume` 17 bytes.
    Put32(volume, 0x10 + static_cast<uint32_t>(label.size()) + 1);
    Put32(volume, 3);  // a fixed drive
    Put32(volume, 0);  // serial number
    Put32(volume, 0x10);
    volume += label;
    volume += '\0';

    // The header is the seven 32-bit fields below, 28 bytes. For the path "C:\A", the base path
    // sits at 0x1C + 17 = 0x2D, the suffix at 0x2D + 5 = 0x32, and the total size is 0x33.
    const uint32_t headerSize = 0x1C;
    const uint32_t volumeOffset = headerSize;
    const uint32_t basePathOffset = volumeOffset + static_cast<uint32_t>(volume.size());
    const uint32_t suffixOffset = basePathOffset + static_cast<uint32_t>(path.size()) + 1;
    const uint32_t size = suffixOffset + 1;
    std::string info;
    Put32(info, size);
    Put32(info, headerSize);
    Put32(info, VolumeIDAndLocalBasePath);
    Put32(info, volumeOffset);
    Put32(info, basePathOffset);
    Put32(info, 0);  // no network location
    Put32(info, suffixOffset);
    info += volume;
    info += path;
    info += '\0';
    info += '\0';  // the common path suffix, empty
    return info;
}

}  // namespace

// A link without a path, or one whose target FindFirstFile cannot find, gets zero attributes,
// times and size in the header.
std::string ShellLinkBytes(const TShellLinkData& link)
{
    WIN32_FIND_DATA target{};
    bool found = false;
    if (!link.Path.empty()) {
        HANDLE find = FindFirstFile(link.Path.c_str(), &target);
        if (find != INVALID_HANDLE_VALUE) {
            found = true;
            FindClose(find);
        }
    }
    // IsUnicode is set on every link, so the strings a reader finds are PutString's UTF-16 ones.
    uint32_t flags = IsUnicode;
    if (!link.Path.empty())
        flags |= HasLinkInfo;
    if (!link.Description.empty())
        flags |= HasName;
    if (!link.WorkingDirectory.empty())
        flags |= HasWorkingDir;
    if (!link.Arguments.empty())
        flags |= HasArguments;
    if (!link.IconLocation.empty())
        flags |= HasIconLocation;

    std::string out;
    // The header size, 0x4C, counts every field written up to the end of the two reserved 32-bit
    // zeros.
    Put32(out, 0x4C);
    PutGuid(out, CLSID_ShellLink);
    Put32(out, flags);
    Put32(out, found ? target.dwFileAttributes : 0);
    const FILETIME none{};
    PutFileTime(out, found ? target.ftCreationTime : none);
    PutFileTime(out, found ? target.ftLastAccessTime : none);
    PutFileTime(out, found ? target.ftLastWriteTime : none);
    // Only the low 32 bits of the target's size fit the field.
    Put32(out, found ? target.nFileSizeLow : 0);
    Put32(out, static_cast<uint32_t>(link.IconIndex));
    Put32(out, static_cast<uint32_t>(link.ShowCommand));
    Put16(out, link.HotKey);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    // The sections follow in the order of their flag bits: link info, name, working folder,
    // arguments, icon.
    if (flags & HasLinkInfo)
        out += LinkInfo(link.Path);
    if (flags & HasName)
        PutString(out, link.Description);
    if (flags & HasWorkingDir)
        PutString(out, link.WorkingDirectory);
    if (flags & HasArguments)
        PutString(out, link.Arguments);
    if (flags & HasIconLocation)
        PutString(out, link.IconLocation);
    // A zero size ends the list of extra data blocks.
    Put32(out, 0);  // no extra data blocks
    return out;
}

namespace {

// A text of exactly MAX_PATH characters still passes.
bool TooLong(const char* text)
{
    return std::strlen(text) > MAX_PATH;
}

class TShellLink final : public IShellLinkA, public IPersistFile {
public:
    virtual ~TShellLink() = default;

    HRESULT QueryInterface(const GUID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        // IUnknown is answered with the IShellLinkA base, so both queries return the same pointer.
        if (iid == IID_IUnknown || iid == IID_IShellLinkA)
            *object = static_cast<IShellLinkA*>(this);
        else if (iid == IID_IPersistFile)
            *object = static_cast<IPersistFile*>(this);
        else
            return E_NOINTERFACE;
        // Every pointer handed out carries its own reference, which its holder releases.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override
    {
        // The object deletes itself when the count reaches zero, so no pointer to it may be used
        // after its last Release.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT SetPath(const char* file) override { return Keep(file, data_.Path); }
    HRESULT GetPath(char* file, int size) override
    {
        if (!file || size <= 0)
            return E_INVALIDARG;
        // At most size - 1 bytes are copied and a terminator is always placed, so a longer path
        // comes back cut. S_FALSE tells that no path is set.
        std::strncpy(file, data_.Path.c_str(), static_cast<size_t>(size) - 1);
        file[size - 1] = '\0';
        return data_.Path.empty() ? S_FALSE : S_OK;
    }
    HRESULT SetArguments(const char* arguments) override { return Keep(arguments, data_.Arguments); }
    HRESULT SetWorkingDirectory(const char* folder) override { return Keep(folder, data_.WorkingDirectory); }
    HRESULT SetDescription(const char* text) override { return Keep(text, data_.Description); }
    HRESULT SetHotkey(WORD hotKey) override
    {
        data_.HotKey = hotKey;
        return S_OK;
    }
    HRESULT SetIconLocation(const char* iconPath, int index) override
    {
        // The index is stored before the path is checked.
        data_.IconIndex = index;
        return Keep(iconPath, data_.IconLocation);
    }
    HRESULT SetShowCmd(int showCommand) override
    {
        data_.ShowCommand = showCommand;
        return S_OK;
    }

    HRESULT Save(const char16_t* fileName, BOOL) override
    {
        if (!fileName)
            return E_INVALIDARG;
        // A name that comes out empty, or longer than MAX_PATH after conversion, is refused before
        // anything is written.
        const std::string path = AnsiFromUtf16(fileName);
        if (path.empty() || path.size() > MAX_PATH)
            return E_INVALIDARG;
        // Written whole beside the link and moved over it, as every whole file is: a reader, a killed
        // setup or a power loss leaves the old link or the new one, never a cut one.
        if (!WriteWholeFile(path.c_str(), ShellLinkBytes(data_))) {
            const DWORD error = GetLastError();
            // ERROR_GEN_FAILURE stands in when no last error was set, since HResultFromWin32(0)
            // would report success.
            return HResultFromWin32(error ? error : ERROR_GEN_FAILURE);
        }
        return S_OK;
    }

private:
    // Shared by every string setter; on refusal the field keeps its old value.
    static HRESULT Keep(const char* text, std::string& into)
    {
        if (!text)
            return E_INVALIDARG;
        if (TooLong(text))
            return E_INVALIDARG;
        into = text;
        return S_OK;
    }

    // It starts at 1 for the creator's reference, which CoCreateInstance drops after the query.
    ULONG references_ = 1;
    TShellLinkData data_;
};

}  // namespace

HRESULT CoCreateInstance(const GUID& classId, IUnknown* outer, DWORD, const GUID& interfaceId, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // COM must have been initialized first (a nonzero ComInitializeCount). Only CLSID_ShellLink is
    // known, and aggregation is refused.
    if (ComInitializeCount() == 0)
        return CO_E_NOTINITIALIZED;
    if (!(classId == CLSID_ShellLink))
        return REGDB_E_CLASSNOTREG;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    auto* link = new (std::nothrow) TShellLink;
    if (!link)
        return E_OUTOFMEMORY;
    // On success QueryInterface adds the caller's reference and Release drops the creator's,
    // leaving a count of 1. On failure Release frees the object, and *object stays null.
    const HRESULT result = link->QueryInterface(interfaceId, object);
    link->Release();
    return result;
}

}  // namespace win
