#pragma once
// The journal of a run: while one is open, every change the layer makes inside the prefix (a file created,
// changed, replaced, moved or deleted, a folder made, moved or removed, attributes, the registry, a delayed
// move) is first written down, so that the whole run can be taken back, newest first, in this process or,
// should the process die, at the next start of any program of the prefix. A file that was there before is
// kept aside (a second name for a file about to be replaced or deleted, a copy of one about to change in
// place) until the journal ends. The registry is kept whole: its files are written only at a run's end,
// and kept aside like any file the first time they are.
//
// On disk the journal is the folder "undo-<pid>" of the prefix: the file "journal", one line a change,
// written before the change is made, and the kept originals. Its process holds a lock on the file while
// it lives. A journal whose process is gone is replayed (ReplayJournals): one that reached its commit only
// loses its kept originals; any other is taken back.
//
//   win::BeginJournal();                 // an installation run starts
//   ... any number of changes through the layer ...
//   win::CommitJournal();                // keep them; the kept originals go
//   std::vector<std::string> left = win::UndoJournal();   // or put everything back
//
// With no journal open every note does nothing.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

namespace win {

// An open journal is committed first. False, with the last error set, when the journal cannot be written
// in the prefix: then no run may start.
bool BeginJournal();
bool JournalOpen();
// Makes everything the run wrote durable, then marks the run complete. False, with the last error set,
// when the mark cannot be written: the journal stays open and the run must be taken back.
bool CommitJournal();
// Takes back every noted change, newest first, and ends the journal. A step that fails is tried once more;
// each that still fails gives a line "<what>: <why>" in the result. An original that cannot be put back
// in place is kept and moved back when Windows starts again (a delayed move), and its line says so.
std::vector<std::string> UndoJournal();

// Replays the journal of every run of the prefix whose process is gone: finishes a committed one, takes
// back any other. What cannot be taken back now stays for the next start; one line each in `failed`.
// `done` gets one line a journal replayed.
// `wait`: how long a journal whose process is still ending is waited for (the next start of the machine,
// where no run can still be going).
void ReplayJournals(std::vector<std::string>* done = nullptr, std::vector<std::string>* failed = nullptr,
                    std::chrono::milliseconds wait = std::chrono::milliseconds(0));

// For the layer's own services, each called before the change it notes. `host` is a host path, `windows`
// the Windows path it was reached by. Each returns false, with the last error set, when the note cannot be
// written: then the change must not be made.

// A file that may exist is replaced, deleted or moved away (`inPlace` false) or written in place (true).
bool JournalBeforeFileChange(const std::string& host, const std::string& windows, bool inPlace);
// The files at the Windows paths `paths` that exist are about to be replaced or deleted, some of them or all:
// each is kept aside now, and one flush makes all the notes durable, instead of one flush a file. A path
// that is missing or cannot be kept is left to be noted when it changes. False, with the last error set,
// when the notes cannot be made durable.
bool JournalBeforeFileChanges(const std::vector<std::string>& paths);
// A file or link is about to be made where no file is.
bool JournalBeforeFileCreate(const std::string& host, const std::string& windows);
bool JournalBeforeFolderCreate(const std::string& host, const std::string& windows);
bool JournalBeforeFolderRemove(const std::string& host, const std::string& windows, DWORD attributes);
bool JournalBeforeFolderMove(const std::string& fromHost, const std::string& toHost, const std::string& windows);
// The attributes of an existing file or folder, `attributes` now, are about to change.
bool JournalBeforeAttributes(const std::string& host, const std::string& windows, DWORD attributes);
// A line of the delayed-move list is about to be added (or taken out, at `offset` of the list).
bool JournalBeforeDelayedMove(const std::string& line, bool added, size_t offset = 0);
// Clean-up that ends a run and is done after its process has ended (by a batch started at the end): the
// file, or the folder when empty, at the Windows path `path`. It belongs to a committed run only: a run taken
// back leaves it where it is. A committed journal with such work stays on disk until a start after the
// process's end (the batch's own end, at the latest the next start) has done it.
bool JournalAfterEnd(const std::string& path);
// The clean-up noted so far will not come: nothing of it is done.
bool JournalDropAfterEnd();

// A temporary folder this process works from (`host`, with everything in it) goes once this process is
// gone, should it end without removing it: at the next start of a program of the prefix at the latest,
// unless a RunOnce command then starts a program inside it. False, with the last error set, when it cannot
// be noted. ForgetTemporaryFolders: the process's own end takes care of them.
bool RemoveWhenGone(const std::string& host);
void ForgetTemporaryFolders();

// A change of this process's memory only (the registry's tree, whose files the journal keeps whole): `undo`
// puts it back in a bad ending in this process, or returns false with the reason.
void JournalStep(std::string what, std::function<bool(std::string& why)> undo);

}  // namespace win
