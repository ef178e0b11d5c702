/*
 * Keeps a Windows-style registry behind the Reg* calls: one tree per root, loaded on first use
 * from the prefix's REGEDIT4 files system.reg, user.reg and config.reg, with HKEY_DYN_DATA in
 * memory only. Each call runs under one mutex and resolves its handle to a key; a change checks
 * the handle's rights and the denied roots and changes the tree. Then the key's whole hive file is
 * rewritten through a temporary file, or inside a batch only marked; a failed write takes the
 * change back out of memory, while after a successful one an open journal gets a step undoing it
 * by the key's path.
 */
#include "platform/win/Registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/win/CodePage.h"
#include "platform/win/HostIo.h"
#include "platform/win/Journal.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/Platform.h"
#include "platform/win/Settings.h"
#include "platform/win/WriteFaults.h"

namespace win {

namespace {

namespace fs = std::filesystem;

// Limits of the Windows registry; they also keep every walk of the tree shallow.
constexpr size_t MaxKeyNameLength = 255;
constexpr size_t MaxValueNameLength = 16383;
constexpr int MaxKeyDepth = 512;

// Generic rights as a caller may ask for them; GrantedRights turns them into key rights and strips
// them from what a handle keeps.
constexpr REGSAM GenericRead = 0x80000000;
constexpr REGSAM GenericWrite = 0x40000000;
constexpr REGSAM GenericExecute = 0x20000000;
constexpr REGSAM GenericAll = 0x10000000;
// View bits of a request; GrantedRights strips them, so they choose nothing here.
constexpr REGSAM Wow64Bits = 0x0300;
// Rights that change the key or what it holds; a denied root refuses them.
constexpr REGSAM WriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000 /* DELETE */ |
                               0x00040000 /* WRITE_DAC */ | 0x00080000 /* WRITE_OWNER */;

// Names compare as Windows compares them: upper-cased in the ANSI code page.
struct TNameLess {
    using is_transparent = void;
    // Compares byte by byte after AnsiUpperChar, and a name that is a prefix of the other orders
    // first; "run" and "RUN" are neither less than the other, so a map holds one of them and finds
    // it by either spelling. is_transparent lets find take a string_view without building a
    // string.
    bool operator()(std::string_view a, std::string_view b) const
    {
        const size_t common = std::min(a.size(), b.size());
        for (size_t i = 0; i < common; ++i) {
            const auto ca = static_cast<unsigned char>(AnsiUpperChar(a[i]));
            const auto cb = static_cast<unsigned char>(AnsiUpperChar(b[i]));
            if (ca != cb)
                return ca < cb;
        }
        return a.size() < b.size();
    }
};

// Data holds the bytes as stored, a string's terminating zero included; == compares type and
// bytes, which lets a write of the same value be skipped and an undo see that nothing is left to
// do.
struct TRegValue {
    DWORD Type = REG_NONE;
    std::string Data;
    bool operator==(const TRegValue&) const = default;
};

struct THive;
struct TRegKey;
using TKeyPtr = std::shared_ptr<TRegKey>;
using TSubKeyMap = std::map<std::string, TKeyPtr, TNameLess>;
using TValueMap = std::map<std::string, TRegValue, TNameLess>;

// Where the last enumeration of a map stopped, so that walking index 0, 1, 2 ... (or backwards) costs one
// step per call instead of a walk from the start.
template <class Map>
struct TCursor {
    // Generation is compared with the map's counter; a cursor saved before an insertion or erasure
    // is not used again, since its Index may no longer name the same entry.
    uint64_t Generation = 0;
    size_t Index = 0;
    typename Map::const_iterator Position{};
    bool Valid = false;
};

// Microseconds since 1970 are shifted by a fixed count of seconds and multiplied by ten, giving
// the hundred-nanosecond ticks that StoreFileTime hands out in a FILETIME.
uint64_t FileTimeNow()
{
    using namespace std::chrono;
    const auto since1970 = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return (static_cast<uint64_t>(since1970) + 11644473600ULL * 1000000ULL) * 10ULL;
}

// Each key owns its subkeys through shared pointers, so a key taken out of the tree lives on while
// a handle or a journal step holds it, and its Deleted flag makes ResolveLive refuse it. Depth
// counts from the hive's top (0) for MaxKeyDepth; the two generations step whenever an entry is
// added or removed, which invalidates the cursors.
struct TRegKey {
    std::string Name;
    TRegKey* Parent = nullptr;  // never followed once Deleted is set
    THive* Hive = nullptr;      // null: a key that holds only other roots (HKEY_USERS)
    int Depth = 0;
    bool Deleted = false;
    bool Volatile = false;
    bool Predefined = false;  // the key of a predefined root: never deleted
    uint64_t LastWrite = FileTimeNow();
    TSubKeyMap SubKeys;
    TValueMap Values;
    uint64_t SubKeyGeneration = 0;
    uint64_t ValueGeneration = 0;
    TCursor<TSubKeyMap> SubKeyCursor;
    TCursor<TValueMap> ValueCursor;
};

// Starts from whichever is closest to `index`: the map's begin, its end, or the cursor of the last
// call. With 10 entries and index 8 the end is 2 steps back; had the last call asked for 7 in the
// same generation, the cursor is 1 step away and wins. Callers make sure index < size.
template <class Map>
typename Map::const_iterator NthEntry(const Map& map, TCursor<Map>& cursor, uint64_t generation, size_t index)
{
    const size_t fromEnd = map.size() - index;
    typename Map::const_iterator position = index <= fromEnd ? map.begin() : map.end();
    ptrdiff_t steps = index <= fromEnd ? static_cast<ptrdiff_t>(index) : -static_cast<ptrdiff_t>(fromEnd);
    if (cursor.Valid && cursor.Generation == generation) {
        const ptrdiff_t fromCursor = static_cast<ptrdiff_t>(index) - static_cast<ptrdiff_t>(cursor.Index);
        if (std::abs(fromCursor) < std::abs(steps)) {
            position = cursor.Position;
            steps = fromCursor;
        }
    }
    std::advance(position, steps);
    cursor = {generation, index, position, true};
    return position;
}

// One per root: Top owns the tree, and every key below holds this hive's address in Hive, so a
// hive stays where it is inside the heap-held state.
struct THive {
    HKEY Root = nullptr;
    std::string RootName;  // "HKEY_LOCAL_MACHINE"
    std::string Path;      // host path of the file; empty: kept in memory only
    TKeyPtr Top;
    bool KeepBadCopy = false;  // the file as loaded had problems: keep it as <file>.bad at the first write
    bool Unreadable = false;   // the file exists but could not be read: never replace it
    bool Dirty = false;        // changed in memory since the file was last written (inside a batch)
    bool WrittenInBatch = false;  // the file was written since the outermost batch opened
};

// What a handle stands for: Access is the set of rights granted at opening, checked by each call,
// and Root is checked against the denied roots.
struct TOpenKey {
    TKeyPtr Key;
    REGSAM Access = 0;
    HKEY Root = nullptr;  // the predefined key the handle was opened below
};

// All registry state, in one heap object that ResetRegistry drops and ReloadRegistry replaces
// whole.
struct TRegistryState {
    THive System;
    THive User;
    THive Config;
    THive Dyn;
    TKeyPtr Users;
    // Handle value to open key; predefined roots are never in it.
    std::unordered_map<uintptr_t, TOpenKey> Handles;
    // Handle values of the roots whose changes are refused.
    std::set<uintptr_t> Denied;
    // ERROR_SUCCESS, or the error every hive write reports once its temporary file is written.
    DWORD WriteFailure = ERROR_SUCCESS;
    // Nesting count of BeginRegistryBatch calls not yet ended.
    int BatchDepth = 0;
};

// Guards StateSlot and everything in it; each public call and each journal step takes it.
std::mutex& RegistryLock()
{
    static std::mutex lock;
    return lock;
}

// Empty until Registry loads the tree, and again after ResetRegistry.
std::unique_ptr<TRegistryState>& StateSlot()
{
    static std::unique_ptr<TRegistryState> state;
    return state;
}

// Handle values are never reused, not even after a reset, so a stale handle is always recognised.
uintptr_t nextHandle = 0x1000;

uintptr_t HandleValue(HKEY key) { return reinterpret_cast<uintptr_t>(key); }

// The one place that asks which kind of Windows the layer plays.
bool Win9xKind() { return !IsNTKind(WindowsKind()); }

// Problems of loading and writing go to standard error, not to the last error.
void Report(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

// ---------------------------------------------------------------------------------------------------------
// The tree

TKeyPtr NewKey(TRegKey& parent, const std::string& name, bool isVolatile)
{
    // The key is not yet in `parent`'s map: CreatePath builds a chain of new keys first and hangs
    // it in with one InsertSubKey.
    auto key = std::make_shared<TRegKey>();
    key->Name = name;
    key->Parent = &parent;
    key->Hive = parent.Hive;
    key->Depth = parent.Depth + 1;
    key->Volatile = isVolatile;
    return key;
}

void InsertSubKey(TRegKey& parent, const TKeyPtr& key)
{
    // emplace leaves an existing entry of the same name, in any case, as it is; the generation
    // step invalidates the parent's cursor.
    parent.SubKeys.emplace(key->Name, key);
    ++parent.SubKeyGeneration;
    parent.LastWrite = FileTimeNow();
}

void EraseSubKey(TRegKey& parent, const std::string& name)
{
    // The name is found without regard to case.
    parent.SubKeys.erase(name);
    ++parent.SubKeyGeneration;
    parent.LastWrite = FileTimeNow();
}

void MarkDeleted(TRegKey& top, bool deleted)
{
    // Sets the flag on the whole subtree with an explicit stack, so handles open anywhere below a
    // removed key get ERROR_KEY_DELETED; false revives them when a removal is taken back.
    std::vector<TRegKey*> pending{&top};
    while (!pending.empty()) {
        TRegKey* key = pending.back();
        pending.pop_back();
        key->Deleted = deleted;
        for (auto& [name, child] : key->SubKeys)
            pending.push_back(child.get());
    }
}

TKeyPtr SharedSubKey(TRegKey& key, std::string_view name)
{
    // Case-insensitive lookup; null when there is no such subkey.
    auto found = key.SubKeys.find(name);
    return found == key.SubKeys.end() ? nullptr : found->second;
}

// "a\b\c" -> its names; leading and repeated separators are skipped.
std::vector<std::string> SplitKeyPath(std::string_view path)
{
    // "\a\\b\" gives {"a", "b"}; the bound start <= size lets the last piece be read, and an empty
    // path gives no names.
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            names.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Names that the text file can hold on one line.
bool NameFitsFile(std::string_view name)
{
    // Tab passes, but a newline or any other control byte would break the one-line-per-entry text.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            return false;
    return true;
}

// At most MaxKeyNameLength characters and no control byte but tab.
bool ValidKeyName(std::string_view name) { return name.size() <= MaxKeyNameLength && NameFitsFile(name); }

// The key reached from `from` through `names`, or null.
TKeyPtr WalkPath(const TKeyPtr& from, const std::vector<std::string>& names)
{
    // Names are matched without case; an empty list gives `from` itself.
    TKeyPtr key = from;
    for (const std::string& name : names) {
        key = SharedSubKey(*key, name);
        if (!key)
            return nullptr;
    }
    return key;
}

// Creates what is missing of `names` below `from` without writing anything; returns the last key and, in
// *created, the topmost key made (null when all existed).
LONG CreatePath(const TKeyPtr& from, const std::vector<std::string>& names, bool isVolatile, TKeyPtr* result,
                TKeyPtr* created)
{
    // Walks the names that exist, then checks everything before making a key, so a refused path
    // leaves the tree untouched: a rootless key such as HKEY_USERS refuses, as do a lasting key
    // below a volatile one, too deep a path and a bad name. With "A" present and names {A, B, C},
    // i is 1, B and C are made, B goes below A, *created is B and *result is C. When every name
    // exists, the volatility asked for is not checked.
    TKeyPtr key = from;
    size_t i = 0;
    for (; i < names.size(); ++i) {
        TKeyPtr next = SharedSubKey(*key, names[i]);
        if (!next)
            break;
        key = std::move(next);
    }
    *created = nullptr;
    if (i == names.size()) {
        *result = key;
        return ERROR_SUCCESS;
    }
    if (!key->Hive)
        return ERROR_ACCESS_DENIED;
    if (!isVolatile && key->Volatile)
        return ERROR_CHILD_MUST_BE_VOLATILE;
    if (key->Depth + static_cast<int>(names.size() - i) > MaxKeyDepth)
        return ERROR_INVALID_PARAMETER;
    for (size_t j = i; j < names.size(); ++j)
        if (!ValidKeyName(names[j]))
            return ERROR_INVALID_PARAMETER;
    TKeyPtr top = NewKey(*key, names[i], isVolatile);
    TKeyPtr last = top;
    for (size_t j = i + 1; j < names.size(); ++j) {
        TKeyPtr child = NewKey(*last, names[j], isVolatile);
        InsertSubKey(*last, child);
        last = std::move(child);
    }
    InsertSubKey(*key, top);
    *created = top;
    *result = last;
    return ERROR_SUCCESS;
}

// For keys the layer itself needs; below a volatile key they can only be volatile too.
TKeyPtr EnsureKey(const TKeyPtr& from, const std::vector<std::string>& names)
{
    // When the lasting form is refused, as below a volatile key, the volatile form is tried;
    // `result` stays null when both are refused.
    TKeyPtr result;
    TKeyPtr created;
    if (CreatePath(from, names, false, &result, &created) != ERROR_SUCCESS)
        CreatePath(from, names, true, &result, &created);
    return result;
}

void StoreValue(TRegKey& key, const std::string& name, DWORD type, std::string data)
{
    // Replacing a value keeps the map's positions, so the generation only steps when a name is
    // new.
    auto [position, inserted] = key.Values.try_emplace(name);
    position->second = TRegValue{type, std::move(data)};
    if (inserted)
        ++key.ValueGeneration;
    key.LastWrite = FileTimeNow();
}

void SetString(TRegKey& key, const std::string& name, const std::string& text, DWORD type = REG_SZ)
{
    // The text is stored with its terminating zero, the form QuotableString writes back as a
    // quoted string.
    StoreValue(key, name, type, text + '\0');
}

// HKEY_CLASSES_ROOT is this key of the machine's tree.
TKeyPtr ClassesKey(THive& system)
{
    // Made when missing and marked Predefined on every call, so neither a file nor RegDeleteKey
    // can delete it.
    TKeyPtr classes = EnsureKey(system.Top, {"SOFTWARE", "Classes"});
    classes->Predefined = true;
    return classes;
}

// ---------------------------------------------------------------------------------------------------------
// The REGEDIT4 text

const char* const FileHeader = "REGEDIT4";

// a"b\c is written as "a\"b\\c"; ReadQuoted undoes both escapes.
void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

// A string the quoted form can hold: one terminating zero and nothing that would break the line.
bool QuotableString(const TRegValue& value)
{
    if (value.Type != REG_SZ || value.Data.empty() || value.Data.back() != '\0')
        return false;
    // The final zero is left out of the check; a zero inside, being below 0x20, sends the value to
    // the hex form.
    for (size_t i = 0; i + 1 < value.Data.size(); ++i) {
        const auto c = static_cast<unsigned char>(value.Data[i]);
        if (c < 0x20 && c != '\t')
            return false;
    }
    return true;
}

void AppendHex(std::string& out, size_t lineStart, std::string_view bytes)
{
    // Two lowercase digits per byte; after a comma the line is broken once it passes 76
    // characters, and lineStart is set two back so the indent counts towards the new line's
    // length.
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out += digits[byte >> 4];
        out += digits[byte & 0xF];
        if (i + 1 < bytes.size()) {
            out += ',';
            // Long data continues on the next line, indented, as people are used to reading it.
            if (out.size() - lineStart > 76) {
                out += "\\\n  ";
                lineStart = out.size() - 2;
            }
        }
    }
}

void AppendValueLine(std::string& out, const std::string& name, const TRegValue& value)
{
    // Three forms: a quoted string; dword:xxxxxxxx for a four-byte REG_DWORD read little-endian,
    // so bytes 2a 00 00 00 give dword:0000002a; and hex bytes, "hex:" for REG_BINARY and
    // "hex(<type>):" otherwise, type 7 giving "hex(7):". The default value is written as @.
    const size_t lineStart = out.size();
    if (name.empty())
        out += '@';
    else
        AppendQuoted(out, name);
    out += '=';
    if (QuotableString(value)) {
        AppendQuoted(out, std::string_view(value.Data).substr(0, value.Data.size() - 1));
    } else if (value.Type == REG_DWORD && value.Data.size() == 4) {
        uint32_t number = 0;
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | static_cast<unsigned char>(value.Data[static_cast<size_t>(i)]);
        char text[16];
        std::snprintf(text, sizeof text, "dword:%08x", number);
        out += text;
    } else {
        if (value.Type == REG_BINARY) {
            out += "hex:";
        } else {
            char text[24];
            std::snprintf(text, sizeof text, "hex(%x):", value.Type);
            out += text;
        }
        AppendHex(out, lineStart, value.Data);
    }
    out += '\n';
}

void AppendSection(std::string& out, const std::string& path, const TRegKey& key)
{
    // Every key gets a section even without values, so empty keys survive a reload; a blank line
    // closes each.
    out += '[';
    out += path;
    out += "]\n";
    for (const auto& [name, value] : key.Values)
        AppendValueLine(out, name, value);
    out += '\n';
}

// Every stored key in depth-first order, the subkeys of each sorted without case; volatile keys and what is
// below them are left out.
std::string HiveText(const THive& hive)
{
    // An explicit stack walks keys up to MaxKeyDepth deep without recursion; PathLength lets the
    // shared path be cut back to a frame's key before each child's name is added. A volatile child
    // is neither written nor pushed, so all below it is left out. The top gets a section only when
    // it holds values.
    std::string out = std::string(FileHeader) + "\n\n";
    std::string path = hive.RootName;
    if (!hive.Top->Values.empty())
        AppendSection(out, path, *hive.Top);
    struct TFrame {
        const TRegKey* Key;
        TSubKeyMap::const_iterator Next;
        size_t PathLength;
    };
    std::vector<TFrame> frames{{hive.Top.get(), hive.Top->SubKeys.begin(), path.size()}};
    while (!frames.empty()) {
        TFrame& frame = frames.back();
        if (frame.Next == frame.Key->SubKeys.end()) {
            frames.pop_back();
            continue;
        }
        const auto& [name, child] = *frame.Next++;
        if (child->Volatile)
            continue;
        path.resize(frame.PathLength);
        path += '\\';
        path += name;
        AppendSection(out, path, *child);
        frames.push_back({child.get(), child->SubKeys.begin(), path.size()});
    }
    return out;
}

void Trim(std::string_view& text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // A trailing \r goes too, so files with CRLF line ends read like LF ones.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
}

// Equal under TNameLess: the same name without regard to case.
bool SameName(std::string_view a, std::string_view b) { return !TNameLess{}(a, b) && !TNameLess{}(b, a); }

bool StartsWithNoCase(std::string_view text, std::string_view start)
{
    return text.size() >= start.size() && SameName(text.substr(0, start.size()), start);
}

// Reads a number of 1 to `maxDigits` hexadecimal digits making up all of `text`.
std::optional<uint32_t> ParseHexNumber(std::string_view text, size_t maxDigits)
{
    // maxDigits keeps the number inside 32 bits (8 digits) or one byte (2 digits): "2A" gives 42,
    // and an empty text gives nothing.
    if (text.empty() || text.size() > maxDigits)
        return std::nullopt;
    uint32_t number = 0;
    for (char c : text) {
        const int digit = rtl::HexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        number = (number << 4) | static_cast<uint32_t>(digit);
    }
    return number;
}

// Reads one quoted string starting at text[*position] == '"', undoing the escapes of `\\` and `\"`; a
// backslash before anything else is kept as it stands, as hand-written files expect.
bool ReadQuoted(std::string_view text, size_t* position, std::string* out)
{
    // On success *position is just past the closing quote; false when the line ends first.
    // "C:\dir" keeps its single backslash, since 'd' is neither a backslash nor a quote.
    size_t i = *position + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            *out += text[i + 1];
            i += 2;
        } else if (c == '"') {
            *position = i + 1;
            return true;
        } else {
            *out += c;
            ++i;
        }
    }
    return false;
}

// Loads one REGEDIT4 file into a hive. A bad line is reported as "file:line: message" and skipped.
class TLoader {
public:
    // `system` is given for the machine's file, whose sections may name HKEY_CLASSES_ROOT too.
    TLoader(THive& hive, std::istream& in, THive* system) : hive_(hive), in_(in), system_(system) {}

