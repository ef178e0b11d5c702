// A run's journal, judged by the prefix: every sequence of changes taken back by the run itself, and by a
// later start after the run's process was killed in the middle of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "platform/win/Journal.h"
#include "platform/win/Registry.h"
#include "platform/win/WriteFaults.h"
#include "tests/platform/win/WinTestFixture.h"

using namespace win;
namespace fs = std::filesystem;

namespace {

class JournalTest : public WinPrefixTest {
protected:
    // Every entry of drive C: with its kind, bytes and write bit, the delayed moves and one registry value.
    std::map<std::string, std::string> State()
    {
        std::map<std::string, std::string> state;
        for (const auto& entry : fs::recursive_directory_iterator(DriveC())) {
            const std::string name = fs::relative(entry.path(), DriveC()).string();
            if (entry.is_directory()) {
                state[name] = "folder";
                continue;
            }
            struct stat info {};
            ::stat(entry.path().c_str(), &info);
            state[name] = std::string((info.st_mode & S_IWUSR) ? "rw " : "ro ") + ReadHost(entry.path());
        }
        state["<delayed moves>"] = HostExists(PendingMovesFilePath()) ? ReadHost(PendingMovesFilePath()) : "<none>";
        state["<registry>"] = RegistryValue();
        return state;
    }

    static std::string RegistryValue()
    {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tests", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "<no key>";
        char data[64] = {};
        DWORD size = sizeof data - 1;
        DWORD type = 0;
        const LONG result = RegQueryValueEx(key, "Value", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
        return result == ERROR_SUCCESS ? std::string(data) : "<no value>";
    }

    static bool Write(const char* path, const std::string& content, DWORD disposition = CREATE_ALWAYS)
    {
        HANDLE file = CreateFile(path, GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        DWORD written = 0;
        const bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        CloseHandle(file);
        return ok;
    }

    std::vector<std::string> JournalFolders() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Prefix()))
            if (entry.path().filename().string().rfind("undo-", 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    }

    // The run of `changes` in a process of its own, killed before it ends; then a start replays it.
    void KilledAndReplayed(const std::function<void()>& changes)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ResetPlatform();
            BeginJournal();
            changes();
            ::kill(::getpid(), SIGKILL);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        // This process read the registry before the run: a start reads it afresh.
        ResetPlatform();
        std::vector<std::string> done;
        std::vector<std::string> failed;
        ReplayJournals(&done, &failed);
        EXPECT_EQ(done.size(), 1u);
        EXPECT_TRUE(failed.empty()) << failed.front();
        ResetPlatform();
    }

    // `changes` is taken back whole by the run itself, and after a kill at its end by the next start.
    void ExpectTakenBack(const std::function<void()>& prepare, const std::function<void()>& changes)
    {
        prepare();
        const auto before = State();
        BeginJournal();
        changes();
        EXPECT_NE(State(), before) << "the changes changed nothing";
        EXPECT_EQ(UndoJournal(), std::vector<std::string>{});
        EXPECT_EQ(State(), before) << "taken back by the run";

        KilledAndReplayed(changes);
        EXPECT_EQ(State(), before) << "taken back after a kill";
        EXPECT_EQ(JournalFolders(), std::vector<std::string>{});
    }
};

}  // namespace

TEST_F(JournalTest, AChangeThatFailedThenAWriteInPlaceLeavesTheOriginalAsItWas)
{
    ExpectTakenBack([&] { WriteHost(DriveC("f.txt"), "original"); },
                    [&] {
                        // The original is kept, then its deletion fails: the path still holds the same file.
                        SetWriteFaultCounting(true, 2);
                        EXPECT_FALSE(DeleteFile("C:\\f.txt"));
                        SetWriteFaultCounting(false);
                        EXPECT_TRUE(Write("C:\\f.txt", "the run's", OPEN_EXISTING));
                    });
    // A folder's removal refused while it holds files, then done once they are gone.
    ExpectTakenBack([&] { WriteHost(DriveC("d/a.txt"), "a"), WriteHost(DriveC("d/b.txt"), "b"); },
                    [&] {
                        EXPECT_TRUE(DeleteFile("C:\\d\\a.txt"));
                        EXPECT_FALSE(RemoveDirectory("C:\\d"));
                        EXPECT_TRUE(DeleteFile("C:\\d\\b.txt"));
                        EXPECT_TRUE(RemoveDirectory("C:\\d"));
                    });
}

