// The layer's temporary files: whose they are, the sweep of a dead process's leftovers, and whole-file
// writes that leave the old file or the new one and nothing else, whichever step fails.
#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "platform/win/HostIo.h"
#include "platform/win/Temporaries.h"
#include "platform/win/WriteFaults.h"
#include "tests/platform/win/WinTestFixture.h"

using namespace win;

namespace {

class TemporariesTest : public WinPrefixTest {
protected:
    void TearDown() override
    {
        SetWriteFaultCounting(false);
        WinPrefixTest::TearDown();
    }
    std::string InPrefix(const std::string& name) const { return Prefix() + "/" + name; }
    static std::string Temporary(const std::string& file, long pid, const std::string& tag = "a1B2c3")
    {
        return file + ".tmp-" + std::to_string(pid) + "-" + tag;
    }
};

}  // namespace

TEST_F(TemporariesTest, ANameTellsItsProcessOnlyInTheTemporaryForm)
{
    EXPECT_EQ(TemporaryOwner("system.reg.tmp-4711-Ab3xYz"), 4711);
    EXPECT_EQ(TemporaryOwner("App.lnk.tmp-12-00A1"), 12);
    EXPECT_EQ(TemporaryOwner("a.tmp-1-x.tmp-99-z"), 99);  // a temporary of a name that looks like one
    for (const char* name : {"settings.ini", "settings.ini.tmp-XXXXXX", "system.reg.Ab3xYz", ".tmp-5-a",
                             "x.tmp--a", "x.tmp-5-", "x.tmp-0-a", "x.tmp-5a-b", "x.tmp-5-a.b", "x.tmp-1234567890-a"})
        EXPECT_FALSE(TemporaryOwner(name)) << name;
    EXPECT_FALSE(ProcessGone(::getpid()));
    EXPECT_FALSE(ProcessGone(1));  // running, whoever may signal it
    EXPECT_TRUE(ProcessGone(EndedProcess()));
}

TEST_F(TemporariesTest, TheStartSweepTakesDeadProcessesTemporariesFromThePrefixAlone)
{
    const long dead = EndedProcess();
    const std::vector<std::string> gone = {Temporary("system.reg", dead), Temporary("shortnames.txt", dead),
                                           Temporary("pending-moves.txt", dead, "9F")};
    const std::vector<std::string> kept = {Temporary("settings.ini", ::getpid()), Temporary("user.reg", 1),
                                           "attributes.txt.tmp-XXXXXX", "notes.tmp-" + std::to_string(dead)};
    for (const std::string& name : gone)
        WriteHost(InPrefix(name), "half");
    for (const std::string& name : kept)
        WriteHost(InPrefix(name), "kept");
    // Below the prefix every file is left to the writes of that file itself.
    WriteHost(DriveC(Temporary("app.ini", dead)), "half");

    SweepDeadTemporaries();
    for (const std::string& name : gone)
        EXPECT_FALSE(HostExists(InPrefix(name))) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(HostExists(InPrefix(name))) << name;
    EXPECT_TRUE(HostExists(DriveC(Temporary("app.ini", dead))));
}

TEST_F(TemporariesTest, AnAtomicHostWriteLeavesTheOldOrTheNewContentAndNoTemporaryAtEveryFault)
{
    const std::string path = InPrefix("table.txt");
    SetWriteFaultCounting(true);
    WriteHostFileAtomically(path, "old\n");
    const long steps = WriteFaultCount();
    EXPECT_EQ(steps, 5);  // create, write, fsync, rename, fsync folder
    const std::vector<std::string> before = HostNames(Prefix());
    for (long failAt = 1; failAt <= steps; ++failAt) {
        SetWriteFaultCounting(true, failAt);
        bool failed = false;
        try {
            WriteHostFileAtomically(path, "new\n");
        } catch (const rtl::Exception&) {
            failed = true;
        }
        SetWriteFaultCounting(false);
        EXPECT_EQ(HostNames(Prefix()), before) << failAt;
        // The last step, the folder's sync, comes after the new content took the name: its failure is only
        // reported.
        const bool renamed = failAt == steps;
        EXPECT_EQ(failed, !renamed) << failAt;
        EXPECT_EQ(ReadHost(path), renamed ? "new\n" : "old\n") << failAt;
        WriteHostFileAtomically(path, "old\n");
    }
}

TEST_F(TemporariesTest, AWholeFileWriteTakesItsOwnFilesDeadTemporariesOnly)
{
    ASSERT_TRUE(CreateDirectory("C:\\Data", nullptr));
    const long dead = EndedProcess();
    WriteHost(DriveC("Data/" + Temporary("List.txt", dead)), "half");
    WriteHost(DriveC("Data/" + Temporary("list.TXT", dead, "0002")), "half");
    WriteHost(DriveC("Data/" + Temporary("List.txt", ::getpid(), "77")), "being written");
    WriteHost(DriveC("Data/" + Temporary("Other.txt", dead)), "not ours");

    ASSERT_TRUE(WriteWholeFile("C:\\Data\\List.txt", "whole"));
    EXPECT_EQ(ReadHost(DriveC("Data/List.txt")), "whole");
    EXPECT_EQ(HostNames(DriveC("Data")),
              (std::vector<std::string>{"List.txt", Temporary("List.txt", ::getpid(), "77"),
                                        Temporary("Other.txt", dead)}));
}