    void Load()
    {
        // The first line must be REGEDIT4 followed by blanks only; otherwise nothing is read and
        // KeepBadCopy makes the first write save the file aside. Blank lines and lines starting
        // with ';' are skipped, and each bad line is reported and left out while the rest is read.
        std::string line;
        lineNumber_ = 1;
        if (!std::getline(in_, line) || std::string_view(line).substr(0, std::strlen(FileHeader)) != FileHeader ||
            !OnlyBlank(std::string_view(line).substr(std::strlen(FileHeader)))) {
            Problem("not a REGEDIT4 file; read as empty, and kept as it is until the first change");
            return;
        }
        while (NextLine(&line)) {
            std::string_view text = line;
            Trim(text);
            if (text.empty() || text.front() == ';')
                continue;
            if (text.front() == '[')
                ReadKeyLine(text);
            else if (text.front() == '"' || text.front() == '@')
                ReadValueLine(text);
            else
                Problem("neither a key nor a value");
        }
    }

private:
    static bool OnlyBlank(std::string_view text)
    {
        Trim(text);
        return text.empty();
    }

    bool NextLine(std::string* line)
    {
        if (!std::getline(in_, *line))
            return false;
        ++lineNumber_;
        return true;
    }

    void Problem(const std::string& message)
    {
        Report(hive_.Path + ":" + std::to_string(lineNumber_) + ": " + message);
        hive_.KeepBadCopy = true;
    }

