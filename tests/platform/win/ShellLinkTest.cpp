// Shell links written through the COM interfaces, read back by a real reader of the format (lnkinfo).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/rtl/IniFiles.h"
#include "platform/win/Journal.h"
#include "platform/win/Paths.h"
#include "platform/win/ShellFolders.h"
#include "platform/win/ShellLink.h"
#include "platform/win/WriteFaults.h"
#include "tests/platform/win/LnkInfo.h"
#include "tests/platform/win/WinTestFixture.h"

namespace {

using ShellLinkTest = WinPrefixTest;

// Bundles one shell link object with its IPersistFile view; each instance does its own
// CoInitialize and undoes it in the destructor, so tests can create several in a row.
struct TLink {
    win::IShellLinkA* Link = nullptr;
    win::IPersistFile* File = nullptr;
    TLink()
    {
        EXPECT_EQ(win::CoInitialize(nullptr), win::S_OK);
        EXPECT_EQ(win::CoCreateInstance(win::CLSID_ShellLink, nullptr, win::CLSCTX_INPROC_SERVER, win::IID_IShellLinkA,
                                        reinterpret_cast<void**>(&Link)),
                  win::S_OK);
        // Both pointers refer to one object, so QueryInterface adds a second reference that the
        // destructor must release.
        EXPECT_EQ(Link->QueryInterface(win::IID_IPersistFile, reinterpret_cast<void**>(&File)), win::S_OK);
    }
    ~TLink()
    {
        File->Release();
        // File's reference goes first, so Link's Release must bring the count to exactly 0; any
        // other number means a reference was leaked.
        EXPECT_EQ(Link->Release(), 0u);
        win::CoUninitialize();
    }
};

TEST_F(ShellLinkTest, ALinkReadsBackWithItsTargetArgumentsFolderAndHotKey)
{
    // The test depends on the external lnkinfo reader, so without it the test is skipped, not
    // failed.
    if (!HaveLnkInfo())
        GTEST_SKIP() << "lnkinfo is not installed";
    // The target has to exist on disk: its content is 10 bytes, which later shows up in the link
    // as ": 10 bytes".
    WriteHost(DriveC("Program Files/App/app.exe"), "MZ program");
    win::CreateDirectory("C:\\Links", nullptr);
    TLink link;
    ASSERT_EQ(link.Link->SetPath("C:\\Program Files\\App\\app.exe"), win::S_OK);
    ASSERT_EQ(link.Link->SetArguments("-open \"C:\\My Caf\xe9\\a.wkp\""), win::S_OK);
    ASSERT_EQ(link.Link->SetWorkingDirectory("C:\\Program Files\\App"), win::S_OK);
    // The low byte is the key and the high byte the modifiers: 'S' is 0x53 and Control|Alt is 6,
    // so 0x600 | 0x53 gives the 0x653 checked at offset 64.
    ASSERT_EQ(link.Link->SetHotkey(static_cast<win::WORD>('S' | ((win::HOTKEYF_CONTROL | win::HOTKEYF_ALT) << 8))),
              win::S_OK);
    ASSERT_EQ(link.Link->SetIconLocation("C:\\Program Files\\App\\app.exe", 2), win::S_OK);
    ASSERT_EQ(link.File->Save(u"C:\\Links\\App.lnk", win::TRUE), win::S_OK);

    const std::string info = LnkInfo(DriveC("Links/App.lnk"));
    EXPECT_NE(info.find("C:\\Program Files\\App\\app.exe"), std::string::npos) << info;
    EXPECT_NE(info.find("-open \"C:\\My Caf\xc3\xa9\\a.wkp\""), std::string::npos) << info;
    EXPECT_NE(info.find("Working directory"), std::string::npos) << info;
    // The leading colon and the newline tie this value to the working directory line, so a longer
    // path that merely contains it will not match.
    EXPECT_NE(info.find(": C:\\Program Files\\App\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Icon location"), std::string::npos) << info;
    EXPECT_NE(info.find("File size"), std::string::npos) << info;
    EXPECT_NE(info.find(": 10 bytes"), std::string::npos) << info;
    // The header's fields where the format puts them: show command at 60, hot key at 64. (This version of
    // lnkinfo prints those two wrongly, so they are read here.)
    const std::string bytes = ReadHost(DriveC("Links/App.lnk"));
    // 76 bytes is the whole fixed header, which covers every offset read below.
    ASSERT_GE(bytes.size(), 76u);
    // Reads a little-endian 16-bit value: the byte at `at`, plus the next byte shifted up by 8.
    auto u16 = [&](size_t at) { return static_cast<unsigned>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8)); };
    // The header size field at offset 0 has to be 0x4C, which is 76.
    EXPECT_EQ(u16(0), 0x4Cu);
    EXPECT_EQ(u16(56), 2u);      // icon index
    // SetShowCmd is never called, so the value written is the default.
    EXPECT_EQ(u16(60), 1u);      // SW_SHOWNORMAL
    EXPECT_EQ(u16(64), 0x653u);  // Ctrl+Alt+S
}