TEST_F(JournalTest, AFileMovedAndThenChangedUnderItsNewNameComesBackUnchanged)
{
    ExpectTakenBack([&] { WriteHost(DriveC("a.txt"), "original"); },
                    [&] {
                        EXPECT_TRUE(MoveFile("C:\\a.txt", "C:\\b.txt"));
                        EXPECT_TRUE(Write("C:\\b.txt", "the run's", OPEN_EXISTING));
                    });
    ExpectTakenBack([] {},
                    [&] {
                        EXPECT_TRUE(MoveFile("C:\\a.txt", "C:\\c.txt"));
                        EXPECT_TRUE(SetFileAttributes("C:\\c.txt", FILE_ATTRIBUTE_READONLY));
                    });
}

TEST_F(JournalTest, FilesKeptAsideAheadComeBackWhateverTheRunDidToThem)
{
    ExpectTakenBack(
        [&] {
            WriteHost(DriveC("p/a.txt"), "a");
            WriteHost(DriveC("p/b.txt"), "b");
            WriteHost(DriveC("p/c.txt"), "c");
        },
        [&] {
            EXPECT_TRUE(JournalBeforeFileChanges({"C:\\p\\a.txt", "C:\\p\\b.txt", "C:\\p\\c.txt", "C:\\p\\none.txt"}));
            EXPECT_TRUE(DeleteFile("C:\\p\\a.txt"));
            EXPECT_TRUE(Write("C:\\p\\b.txt", "changed in place", OPEN_EXISTING));
            EXPECT_TRUE(Write("C:\\p\\none.txt", "made"));
        });
}

TEST_F(JournalTest, AKindChangeAtOnePathIsTakenBackBothWays)
{
    ExpectTakenBack([&] { WriteHost(DriveC("f"), "a file"); },
                    [&] {
                        EXPECT_TRUE(DeleteFile("C:\\f"));
                        EXPECT_TRUE(CreateDirectory("C:\\f", nullptr));
                    });
    ExpectTakenBack([&] { fs::create_directories(DriveC("d")); },
                    [&] {
                        EXPECT_TRUE(RemoveDirectory("C:\\d"));
                        EXPECT_TRUE(Write("C:\\d", "a file where a folder was"));
                    });
}

TEST_F(JournalTest, AFolderMovedWithChangedFilesInsideAndFilesMadeTwice)
{
    ExpectTakenBack([&] { WriteHost(DriveC("d/a.txt"), "original"); },
                    [&] {
                        EXPECT_TRUE(Write("C:\\d\\a.txt", "replaced"));
                        EXPECT_TRUE(Write("C:\\d\\new.txt", "made"));
                        EXPECT_TRUE(MoveFile("C:\\d", "C:\\e"));
                        EXPECT_TRUE(Write("C:\\e\\a.txt", "again"));
                        EXPECT_TRUE(CreateDirectory("C:\\e\\sub", nullptr));
                    });
    ExpectTakenBack([] {},
                    [&] {
                        EXPECT_TRUE(Write("C:\\twice.txt", "1"));
                        EXPECT_TRUE(DeleteFile("C:\\twice.txt"));
                        EXPECT_TRUE(Write("C:\\twice.txt", "2"));
                        EXPECT_TRUE(CopyFile("C:\\twice.txt", "C:\\copy.txt", FALSE));
                    });
}

