/*
 * Reads and writes the line-based project file. A TProjectReader cuts the bytes at character 26
 * and hands out strings ended by CR, integers, booleans and bounded counts. ReadProject uses it to
 * fill the state, contents list and pages in file order, while ReadPage makes the stored picture
 * paths relative to the project folder and rewrites their markers in the page text to match.
 * Saving goes the other way: ProjectFileBytes builds version 3 bytes through TLineWriter,
 * SaveProjectFile makes the backup copy, and WriteProjectBytes writes a temporary file beside the
 * project, flushes it, and replaces the project with it under a change lock. Failures from reading
 * and from Windows are raised as EInOutError, and NewProject frees every record and resets the
 * state.
 */
#include "tool/ProjectFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/rtl/FileSystem.h"
#include "platform/win/Files.h"
#include "tool/HelpBuild.h"

using rtl::AnsiString;

namespace {

// The first line is compared exactly, letter case included. Any other first line is taken as the
// help file name of a version 1 file.
const char VersionMarker[] = "WKPFILEVERSION";
constexpr int32_t WrittenVersion = 3;
constexpr char EndOfFileCharacter = 26;
// A longer number is cut at this many characters, and the rest of its line is dropped.
constexpr size_t MaxNumberLength = 32;
// Entries a count may claim beyond what the rest of the file could hold before it is taken for damage:
// past the end every entry reads empty, and a huge count would only exhaust memory and time.
constexpr int64_t MaxEntriesPastEnd = 1000;

// The runtime library's numbers for its input/output errors.
constexpr int IoReadBeyondEnd = 100;
constexpr int IoDiskFull = 101;
constexpr int IoInvalidNumber = 106;

constexpr uint32_t ErrorFileNotFound = 2;
constexpr uint32_t ErrorHandleDiskFull = 39;
constexpr uint32_t ErrorFileExists = 80;
constexpr uint32_t ErrorDiskFull = 112;
constexpr uint32_t ErrorAlreadyExists = 183;

// A Windows error code as the number an input/output error carries.
[[noreturn]] void RaiseInOutError(uint32_t windowsError)
{
    // Both disk-full codes become the runtime library's disk-full number. Every other Windows code
    // is raised unchanged, such as 2 for a missing file or 32 for a sharing violation.
    if (windowsError == ErrorDiskFull || windowsError == ErrorHandleDiskFull)
        throw rtl::EInOutError(IoDiskFull);
    throw rtl::EInOutError(static_cast<int>(windowsError));
}

// Every control character and the space count as blanks, including CR, LF and tab, so ReadInteger
// skips empty lines too. The unsigned cast keeps bytes above 127 from counting as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Counts and lines.

void ReadLines(TProjectReader& reader, rtl::TStrings& lines)
{
    // The count goes through ReadCount, so a damaged count far beyond the end raises an error
    // instead of reading millions of empty lines. A count of 0 or below adds nothing.
    const int32_t count = reader.ReadCount();
    for (int32_t i = 0; i < count; ++i)
        lines.Add(reader.ReadString());
}

// Fields are read in file order: the context line exists from version 2, and the link type from
// version 3. The page is held in a unique_ptr, so an exception partway through frees it together
// with the links it already owns.
std::unique_ptr<TPageObject> ReadPage(TProjectReader& reader, int32_t version, const AnsiString& projectFolder)
{
    auto page = std::make_unique<TPageObject>();
    page->Name = reader.ReadString();
    if (version > 1)
        page->ContextID = reader.ReadString();
    page->TopicID = reader.ReadString();
    page->TopicTitle = reader.ReadString();
    page->IndexKeywords = reader.ReadString();
    ReadLines(reader, page->Text);
    ReadLines(reader, page->Header);

    const int32_t linkCount = reader.ReadCount();
    for (int32_t i = 0; i < linkCount; ++i) {
        auto link = std::make_unique<TLinkObject>();
        link->Name = reader.ReadString();
        if (version >= 3)
            link->LinkType = reader.ReadInteger();
        link->Target = reader.ReadString();
        link->Text = reader.ReadString();
        link->Popup = reader.ReadBoolean();
        TLinkObject* record = link.get();
        // The page's link list takes the record before the unique_ptr lets go, so a failure before
        // that point still frees the record.
        page->Links.AddObject(record->Name, record);
        link.release();
    }

    const int32_t pictureCount = reader.ReadCount();
    std::vector<AnsiString> storedPaths;
    for (int32_t i = 0; i < pictureCount; ++i)
        storedPaths.push_back(reader.ReadString());
    // Picture paths come after the text in the file, and their markers live in that text, so the
    // rule can only run once both have been read.
    ApplyPictureRule(*page, storedPaths, projectFolder);
    return page;
}

// Collects lines, each ended with CR LF, in the layout the reader expects. Lines writes a count
// followed by that many lines, which is the form ReadLines reads.
class TLineWriter {
public:
    void Line(std::string_view text)
    {
        bytes_ += text;
        bytes_ += "\r\n";
    }
    void Integer(int32_t value) { Line(rtl::IntToStr(value)); }
    void Boolean(bool value) { Line(value ? "TRUE" : "FALSE"); }
    void Lines(const rtl::TStrings& lines)
    {
        Integer(lines.Count());
        for (int i = 0; i < lines.Count(); ++i)
            Line(lines.Strings(i));
    }
    AnsiString Take() { return std::move(bytes_); }

private:
    AnsiString bytes_;
};

// Checks the object's type before use and raises a general exception naming the kind and index,
// such as "Link 2 has no record", so a bad entry stops the save before anything is written.
template <typename T>
const T& RecordOf(const rtl::TStrings& list, int index, const char* what)
{
    const auto* record = dynamic_cast<const T*>(list.Objects(index));
    if (record == nullptr)
        throw rtl::Exception(rtl::Format("%s %d has no record", what, index));
    return *record;
}

// Always writes the version 3 layout: the context line and each link's type are present even when
// empty or 0. Pictures are written as the list holds them, which is relative after loading.
void WritePage(TLineWriter& out, const TPageObject& page)
{
    out.Line(page.Name);
    out.Line(page.ContextID);
    out.Line(page.TopicID);
    out.Line(page.TopicTitle);
    out.Line(page.IndexKeywords);
    out.Lines(page.Text);
    out.Lines(page.Header);
    out.Integer(page.Links.Count());
    for (int i = 0; i < page.Links.Count(); ++i) {
        const auto& link = RecordOf<TLinkObject>(page.Links, i, "Link");
        out.Line(link.Name);
        out.Integer(link.LinkType);
        out.Line(link.Target);
        out.Line(link.Text);
        out.Boolean(link.Popup);
    }
    out.Lines(page.Pictures);
}

// Folders of a path without its drive: the pieces before each backslash; `name` gets what follows the last.
std::vector<std::string_view> SplitFolders(std::string_view rest, std::string_view* name = nullptr)
{
    // For example, "\proj\pics\a.bmp" gives "", "proj" and "pics", with "a.bmp" as the name. A
    // leading backslash gives an empty first folder, and a trailing one gives an empty name.
    std::vector<std::string_view> folders;
    size_t start = 0;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '\\') {
            folders.push_back(rest.substr(start, i - start));
            start = i + 1;
        }
    }
    if (name != nullptr)
        *name = rest.substr(start);
    return folders;
}