    // The key a path names in this file, starting with the root's name.
    TKeyPtr KeyOfPath(std::string_view path, bool create)
    {
        // The first name must be this hive's root name or, in the machine's file only,
        // HKEY_CLASSES_ROOT, which starts at SOFTWARE\Classes. With `create` false a missing key
        // gives null without a problem.
        std::vector<std::string> names = SplitKeyPath(path);
        TKeyPtr start;
        if (!names.empty() && SameName(names[0], hive_.RootName))
            start = hive_.Top;
        else if (system_ && !names.empty() && SameName(names[0], "HKEY_CLASSES_ROOT"))
            start = ClassesKey(*system_);
        if (!start) {
            Problem("the key is not below " + hive_.RootName);
            return nullptr;
        }
        names.erase(names.begin());
        if (!create)
            return WalkPath(start, names);
        TKeyPtr key;
        TKeyPtr created;
        if (CreatePath(start, names, false, &key, &created) != ERROR_SUCCESS) {
            Problem("the key name is too long, nested too deep or holds control characters");
            return nullptr;
        }
        return key;
    }

    void ReadKeyLine(std::string_view text)
    {
        // Cleared first, so the values under a bad key line are reported instead of landing in the
        // key before it. The last ']' closes the name, so a name may hold ']'; "[-path]" deletes
        // the key named.
        current_ = nullptr;
        const size_t close = text.rfind(']');
        if (close == std::string_view::npos) {
            Problem("the key name has no closing ']'");
            return;
        }
        if (!OnlyBlank(text.substr(close + 1))) {
            Problem("text after the key name");
            return;
        }
        std::string_view path = text.substr(1, close - 1);
        if (!path.empty() && path.front() == '-') {
            DeleteKeyOfPath(path.substr(1));
            return;
        }
        current_ = KeyOfPath(path, true);
    }

    void DeleteKeyOfPath(std::string_view path)
    {
        // A key that is not there is no problem; the predefined Classes key and the hive's top are
        // refused.
        TKeyPtr key = KeyOfPath(path, false);
        if (!key)
            return;
        if (key->Predefined || !key->Parent) {
            Problem("a root key cannot be deleted");
            return;
        }
        MarkDeleted(*key, true);
        EraseSubKey(*key->Parent, key->Name);
    }

    void ReadValueLine(std::string_view text)
    {
        if (!current_) {
            Problem("a value outside of any key");
            return;
        }
        std::string name;
        size_t position = 0;
        // @ names the default value, stored under the empty name.
        if (text.front() == '@') {
            position = 1;
        } else if (!ReadQuoted(text, &position, &name)) {
            Problem("the value name has no closing quote");
            return;
        }
        if (!ValidValueName(name)) {
            Problem("the value name is too long or holds control characters");
            return;
        }
        std::string_view rest = text.substr(position);
        Trim(rest);
        if (rest.empty() || rest.front() != '=') {
            Problem("'=' expected after the value name");
            return;
        }
        rest.remove_prefix(1);
        Trim(rest);
        ReadData(name, rest);
    }

    static bool ValidValueName(std::string_view name)
    {
        return name.size() <= MaxValueNameLength && NameFitsFile(name);
    }

    void ReadData(const std::string& name, std::string_view data)
    {
        // "-" removes the value, a quoted text becomes a REG_SZ with its zero, "dword:2a" becomes
        // the bytes 2a 00 00 00, and what starts with "hex" goes to ReadHexData; the prefixes are
        // matched without case.
        if (data == "-") {
            if (current_->Values.erase(name))
                ++current_->ValueGeneration;
            return;
        }
        if (!data.empty() && data.front() == '"') {
            std::string text;
            size_t position = 0;
            if (!ReadQuoted(data, &position, &text)) {
                Problem("the string has no closing quote");
                return;
            }
            if (!OnlyBlank(data.substr(position))) {
                Problem("text after the closing quote");
                return;
            }
            SetString(*current_, name, text);
            return;
        }
        if (StartsWithNoCase(data, "dword:")) {
            std::string_view digits = data.substr(6);
            Trim(digits);
            const std::optional<uint32_t> number = ParseHexNumber(digits, 8);
            if (!number) {
                Problem("a dword needs 1 to 8 hexadecimal digits");
                return;
            }
            std::string bytes(4, '\0');
            for (size_t i = 0; i < 4; ++i)
                bytes[i] = static_cast<char>((*number >> (8 * i)) & 0xFF);
            StoreValue(*current_, name, REG_DWORD, std::move(bytes));
            return;
        }
        if (!StartsWithNoCase(data, "hex")) {
            Problem("unknown kind of value");
            return;
        }
        ReadHexData(name, data.substr(3));
    }