TEST_F(JournalTest, DelayedMovesAndTheRegistryOfARunThatNeverCompletedGo)
{
    ExpectTakenBack(
        [&] {
            WriteHost(DriveC("Program.exe"), "held");
            HKEY key = nullptr;
            ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tests", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                     nullptr),
                      ERROR_SUCCESS);
            ASSERT_EQ(RegSetValueEx(key, "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>("before"), 7), ERROR_SUCCESS);
            RegCloseKey(key);
        },
        [&] {
            EXPECT_TRUE(Write("C:\\Program.1", "newer"));
            EXPECT_TRUE(MoveFileEx("C:\\Program.1", "C:\\Program.exe",
                                   MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
            HKEY key = nullptr;
            ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tests", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
            EXPECT_EQ(RegSetValueEx(key, "Value", 0, REG_SZ, reinterpret_cast<const BYTE*>("run"), 4), ERROR_SUCCESS);
            RegCloseKey(key);
        });
}

TEST_F(JournalTest, AJournalIsReplayedOnlyOnceItsProcessIsGoneAndOnlyUntilItsCommit)
{
    WriteHost(DriveC("f.txt"), "original");
    ASSERT_TRUE(BeginJournal());
    EXPECT_TRUE(Write("C:\\f.txt", "the run's"));
    // A start meanwhile leaves a live run alone.
    std::vector<std::string> done;
    ReplayJournals(&done);
    EXPECT_TRUE(done.empty());
    EXPECT_EQ(ReadHost(DriveC("f.txt")), "the run's");
    ASSERT_TRUE(CommitJournal());
    EXPECT_EQ(JournalFolders(), std::vector<std::string>{});

    // Killed after its commit: its changes stand, and its kept originals go.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ResetPlatform();
        BeginJournal();
        Write("C:\\f.txt", "committed");
        SetWriteFaultCounting(true, 1);  // the commit's own clean-up never comes
        const bool committed = CommitJournal();
        ::_exit(committed ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The commit mark failed as the disk did: the run is taken back at the next start.
    ASSERT_EQ(WEXITSTATUS(status), 2);
    ReplayJournals(&done);
    EXPECT_EQ(ReadHost(DriveC("f.txt")), "the run's");
    EXPECT_EQ(JournalFolders(), std::vector<std::string>{});

    // Killed between its commit and the removal of what it kept: the next start only finishes that.
    WriteHost(Prefix() + "/undo-999999/1", "kept original");
    WriteHost(Prefix() + "/undo-999999/journal",
              "keep\t" + DriveC("f.txt") + "\t1\t0\t0\ncommit\t\t\t0\t0\n");
    done.clear();
    ReplayJournals(&done);
    EXPECT_EQ(done, std::vector<std::string>{"finish " + Prefix() + "/undo-999999"});
    EXPECT_EQ(ReadHost(DriveC("f.txt")), "the run's");
    EXPECT_EQ(JournalFolders(), std::vector<std::string>{});
}

TEST_F(JournalTest, CleanUpLeftForAfterTheEndIsDoneOnceTheProcessIsGoneAndOnlyForACommittedRun)
{
    WriteHost(DriveC("Product/Uninstall/uninstall.exe"), "program");
    WriteHost(DriveC("Product/readme.txt"), "stays");
    const auto run = [&](bool commit, bool drop) {
        const pid_t child = ::fork();
        if (child == 0) {
            ResetPlatform();
            BeginJournal();
            JournalAfterEnd("C:\\Product\\Uninstall\\uninstall.exe");
            JournalAfterEnd("C:\\Product\\Uninstall");
            JournalAfterEnd("C:\\Product");
            if (drop)
                JournalDropAfterEnd();
            if (commit)
                CommitJournal();
            // While the process lives its clean-up is its own.
            std::vector<std::string> done;
            ReplayJournals(&done);
            ::_exit(done.empty() && HostExists(DriveC("Product/Uninstall/uninstall.exe")) ? 0 : 3);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        ReplayJournals();
    };
    run(false, false);
    EXPECT_TRUE(HostExists(DriveC("Product/Uninstall/uninstall.exe"))) << "a run taken back keeps it";
    run(true, true);
    EXPECT_TRUE(HostExists(DriveC("Product/Uninstall/uninstall.exe"))) << "dropped";
    run(true, false);
    EXPECT_FALSE(HostExists(DriveC("Product/Uninstall")));
    EXPECT_EQ(ReadHost(DriveC("Product/readme.txt")), "stays");
    EXPECT_EQ(JournalFolders(), std::vector<std::string>{});
}

TEST_F(JournalTest, ATemporaryFolderOfADeadProcessGoesUnlessTheNextStartRunsAProgramInIt)
{
    const auto leave = [&](const std::string& folder) {
        WriteHost(DriveC(folder + "/setup.exe"), "a copy");
        const pid_t child = ::fork();
        if (child == 0) {
            ResetPlatform();
            RemoveWhenGone(DriveC(folder));
            ::kill(::getpid(), SIGKILL);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    };
    leave("Temp/a.setup");
    leave("Temp/b.setup");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 0, nullptr, 0,
                             KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string command = "\"C:\\Temp\\b.setup\\setup.exe\" -r";
    RegSetValueEx(key, "Resume", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                  static_cast<DWORD>(command.size() + 1));
    RegCloseKey(key);
    ResetPlatform();
    ReplayJournals();
    EXPECT_FALSE(HostExists(DriveC("Temp/a.setup")));
    EXPECT_TRUE(HostExists(DriveC("Temp/b.setup/setup.exe"))) << "the next start resumes from it";
    EXPECT_EQ(JournalFolders(), std::vector<std::string>{});
}