TEST_F(ShellLinkTest, TheObjectRefusesWhatItCannotWrite)
{
    TLink link;
    const std::string tooLong(win::MAX_PATH + 1, 'a');
    EXPECT_EQ(link.Link->SetPath(tooLong.c_str()), win::E_INVALIDARG);
    std::u16string longName = u"C:\\";
    // "C:\\" followed by MAX_PATH more characters is longer than MAX_PATH, so Save must reject it
    // before touching the disk.
    longName.append(win::MAX_PATH, u'b');
    EXPECT_EQ(link.File->Save(longName.c_str(), win::TRUE), win::E_INVALIDARG);
    // A folder that does not exist: the file system's error, and no file.
    EXPECT_EQ(link.File->Save(u"C:\\Missing\\App.lnk", win::TRUE), win::HResultFromWin32(win::ERROR_PATH_NOT_FOUND));

    void* other = nullptr;
    // An interface id passed as the class id names no registered class.
    EXPECT_EQ(win::CoCreateInstance(win::IID_IPersistFile, nullptr, win::CLSCTX_INPROC_SERVER, win::IID_IShellLinkA,
                                    &other),
              win::REGDB_E_CLASSNOTREG);
    // A non-null outer object asks for aggregation, which the shell link refuses.
    EXPECT_EQ(win::CoCreateInstance(win::CLSID_ShellLink, link.Link, win::CLSCTX_INPROC_SERVER, win::IID_IShellLinkA,
                                    &other),
              win::CLASS_E_NOAGGREGATION);
    EXPECT_EQ(link.Link->QueryInterface(win::GUID{1, 2, 3, {}}, &other), win::E_NOINTERFACE);
    // TLink has already initialized COM on this thread; this call only adds a count, and the
    // CoUninitialize that follows takes it away again.
    EXPECT_EQ(win::CoInitialize(nullptr), win::S_FALSE);  // the second time on this thread
    win::CoUninitialize();
}

class LinkWriteTest : public ShellLinkTest {
protected:
    void TearDown() override
    {
        win::SetWriteFaultCounting(false);
        ShellLinkTest::TearDown();
    }

    // Fails each step of `write` in turn, then lets it run through, and hands each try's number, whether
    // it succeeded and the names in the folder to `check`.
    template <typename W, typename C>
    static void FailEachStep(const std::string& folder, W write, C check)
    {
        // There is no fixed upper bound: tries go on until one runs without any fault firing.
        for (long failAt = 1;; ++failAt) {
            win::SetWriteFaultCounting(true, failAt);
            const bool ok = write();
            const long steps = win::WriteFaultCount();
            win::SetWriteFaultCounting(false);
            check(failAt, ok, HostNames(folder));
            // Once the fault number is past the steps the run counted, no step failed, so this try
            // has to succeed and is the last one.
            if (failAt > steps) {
                EXPECT_TRUE(ok);
                break;
            }
        }
    }
};