    // "hex:01,02" or "hex(7):..." with lines continued by a trailing backslash.
    void ReadHexData(const std::string& name, std::string_view data)
    {
        // Lines ending in a backslash are joined, each trimmed, and problems are reported at the
        // value's first line. An empty item is taken only when the whole list is empty or after a
        // final comma: "01,02," gives 01 02, while "01,,02" is refused.
        DWORD type = REG_BINARY;
        if (!data.empty() && data.front() == '(') {
            const size_t close = data.find(')');
            const std::optional<uint32_t> number =
                close == std::string_view::npos ? std::nullopt : ParseHexNumber(data.substr(1, close - 1), 8);
            if (!number) {
                Problem("the value type in hex(...) is not a hexadecimal number");
                return;
            }
            type = *number;
            data.remove_prefix(close + 1);
        }
        if (data.empty() || data.front() != ':') {
            Problem("':' expected after hex");
            return;
        }
        data.remove_prefix(1);
        const size_t firstLine = lineNumber_;
        std::string list(data);
        std::string next;
        while (!list.empty() && list.back() == '\\') {
            list.pop_back();
            if (!NextLine(&next)) {
                lineNumber_ = firstLine;
                Problem("the file ends inside a continued value");
                return;
            }
            std::string_view piece = next;
            Trim(piece);
            list += piece;
        }
        std::string bytes;
        size_t start = 0;
        while (start <= list.size()) {
            size_t end = list.find(',', start);
            if (end == std::string::npos)
                end = list.size();
            std::string_view item = std::string_view(list).substr(start, end - start);
            Trim(item);
            // An empty item is allowed only as nothing at all or after a final comma.
            if (item.empty() && (end == list.size()) && (start == 0 || list[start - 1] == ',')) {
                start = end + 1;
                continue;
            }
            const std::optional<uint32_t> byte = ParseHexNumber(item, 2);
            if (!byte) {
                lineNumber_ = firstLine;
                Problem("a byte list needs hexadecimal bytes separated by commas");
                return;
            }
            bytes += static_cast<char>(*byte);
            start = end + 1;
        }
        StoreValue(*current_, name, type, std::move(bytes));
    }