// Folder names are compared without regard to letter case.
bool SameFolder(std::string_view a, std::string_view b) { return rtl::AnsiSameText(AnsiString(a), AnsiString(b)); }

struct TMarkerRewrite {
    AnsiString From;  // the stored path with doubled backslashes
    AnsiString To;    // the relative path with doubled backslashes
};

// The marker rewrite as the rule words it: per picture and line, the first "#From#" found.
void RewriteMarkersDirectly(rtl::TStrings& text, const std::vector<TMarkerRewrite>& rewrites)
{
    // Later rewrites see the results of earlier ones, and each rewrite replaces only the first
    // occurrence of its marker in each line. Its cost is pictures times lines.
    for (const TMarkerRewrite& rewrite : rewrites) {
        const AnsiString from = "#" + rewrite.From + "#";
        const AnsiString to = "#" + rewrite.To + "#";
        for (int i = 0; i < text.Count(); ++i) {
            AnsiString line = text.Strings(i);
            size_t at = line.find(from);
            if (at != AnsiString::npos) {
                line.replace(at, from.size(), to);
                text.SetStrings(i, line);
            }
        }
    }
}

// The same result in one pass over the text, valid when no stored path holds "#" and no new path equals a
// stored one: then a marker is exactly the text between two neighbouring "#", a rewrite leaves the "#"
// where they were, and its result is never found again. k pictures with one path rewrite the first k
// markers of that path in each line.
void RewriteMarkersInOnePass(rtl::TStrings& text, const std::vector<TMarkerRewrite>& rewrites)
{
    struct TTarget {
        const AnsiString* To = nullptr;
        int Pictures = 0;
        int Used = 0;
        int Line = -1;
    };
    // Keys view the From strings inside rewrites, and To points into the same vector, so the map
    // is valid only while rewrites is unchanged. The same stored path listed twice shares one
    // entry, with Pictures set to 2.
    std::unordered_map<std::string_view, TTarget> targets;
    for (const TMarkerRewrite& rewrite : rewrites) {
        TTarget& target = targets[rewrite.From];
        target.To = &rewrite.To;
        ++target.Pictures;
    }
    for (int i = 0; i < text.Count(); ++i) {
        const AnsiString line = text.Strings(i);
        size_t open = line.find('#');
        if (open == AnsiString::npos)
            continue;
        AnsiString result;
        size_t copied = 0;
        // Each closing "#" becomes the next opening one. For "#a#b#", "a" is examined first, then
        // "b", and the stray text between markers is examined too, where it simply finds no
        // target.
        for (size_t close = line.find('#', open + 1); close != AnsiString::npos;
             open = close, close = line.find('#', open + 1)) {
            auto found = targets.find(std::string_view(line).substr(open + 1, close - open - 1));
            if (found == targets.end())
                continue;
            TTarget& target = found->second;
            // Used counts rewrites per line. It is reset the first time a path is met in a new
            // line, so a picture listed once rewrites one marker in every line.
            if (target.Line != i) {
                target.Line = i;
                target.Used = 0;
            }
            if (target.Used == target.Pictures)
                continue;
            ++target.Used;
            // Copies up to and including the opening "#", then the new path. The closing "#" is
            // left to be copied with the next piece, so both "#" stay where they were.
            result.append(line, copied, open + 1 - copied);
            result += *target.To;
            copied = close;
        }
        // copied is at least 1 only after a rewrite, so lines without one are never set again.
        if (copied > 0) {
            result.append(line, copied, AnsiString::npos);
            text.SetStrings(i, result);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The reader

TProjectReader::TProjectReader(AnsiString bytes) : bytes_(std::move(bytes))
{
    // Everything from the first character 26 onward is dropped, so nothing after it can be read.
    size_t end = bytes_.find(EndOfFileCharacter);
    if (end != AnsiString::npos)
        bytes_.resize(end);
}

void TProjectReader::SkipLineEnd()
{
    // Only CR ends a line, optionally followed by LF. A lone LF is not consumed here and stays
    // part of the text.
    if (position_ < bytes_.size() && bytes_[position_] == '\r') {
        ++position_;
        if (position_ < bytes_.size() && bytes_[position_] == '\n')
            ++position_;
    }
}

AnsiString TProjectReader::ReadString()
{
    // At the end, this returns an empty string without moving, so reads past the end never fail.
    if (AtEnd())
        return AnsiString();
    size_t end = bytes_.find('\r', position_);
    if (end == AnsiString::npos)
        end = bytes_.size();
    AnsiString line = bytes_.substr(position_, end - position_);
    position_ = end;
    SkipLineEnd();
    return line;
}

int32_t TProjectReader::ReadInteger()
{
    // Blanks are skipped across line ends, which is why empty lines before a number are passed
    // over.
    while (position_ < bytes_.size() && IsBlank(bytes_[position_]))
        ++position_;
    if (AtEnd())
        return 0;
    const size_t start = position_;
    // The word ends at the first blank or after 32 characters. For "0x10\n-7\r\n" the word is
    // "0x10", and everything up to the CR, including "-7", is dropped.
    while (position_ < bytes_.size() && !IsBlank(bytes_[position_]) && position_ - start < MaxNumberLength)
        ++position_;
    const AnsiString word = bytes_.substr(start, position_ - start);
    size_t lineEnd = bytes_.find('\r', position_);
    // The position moves past the line before the word is parsed, so a bad number has already been
    // consumed when error 106 is raised.
    position_ = lineEnd == AnsiString::npos ? bytes_.size() : lineEnd;
    SkipLineEnd();
    int value = 0;
    // TryStrToInt decides what counts as a number, including the "$" hexadecimal form, and rejects
    // values that do not fit in 32 bits.
    if (!rtl::TryStrToInt(word, value))
        throw rtl::EInOutError(IoInvalidNumber);
    return value;
}

int32_t TProjectReader::ReadCount()
{
    const int32_t count = ReadInteger();
    // The check allows a count up to 1000 more than the bytes left. For example, 3 pages with 0
    // bytes left pass and read empty, while 2000000000 with 0 left raises error 100. A negative
    // count passes and loops zero times.
    const auto remaining = static_cast<int64_t>(bytes_.size() - position_);
    if (count - remaining > MaxEntriesPastEnd)
        throw rtl::EInOutError(IoReadBeyondEnd);
    return count;
}

// The line is not trimmed, so "TRUE " reads as false, as does any other text.
bool TProjectReader::ReadBoolean() { return rtl::UpperCase(ReadString()) == "TRUE"; }

// ---------------------------------------------------------------------------------------------------------
// Load

TProjectHeader ReadProjectHeader(TProjectReader& reader)
{
    TProjectHeader header;
    AnsiString first = reader.ReadString();
    // Without the marker, the header keeps its default Version and the first line becomes the help
    // file name, so the numbers that follow start at the page colour.
    if (first == VersionMarker) {
        header.Version = reader.ReadInteger();
        header.HelpFileName = reader.ReadString();
    } else {
        header.HelpFileName = std::move(first);
    }
    return header;
}

void ReadProject(TProjectReader& reader, const AnsiString& projectFolder, TProjectState& state,
                 rtl::TStrings& pages, const TProjectProgress& progress)
{
    const TProjectHeader header = ReadProjectHeader(reader);
    // Colours are stored as plain integers and cast back. Values are not range-checked, so -1
    // comes back as -1.
    state.HelpFileName = header.HelpFileName;
    state.PageColor = static_cast<vcl::TColor>(reader.ReadInteger());
    state.HeaderColor = static_cast<vcl::TColor>(reader.ReadInteger());
    state.WindowLeft = reader.ReadInteger();
    state.WindowTop = reader.ReadInteger();
    state.WindowWidth = reader.ReadInteger();
    state.WindowHeight = reader.ReadInteger();

    // Entries and pages are appended to whatever the lists already hold, so callers clear them
    // first, as NewProject does.
    if (!state.TocList)
        state.TocList = NewTocList();
    const int32_t entryCount = reader.ReadCount();
    for (int32_t i = 0; i < entryCount; ++i) {
        // Each contents entry is four lines: the text shown in the list, which becomes the list
        // string, then the name, the page name and the group flag.
        AnsiString line = reader.ReadString();
        auto entry = std::make_unique<TTocObject>();
        entry->Name = reader.ReadString();
        entry->PageName = reader.ReadString();
        entry->IsGroup = reader.ReadBoolean();
        state.TocList->AddObject(line, entry.get());
        entry.release();
    }

    // Progress is reported before each page with a position starting at 1. A page that fails to
    // read is freed, while the pages before it stay in the list.
    const int32_t pageCount = reader.ReadCount();
    for (int32_t i = 1; i <= pageCount; ++i) {
        if (progress)
            progress(i, pageCount);
        std::unique_ptr<TPageObject> page = ReadPage(reader, header.Version, projectFolder);
        pages.AddObject(page->Name, page.get());
        page.release();
    }
}

void LoadProjectFile(const AnsiString& fileName, TProjectState& state, rtl::TStrings& pages,
                     const TProjectProgress& progress)
{
    TProjectReader reader(ReadProjectBytes(fileName));
    // ExtractFilePath keeps the trailing backslash that RelativePath needs to treat the folder's
    // last piece as a folder.
    ReadProject(reader, rtl::ExtractFilePath(fileName), state, pages, progress);
    // Modified is cleared only after every read has succeeded. On an error, the exception passes
    // through and the flag is left as it was.
    state.Modified = false;
}

AnsiString ReadProjectBytes(const AnsiString& fileName)
{
    uint32_t error = 0;
    // Other programs may read the file meanwhile but not write it.
    std::unique_ptr<rtl::IFileHandle> file = rtl::FileSystem().Open(
        fileName, rtl::TFileAccess::Read, rtl::TFileShare::DenyWrite, rtl::TFileDisposition::OpenExisting, &error);
    if (!file)
        RaiseInOutError(error);
    AnsiString bytes;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        // The file is read in 64 KiB chunks until a read returns 0. A negative result is raised
        // with the error it reported.
        int64_t n = file->Read(buffer.data(), static_cast<int64_t>(buffer.size()), &error);
        if (n < 0)
            RaiseInOutError(error);
        if (n == 0)
            break;
        bytes.append(buffer.data(), static_cast<size_t>(n));
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------------------------
// Save

AnsiString ProjectFileBytes(const TProjectState& state, const rtl::TStrings& pages, const TProjectProgress& progress)
{
    TLineWriter out;
    out.Line(VersionMarker);
    out.Integer(WrittenVersion);
    out.Line(state.HelpFileName);
    out.Integer(state.PageColor);
    out.Integer(state.HeaderColor);
    out.Integer(state.WindowLeft);
    out.Integer(state.WindowTop);
    out.Integer(state.WindowWidth);
    out.Integer(state.WindowHeight);

    // A state without a contents list is saved as having no entries.
    const int entryCount = state.TocList ? state.TocList->Count() : 0;
    out.Integer(entryCount);
    for (int i = 0; i < entryCount; ++i) {
        const auto& entry = RecordOf<TTocObject>(*state.TocList, i, "Contents entry");
        out.Line(state.TocList->Strings(i));
        out.Line(entry.Name);
        out.Line(entry.PageName);
        out.Boolean(entry.IsGroup);
    }

    out.Integer(pages.Count());
    for (int i = 0; i < pages.Count(); ++i) {
        // Progress is reported before each page with a position starting at 0, unlike reading.
        if (progress)
            progress(i, pages.Count());
        WritePage(out, RecordOf<TPageObject>(pages, i, "Page"));
    }
    return out.Take();
}

void SaveProjectFile(TProjectState& state, const rtl::TStrings& pages, const TProjectProgress& progress)
{
    // An empty name is raised as error 2, which is the same "File not found" that a missing file
    // gives.
    if (state.ProjectFileName.empty())
        throw rtl::EInOutError(static_cast<int>(ErrorFileNotFound));
    if (state.AutoSaveBackup)
        MakeBackupCopy(state.ProjectFileName);
    WriteProjectBytes(state.ProjectFileName, ProjectFileBytes(state, pages, progress));
    // Modified is cleared only after the write succeeded.
    state.Modified = false;
}

namespace {

// How long a save waits while another program saves the same project; then it saves without its turn.
constexpr int SaveTurnTimeoutMs = 5000;

// "<project name>.~" and at least four hexadecimal digits: a save's temporary file.
bool IsSaveTemporaryOf(std::string_view entry, std::string_view projectName)
{
    // At least four digits must follow ".~", hence the extra 6 characters. The name part is not
    // compared here, because the search pattern in RemoveStrayTemporaries already selected it,
    // case-insensitively.
    if (entry.size() < projectName.size() + 6 || entry.substr(projectName.size(), 2) != ".~")
        return false;
    const std::string_view digits = entry.substr(projectName.size() + 2);
    const auto hexDigit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    return std::all_of(digits.begin(), digits.end(), hexDigit);
}

// Removes the temporary files a killed save of the project left beside it. Called in the save's turn,
// which every save takes, so none of them is a running save's; one still held open refuses to go.
void RemoveStrayTemporaries(const AnsiString& fileName)
{
    win::WIN32_FIND_DATA found{};
    // The search pattern also matches folders and non-hexadecimal suffixes, which are filtered out
    // below.
    const win::HANDLE find = win::FindFirstFile((fileName + ".~*").c_str(), &found);
    if (find == win::INVALID_HANDLE_VALUE)
        return;
    const AnsiString projectName = rtl::ExtractFileName(fileName);
    std::vector<AnsiString> strays;
    do {
        const bool folder = found.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY;
        if (!folder && IsSaveTemporaryOf(found.cFileName, projectName))
            strays.push_back(rtl::ExtractFilePath(fileName) + found.cFileName);
    } while (win::FindNextFile(find, &found));
    win::FindClose(find);
    // Deletion starts only after the search handle is closed. A delete that fails, such as one of
    // a file still held open, is ignored and the file stays.
    for (const AnsiString& stray : strays)
        win::DeleteFile(stray.c_str());
}

}  // namespace

void WriteProjectBytes(const AnsiString& fileName, const AnsiString& bytes)
{
    static std::atomic<unsigned> temporaryCounter{0};
    rtl::IFileSystem& fs = rtl::FileSystem();
    uint32_t error = 0;
    // If the turn cannot be had within 5 seconds, the save goes on without it but skips removing
    // strays, since another save's temporary may still be in use. The turn is released when this
    // function returns or raises.
    const std::unique_ptr<rtl::IFileLock> turn = fs.LockForChange(fileName, SaveTurnTimeoutMs, &error);
    if (turn)
        RemoveStrayTemporaries(fileName);

    AnsiString temporaryName;
    std::unique_ptr<rtl::IFileHandle> file;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        // The counter is shared by all threads, and the suffix has at least four hexadecimal
        // digits, so the name passes IsSaveTemporaryOf if a kill leaves the file behind.
        temporaryName = fileName + ".~" + rtl::IntToHex(temporaryCounter.fetch_add(1), 4);
        file = fs.Open(temporaryName, rtl::TFileAccess::Write, rtl::TFileShare::Exclusive,
                       rtl::TFileDisposition::CreateNew, &error);
        // A name that already exists moves on to the next number, for up to 100 tries. Any other
        // error stops at once and is raised.
        if (!file && error != ErrorFileExists && error != ErrorAlreadyExists)
            break;
    }
    if (!file)
        RaiseInOutError(error);

    // The temporary file is closed before it is deleted, so the delete can succeed. The project
    // file itself is never touched on this path.
    auto discard = [&](uint32_t reason) {
        file.reset();
        uint32_t ignored = 0;
        fs.DeleteFile(temporaryName, &ignored);
        RaiseInOutError(reason);
    };
    size_t written = 0;
    while (written < bytes.size()) {
        int64_t n = file->Write(bytes.data() + written, static_cast<int64_t>(bytes.size() - written), &error);
        // A write that returns 0 bytes is treated as a full disk.
        if (n <= 0)
            discard(n == 0 ? ErrorDiskFull : error);
        written += static_cast<size_t>(n);
    }
    // On the disk before it takes the project's name: after a power loss the project is the old one or
    // the whole new one.
    if (!file->Flush(&error))
        discard(error);
    // The handle is closed before the replace, which needs the temporary file to be free.
    file.reset();
    // ReplaceFile is the only step that touches the project's name. Until it succeeds, the old
    // project stays whole.
    if (!fs.ReplaceFile(temporaryName, fileName, &error))
        discard(error);
}

// ---------------------------------------------------------------------------------------------------------
// Backup

AnsiString BackupFileName(const AnsiString& projectFileName) { return rtl::ChangeFileExt(projectFileName, ".bak"); }

void MakeBackupCopy(const AnsiString& projectFileName)
{
    // There is nothing to keep before the first save, and a backup never stops a save.
    win::CopyFile(projectFileName.c_str(), BackupFileName(projectFileName).c_str(), win::FALSE);
}

// ---------------------------------------------------------------------------------------------------------
// Picture paths

AnsiString RelativePath(const AnsiString& baseFolder, const AnsiString& fileName)
{
    const AnsiString baseDrive = rtl::ExtractFileDrive(baseFolder);
    const AnsiString fileDrive = rtl::ExtractFileDrive(fileName);
    // Drives that differ, compared without regard to case, leave the path absolute. A path without
    // a drive also lands here against a base that has one.
    if (!rtl::AnsiSameText(baseDrive, fileDrive))
        return fileName;
    std::string_view name;
    // The base folder is expected to end with a backslash. Without it, its last folder would be
    // split off as a name and discarded.
    const auto baseFolders = SplitFolders(std::string_view(baseFolder).substr(baseDrive.size()));
    const auto fileFolders = SplitFolders(std::string_view(fileName).substr(fileDrive.size()), &name);
    // shared counts the leading folders both paths have in common. Each remaining base folder adds
    // one "..\" step, and each remaining file folder is appended with its backslash.
    size_t shared = 0;
    while (shared < baseFolders.size() && shared < fileFolders.size() &&
           SameFolder(baseFolders[shared], fileFolders[shared]))
        ++shared;
    AnsiString result;
    for (size_t i = shared; i < baseFolders.size(); ++i)
        result += "..\\";
    for (size_t i = shared; i < fileFolders.size(); ++i) {
        result += fileFolders[i];
        result += '\\';
    }
    result += name;
    return result;
}

void ApplyPictureRule(TPageObject& page, const std::vector<AnsiString>& storedPaths, const AnsiString& projectFolder)
{
    std::vector<TMarkerRewrite> rewrites;
    for (const AnsiString& stored : storedPaths) {
        const AnsiString relative = RelativePath(projectFolder, stored);
        // Every stored path adds one entry to the list, including duplicates and paths that stay
        // unchanged. Only the paths that changed need a marker rewrite.
        page.Pictures.Add(relative);
        // The marker as the page's rich text holds the path: backslashes doubled, and braces and letters
        // past 127 escaped too.
        TMarkerRewrite rewrite{RtfText(stored), RtfText(relative)};
        if (rewrite.From != rewrite.To)
            rewrites.push_back(std::move(rewrite));
    }
    if (rewrites.empty())
        return;

    bool onePass = true;
    // These views point into the rewrites vector, which does not change while the set is in use.
    std::unordered_set<std::string_view> stored;
    for (const TMarkerRewrite& rewrite : rewrites) {
        stored.insert(rewrite.From);
        if (rewrite.From.find('#') != AnsiString::npos || rewrite.To.find('#') != AnsiString::npos)
            onePass = false;
    }
    // If a new path equals some stored path, the direct rewrite could rewrite that marker a second
    // time. The one pass cannot reproduce that, so it falls back to the direct rewrite.
    for (const TMarkerRewrite& rewrite : rewrites)
        if (stored.contains(rewrite.To))
            onePass = false;
    if (onePass)
        RewriteMarkersInOnePass(page.Text, rewrites);
    else
        RewriteMarkersDirectly(page.Text, rewrites);
}

// ---------------------------------------------------------------------------------------------------------
// New

void NewProject(TProjectState& state, rtl::TStrings& pages, rtl::TStrings* workingLinks)
{
    if (workingLinks != nullptr) {
        // The working list holds the shown page's records too; only those no page holds are its own.
        std::unordered_set<const rtl::TObject*> heldByPages;
        for (int i = 0; i < pages.Count(); ++i)
            if (const auto* page = dynamic_cast<const TPageObject*>(pages.Objects(i)))
                for (int j = 0; j < page->Links.Count(); ++j)
                    heldByPages.insert(page->Links.Objects(j));
        std::unordered_set<rtl::TObject*> own;
        for (int i = 0; i < workingLinks->Count(); ++i) {
            rtl::TObject* record = workingLinks->Objects(i);
            // Each entry is detached before Clear, so the list no longer points at records about
            // to be deleted.
            workingLinks->SetObjects(i, nullptr);
            // Null entries are skipped, and the set removes duplicate pointers, so each of the
            // list's own records is deleted once.
            if (record != nullptr && !heldByPages.contains(record))
                own.insert(record);
        }
        workingLinks->Clear();
        for (rtl::TObject* record : own)
            delete record;
    }
    FreeObjectsAndClear(pages);
    if (state.TocList)
        FreeObjectsAndClear(*state.TocList);
    else
        state.TocList = NewTocList();

    // Window left and top are kept, while size, colours, names and the modified flag return to the
    // values of a new project.
    state.PageColor = vcl::clWhite;
    state.HeaderColor = vcl::clWhite;
    state.HelpFileName.clear();
    state.ProjectFileName.clear();
    state.WindowWidth = 200;
    state.WindowHeight = 200;
    state.Modified = false;
}
