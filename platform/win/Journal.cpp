#include "platform/win/Journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/win/FileObjects.h"
#include "platform/win/Files.h"
#include "platform/win/HostIo.h"
#include "platform/win/Paths.h"
#include "platform/win/Platform.h"
#include "platform/win/Registry.h"
#include "platform/win/Restart.h"
#include "platform/win/Temporaries.h"
#include "platform/win/WriteFaults.h"

namespace win {

namespace {

// What one line of the journal says, and all its undo needs.
enum class TKind {
    Keep,
    Made,
    FolderMade,
    FolderRemoved,
    FolderMoved,
    Attributes,
    MoveAdded,
    MoveCancelled,
    Commit,
    AfterEnd,
    AfterEndDropped,
    TemporaryFolder
};

const char* const KindNames[] = {"keep",       "made",       "folder-made",    "folder-removed",
                                 "folder-moved", "attributes", "move-added",   "move-cancelled",
                                 "commit",     "after-end",  "after-end-dropped", "temporary-folder"};

struct TRecord {
    TKind Kind = TKind::Commit;
    std::string Path;    // the host path changed (a delayed move: its line)
    std::string Other;   // keep: the kept original's name in the journal's folder; folder-moved: the new path
    DWORD Attributes = 0;
    size_t Offset = 0;   // move-cancelled: where the line stood
};

struct TStep {
    std::string What;
    std::optional<TRecord> Record;                  // a change on disk
    std::function<bool(std::string& why)> Undo;     // else a change of memory
};

struct TJournal {
    std::recursive_mutex Lock;
    bool Open = false;
    bool Undoing = false;
    std::vector<TStep> Steps;
    std::set<std::string> Noted;  // host paths whose state before the run is noted already
    std::set<std::string> AttributesNoted;
    // Originals kept by a second name whose file may still be reached by a path of the run: a change in
    // place there would change the original too.
    std::map<std::pair<dev_t, ino_t>, std::string> Shared;
    std::string Folder;
    int Fd = -1;        // the journal file, locked while this process lives
    int FolderFd = -1;
    bool Unsynced = false;
    unsigned NextKept = 0;
    bool AfterEnd = false;  // clean-up for after the process's end is noted
    // Committed journals whose clean-up waits for this process's end: their locks are held till then.
    std::vector<int> Held;
    // The journal of this process's temporary folders, made when the first is noted.
    std::string TemporaryFolder;
    int TemporaryFd = -1;
    std::vector<std::string> Temporaries;
};

void Close(TJournal& journal)
{
    if (journal.Fd >= 0)
        ::close(journal.Fd);
    if (journal.FolderFd >= 0)
        ::close(journal.FolderFd);
    journal.Fd = journal.FolderFd = -1;
}

TJournal& Journal()
{
    static TJournal journal;
    static const bool registered = [] {
        RegisterResetHook([] {
            std::lock_guard lock(journal.Lock);
            journal.Open = false;
            journal.Steps.clear();
            journal.Noted.clear();
            journal.AttributesNoted.clear();
            journal.Shared.clear();
            journal.Folder.clear();
            journal.AfterEnd = false;
            Close(journal);
            for (const int fd : journal.Held)
                ::close(fd);
            journal.Held.clear();
            if (journal.TemporaryFd >= 0)
                ::close(journal.TemporaryFd);
            journal.TemporaryFd = -1;
            journal.TemporaryFolder.clear();
            journal.Temporaries.clear();
        });
        return true;
    }();
    (void)registered;
    return journal;
}

std::string Reason(int error) { return std::strerror(error); }

bool Failed(std::string& why, const std::string& text)
{
    why = text;
    return false;
}

bool FailWithErrno()
{
    SetLastError(WindowsErrorFromErrno(errno));
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Lines of the journal: fields apart by tabs; a tab, line end or '%' inside a field as %XX.

std::string Escaped(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (const char c : field) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            static const char hex[] = "0123456789ABCDEF";
            out += '%';
            out += hex[(static_cast<unsigned char>(c) >> 4) & 15];
            out += hex[static_cast<unsigned char>(c) & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> Unescaped(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            out += field[i];
            continue;
        }
        if (i + 2 >= field.size() || !std::isxdigit(static_cast<unsigned char>(field[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(field[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

std::string LineOf(const TRecord& record)
{
    return std::string(KindNames[static_cast<int>(record.Kind)]) + "\t" + Escaped(record.Path) + "\t" +
           Escaped(record.Other) + "\t" + std::to_string(record.Attributes) + "\t" + std::to_string(record.Offset) +
           "\n";
}

std::optional<TRecord> RecordOf(const std::string& line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    if (fields.size() != 5)
        return std::nullopt;
    const auto kind = std::find(std::begin(KindNames), std::end(KindNames), fields[0]);
    std::optional<std::string> path = Unescaped(fields[1]);
    std::optional<std::string> other = Unescaped(fields[2]);
    if (kind == std::end(KindNames) || !path || !other)
        return std::nullopt;
    TRecord record;
    record.Kind = static_cast<TKind>(kind - std::begin(KindNames));
    record.Path = *path;
    record.Other = *other;
    try {
        record.Attributes = static_cast<DWORD>(std::stoul(fields[3]));
        record.Offset = static_cast<size_t>(std::stoull(fields[4]));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return record;
}

// The records of a journal's text; a last line cut short by the end of its process was never acted on.
std::vector<TRecord> RecordsOf(const std::string& text, bool* readable)
{
    std::vector<TRecord> records;
    *readable = true;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos)
            break;
        std::optional<TRecord> record = RecordOf(text.substr(start, end - start));
        if (!record) {
            *readable = false;
            break;
        }
        records.push_back(*record);
        start = end + 1;
    }
    return records;
}

bool WriteAllTo(int fd, const std::string& text)
{
    if (const int error = WriteHostContents(fd, text)) {
        errno = error;
        return false;
    }
    return true;
}

// Appends the line of a change before it is made. In one write: a process killed meanwhile leaves at most
// a last line cut short, which replay ignores as a change never made.
bool Append(TJournal& journal, const TRecord& record)
{
    if (journal.Fd < 0 || !WriteAllTo(journal.Fd, LineOf(record)))
        return FailWithErrno();
    journal.Unsynced = true;
    return true;
}

// Before an original is replaced or removed, its line and its kept name must survive a power loss.
bool Sync(TJournal& journal)
{
    if (!journal.Unsynced)
        return true;
    if (::fdatasync(journal.Fd) != 0 || ::fsync(journal.FolderFd) != 0)
        return FailWithErrno();
    journal.Unsynced = false;
    return true;
}

// Whether a change of `host` is to be noted: a journal is open, not taking back, and the path is inside
// the prefix.
bool Noting(const TJournal& journal, const std::string& host)
{
    return journal.Open && !journal.Undoing && HostInsidePrefix(host);
}

// A copy of a host file with its mode and times, its data on disk; false with errno set.
bool CopyAside(const std::string& from, const struct stat& info, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    if (InjectedWriteFault("keep a copy", to)) {
        ::close(in);
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        errno = error;
        return false;
    }
    int error = CopyHostContents(in, out);
    const timespec times[2] = {info.st_atim, info.st_mtim};
    if (!error && (::fchmod(out, info.st_mode & 07777) != 0 || ::futimens(out, times) != 0 || ::fdatasync(out) != 0))
        error = errno;
    ::close(in);
    if (::close(out) != 0 && !error)
        error = errno;
    if (error) {
        ::unlink(to.c_str());
        errno = error;
        return false;
    }
    return true;
}

// An original kept by a second name whose file a path of the run still reaches gets a copy of its own,
// before that file changes in place.
bool Unshare(TJournal& journal, const struct stat& info)
{
    const auto found = journal.Shared.find({info.st_dev, info.st_ino});
    if (found == journal.Shared.end())
        return true;
    const std::string kept = found->second;
    const std::string copy = kept + ".copy";
    ::unlink(copy.c_str());
    if (!CopyAside(kept, info, copy))
        return FailWithErrno();
    if (InjectedWriteFault("rename", kept) || ::rename(copy.c_str(), kept.c_str()) != 0) {
        const int error = errno;
        ::unlink(copy.c_str());
        errno = error;
        return FailWithErrno();
    }
    journal.Shared.erase(found);
    return true;
}

bool UnshareByPath(TJournal& journal, const std::string& host)
{
    struct stat info {};
    if (journal.Shared.empty() || ::lstat(host.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return true;
    return Unshare(journal, info);
}

// ---------------------------------------------------------------------------------------------------------
// Taking a change back: the same for a bad ending in the process and for replay at a later start, and
// harmless when the change was never made or is taken back already.

// Removes what stands at `host` now (a file the run made), unless a program holds it.
bool RemoveMade(const std::string& host, std::string& why)
{
    struct stat info {};
    if (::lstat(host.c_str(), &info) != 0)
        return true;
    if (S_ISDIR(info.st_mode))
        return Failed(why, "a folder stands in its place");
    if (LockedAgainstDelete(info, host))
        return Failed(why, "it is in use by another program");
    if (InjectedWriteFault("delete", host) || ::unlink(host.c_str()) != 0)
        return Failed(why, Reason(errno));
    ForgetAttributes(host);
    return true;
}

// Puts an original kept aside back at `host`, over whatever stands there now.
bool PutBack(const std::string& kept, const std::string& host, DWORD attributes, std::string& why)
{
    struct stat keptInfo {};
    if (::lstat(kept.c_str(), &keptInfo) != 0)
        return true;  // never kept (the change was not made), or put back already
    struct stat now {};
    if (::lstat(host.c_str(), &now) == 0) {
        // The change never came (it failed after the original was kept): the second name goes. A rename
        // between two names of one file would do nothing and leave both.
        if (now.st_dev == keptInfo.st_dev && now.st_ino == keptInfo.st_ino)
            return ::unlink(kept.c_str()) == 0 || Failed(why, Reason(errno));
        if (S_ISDIR(now.st_mode))
            return Failed(why, "a folder stands in its place");
        if (LockedAgainstDelete(now, host))
            return Failed(why, "it is in use by another program");
    }
    if (InjectedWriteFault("rename", host) || ::rename(kept.c_str(), host.c_str()) != 0)
        return Failed(why, Reason(errno));
    struct stat info {};
    if (HostStat(host, &info))
        StoreAttributes(host, info, attributes);
    return true;
}

bool RemoveMadeFolder(const std::string& host, std::string& why)
{
    struct stat info {};
    if (::lstat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return true;
    if (InjectedWriteFault("remove folder", host))
        return Failed(why, Reason(errno));
    if (::rmdir(host.c_str()) != 0 && errno != ENOENT)
        return Failed(why, errno == ENOTEMPTY ? "the folder is not empty" : Reason(errno));
    ForgetAttributes(host);
    return true;
}

bool MakeRemovedFolder(const std::string& host, DWORD attributes, std::string& why)
{
    struct stat info {};
    if (::lstat(host.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) || Failed(why, "a file stands in its place");
    if (InjectedWriteFault("create folder", host))
        return Failed(why, Reason(errno));
    if (::mkdir(host.c_str(), 0777) != 0 && errno != EEXIST)
        return Failed(why, Reason(errno));
    if (HostStat(host, &info))
        StoreAttributes(host, info, attributes);
    return true;
}

bool MoveFolderBack(const std::string& from, const std::string& to, std::string& why)
{
    struct stat info {};
    if (::lstat(to.c_str(), &info) != 0 || ::lstat(from.c_str(), &info) == 0)
        return true;  // never moved, or moved back already
    if (InjectedWriteFault("rename", from) || ::rename(to.c_str(), from.c_str()) != 0)
        return Failed(why, Reason(errno));
    MoveAttributes(to, from);
    return true;
}

bool SetAttributesBack(const std::string& host, DWORD attributes, std::string& why)
{
    struct stat info {};
    if (!HostStat(host, &info))
        return true;
    if (!S_ISDIR(info.st_mode)) {
        const mode_t mode =
            (attributes & FILE_ATTRIBUTE_READONLY) ? (info.st_mode & ~mode_t{0222}) : (info.st_mode | S_IWUSR);
        if (InjectedWriteFault("attributes", host) || ::chmod(host.c_str(), mode & 07777) != 0)
            return Failed(why, Reason(errno));
    }
    StoreAttributes(host, info, attributes);
    return true;
}

bool UndoRecord(const TRecord& record, const std::string& folder, std::string& why)
{
    switch (record.Kind) {
    case TKind::Keep: return PutBack(folder + "/" + record.Other, record.Path, record.Attributes, why);
    case TKind::Made: return RemoveMade(record.Path, why);
    case TKind::FolderMade: return RemoveMadeFolder(record.Path, why);
    case TKind::FolderRemoved: return MakeRemovedFolder(record.Path, record.Attributes, why);
    case TKind::FolderMoved: return MoveFolderBack(record.Path, record.Other, why);
    case TKind::Attributes: return SetAttributesBack(record.Path, record.Attributes, why);
    case TKind::MoveAdded: return DropDelayedMoveLine(record.Path, why);
    case TKind::MoveCancelled: return RestoreDelayedMoveLine(record.Path, record.Offset, why);
    case TKind::Commit:
    case TKind::AfterEnd:
    case TKind::AfterEndDropped:
    case TKind::TemporaryFolder: return true;
    }
    return true;
}

// The clean-up of a committed run after its end: a file goes, a folder goes when empty.
bool DoAfterEnd(const TRecord& record, std::string& why)
{
    struct stat info {};
    if (::lstat(record.Path.c_str(), &info) != 0)
        return true;
    if (S_ISDIR(info.st_mode)) {
        if (::rmdir(record.Path.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT)
            return Failed(why, Reason(errno));
        ForgetAttributes(record.Path);
        return true;
    }
    if (LockedAgainstDelete(info, record.Path))
        return Failed(why, "it is in use by another program");
    if (::unlink(record.Path.c_str()) != 0 && errno != ENOENT)
        return Failed(why, Reason(errno));
    ForgetAttributes(record.Path);
    return true;
}

// Removes a folder with everything in it, and what the layer keeps of its entries.
bool RemoveTree(const std::string& host, std::string& why)
{
    struct stat info {};
    if (::lstat(host.c_str(), &info) != 0) {
        SweepDeadTemporariesOf(host);
        return true;
    }
    if (!S_ISDIR(info.st_mode)) {
        ForgetAttributes(host);
        if (::unlink(host.c_str()) != 0 && errno != ENOENT)
            return Failed(why, Reason(errno));
        // A file written whole is written beside itself first: a temporary of it left by a dead process.
        SweepDeadTemporariesOf(host);
        return true;
    }
    std::error_code error;
    std::vector<std::string> entries;
    for (auto it = std::filesystem::recursive_directory_iterator(host, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        entries.push_back(it->path().string());
    if (error && error != std::errc::no_such_file_or_directory)
        return Failed(why, error.message());
    for (const std::string& entry : entries)
        ForgetAttributes(entry);
    ForgetAttributes(host);
    std::filesystem::remove_all(host, error);
    return !error || Failed(why, error.message());
}

// Whether a RunOnce command starts a program inside the host folder `tree`: then it is still needed.
bool StartedFromAtNextStart(const std::string& tree, const std::vector<std::string>& programs)
{
    return std::any_of(programs.begin(), programs.end(), [&](const std::string& program) {
        return program.size() > tree.size() && program.compare(0, tree.size(), tree) == 0 && program[tree.size()] == '/';
    });
}

std::string WindowsOfHost(const std::string& host)
{
    std::string path = "Z:" + host;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// A record's path as a person reads it.
std::string Shown(const TRecord& record)
{
    if (record.Kind == TKind::MoveAdded || record.Kind == TKind::MoveCancelled)
        return "the delayed move " + record.Path.substr(0, record.Path.find('\t'));
    return WindowsOfHost(record.Path);
}

// Removes a journal's folder: its kept originals, the journal, then the folder.
void RemoveJournalFolder(const std::string& folder)
{
    if (DIR* dir = ::opendir(folder.c_str())) {
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name != "journal")
                names.push_back(name);
        }
        ::closedir(dir);
        for (const std::string& name : names)
            ::unlink((folder + "/" + name).c_str());
    }
    // The journal last: until it goes, a later start still knows what the folder is.
    ::unlink((folder + "/journal").c_str());
    ::rmdir(folder.c_str());
}

void RemoveKeptFolder(TJournal& journal)
{
    if (journal.Folder.empty())
        return;
    const std::string journalFile = journal.Folder + "/journal";
    Close(journal);
    ::unlink(journalFile.c_str());
    // An original that could not be put back stays until Windows starts again, and the folder after it.
    if (::rmdir(journal.Folder.c_str()) != 0 && errno == ENOTEMPTY)
        MoveFileEx(WindowsOfHost(journal.Folder).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    journal.Folder.clear();
}

void End(TJournal& journal)
{
    journal.Open = false;
    journal.AfterEnd = false;
    journal.Steps.clear();
    journal.Noted.clear();
    journal.AttributesNoted.clear();
    journal.Shared.clear();
    RemoveKeptFolder(journal);
}

bool LockJournal(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Makes a journal folder named after `base` (the first of base, base-2, base-3, ... that is free: one of
// the same number left by a process long gone, and not yet replayed, stays as it is) and its journal file,
// locked by this process; the file's descriptor, or -1 with errno set and nothing left.
int CreateJournal(const std::string& base, std::string* folder)
{
    *folder = base;
    for (int n = 2; ::access(folder->c_str(), F_OK) == 0; ++n)
        *folder = base + "-" + std::to_string(n);
    if (InjectedWriteFault("create folder", *folder) || ::mkdir(folder->c_str(), 0700) != 0)
        return -1;
    const std::string file = *folder + "/journal";
    const int fd = InjectedWriteFault("create", file)
                       ? -1
                       : ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0 && LockJournal(fd))
        return fd;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    ::unlink(file.c_str());
    ::rmdir(folder->c_str());
    errno = error;
    return -1;
}

// Makes the run's folder and its journal file, locked by this process.
bool OpenOnDisk(TJournal& journal)
{
    std::string folder;
    const int fd = CreateJournal(PrefixFolder() + "/undo-" + std::to_string(::getpid()), &folder);
    if (fd < 0)
        return FailWithErrno();
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        const int error = errno;
        ::close(fd);
        RemoveJournalFolder(folder);
        errno = error;
        return FailWithErrno();
    }
    journal.Folder = folder;
    journal.Fd = fd;
    journal.FolderFd = folderFd;
    journal.Unsynced = false;
    journal.NextKept = 0;
    return true;
}

void AddStep(TJournal& journal, std::string what, TRecord record)
{
    journal.Steps.push_back({std::move(what), std::move(record), {}});
}

}  // namespace

bool BeginJournal()
{
    if (!CommitJournal())
        UndoJournal();
    TJournal& journal = Journal();
    std::lock_guard lock(journal.Lock);
    if (!OpenOnDisk(journal))
        return false;
    journal.Open = true;
    return true;
}

bool JournalOpen()
{
    TJournal& journal = Journal();
    std::lock_guard lock(journal.Lock);
    return journal.Open && !journal.Undoing;
}

bool CommitJournal()
{
    TJournal& journal = Journal();
    std::lock_guard lock(journal.Lock);
    if (!journal.Open)
        return true;
    // Everything the run wrote reaches the disk before the mark that makes it stand: one flush of the
    // whole file system instead of one per file.
    if (InjectedWriteFault("commit", journal.Folder + "/journal") || ::syncfs(journal.Fd) != 0 ||
        !Append(journal, {TKind::Commit, {}, {}, 0, 0}) || !Sync(journal))
        return FailWithErrno();
    for (const TStep& step : journal.Steps) {
        if (step.Record && step.Record->Kind == TKind::Keep)
            ::unlink((journal.Folder + "/" + step.Record->Other).c_str());
    }
    if (journal.AfterEnd) {
        // Done by the start that first finds the process gone; until then the lock says it lives.
        journal.Held.push_back(journal.Fd);
        journal.Fd = -1;
        Close(journal);
        journal.Folder.clear();
    }
    End(journal);
    return true;
}

std::vector<std::string> UndoJournal()
{
    TJournal& journal = Journal();
    std::vector<std::string> left;
    std::vector<TStep> steps;
    std::string folder;
    {
        std::lock_guard lock(journal.Lock);
        if (!journal.Open || journal.Undoing)
            return left;
        journal.Undoing = true;
        steps.swap(journal.Steps);
        folder = journal.Folder;
    }
    // The steps take the locks of the services they change; this one is not held meanwhile.
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        std::string why;
        bool done = false;
        try {
            // Once more for a failure that passes.
            if (step->Record)
                done = UndoRecord(*step->Record, folder, why) || UndoRecord(*step->Record, folder, why);
            else
                done = step->Undo(why) || step->Undo(why);
        } catch (const std::exception& error) {
            why = error.what();
        }
        if (done)
            continue;
        std::string line = step->What + ": " + why;
        // The original stays kept, and goes back in place when Windows starts again.
        if (step->Record && step->Record->Kind == TKind::Keep &&
            MoveFileEx(WindowsOfHost(folder + "/" + step->Record->Other).c_str(), step->What.c_str(),
                       MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING))
            line += " (it is put back when Windows starts again)";
        left.push_back(line);
    }
    std::lock_guard lock(journal.Lock);
    journal.Undoing = false;
    End(journal);
    return left;
}

void ReplayJournals(std::vector<std::string>* done, std::vector<std::string>* failed, std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const std::string prefix = PrefixFolder();
    std::vector<std::string> folders;
    if (DIR* dir = ::opendir(prefix.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strncmp(entry->d_name, "undo-", 5) == 0)
                folders.push_back(prefix + "/" + entry->d_name);
        }
        ::closedir(dir);
    }
    std::sort(folders.begin(), folders.end());
    const auto fail = [&](const std::string& line) {
        if (failed)
            failed->push_back(line);
    };
    // Temporary folders wait until every run is replayed: whether a RunOnce command still needs one is
    // read from the registry as those runs leave it.
    struct TWaiting {
        std::string Folder;
        int Fd;
        std::vector<std::string> Trees;
    };
    std::vector<TWaiting> waiting;
    bool replayed = false;
    for (const std::string& folder : folders) {
        const std::string file = folder + "/journal";
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            // Made and left before its journal was: empty. Anything else is not ours to judge.
            ::rmdir(folder.c_str());
            continue;
        }
        // Its run still lives (in this process too), or another start replays it now.
        bool locked = LockJournal(fd);
        while (!locked && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            locked = LockJournal(fd);
        }
        if (!locked) {
            ::close(fd);
            continue;
        }
        std::optional<std::string> text;
        try {
            text = ReadHostFile(file);
        } catch (const std::exception&) {
        }
        bool readable = false;
        std::vector<TRecord> records = RecordsOf(text.value_or(""), &readable);
        if (!text || !readable) {
            fail("the journal " + file + " cannot be read; it is left as it is");
            ::close(fd);
            continue;
        }
        const auto has = [&](TKind kind) {
            return std::any_of(records.begin(), records.end(), [&](const TRecord& record) { return record.Kind == kind; });
        };
        const bool committed = has(TKind::Commit);
        const bool afterEndDropped = has(TKind::AfterEndDropped);
        std::vector<TRecord> left;
        std::vector<std::string> trees;
        // Taken back newest first; the clean-up of a committed run in the order it was noted (a file
        // before its folder).
        if (!committed)
            std::reverse(records.begin(), records.end());
        for (const TRecord& record : records) {
            std::string why;
            bool ok = true;
            try {
                if (record.Kind == TKind::TemporaryFolder)
                    trees.push_back(record.Path);
                else if (!committed)
                    ok = UndoRecord(record, folder, why);
                else if (record.Kind == TKind::AfterEnd && !afterEndDropped)
                    ok = DoAfterEnd(record, why);
            } catch (const std::exception& error) {
                ok = false;
                why = error.what();
            }
            if (ok)
                continue;
            left.push_back(record);
            fail(Shown(record) + ": " + why);
        }
        if (!committed)
            std::reverse(left.begin(), left.end());
        if (committed && !left.empty())
            left.push_back({TKind::Commit, {}, {}, 0, 0});
        if (!left.empty()) {
            // What could not be done is tried again at the next start, and only that.
            std::string rest;
            for (const TRecord& record : left)
                rest += LineOf(record);
            try {
                WriteHostFileAtomically(file, rest);
            } catch (const std::exception&) {
            }
            replayed = true;
            ::close(fd);
            continue;
        }
        if (!trees.empty()) {
            waiting.push_back({folder, fd, trees});
            continue;
        }
        RemoveJournalFolder(folder);
        replayed = true;
        if (done)
            done->push_back((committed ? "finish " : "take back ") + folder);
        ::close(fd);
    }
    // A registry file put back is read again (in a process that had read it before).
    if (replayed)
        ReloadRegistry();
    if (waiting.empty())
        return;
    std::vector<std::string> programs;
    for (const std::string& command : RunOnceCommands()) {
        std::string program = command;
        if (!program.empty() && program[0] == '"')
            program = program.substr(1, program.find('"', 1) - 1);
        else
            program = program.substr(0, program.find(' '));
        if (std::optional<std::string> host = HostPathFromWindows(program))
            programs.push_back(*host);
    }
    for (const TWaiting& journal : waiting) {
        bool allGone = true;
        for (const std::string& tree : journal.Trees) {
            std::string why;
            if (StartedFromAtNextStart(tree, programs))
                continue;
            if (!RemoveTree(tree, why)) {
                allGone = false;
                fail(WindowsOfHost(tree) + ": " + why);
            }
        }
        if (allGone) {
            RemoveJournalFolder(journal.Folder);
            if (done)
                done->push_back("remove the temporary folders of " + journal.Folder);
        }
        ::close(journal.Fd);
    }
}

bool JournalAfterEnd(const std::string& path)
{
    TJournal& journal = Journal();
    std::lock_guard lock(journal.Lock);
    if (!journal.Open || journal.Undoing)
        return true;
    std::optional<std::string> host = HostPathFromWindows(path);
    if (!host || !HostInsidePrefix(*host))
        return true;
    if (!Append(journal, {TKind::AfterEnd, *host, {}, 0, 0}))
        return false;
    journal.AfterEnd = true;
    return true;
}

bool JournalDropAfterEnd()
{
    TJournal& journal = Journal();
    std::lock_guard lock(journal.Lock);
    if (!journal.Open || journal.Undoing || !journal.AfterEnd)
        return true;
    if (!Append(journal, {TKind::AfterEndDropped, {}, {}, 0, 0}))
        return false;
    journal.AfterEnd = false;
    return true;
}

// At a normal end a process whose temporary files and folders are all gone leaves no note of them; one
// with any left (a copy its clean-up batch removes after it) leaves it to the start that follows.
void ForgetWhatIsGoneAtExit()
{
    TJournal& journal = Journal();
    std::lock_guard lock(journal.Lock);
    if (journal.TemporaryFd < 0)
        return;
    for (const std::string& path : journal.Temporaries) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0)
            return;
    }
    RemoveJournalFolder(journal.TemporaryFolder);
    ::close(journal.TemporaryFd);
    journal.TemporaryFd = -1;
}

bool RemoveWhenGone(const std::string& host)
{
    TJournal& journal = Journal();
    std::lock_guard lock(journal.Lock);
    if (!HostInsidePrefix(host))
        return true;
    static const bool atExit = [] { return std::atexit(ForgetWhatIsGoneAtExit) == 0; }();
    (void)atExit;
    if (journal.TemporaryFd < 0) {
        journal.TemporaryFd =
            CreateJournal(PrefixFolder() + "/undo-" + std::to_string(::getpid()) + "-t", &journal.TemporaryFolder);
        if (journal.TemporaryFd < 0)
            return FailWithErrno();
    }
    // Its process may die before any other write: the line must reach the disk now.
    if (!WriteAllTo(journal.TemporaryFd, LineOf({TKind::TemporaryFolder, host, {}, 0, 0})) ||
        ::fdatasync(journal.TemporaryFd) != 0)
        return FailWithErrno();
    journal.Temporaries.push_back(host);
    return true;
}

void ForgetTemporaryFolders()
{
    TJournal& journal = Journal();
    std::lock_guard lock(journal.Lock);
    if (journal.TemporaryFd < 0)
        return;
    RemoveJournalFolder(journal.TemporaryFolder);
    ::close(journal.TemporaryFd);
    journal.TemporaryFd = -1;
    journal.TemporaryFolder.clear();
    journal.Temporaries.clear();
}

namespace {

// Keeps the file at `host` aside by a second name (or, in place, a copy) with its journal line; the line
// is not flushed yet. False with errno set.
bool KeepAside(TJournal& journal, const std::string& host, const std::string& windows, const struct stat& info,
               bool inPlace)
{
    const std::string name = std::to_string(++journal.NextKept);
    const std::string kept = journal.Folder + "/" + name;
    const TRecord record{TKind::Keep, host, name, AttributesOf(host, info), 0};
    bool keptAside = Append(journal, record);
    bool linked = false;
    if (keptAside && !inPlace) {
        linked = !InjectedWriteFault("keep a link", kept) && ::link(host.c_str(), kept.c_str()) == 0;
        if (!linked && errno != ENOSPC)
            keptAside = CopyAside(host, info, kept);
        else
            keptAside = linked;
    } else if (keptAside) {
        keptAside = CopyAside(host, info, kept);
    }
    if (!keptAside) {
        const int error = errno;
        ::unlink(kept.c_str());
        errno = error;
        return false;
    }
    if (linked)
        journal.Shared[{info.st_dev, info.st_ino}] = kept;
    journal.Noted.insert(host);
    AddStep(journal, windows, record);
    return true;
}

}  // namespace

bool JournalBeforeFileChanges(const std::vector<std::string>& paths)
{
    TJournal& journal = Journal();
    std::lock_guard lock(journal.Lock);
    if (!journal.Open || journal.Undoing)
        return true;
    for (const std::string& path : paths) {
        const std::optional<std::string> host = HostPathFromWindows(path);
        struct stat info {};
        if (!host || !Noting(journal, *host) || journal.Noted.count(*host) || ::lstat(host->c_str(), &info) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        // One that cannot be kept now is kept when it changes, or the change fails then.
        KeepAside(journal, *host, path, info, false);
    }
    if (!Sync(journal)) {
        SetLastError(WindowsErrorFromErrno(errno));
        return false;
    }
    return true;
}

bool JournalBeforeFileChange(const std::string& host, const std::string& windows, bool inPlace)
{
    TJournal& journal = Journal();
    std::lock_guard lock(journal.Lock);
    if (!Noting(journal, host))
        return true;
    struct stat info {};
    if (::lstat(host.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return true;  // nothing there yet: what the change makes is noted as made
    if (inPlace && !journal.Shared.empty() && !Unshare(journal, info))
        return false;
    if (journal.Noted.count(host))
        return true;
    if (!KeepAside(journal, host, windows, info, inPlace) || !Sync(journal)) {
        SetLastError(WindowsErrorFromErrno(errno));
        return false;
    }
    return true;
}

bool JournalBeforeFileCreate(const std::string& host, const std::string& windows)
{
    TJournal& journal = Journal();
    std::lock_guard lock(journal.Lock);
    if (!Noting(journal, host))
        return true;
    // Noted whatever was noted of the path before: a file made where a folder was, or made again, must go.
    const TRecord record{TKind::Made, host, {}, 0, 0};
    if (!Append(journal, record))
        return false;
    journal.Noted.insert(host);
    AddStep(journal, windows, record);
    return true;
}

bool JournalBeforeFolderCreate(const std::string& host, const std::string& windows)
{
    TJournal& journal = Journal();
    std::lock_guard lock(journal.Lock);
    if (!Noting(journal, host))
        return true;
    const TRecord record{TKind::FolderMade, host, {}, 0, 0};
    if (!Append(journal, record))
        return false;
    journal.Noted.insert(host);
    AddStep(journal, windows, record);
    return true;
}

bool JournalBeforeFolderRemove(const std::string& host, const std::string& windows, DWORD attributes)
{
    TJournal& journal = Journal();
    std::lock_guard lock(journal.Lock);
    // Noted at every attempt: one that fails (the folder is not empty yet) is no note of the removal that
    // comes later, after other changes inside, which must be taken back after the folder is back.
    if (!Noting(journal, host))
        return true;
    const TRecord record{TKind::FolderRemoved, host, {}, attributes, 0};
    if (!Append(journal, record))
        return false;
    journal.Noted.insert(host);
    AddStep(journal, windows, record);
    return true;
}

bool JournalBeforeFolderMove(const std::string& fromHost, const std::string& toHost, const std::string& windows)
{
    TJournal& journal = Journal();
    std::lock_guard lock(journal.Lock);
    if (!Noting(journal, toHost))
        return true;
    const TRecord record{TKind::FolderMoved, fromHost, toHost, 0, 0};
    if (!Append(journal, record))
        return false;
    journal.Noted.insert(toHost);
    AddStep(journal, windows, record);
    return true;
}

bool JournalBeforeAttributes(const std::string& host, const std::string& windows, DWORD attributes)
{
    TJournal& journal = Journal();
    std::lock_guard lock(journal.Lock);
    if (!Noting(journal, host))
        return true;
    // The mode of a file is its kept original's too while both share it.
    if (!UnshareByPath(journal, host))
        return false;
    // An entry the run made, or one kept aside already (which keeps its attributes), needs nothing.
    if (journal.Noted.count(host) || journal.AttributesNoted.count(host))
        return true;
    const TRecord record{TKind::Attributes, host, {}, attributes, 0};
    if (!Append(journal, record))
        return false;
    journal.AttributesNoted.insert(host);
    AddStep(journal, windows, record);
    return true;
}

bool JournalBeforeDelayedMove(const std::string& line, bool added, size_t offset)
{
    TJournal& journal = Journal();
    std::lock_guard lock(journal.Lock);
    if (!journal.Open || journal.Undoing)
        return true;
    const TRecord record{added ? TKind::MoveAdded : TKind::MoveCancelled, line, {}, 0, offset};
    // A move carried out at the next start destroys what it replaces: its run's line must be there first.
    if (!Append(journal, record) || !Sync(journal))
        return false;
    AddStep(journal, line.substr(0, line.find('\t')), record);
    return true;
}

void JournalStep(std::string what, std::function<bool(std::string& why)> undo)
{
    TJournal& journal = Journal();
    std::lock_guard lock(journal.Lock);
    if (!journal.Open || journal.Undoing)
        return;
    journal.Steps.push_back({std::move(what), std::nullopt, std::move(undo)});
}

}  // namespace win