TEST_F(LinkWriteTest, ALinkFailedAtAnyStepIsTheOldLinkOrNoneAndNeverACutOneNorATemporary)
{
    ASSERT_TRUE(win::CreateDirectory("C:\\Links", nullptr));
    ASSERT_TRUE(win::CreateDirectory("C:\\Fresh", nullptr));
    TLink link;
    ASSERT_EQ(link.Link->SetPath("C:\\old.exe"), win::S_OK);
    ASSERT_EQ(link.File->Save(u"C:\\Links\\App.lnk", win::TRUE), win::S_OK);
    const std::string oldBytes = ReadHost(DriveC("Links/App.lnk"));
    ASSERT_EQ(link.Link->SetPath("C:\\Program Files\\Application\\a longer target.exe"), win::S_OK);
    ASSERT_EQ(link.Link->SetArguments("-open"), win::S_OK);
    // Saving into a different folder records the bytes a complete new link must have, to compare
    // against later.
    ASSERT_EQ(link.File->Save(u"C:\\Fresh\\Reference.lnk", win::TRUE), win::S_OK);
    const std::string newBytes = ReadHost(DriveC("Fresh/Reference.lnk"));
    // If the old and new bytes were equal, the checks could not tell which link survived a failed
    // save.
    ASSERT_NE(oldBytes, newBytes);

    win::HRESULT result = win::S_OK;
    // Keeps the HRESULT in `result`, because the check is called after the write and compares it
    // there.
    const auto save = [&](const char16_t* name) {
        result = link.File->Save(name, win::TRUE);
        return result == win::S_OK;
    };
    FailEachStep(DriveC("Links"), [&] { return save(u"C:\\Links\\App.lnk"); },
                 [&](long failAt, bool ok, const std::vector<std::string>& names) {
                     ASSERT_EQ(names, std::vector<std::string>{"App.lnk"}) << failAt;
                     EXPECT_EQ(ReadHost(DriveC("Links/App.lnk")), ok ? newBytes : oldBytes) << failAt;
                     // An injected fault has to reach the caller as the disk-full error converted
                     // to an HRESULT, never as some other code.
                     EXPECT_EQ(result, ok ? win::S_OK : win::HResultFromWin32(win::ERROR_DISK_FULL)) << failAt;
                     // Puts the old link back so every try starts from the same file.
                     WriteHost(DriveC("Links/App.lnk"), oldBytes);
                 });
    // Where there was no link: none, or the whole new one.
    FailEachStep(DriveC("Fresh"), [&] { return save(u"C:\\Fresh\\App.lnk"); },
                 [&](long failAt, bool ok, const std::vector<std::string>& names) {
                     // If the save failed, no App.lnk may exist at all, not even an empty or
                     // partial one.
                     if (!ok) {
                         EXPECT_EQ(names, std::vector<std::string>{"Reference.lnk"}) << failAt;
                         return;
                     }
                     EXPECT_EQ(names, (std::vector<std::string>{"App.lnk", "Reference.lnk"})) << failAt;
                     EXPECT_EQ(ReadHost(DriveC("Fresh/App.lnk")), newBytes) << failAt;
                     // Removed so the next try again starts in a folder that has no link.
                     std::filesystem::remove(DriveC("Fresh/App.lnk"));
                 });
}

TEST_F(LinkWriteTest, AnInternetShortcutFailedAtAnyStepLeavesNoTemporaryEither)
{
    ASSERT_TRUE(win::CreateDirectory("C:\\Links", nullptr));
    const std::string oldText = "[InternetShortcut]\r\nURL=http://old.example\r\n";
    WriteHost(DriveC("Links/Site.URL"), oldText);
    FailEachStep(
        DriveC("Links"),
        [&] {
            try {
                // WriteString rewrites the whole file, and when a step fails it throws, which is
                // turned into false here.
                rtl::TIniFile("C:\\Links\\Site.URL").WriteString("InternetShortcut", "URL", "http://new.example");
                return true;
            } catch (const rtl::EIniFileException&) {
                return false;
            }
        },
        [&](long failAt, bool ok, const std::vector<std::string>& names) {
            ASSERT_EQ(names, std::vector<std::string>{"Site.URL"}) << failAt;
            const std::string text = ReadHost(DriveC("Links/Site.URL"));
            // The new URL has to be present exactly when the write reported success.
            EXPECT_EQ(text.find("URL=http://new.example") != std::string::npos, ok) << failAt << text;
            EXPECT_TRUE(ok || text == oldText) << failAt << text;
            // Putting the old text back keeps the fault numbers of later tries counting the same
            // steps.
            WriteHost(DriveC("Links/Site.URL"), oldText);
        });
}

TEST_F(LinkWriteTest, ARunTakenBackPutsTheOldLinkBackAndTakesANewOneAway)
{
    ASSERT_TRUE(win::CreateDirectory("C:\\Links", nullptr));
    TLink link;
    ASSERT_EQ(link.Link->SetPath("C:\\old.exe"), win::S_OK);
    ASSERT_EQ(link.File->Save(u"C:\\Links\\App.lnk", win::TRUE), win::S_OK);
    const std::string oldBytes = ReadHost(DriveC("Links/App.lnk"));

    // Journals every write from here on, so UndoJournal can take them all back.
    win::BeginJournal();
    ASSERT_EQ(link.Link->SetPath("C:\\new.exe"), win::S_OK);
    ASSERT_EQ(link.File->Save(u"C:\\Links\\App.lnk", win::TRUE), win::S_OK);
    ASSERT_EQ(link.File->Save(u"C:\\Links\\Added.lnk", win::TRUE), win::S_OK);
    EXPECT_NE(ReadHost(DriveC("Links/App.lnk")), oldBytes);
    // Undo has to finish with an empty result; after that, the overwritten link has its old bytes
    // again and Added.lnk is gone.
    EXPECT_TRUE(win::UndoJournal().empty());
    EXPECT_EQ(HostNames(DriveC("Links")), std::vector<std::string>{"App.lnk"});
    EXPECT_EQ(ReadHost(DriveC("Links/App.lnk")), oldBytes);
}

}  // namespace