    THive& hive_;
    std::istream& in_;
    THive* system_;
    // The key receiving value lines; null before the first key line and after a bad one.
    TKeyPtr current_;
    size_t lineNumber_ = 0;
};

// ---------------------------------------------------------------------------------------------------------
// The files

DWORD ErrorOfErrno(int error)
{
    // An errno with no Windows code still reports a failure, as ERROR_CANTWRITE, never success.
    const DWORD code = WindowsErrorFromErrno(error);
    return code == ERROR_SUCCESS ? ERROR_CANTWRITE : code;
}

bool WriteAll(int fd, const std::string& text, int* error)
{
    *error = WriteHostContents(fd, text);
    return *error == 0;
}

// Replaces the hive's file by its tree through a temporary file renamed over it, so the file is always
// either the old or the new one, whole.
DWORD WriteHive(THive& hive, DWORD injectedFailure)
{
    // A hive without a file has nothing to write; one whose file could not be read refuses, so
    // that file is never replaced.
    if (hive.Path.empty())
        return ERROR_SUCCESS;
    if (hive.Unreadable)
        return ERROR_ACCESS_DENIED;
    const std::string text = HiveText(hive);
    std::error_code status;
    if (hive.KeepBadCopy && fs::exists(hive.Path, status)) {
        std::error_code error;
        fs::copy_file(hive.Path, hive.Path + ".bad", fs::copy_options::overwrite_existing, error);
        if (error)
            return ErrorOfErrno(error.value());
    }
    // Named by its process, so that a later start can tell a dead process's temporary from a live one's.
    std::string temporary = hive.Path + ".tmp-" + std::to_string(::getpid()) + "-XXXXXX";
    // Each InjectedWriteFault stage is asked just before the step it names; when it answers true
    // the step counts as failed with the errno of that moment.
    if (InjectedWriteFault("create", hive.Path))
        return ErrorOfErrno(errno);
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return ErrorOfErrno(errno);
    int error = 0;
    // The chain stops at the first failing step; WriteAll reports its own error, and for the other
    // steps errno is taken next.
    bool written = !InjectedWriteFault("write", hive.Path) && WriteAll(fd, text, &error) &&
                   ::fchmod(fd, 0644) == 0 && !InjectedWriteFault("fsync", hive.Path) && ::fsync(fd) == 0;
    if (!written && error == 0)
        error = errno;
    // A failing close counts only when everything before it succeeded, so an earlier error is not
    // hidden.
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    DWORD result = written ? ERROR_SUCCESS : ErrorOfErrno(error);
    // An injected failure replaces success only once the temporary is whole; the temporary is then
    // removed.
    if (written && injectedFailure != ERROR_SUCCESS)
        result = injectedFailure;
    // A run's journal keeps the file as it was, so that a run that never completes takes it back whole.
    struct stat before {};
    // Noted before the rename: a change note when the file exists, a creation note when not. A
    // refused note keeps the old file in place, with the journal's last error or
    // ERROR_ACCESS_DENIED.
    if (result == ERROR_SUCCESS && !(::lstat(hive.Path.c_str(), &before) == 0
                                         ? JournalBeforeFileChange(hive.Path, hive.Path, false)
                                         : JournalBeforeFileCreate(hive.Path, hive.Path)))
        result = GetLastError() ? GetLastError() : ERROR_ACCESS_DENIED;
    if (result == ERROR_SUCCESS &&
        (InjectedWriteFault("rename", hive.Path) || ::rename(temporary.c_str(), hive.Path.c_str()) != 0))
        result = ErrorOfErrno(errno);
    if (result != ERROR_SUCCESS) {
        ::unlink(temporary.c_str());
        return result;
    }
    // The new name must survive a power loss too; a failure here leaves the file written all the same.
    SyncHostFolderOf(hive.Path);
    // The file as it was is now kept as .bad, so later writes do not copy again.
    hive.KeepBadCopy = false;
    return ERROR_SUCCESS;
}

// The values of a new Windows installation.
void FillFreshSystem(THive& hive)
{
    const TKeyPtr& top = hive.Top;
    ClassesKey(hive);
    const std::string windows = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    TKeyPtr current = EnsureKey(top, SplitKeyPath(windows));
    SetString(*current, "ProgramFilesDir", ProgramFilesFolder);
    SetString(*current, "CommonFilesDir", CommonFilesFolder);
    SetString(*current, "ProductName", "Microsoft Windows XP");
    for (const char* name : {"Run", "RunOnce", "Uninstall", "SharedDLLs", "App Paths"})
        EnsureKey(current, {name});
    TKeyPtr shell = EnsureKey(current, {"Explorer", "Shell Folders"});
    TKeyPtr userShell = EnsureKey(current, {"Explorer", "User Shell Folders"});
    for (const TKnownFolder& folder : ShellFolders()) {
        // The machine's tree gets only common folders that have a value name; per-user folders go
        // to FillFreshUser.
        if (!folder.Common || folder.RegistryValue.empty())
            continue;
        SetString(*shell, folder.RegistryValue, folder.Path);
        SetString(*userShell, folder.RegistryValue, folder.Path, REG_EXPAND_SZ);
    }
    EnsureKey(top, SplitKeyPath("SOFTWARE\\Microsoft\\Windows\\Help"));
    TKeyPtr nt = EnsureKey(top, SplitKeyPath("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"));
    SetString(*nt, "SystemRoot", WindowsFolder);
    SetString(*nt, "CurrentVersion", "5.1");
    SetString(*nt, "CurrentBuildNumber", "2600");
    SetString(*nt, "ProductName", "Microsoft Windows XP");
}

void FillFreshUser(THive& hive)
{
    TKeyPtr current = EnsureKey(hive.Top, SplitKeyPath("Software\\Microsoft\\Windows\\CurrentVersion"));
    EnsureKey(current, {"Run"});
    EnsureKey(current, {"RunOnce"});
    TKeyPtr shell = EnsureKey(current, {"Explorer", "Shell Folders"});
    TKeyPtr userShell = EnsureKey(current, {"Explorer", "User Shell Folders"});
    for (const TKnownFolder& folder : ShellFolders()) {
        if (folder.Common || folder.RegistryValue.empty())
            continue;
        SetString(*shell, folder.RegistryValue, folder.Path);
        // Plain paths: expanding them changes nothing, whether or not the reader expands.
        SetString(*userShell, folder.RegistryValue, folder.Path, REG_EXPAND_SZ);
    }
}

void LoadHive(THive& hive, void (*fillFresh)(THive&), THive* system)
{
    std::error_code status;
    // A missing file is filled with the fresh values, if any, and written at once; config.reg,
    // with no filler, stays unwritten until something is put in it. A path that exists but is no
    // regular file, cannot be opened or fails while read marks the hive Unreadable, so its file is
    // never replaced; a file read with problems keeps what could be read.
    if (fs::status(hive.Path, status).type() == fs::file_type::not_found) {
        if (fillFresh)
            fillFresh(hive);
        if (!hive.Top->SubKeys.empty() || !hive.Top->Values.empty()) {
            const DWORD error = WriteHive(hive, ERROR_SUCCESS);
            if (error != ERROR_SUCCESS)
                Report(hive.Path + ": cannot write the registry of a new installation (error " +
                       std::to_string(error) + ")");
        }
        return;
    }
    std::ifstream in;
    if (fs::is_regular_file(hive.Path, status))
        in.open(hive.Path, std::ios::binary);
    if (!in) {
        Report(hive.Path + ": cannot be read; the registry it holds is left alone and not changed");
        hive.Unreadable = true;
        return;
    }
    TLoader loader(hive, in, system);
    loader.Load();
    if (in.bad()) {
        Report(hive.Path + ": reading failed; the registry it holds is left alone and not changed");
        hive.Unreadable = true;
    }
}

void InitHive(THive& hive, HKEY root, const char* rootName, const std::string& path)
{
    hive.Root = root;
    hive.RootName = rootName;
    hive.Path = path;
    // The top has no Parent, which is what marks it as a root to RegDeleteKey, the loader and the
    // journal's steps.
    hive.Top = std::make_shared<TRegKey>();
    hive.Top->Name = rootName;
    hive.Top->Hive = &hive;
    hive.Top->Predefined = true;
}

std::unique_ptr<TRegistryState> LoadRegistry()
{
    const std::string prefix = PrefixFolder();
    auto state = std::make_unique<TRegistryState>();
    InitHive(state->System, HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", prefix + "/system.reg");
    InitHive(state->User, HKEY_CURRENT_USER, "HKEY_CURRENT_USER", prefix + "/user.reg");
    InitHive(state->Config, HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG", prefix + "/config.reg");
    InitHive(state->Dyn, HKEY_DYN_DATA, "HKEY_DYN_DATA", "");
    // The machine's file is read with itself as `system`, so its HKEY_CLASSES_ROOT sections go
    // below SOFTWARE\Classes; ClassesKey then makes sure that key exists whatever the file held.
    // HKEY_DYN_DATA has no path and is never written.
    LoadHive(state->System, FillFreshSystem, &state->System);
    ClassesKey(state->System);
    LoadHive(state->User, FillFreshUser, nullptr);
    LoadHive(state->Config, nullptr, nullptr);

    // HKEY_USERS holds the current user's tree as ".DEFAULT"; it stays that tree's key, not a copy.
    state->Users = std::make_shared<TRegKey>();
    state->Users->Name = "HKEY_USERS";
    state->Users->Predefined = true;
    // The shared top keeps one tree: a change through HKEY_USERS\.DEFAULT is a change of
    // HKEY_CURRENT_USER and goes to user.reg. Users has no Hive, so nothing can be created
    // directly below it.
    state->Users->SubKeys.emplace(".DEFAULT", state->User.Top);
    return state;
}

TRegistryState& Registry()
{
    // Callers hold RegistryLock, which also covers this one-time registration; the tree is loaded
    // on first use and again after ResetRegistry.
    static bool hookRegistered = false;
    if (!hookRegistered) {
        hookRegistered = true;
        RegisterResetHook(ResetRegistry);
    }
    std::unique_ptr<TRegistryState>& state = StateSlot();
    if (!state)
        state = LoadRegistry();
    return *state;
}

// ---------------------------------------------------------------------------------------------------------
// Handles

// The key a handle (or a predefined root) stands for.
LONG Resolve(TRegistryState& state, HKEY key, TOpenKey* result)
{
    // Predefined roots resolve afresh on each call with all rights, and HKEY_CLASSES_ROOT is made
    // when missing. HKEY_DYN_DATA exists only for the 9x kind, else ERROR_BADKEY. Any other value
    // must be a handle still in the map, so a closed handle gives ERROR_INVALID_HANDLE.
    if (key == HKEY_CLASSES_ROOT)
        *result = {ClassesKey(state.System), KEY_ALL_ACCESS, key};
    else if (key == HKEY_CURRENT_USER)
        *result = {state.User.Top, KEY_ALL_ACCESS, key};
    else if (key == HKEY_LOCAL_MACHINE)
        *result = {state.System.Top, KEY_ALL_ACCESS, key};
    else if (key == HKEY_USERS)
        *result = {state.Users, KEY_ALL_ACCESS, key};
    else if (key == HKEY_CURRENT_CONFIG)
        *result = {state.Config.Top, KEY_ALL_ACCESS, key};
    else if (key == HKEY_DYN_DATA) {
        if (!Win9xKind())
            return ERROR_BADKEY;
        *result = {state.Dyn.Top, KEY_ALL_ACCESS, key};
    } else {
        auto found = state.Handles.find(HandleValue(key));
        if (found == state.Handles.end())
            return ERROR_INVALID_HANDLE;
        *result = found->second;
    }
    return ERROR_SUCCESS;
}

// Resolves a handle that must still name a live key.
LONG ResolveLive(TRegistryState& state, HKEY key, TOpenKey* result)
{
    const LONG error = Resolve(state, key, result);
    if (error != ERROR_SUCCESS)
        return error;
    // A handle to a key taken out of the tree stays known, but every call through it gets
    // ERROR_KEY_DELETED.
    return result->Key->Deleted ? ERROR_KEY_DELETED : ERROR_SUCCESS;
}

bool IsPredefinedRoot(HKEY key)
{
    // The range the predefined root handles take; RegCloseKey accepts them without a handle entry.
    const uintptr_t value = HandleValue(key);
    return value >= 0x80000000 && value <= 0x80000006;
}

// Changes below a denied root are refused; HKEY_CLASSES_ROOT and HKEY_USERS\.DEFAULT are refused with the
// root whose file they change.
bool WriteDenied(const TRegistryState& state, const TOpenKey& key)
{
    // Both roots count: with HKEY_LOCAL_MACHINE denied, a handle opened below HKEY_CLASSES_ROOT is
    // refused too, its key's hive being the machine's; likewise HKEY_USERS\.DEFAULT with
    // HKEY_CURRENT_USER.
    if (state.Denied.count(HandleValue(key.Root)))
        return true;
    return key.Key->Hive && state.Denied.count(HandleValue(key.Key->Hive->Root));
}

// The rights a handle gets for `requested`; false when they include rights a denied root refuses.
bool GrantedRights(const TRegistryState& state, const TOpenKey& base, REGSAM requested, REGSAM* granted)
{
    // Generic rights become key rights, GENERIC_READ giving KEY_READ. The denial test comes before
    // MAXIMUM_ALLOWED is widened, so a maximum request under a denied root never fails but gets
    // KEY_READ, while asking for KEY_SET_VALUE there gives false.
    const bool denied = WriteDenied(state, base);
    REGSAM rights = requested & ~(Wow64Bits | GenericRead | GenericWrite | GenericExecute | GenericAll |
                                  MAXIMUM_ALLOWED);
    if (requested & (GenericRead | GenericExecute))
        rights |= KEY_READ;
    if (requested & GenericWrite)
        rights |= KEY_WRITE;
    if (requested & GenericAll)
        rights |= KEY_ALL_ACCESS;
    if (denied && (rights & WriteRights))
        return false;
    if (requested & MAXIMUM_ALLOWED)
        rights |= denied ? KEY_READ : KEY_ALL_ACCESS;
    *granted = rights;
    return true;
}

HKEY NewHandle(TRegistryState& state, const TKeyPtr& key, REGSAM access, HKEY root)
{
    // Values step by 4 from 0x1000; the handle keeps the root it was opened below for later denial
    // checks.
    const uintptr_t value = nextHandle;
    nextHandle += 4;
    state.Handles.emplace(value, TOpenKey{key, access, root});
    return reinterpret_cast<HKEY>(value);
}

// Writes a changed hive, or inside a batch marks it for the batch's end.
LONG WriteOrMark(TRegistryState& state, THive& hive)
{
    // Outside a batch, and for a hive without a file, the write happens now. Inside a batch an
    // unreadable hive refuses at once, since WriteHive would refuse it at the end; any other is
    // only marked Dirty.
    if (state.BatchDepth == 0 || hive.Path.empty())
        return static_cast<LONG>(WriteHive(hive, state.WriteFailure));
    if (hive.Unreadable)
        return ERROR_ACCESS_DENIED;
    hive.Dirty = true;
    return ERROR_SUCCESS;
}

// Writes the file of a changed key; the caller undoes the change when this fails.
LONG Persist(TRegistryState& state, const TRegKey& key)
{
    // Volatile keys are never in the file, and a rootless key (HKEY_USERS) belongs to no file, so
    // neither writes anything.
    if (key.Volatile || !key.Hive)
        return ERROR_SUCCESS;
    return WriteOrMark(state, *key.Hive);
}

// Writes each marked hive once; stops at the first that fails, which stays marked.
LONG WriteMarked(TRegistryState& state)
{
    // Machine, then user, then config; a hive written while a batch is open is flagged
    // WrittenInBatch, which EndRegistryBatchTakenBack reads.
    for (THive* hive : {&state.System, &state.User, &state.Config}) {
        if (!hive->Dirty)
            continue;
        const DWORD error = WriteHive(*hive, state.WriteFailure);
        if (error != ERROR_SUCCESS)
            return static_cast<LONG>(error);
        hive->Dirty = false;
        hive->WrittenInBatch = state.BatchDepth > 0;
    }
    return ERROR_SUCCESS;
}

// A hive written without a batch, or marked and then written, must not be written again for old marks.
void ForgetBatch(TRegistryState& state)
{
    for (THive* hive : {&state.System, &state.User, &state.Config})
        hive->WrittenInBatch = false;
}

// ---------------------------------------------------------------------------------------------------------
// The run's journal: each change notes how to take it back, by the key's path, so the note holds whatever
// the tree went through in between.

struct TKeyPlace {
    // Names from below the hive's top down to the key; the top itself has none.
    HKEY Root = nullptr;  // the predefined key of the hive
    std::vector<std::string> Names;
};

std::optional<TKeyPlace> PlaceOf(const TRegKey& key)
{
    // No place for a key whose changes never reach a file: rootless, volatile or in the
    // memory-only hive.
    if (!key.Hive || key.Volatile || key.Hive->Path.empty())
        return std::nullopt;
    TKeyPlace place{key.Hive->Root, {}};
    for (const TRegKey* at = &key; at->Parent; at = at->Parent)
        place.Names.push_back(at->Name);
    std::reverse(place.Names.begin(), place.Names.end());
    return place;
}

std::string PlaceText(const TKeyPlace& place, const std::string& value = {}, bool withValue = false)
{
    // Only a label for the journal's lines: the user's hive shows as HKEY_CURRENT_USER, both other
    // files as HKEY_LOCAL_MACHINE. {HKEY_CURRENT_USER, {Software, X}} with the default value gives
    // HKEY_CURRENT_USER\Software\X\@.
    std::string text = place.Root == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
    for (const std::string& name : place.Names)
        text += "\\" + name;
    if (withValue)
        text += "\\" + (value.empty() ? std::string("@") : value);
    return text;
}

THive* HiveOf(TRegistryState& state, HKEY root)
{
    // Only the three file hives; null for any other root.
    for (THive* hive : {&state.System, &state.User, &state.Config})
        if (hive->Root == root)
            return hive;
    return nullptr;
}

TKeyPtr CloneKey(const TRegKey& from, TRegKey& parent)
{
    // Fresh keys with copied values and subkeys, so handles still open on the deleted nodes keep
    // getting ERROR_KEY_DELETED.
    TKeyPtr key = NewKey(parent, from.Name, from.Volatile);
    key->Values = from.Values;
    key->LastWrite = from.LastWrite;
    for (const auto& [name, child] : from.SubKeys)
        InsertSubKey(*key, CloneKey(*child, *key));
    return key;
}

bool Persisted(TRegistryState& state, const TRegKey& key, std::string& why)
{
    // Inside a batch this only marks the hive; `why` gets the text of the undo's failure line.
    const LONG error = key.Hive ? WriteOrMark(state, *key.Hive) : ERROR_SUCCESS;
    if (error != ERROR_SUCCESS)
        why = "the registry cannot be written (error " + std::to_string(error) + ")";
    return error == ERROR_SUCCESS;
}

// Before a value of `key` changes: puts `previous` back, or removes the value when it had none.
void NoteValue(const TRegKey& key, const std::string& name, std::optional<TRegValue> previous)
{
    // The step keeps the key's path, the name and the old value, and finds the key again when it
    // runs, since the tree may have changed by then. It takes RegistryLock itself, so it must run
    // while the lock is not held.
    std::optional<TKeyPlace> place = PlaceOf(key);
    if (!place || !JournalOpen())
        return;
    JournalStep(PlaceText(*place, name, true), [place = *place, name, previous](std::string& why) {
        std::lock_guard lock(RegistryLock());
        TRegistryState& state = Registry();
        THive* hive = HiveOf(state, place.Root);
        TKeyPtr target = hive ? WalkPath(hive->Top, place.Names) : nullptr;
        // A key that is gone counts as undone only when the value did not exist before.
        if (!target) {
            if (!previous)
                return true;
            why = "its key is gone";
            return false;
        }
        std::optional<TRegValue> now;
        if (auto found = target->Values.find(name); found != target->Values.end())
            now = found->second;
        // Already as it was: nothing to write.
        if (now == previous)
            return true;
        if (previous)
            StoreValue(*target, name, previous->Type, previous->Data);
        else {
            target->Values.erase(name);
            ++target->ValueGeneration;
        }
        if (Persisted(state, *target, why))
            return true;
        // The write failed: the value now in the tree goes back, so memory matches the file.
        if (now)
            StoreValue(*target, name, now->Type, now->Data);
        else {
            target->Values.erase(name);
            ++target->ValueGeneration;
        }
        return false;
    });
}

// After `created` (with what is below it) was made.
void NoteKeyCreated(const TRegKey& created)
{
    // Undoing a creation removes the key, with all below it, again; a key already gone, or found
    // as the hive's top, counts as done.
    std::optional<TKeyPlace> place = PlaceOf(created);
    if (!place || !JournalOpen())
        return;
    JournalStep(PlaceText(*place), [place = *place](std::string& why) {
        std::lock_guard lock(RegistryLock());
        TRegistryState& state = Registry();
        THive* hive = HiveOf(state, place.Root);
        TKeyPtr target = hive ? WalkPath(hive->Top, place.Names) : nullptr;
        if (!target || !target->Parent)
            return true;
        TRegKey& parent = *target->Parent;
        MarkDeleted(*target, true);
        EraseSubKey(parent, target->Name);
        if (Persisted(state, parent, why)) {
            // Cleared only once the removal is written, as RegDeleteKey does.
            target->Parent = nullptr;
            return true;
        }
        // The write failed: the key goes back below its parent, alive again.
        MarkDeleted(*target, false);
        InsertSubKey(parent, target);
        return false;
    });
}

// After `deleted` was taken out of its tree: it comes back as it was.
void NoteKeyDeleted(const TKeyPlace& place, const TKeyPtr& deleted)
{
    if (!JournalOpen())
        return;
    JournalStep(PlaceText(place), [place, deleted](std::string& why) {
        std::lock_guard lock(RegistryLock());
        TRegistryState& state = Registry();
        THive* hive = HiveOf(state, place.Root);
        // The names end with the deleted key's own name and are never empty, since a key with no
        // Parent cannot be deleted; the parent's path is all names but the last.
        std::vector<std::string> parentNames(place.Names.begin(), place.Names.end() - 1);
        TKeyPtr parent = hive ? WalkPath(hive->Top, parentNames) : nullptr;
        if (!parent) {
            why = "its parent key is gone";
            return false;
        }
        // A key of that name now present counts as done; the old one is not merged into it.
        if (SharedSubKey(*parent, deleted->Name))
            return true;
        // A copy goes in, not the deleted node itself: see CloneKey.
        TKeyPtr copy = CloneKey(*deleted, *parent);
        InsertSubKey(*parent, copy);
        if (Persisted(state, *parent, why))
            return true;
        MarkDeleted(*copy, true);
        EraseSubKey(*parent, copy->Name);
        return false;
    });
}

LONG Finish(LONG result)
{
    // Only failures set the last error; success leaves the thread's previous value.
    if (result != ERROR_SUCCESS)
        SetLastError(static_cast<DWORD>(result));
    return result;
}

// A null name is the default value, kept under the empty name.
std::string ValueNameOf(const char* name) { return name ? std::string(name) : std::string(); }

// Exactly the bytes given, as Windows keeps them: a string written without its zero is read back without
// one, and a value saved earlier is put back byte for byte.
std::string StoredData(const BYTE* data, DWORD size)
{
    // Null data gives no bytes whatever `size` says; RegSetValueEx refuses null data with a size
    // first.
    return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}

// Copies `text` and its zero into a buffer of *length characters; ERROR_MORE_DATA when it does not fit.
LONG CopyName(const std::string& text, char* buffer, DWORD* length)
{
    // Lengths count characters without the zero: for "Run" a length of 3 gives ERROR_MORE_DATA
    // with 3, while a length of 4 copies four bytes and gives back 3.
    if (*length <= text.size()) {
        *length = static_cast<DWORD>(text.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *length = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

// Copies value data the way RegQueryValueEx and RegEnumValue report it.
LONG CopyData(const TRegValue& value, DWORD* type, BYTE* data, DWORD* size)
{
    // Without `size` only the type is reported; without `data`, the size needed. A 4-byte value
    // with *size 2 gives ERROR_MORE_DATA and *size 4, with nothing copied.
    if (type)
        *type = value.Type;
    if (!size)
        return ERROR_SUCCESS;
    const auto needed = static_cast<DWORD>(value.Data.size());
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data)
        std::memcpy(data, value.Data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

void StoreFileTime(FILETIME* time, uint64_t value)
{
    if (!time)
        return;
    // The 64-bit tick count split into its two halves.
    time->dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFF);
    time->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

void ClearClass(char* className, DWORD* classLength)
{
    // Keys keep no class: an empty class is always reported.
    if (className && classLength && *classLength > 0)
        className[0] = '\0';
    if (classLength)
        *classLength = 0;
}

// Runs `call` under the lock with the live key that `key` stands for; failures also go to GetLastError.
template <class Call>
LONG WithKey(HKEY key, Call call)
{
    // The state loads on first use inside the lock, so even the first call of a process sees the
    // files.
    std::lock_guard lock(RegistryLock());
    TRegistryState& state = Registry();
    TOpenKey base;
    LONG error = ResolveLive(state, key, &base);
    if (error == ERROR_SUCCESS)
        error = call(state, base);
    return Finish(error);
}

}  // namespace

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, REGSAM access, PHKEY result)
{
    (void)options;
    // An empty or null sub-key opens a fresh handle on the key itself. The new handle inherits
    // base.Root, so a denial of the root it was reached through follows it; `options` plays no
    // part.
    if (!result)
        return Finish(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    return WithKey(key, [&](TRegistryState& state, const TOpenKey& base) -> LONG {
        TKeyPtr target = WalkPath(base.Key, SplitKeyPath(subKey ? subKey : ""));
        if (!target)
            return ERROR_FILE_NOT_FOUND;
        REGSAM granted = 0;
        if (!GrantedRights(state, base, access, &granted))
            return ERROR_ACCESS_DENIED;
        *result = NewHandle(state, target, granted, base.Root);
        return ERROR_SUCCESS;
    });
}

LONG RegOpenKey(HKEY key, const char* subKey, PHKEY result)
{
    if (!result)
        return Finish(ERROR_INVALID_PARAMETER);
    // With a sub-key this is RegOpenKeyEx with MAXIMUM_ALLOWED, which under a denied root yields a
    // read-only handle.
    if (subKey && *subKey)
        return RegOpenKeyEx(key, subKey, 0, MAXIMUM_ALLOWED, result);
    // Without a sub-key the caller gets its own handle back rather than a new one.
    *result = nullptr;
    return WithKey(key, [&](TRegistryState&, const TOpenKey&) -> LONG {
        *result = key;
        return ERROR_SUCCESS;
    });
}

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, const char* className, DWORD options,
                    REGSAM access, const void* security, PHKEY result, DWORD* disposition)
{
    (void)className;
    (void)security;
    if (!result)
        return Finish(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    if (reserved != 0)
        return Finish(ERROR_INVALID_PARAMETER);
    return WithKey(key, [&](TRegistryState& state, const TOpenKey& base) -> LONG {
        const std::vector<std::string> names = SplitKeyPath(subKey ? subKey : "");
        REGSAM granted = 0;
        // The rights asked for are checked first, even for a key that already exists; only a
        // missing key also needs KEY_CREATE_SUB_KEY on `base` and a root that is not denied.
        if (!GrantedRights(state, base, access, &granted))
            return ERROR_ACCESS_DENIED;
        DWORD outcome = REG_OPENED_EXISTING_KEY;
        TKeyPtr target = WalkPath(base.Key, names);
        if (!target) {
            if (WriteDenied(state, base) || !(base.Access & KEY_CREATE_SUB_KEY))
                return ERROR_ACCESS_DENIED;
            TKeyPtr created;
            LONG error = CreatePath(base.Key, names, (options & REG_OPTION_VOLATILE) != 0, &target, &created);
            // Persist looks at the topmost new key; the keys below it share its hive and its
            // volatility.
            if (error == ERROR_SUCCESS)
                error = Persist(state, *created);
            if (error != ERROR_SUCCESS) {
                // A failed write takes the whole new chain out again; the keys that already
                // existed along the path are untouched.
                if (created) {
                    MarkDeleted(*created, true);
                    EraseSubKey(*created->Parent, created->Name);
                }
                return error;
            }
            outcome = REG_CREATED_NEW_KEY;
            // Noted only after the write succeeded; undoing it removes the topmost new key with
            // all below it.
            NoteKeyCreated(*created);
        }
        *result = NewHandle(state, target, granted, base.Root);
        if (disposition)
            *disposition = outcome;
        return ERROR_SUCCESS;
    });
}

LONG RegCreateKey(HKEY key, const char* subKey, PHKEY result)
{
    // An empty sub-key returns the caller's own handle, as RegOpenKey does.
    if (!subKey || !*subKey)
        return RegOpenKey(key, subKey, result);
    return RegCreateKeyEx(key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, result,
                          nullptr);
}

LONG RegCloseKey(HKEY key)
{
    // Predefined roots have no entry to erase. The state is not loaded here, so before the first
    // load every other value is an unknown handle. Closing only drops the handle; the key lives on
    // in the tree.
    if (IsPredefinedRoot(key))
        return ERROR_SUCCESS;
    std::lock_guard lock(RegistryLock());
    std::unique_ptr<TRegistryState>& state = StateSlot();
    if (!state || !state->Handles.erase(HandleValue(key)))
        return Finish(ERROR_INVALID_HANDLE);
    return ERROR_SUCCESS;
}

LONG RegDeleteKey(HKEY key, const char* subKey)
{
    return WithKey(key, [&](TRegistryState& state, const TOpenKey& base) -> LONG {
        TKeyPtr target = WalkPath(base.Key, SplitKeyPath(subKey ? subKey : ""));
        if (!target)
            return ERROR_FILE_NOT_FOUND;
        // The hive's top and the predefined Classes key are never deleted. The NT kind refuses a
        // key that has subkeys; the 9x kind removes the whole subtree.
        if (WriteDenied(state, base) || target->Predefined || !target->Parent)
            return ERROR_ACCESS_DENIED;
        if (!target->SubKeys.empty() && !Win9xKind())
            return ERROR_ACCESS_DENIED;
        TRegKey& parent = *target->Parent;
        // Taken before the key is cut off, as PlaceOf climbs through Parent.
        const std::optional<TKeyPlace> place = PlaceOf(*target);
        MarkDeleted(*target, true);
        EraseSubKey(parent, target->Name);
        // The deleted key shares its parent's hive, so writing for it writes the right file; a
        // volatile key writes nothing.
        const LONG error = Persist(state, *target);
        if (error != ERROR_SUCCESS) {
            MarkDeleted(*target, false);
            InsertSubKey(parent, target);
            return error;
        }
        // A deleted key no longer points into the tree it left.
        target->Parent = nullptr;
        if (place)
            NoteKeyDeleted(*place, target);
        return ERROR_SUCCESS;
    });
}

LONG RegFlushKey(HKEY key)
{
    // Every change is written when it is made, or at its batch's end, so a flush only checks the
    // handle.
    return WithKey(key, [](TRegistryState&, const TOpenKey&) -> LONG { return ERROR_SUCCESS; });
}

LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size)
{
    return WithKey(key, [&](TRegistryState&, const TOpenKey& base) -> LONG {
        // Data without a size is refused; a size without data only asks how much is needed.
        if (reserved || (data && !size))
            return ERROR_INVALID_PARAMETER;
        if (!(base.Access & KEY_QUERY_VALUE))
            return ERROR_ACCESS_DENIED;
        auto found = base.Key->Values.find(ValueNameOf(valueName));
        if (found == base.Key->Values.end())
            return ERROR_FILE_NOT_FOUND;
        return CopyData(found->second, type, data, size);
    });
}

LONG RegSetValueEx(HKEY key, const char* valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size)
{
    (void)reserved;
    return WithKey(key, [&](TRegistryState& state, const TOpenKey& base) -> LONG {
        // A rootless key (HKEY_USERS itself) refuses values, as they would belong to no file.
        if (!(base.Access & KEY_SET_VALUE) || WriteDenied(state, base) || !base.Key->Hive)
            return ERROR_ACCESS_DENIED;
        const std::string name = ValueNameOf(valueName);
        if ((!data && size > 0) || name.size() > MaxValueNameLength || !NameFitsFile(name))
            return ERROR_INVALID_PARAMETER;
        TRegValue value{type, StoredData(data, size)};
        TRegKey& target = *base.Key;
        std::optional<TRegValue> previous;
        if (auto found = target.Values.find(name); found != target.Values.end()) {
            // The same type and bytes already there: success without a write or a journal step.
            if (found->second == value)
                return ERROR_SUCCESS;
            previous = found->second;
        }
        StoreValue(target, name, value.Type, value.Data);
        const LONG error = Persist(state, target);
        // A failed write puts back the old value, or removes the new name.
        if (error != ERROR_SUCCESS && previous) {
            target.Values.find(name)->second = std::move(*previous);
        } else if (error != ERROR_SUCCESS) {
            target.Values.erase(name);
            ++target.ValueGeneration;
        } else {
            // An empty `previous` makes the undo remove the value again.
            NoteValue(target, name, std::move(previous));
        }
        return error;
    });
}

LONG RegDeleteValue(HKEY key, const char* valueName)
{
    return WithKey(key, [&](TRegistryState& state, const TOpenKey& base) -> LONG {
        if (!(base.Access & KEY_SET_VALUE) || WriteDenied(state, base))
            return ERROR_ACCESS_DENIED;
        TRegKey& target = *base.Key;
        auto found = target.Values.find(ValueNameOf(valueName));
        if (found == target.Values.end())
            return ERROR_FILE_NOT_FOUND;
        // extract keeps the node, so a failed write reinserts exactly what was there; LastWrite
        // changes only once the removal is written.
        auto entry = target.Values.extract(found);
        ++target.ValueGeneration;
        const LONG error = Persist(state, target);
        if (error != ERROR_SUCCESS) {
            target.Values.insert(std::move(entry));
            ++target.ValueGeneration;
            return error;
        }
        NoteValue(target, entry.key(), entry.mapped());
        target.LastWrite = FileTimeNow();
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved, char* className,
                  DWORD* classLength, FILETIME* lastWriteTime)
{
    return WithKey(key, [&](TRegistryState&, const TOpenKey& base) -> LONG {
        if (!name || !nameLength || reserved)
            return ERROR_INVALID_PARAMETER;
        if (!(base.Access & KEY_ENUMERATE_SUB_KEYS))
            return ERROR_ACCESS_DENIED;
        TRegKey& parent = *base.Key;
        // Keys come in case-insensitive name order, the same between calls that change nothing,
        // and NthEntry makes walking 0, 1, 2 ... one step per call. A name too long for the buffer
        // gives ERROR_MORE_DATA and its length.
        if (index >= parent.SubKeys.size())
            return ERROR_NO_MORE_ITEMS;
        auto position = NthEntry(parent.SubKeys, parent.SubKeyCursor, parent.SubKeyGeneration, index);
        const LONG error = CopyName(position->first, name, nameLength);
        if (error != ERROR_SUCCESS)
            return error;
        ClearClass(className, classLength);
        StoreFileTime(lastWriteTime, position->second->LastWrite);
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValue(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength, DWORD* reserved, DWORD* type,
                  BYTE* data, DWORD* size)
{
    return WithKey(key, [&](TRegistryState&, const TOpenKey& base) -> LONG {
        if (!valueName || !valueNameLength || reserved || (data && !size))
            return ERROR_INVALID_PARAMETER;
        if (!(base.Access & KEY_QUERY_VALUE))
            return ERROR_ACCESS_DENIED;
        TRegKey& target = *base.Key;
        // Values come in case-insensitive name order; the cursor makes a walk in index order one
        // step per call.
        if (index >= target.Values.size())
            return ERROR_NO_MORE_ITEMS;
        auto position = NthEntry(target.Values, target.ValueCursor, target.ValueGeneration, index);
        const LONG error = CopyName(position->first, valueName, valueNameLength);
        if (error != ERROR_SUCCESS)
            return error;
        return CopyData(position->second, type, data, size);
    });
}

LONG RegQueryInfoKey(HKEY key, char* className, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                     DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                     DWORD* maxValueLength, DWORD* securityDescriptorSize, FILETIME* lastWriteTime)
{
    return WithKey(key, [&](TRegistryState&, const TOpenKey& base) -> LONG {
        if (reserved || (className && !classLength))
            return ERROR_INVALID_PARAMETER;
        // Lengths are in characters without a terminating zero; class and security sizes are
        // always 0.
        if (!(base.Access & KEY_QUERY_VALUE))
            return ERROR_ACCESS_DENIED;
        const TRegKey& target = *base.Key;
        size_t longestKey = 0;
        for (const auto& [name, child] : target.SubKeys)
            longestKey = std::max(longestKey, name.size());
        size_t longestName = 0;
        size_t longestData = 0;
        for (const auto& [name, value] : target.Values) {
            longestName = std::max(longestName, name.size());
            longestData = std::max(longestData, value.Data.size());
        }
        const auto put = [](DWORD* out, size_t number) {
            if (out)
                *out = static_cast<DWORD>(number);
        };
        ClearClass(className, classLength);
        put(subKeys, target.SubKeys.size());
        put(maxSubKeyLength, longestKey);
        put(maxClassLength, 0);
        put(values, target.Values.size());
        put(maxValueNameLength, longestName);
        put(maxValueLength, longestData);
        put(securityDescriptorSize, 0);
        StoreFileTime(lastWriteTime, target.LastWrite);
        return ERROR_SUCCESS;
    });
}

void ResetRegistry()
{
    // The old state is only moved out under the lock and destroyed after it is released; marks not
    // yet written go with it, and the handles it held are unknown to the next state.
    std::unique_ptr<TRegistryState> old;
    {
        std::lock_guard lock(RegistryLock());
        old = std::move(StateSlot());
    }
}

std::string RegistryFilePath(HKEY root)
{
    // HKEY_CLASSES_ROOT lives in the machine's file and HKEY_USERS in the user's; other roots give
    // an empty path. Loads the registry when needed.
    std::lock_guard lock(RegistryLock());
    TRegistryState& state = Registry();
    if (root == HKEY_LOCAL_MACHINE || root == HKEY_CLASSES_ROOT)
        return state.System.Path;
    if (root == HKEY_CURRENT_USER || root == HKEY_USERS)
        return state.User.Path;
    if (root == HKEY_CURRENT_CONFIG)
        return state.Config.Path;
    return {};
}

void SetRegistryAccessDenied(HKEY root, bool denied)
{
    // Checked at each change, so from now on handles already open are refused too.
    std::lock_guard lock(RegistryLock());
    TRegistryState& state = Registry();
    if (denied)
        state.Denied.insert(HandleValue(root));
    else
        state.Denied.erase(HandleValue(root));
}

void SetRegistryWriteFailure(DWORD error)
{
    // ERROR_SUCCESS switches it off; otherwise each hive write fails with it once the temporary
    // file is whole.
    std::lock_guard lock(RegistryLock());
    Registry().WriteFailure = error;
}

void BeginRegistryBatch()
{
    std::lock_guard lock(RegistryLock());
    TRegistryState& state = Registry();
    // Batches nest; only the outermost begin clears WrittenInBatch.
    if (state.BatchDepth++ == 0)
        ForgetBatch(state);
}

LONG EndRegistryBatch()
{
    std::lock_guard lock(RegistryLock());
    TRegistryState& state = Registry();
    // An end without a begin does nothing; only the outermost end writes the marked hives. A hive
    // whose write fails stays marked, for WritePendingRegistry or a later batch's end.
    if (state.BatchDepth == 0 || --state.BatchDepth > 0)
        return ERROR_SUCCESS;
    ForgetBatch(state);
    return Finish(WriteMarked(state));
}

LONG EndRegistryBatchTakenBack()
{
    std::lock_guard lock(RegistryLock());
    TRegistryState& state = Registry();
    if (state.BatchDepth == 0 || --state.BatchDepth > 0)
        return ERROR_SUCCESS;
    // Only a hive already written during this batch, by WritePendingRegistry, and marked again is
    // rewritten, so its file follows the tree; a hive never written in the batch still holds its
    // file as it was and loses its mark.
    for (THive* hive : {&state.System, &state.User, &state.Config})
        hive->Dirty = hive->Dirty && hive->WrittenInBatch;
    ForgetBatch(state);
    return Finish(WriteMarked(state));
}

LONG WritePendingRegistry()
{
    std::lock_guard lock(RegistryLock());
    std::unique_ptr<TRegistryState>& state = StateSlot();
    // Writes the marked hives now, also inside a batch, where each hive written is flagged
    // WrittenInBatch; before the first load nothing is marked.
    return state ? Finish(WriteMarked(*state)) : ERROR_SUCCESS;
}

bool ReloadRegistry()
{
    std::lock_guard lock(RegistryLock());
    std::unique_ptr<TRegistryState>& state = StateSlot();
    if (!state)
        return true;
    const bool unwritten = state->System.Dirty || state->User.Dirty || state->Config.Dirty;
    // Refused while a handle, a batch or an unwritten mark would be lost with the old tree; before
    // the first load there is nothing to reload.
    if (!state->Handles.empty() || state->BatchDepth > 0 || unwritten)
        return false;
    std::unique_ptr<TRegistryState> fresh = LoadRegistry();
    // What tests set on the registry is not on disk: it carries over.
    fresh->Denied = state->Denied;
    fresh->WriteFailure = state->WriteFailure;
    state = std::move(fresh);
    return true;
}

}  // namespace win
