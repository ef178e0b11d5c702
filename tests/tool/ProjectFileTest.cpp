// The project file: reader tolerance, versions, byte-exact saving, picture paths, backups, failures that
// lose nothing, and mutated files that must load or fail cleanly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <random>

#include "platform/richedit/RtfReader.h"
#include "platform/richedit/RtfWriter.h"
#include "platform/rtl/FileSystem.h"
#include "platform/win/Paths.h"
#include "tests/platform/win/WinTestFixture.h"
#include "tool/ProjectFile.h"

namespace {

// Builds file bytes the way the project file ends its lines: each entry is followed by CR LF, so
// an empty entry becomes one empty line and an empty list gives an empty string.
AnsiString Crlf(std::initializer_list<const char*> lines)
{
    AnsiString text;
    for (const char* line : lines)
        text += AnsiString(line) + "\r\n";
    return text;
}

// Runs f and returns the message of the EInOutError it raises, or "no error" if it returns
// normally. Other exception types pass through to the test.
template <typename F>
AnsiString InOutError(F&& f)
{
    try {
        f();
    } catch (const rtl::EInOutError& e) {
        return e.Message();
    }
    return "no error";
}

// One page with a link of each kind, a contents group, an absolute picture and bytes above 127.
const AnsiString Sample = Crlf({"WKPFILEVERSION", "3", "Caf\xe9 help", "255", "-1", "-10", "20", "640", "480", "2",
                                "Group", "Group", "", "TRUE", "\tTopic \x81\x9d", "Topic", "Start", "FALSE", "1",
                                "Start", "7", "IDH_START", "Start \x80", "a;b", "2", "{\\rtf1 x\n#C:\\\\proj\\\\pics\\\\a.bmp#",
                                "}", "0", "3", "To", "0", "Start", "see", "TRUE", "Web", "1", "http://x", "web", "FALSE",
                                "Mail", "2", "a@b", "mail", "FALSE", "1", "C:\\proj\\pics\\a.bmp"});

// The sample with a second page appended; `secondPage` starts at the page's name.
AnsiString TwoPages(const AnsiString& secondPage)
{
    // Copies the sample and raises its page count from 1 to 2, so the appended page is read as the
    // second one.
    AnsiString text = Sample;
    // The count is found by the text that follows it, the page name "Start" and context "7",
    // because a bare "1" also appears elsewhere, such as in the web link's type. Five characters
    // "\r\n1\r\n" become "\r\n2\r\n".
    text.replace(text.find("\r\n1\r\nStart\r\n7"), 5, "\r\n2\r\n");
    return text + secondPage;
}

// One page record, from its name to the end of the sample. "Start\r\n7" skips the contents entry
// whose page name is also "Start", because that one is followed by "FALSE".
const AnsiString SamplePage = Sample.substr(Sample.find("Start\r\n7"));

// Gives each test an empty contents list and a page list. TearDown frees the page and link records
// the reads created before the base fixture goes.
class ProjectFileTest : public WinPrefixTest {
protected:
    void SetUp() override
    {
        WinPrefixTest::SetUp();
        state.TocList = NewTocList();
    }
    void TearDown() override
    {
        FreeObjectsAndClear(pages);
        state.TocList.reset();
        WinPrefixTest::TearDown();
    }
    // The default folder matches the sample's absolute picture path, so reading turns that path
    // relative.
    void Read(const AnsiString& bytes, const AnsiString& folder = "C:\\proj\\")
    {
        TProjectReader reader(bytes);
        ReadProject(reader, folder, state, pages);
    }
    // Casts without checks; tests call these only after asserting how many pages and links there
    // are.
    TPageObject& Page(int i) { return *static_cast<TPageObject*>(pages.Objects(i)); }
    TLinkObject& Link(int page, int i) { return *static_cast<TLinkObject*>(Page(page).Links.Objects(i)); }
    // Lists the host side of emulated drive C and sorts the names, so comparisons do not depend on
    // directory order.
    std::vector<std::string> HostFiles(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(DriveC(folder)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TProjectState state;
    rtl::TStringList pages;
};

}  // namespace

// A lone LF stays inside a line, while a lone CR or CR LF ends it. Character 26 ends the file, so
// "five" is never seen. Past the end, every read gives an empty value instead of failing.
TEST(ProjectReader, LinesEndAtCarriageReturnAndTheFileAtCharacter26)
{
    TProjectReader reader(AnsiString("one\ntwo\r\nthree\rfour\r\n\x1a" "five\r\n"));
    EXPECT_EQ(reader.ReadString(), "one\ntwo");
    EXPECT_EQ(reader.ReadString(), "three");
    EXPECT_EQ(reader.ReadString(), "four");
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.ReadString(), "");
    EXPECT_EQ(reader.ReadInteger(), 0);
    EXPECT_FALSE(reader.ReadBoolean());
}

TEST(ProjectReader, IntegersSkipBlanksAcceptHexadecimalAndDropTheRestOfTheLine)
{
    // The integer reader skips blanks across line ends. Here it passes two empty lines and spaces
    // and a tab before 12, then drops " and more".
    TProjectReader reader("\r\n\r\n \t 12 and more\r\n$1f\r\n0x10\n-7\r\n+3\r\n" + AnsiString(40, '0') + "9\r\nnext\r\n");
    EXPECT_EQ(reader.ReadInteger(), 12);
    // "$1f" is read as hexadecimal: 31.
    EXPECT_EQ(reader.ReadInteger(), 31);
    EXPECT_EQ(reader.ReadInteger(), 16);  // the lone LF ends the word, the rest of the line goes
    // "-7" was dropped with the rest of the "0x10" line, so the next number is "+3".
    EXPECT_EQ(reader.ReadInteger(), 3);
    EXPECT_EQ(reader.ReadInteger(), 0);  // only the first 32 characters count
    EXPECT_EQ(reader.ReadString(), "next");

    // Each input fails in a different way: no digits, a trailing letter, one past the largest
    // 32-bit value, and a "$" with nothing after it.
    for (const char* bad : {"abc\r\n", "12x\r\n", "2147483648\r\n", "$\r\n"}) {
        TProjectReader r(bad);
        try {
            r.ReadInteger();
            ADD_FAILURE() << bad;
        } catch (const rtl::EInOutError& e) {
            EXPECT_EQ(e.Message(), "Invalid numeric input");
            EXPECT_EQ(e.ErrorCode, 106);
        }
    }
    // Only the exact word TRUE counts, in any letter case. A trailing space or the digit 1 reads
    // as false.
    TProjectReader booleans(Crlf({"true", "TRUE ", "tRuE", "1"}));
    EXPECT_TRUE(booleans.ReadBoolean());
    EXPECT_FALSE(booleans.ReadBoolean());
    EXPECT_TRUE(booleans.ReadBoolean());
    EXPECT_FALSE(booleans.ReadBoolean());
}

TEST_F(ProjectFileTest, ANewProjectWithOneUntouchedPageSavesAsTwentyLines)
{
    TProjectState fresh;
    rtl::TStringList onePage;
    TPageObject page;
    page.Name = "New Page 1";
    onePage.AddObject(page.Name, &page);
    // There are twenty lines. Eleven are header lines: marker, version, help name, two colours,
    // four window values, contents count and page count. Nine are page lines: five strings and
    // four zero counts for text, header, links and pictures. The values are whatever a default
    // TProjectState holds.
    EXPECT_EQ(ProjectFileBytes(fresh, onePage), Crlf({"WKPFILEVERSION", "3", "", "16777215", "16777215", "0", "0", "200",
                                                      "200", "0", "1", "New Page 1", "", "", "", "", "0", "0", "0", "0"}));
}

TEST_F(ProjectFileTest, ReadsEveryFieldAndSavesTheSameBytesAgain)
{
    // The sample holds an absolute picture under C:\proj\, both in its list and as a marker with
    // doubled backslashes in the page text.
    Read(Sample);
    EXPECT_EQ(state.HelpFileName, "Caf\xe9 help");
    EXPECT_EQ(state.HeaderColor, -1);
    EXPECT_EQ(state.WindowLeft, -10);
    ASSERT_EQ(state.TocList->Count(), 2);
    EXPECT_EQ(state.TocList->Strings(1), "\tTopic \x81\x9d");
    EXPECT_TRUE(static_cast<TTocObject*>(state.TocList->Objects(0))->IsGroup);
    ASSERT_EQ(pages.Count(), 1);
    EXPECT_EQ(Page(0).ContextID, "7");
    EXPECT_EQ(Page(0).Text.Strings(0), "{\\rtf1 x\n#pics\\\\a.bmp#") << "lone LF kept, marker made relative";
    EXPECT_EQ(Page(0).Pictures.Strings(0), "pics\\a.bmp");
    EXPECT_EQ(Link(0, 1).LinkType, 1);
    EXPECT_TRUE(Link(0, 0).Popup);

    // The save writes the relative path, so loading that file and saving again must give the same
    // bytes.
    ASSERT_TRUE(win::CreateDirectory("C:\\proj", nullptr));
    state.ProjectFileName = "C:\\proj\\p.wkp";
    SaveProjectFile(state, pages);
    AnsiString first = rtl::ReadWholeFile(state.ProjectFileName);
    NewProject(state, pages);
    LoadProjectFile("C:\\proj\\p.wkp", state, pages);
    EXPECT_EQ(ProjectFileBytes(state, pages), first);
}

// Pasted Greek text goes into the file with its font's character set and comes back as the editor
// writes it, so the Omega stays an Omega and does not turn into the Windows-1252 letter of its byte.
TEST_F(ProjectFileTest, AGreekPageKeepsItsFontsCharacterSetThroughSaveAndLoad)
{
    Read(Sample);
    // Replaces the page text with what the rich-text writer makes of a Greek document, which is
    // the form the editor would store.
    Page(0).Text.SetText(richedit::WriteRtf(richedit::ReadRtf(
        "{\\rtf1\\ansi\\ansicpg1253{\\fonttbl{\\f0\\fswiss\\fcharset161 Arial;}}\\f0\\fs20 \\'d9\\'e1}")));
    ASSERT_TRUE(win::CreateDirectory("C:\\proj", nullptr));
    state.ProjectFileName = "C:\\proj\\p.wkp";
    SaveProjectFile(state, pages);
    NewProject(state, pages);
    LoadProjectFile("C:\\proj\\p.wkp", state, pages);

    ASSERT_EQ(pages.Count(), 1);
    // These are the three lines the writer produced. After the save and the load they must come
    // back line for line.
    const std::vector<AnsiString> stored{"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil\\fcharset161 Arial;}}",
                                         "\\pard\\f0\\fs20\\'d9\\'e1", "}"};
    std::vector<AnsiString> loaded;
    for (int k = 0; k < Page(0).Text.Count(); ++k)
        loaded.push_back(Page(0).Text.Strings(k));
    EXPECT_EQ(loaded, stored);
    const richedit::TRichDocument doc = richedit::ReadRtf(Page(0).Text.Text());
    EXPECT_EQ(doc.AttributesAt(0).Charset, 161);
    // Writing the reloaded document gives the same lines, so loading did not change the stored
    // form.
    EXPECT_EQ(richedit::WriteRtfLines(doc), stored);
}

TEST_F(ProjectFileTest, OlderVersionsAndALowerCaseMarker)
{
    // Version 1: no marker, no context line, no link type.
    Read(Crlf({"Old", "1", "2", "3", "4", "5", "6", "0", "1", "P", "ID", "Title", "k", "0", "0", "1", "L", "P", "t",
               "true", "0"}));
    EXPECT_EQ(state.HelpFileName, "Old");
    EXPECT_EQ(Page(0).TopicID, "ID");
    EXPECT_EQ(Page(0).ContextID, "");
    EXPECT_EQ(Link(0, 0).Target, "P");
    EXPECT_EQ(Link(0, 0).LinkType, 0);
    // Whatever version was read, a save writes the version 3 header.
    EXPECT_EQ(ProjectFileBytes(state, pages).substr(0, 18), "WKPFILEVERSION\r\n3\r");
    NewProject(state, pages);

    // Version 2: a context line, links of four lines.
    Read(Crlf({"WKPFILEVERSION", "2", "H", "1", "2", "3", "4", "5", "6", "0", "1", "P", "9", "ID", "T", "k", "0", "0", "1",
               "L", "P", "t", "FALSE", "0"}));
    EXPECT_EQ(Page(0).ContextID, "9");
    EXPECT_EQ(Link(0, 0).Text, "t");
    NewProject(state, pages);

    // The marker comparison is case-sensitive, so "wkpfileversion" is taken as a version 1 help
    // file name and the next number becomes the page colour.
    Read(Crlf({"wkpfileversion", "3", "4"}));
    EXPECT_EQ(state.HelpFileName, "wkpfileversion");
    EXPECT_EQ(state.PageColor, 3);
}

TEST_F(ProjectFileTest, DamagedAndShortFiles)
{
    // LF line ends: the whole file is the first line.
    Read("WKPFILEVERSION\n3\nH\n1\n");
    // With no CR in the file, the first string takes every byte. The following numbers then read
    // as 0 at the end, so there are no pages.
    EXPECT_EQ(state.HelpFileName, "WKPFILEVERSION\n3\nH\n1\n");
    EXPECT_EQ(pages.Count(), 0);
    NewProject(state, pages);

    // Cut after the page count: that many empty pages.
    Read(Crlf({"WKPFILEVERSION", "3", "", "1", "1", "0", "0", "1", "1", "\r\n\r\n0", "", "3"}));
    ASSERT_EQ(pages.Count(), 3);
    EXPECT_EQ(Page(2).Name, "");
    EXPECT_EQ(Page(2).Text.Count(), 0);
    NewProject(state, pages);

    // Letters where a count belongs: what was complete stays, the page being read goes.
    AnsiString broken = SamplePage;
    // The "x" replaces the second page's header count, which follows its two text lines.
    broken.replace(broken.find("0\r\n3\r\nTo"), 1, "x");
    EXPECT_EQ(InOutError([&] { Read(TwoPages(broken)); }), "Invalid numeric input");
    EXPECT_EQ(state.TocList->Count(), 2);
    EXPECT_EQ(pages.Count(), 1);

    // A count far beyond the end of the file is damage, not a million empty pages.
    NewProject(state, pages);
    // With no bytes left, a page count of 2000000000 is more than 1000 entries beyond what
    // remains, so ReadCount raises error 100.
    EXPECT_EQ(InOutError([&] { Read(Crlf({"H", "1", "1", "0", "0", "1", "1", "0", "2000000000"})); }),
              "Read beyond end of file");
    // Opening a missing file gives Windows error 2, which is raised unchanged as an input/output
    // error.
    EXPECT_EQ(InOutError([&] { LoadProjectFile("C:\\nowhere.wkp", state, pages); }), "File not found");
}

TEST(ProjectPaths, RelativePathRule)
{
    EXPECT_EQ(RelativePath("C:\\proj\\", "C:\\proj\\pics\\a.bmp"), "pics\\a.bmp");
    EXPECT_EQ(RelativePath("C:\\proj\\", "c:\\PROJ\\a.bmp"), "a.bmp");
    // The base splits into "", "proj", "sub" and the file into "", "other" plus a.bmp. Only the
    // leading empty piece is shared, so two "..\" steps lead to other\a.bmp.
    EXPECT_EQ(RelativePath("C:\\proj\\sub\\", "C:\\other\\a.bmp"), "..\\..\\other\\a.bmp");
    EXPECT_EQ(RelativePath("C:\\proj\\", "D:\\proj\\a.bmp"), "D:\\proj\\a.bmp");
    // A relative path has no drive, which differs from "C:", so it is returned as it stands.
    EXPECT_EQ(RelativePath("C:\\proj\\", "pics\\a.bmp"), "pics\\a.bmp");
    // Server and share form the drive and are compared without regard to case, so the paths share
    // it and climb from p to q.
    EXPECT_EQ(RelativePath("\\\\srv\\share\\p\\", "\\\\SRV\\Share\\q\\a.bmp"), "..\\q\\a.bmp");
    EXPECT_EQ(RelativePath("\\\\srv\\share\\p\\", "\\\\srv\\other\\p\\a.bmp"), "\\\\srv\\other\\p\\a.bmp");
    EXPECT_EQ(BackupFileName("C:\\p\\proj.wkp"), "C:\\p\\proj.bak");
    // Only the file name's extension is changed. The dot in the folder "p.d" is not taken for one,
    // so ".bak" is appended.
    EXPECT_EQ(BackupFileName("C:\\p.d\\proj"), "C:\\p.d\\proj.bak");
}

TEST(ProjectPaths, PictureMarkersFollowTheirPaths)
{
    TPageObject page;
    page.Text.SetText("#C:\\\\p\\\\a.bmp# and #C:\\\\p\\\\a.bmp#\r\nx #D:\\\\a.bmp# #C:\\\\P\\\\A.BMP#\r\n");
    ApplyPictureRule(page, {"C:\\p\\a.bmp", "D:\\a.bmp", "C:\\P\\A.BMP"}, "C:\\p\\");
    // The upper-case path becomes A.BMP and rewrites only the marker spelled exactly that way.
    EXPECT_EQ(page.Pictures.CommaText(), "a.bmp,D:\\a.bmp,A.BMP");
    EXPECT_EQ(page.Text.Strings(0), "#a.bmp# and #C:\\\\p\\\\a.bmp#");
    EXPECT_EQ(page.Text.Strings(1), "x #D:\\\\a.bmp# #A.BMP#");
}

// The editor writes a picture marker's accented letters and braces as RTF escapes; the marker must turn
// relative with its list entry, or the help build would name a picture the project no longer lists.
TEST(ProjectPaths, PictureMarkersWithEscapedCharactersFollowTheirPaths)
{
    // Two paths hold letters above 127 and one holds braces, all of which the rich-text writer
    // escapes inside the marker.
    for (const char* stored : {"C:\\p\\Caf\xe9.bmp", "C:\\p\\{x}\\a.bmp", "C:\\p\\\xc9t\xe9\\b.bmp"}) {
        SCOPED_TRACE(stored);
        const AnsiString relative = RelativePath("C:\\p\\", stored);
        richedit::TCharAttributes plain;
        plain.Face = "Arial";
        richedit::TCharAttributes marker = plain;
        marker.Underline = true;
        marker.Protected = true;
        richedit::TRichDocument document;
        document.AppendText("See ", plain);
        // The first marker gets the underlined, protected attributes, and the second occurrence is
        // plain text, so both forms are written into the page lines.
        document.AppendText("#" + AnsiString(stored) + "#", marker);
        document.AppendText(" and #" + AnsiString(stored) + "#", plain);
        TPageObject page;
        for (const AnsiString& line : richedit::WriteRtfLines(document))
            page.Text.Add(line);

        ApplyPictureRule(page, {stored}, "C:\\p\\");
        EXPECT_EQ(page.Pictures.Text(), relative + "\r\n");
        // Read back, the first marker names the relative path and the second stays as it was.
        const AnsiString text = richedit::ReadRtf(page.Text.Text()).Text();
        EXPECT_EQ(text, "See #" + relative + "# and #" + stored + "#");
    }
}

// The one-pass rewrite must agree with the rule applied picture by picture, line by line.
TEST(ProjectPaths, PictureRewriteAgreesWithTheRuleOnRandomPages)
{
    // The fixed seed makes every run repeatable.
    std::mt19937 random(7);
    // "C:\x#y" contains "#", which forces the direct rewrite. "C:\p\..\a" becomes "..\a", "a"
    // needs no rewrite, and "C:\p\a" is listed twice so that duplicate stored paths are common.
    const char* const paths[] = {"C:\\p\\a", "C:\\p\\q\\b", "C:\\x#y", "D:\\c", "C:\\p\\..\\a", "a", "C:\\p\\a"};
    for (int run = 0; run < 300; ++run) {
        std::vector<AnsiString> stored;
        for (int i = 0, n = static_cast<int>(random() % 4); i < n; ++i)
            stored.push_back(paths[random() % 7]);
        TPageObject page;
        for (int line = 0; line < 3; ++line) {
            AnsiString text;
            for (int k = 0, n = static_cast<int>(random() % 5); k < n; ++k)
                text += random() % 3 ? "#" + rtl::StringReplace(paths[random() % 7], "\\", "\\\\", rtl::rfReplaceAll) : "x#";
            // Each line ends with "#", which closes its last piece as a marker.
            page.Text.Add(text + "#");
        }
        rtl::TStringList expected;
        expected.Assign(page.Text);
        for (const AnsiString& s : stored) {
            // The expected text follows the rule directly: for each stored path, replace the first
            // marker in each line. Paths whose relative form is unchanged are skipped.
            AnsiString from = "#" + rtl::StringReplace(s, "\\", "\\\\", rtl::rfReplaceAll) + "#";
            AnsiString to = "#" + rtl::StringReplace(RelativePath("C:\\p\\", s), "\\", "\\\\", rtl::rfReplaceAll) + "#";
            for (int i = 0; i < expected.Count() && from != to; ++i)
                expected.SetStrings(i, rtl::StringReplace(expected[i], from, to, rtl::rfNone));
        }
        ApplyPictureRule(page, stored, "C:\\p\\");
        ASSERT_EQ(page.Text.Text(), expected.Text()) << run;
    }
}

TEST_F(ProjectFileTest, SavingKeepsABackupAndNeverHalfWritesTheProject)
{
    ASSERT_TRUE(win::CreateDirectory("C:\\proj", nullptr));
    state.ProjectFileName = "C:\\proj\\proj.wkp";
    state.Modified = true;
    // CopyFile fails because there is no project yet, and MakeBackupCopy ignores that failure.
    SaveProjectFile(state, pages);  // the first save: nothing to back up, nothing reported
    EXPECT_FALSE(state.Modified);
    EXPECT_EQ(HostFiles("proj"), (std::vector<std::string>{"proj.wkp"}));
    const AnsiString first = rtl::ReadWholeFile(state.ProjectFileName);

    state.HelpFileName = "second";
    SaveProjectFile(state, pages);
    // The second save backs up the file as it was before that save.
    EXPECT_EQ(rtl::ReadWholeFile("C:\\proj\\proj.bak"), first);
    const AnsiString second = rtl::ReadWholeFile(state.ProjectFileName);

    // A locked project and a read-only one: the old file stays whole, no temporary file is left behind.
    state.HelpFileName = "third";
    state.Modified = true;
    // This handle allows readers only, so replacing the project fails with sharing violation 32,
    // which is raised unchanged.
    win::HANDLE lock = Open("C:\\proj\\proj.wkp", win::GENERIC_READ, win::FILE_SHARE_READ);
    EXPECT_EQ(InOutError([&] { SaveProjectFile(state, pages); }), "I/O error 32");
    win::CloseHandle(lock);
    ASSERT_TRUE(win::SetFileAttributes("C:\\proj\\proj.wkp", win::FILE_ATTRIBUTE_READONLY));
    state.AutoSaveBackup = false;
    // A read-only project cannot be replaced, and the failure comes as "File access denied".
    EXPECT_EQ(InOutError([&] { SaveProjectFile(state, pages); }), "File access denied");
    // Modified stays set because the save raised before clearing it, and the failed saves deleted
    // their temporary files.
    EXPECT_TRUE(state.Modified);
    EXPECT_EQ(rtl::ReadWholeFile(state.ProjectFileName), second);
    EXPECT_EQ(HostFiles("proj"), (std::vector<std::string>{"proj.bak", "proj.wkp"}));
}

TEST_F(ProjectFileTest, AFullDiskLeavesTheOldProject)
{
    state.ProjectFileName = "A:\\proj.wkp";
    SaveProjectFile(state, pages);
    const AnsiString old = rtl::ReadWholeFile(state.ProjectFileName);
    // The drive's capacity is cut after the first save, so the sample's larger bytes no longer
    // fit.
    win::SetFloppyCapacity(250);
    Read(Sample);
    // A write that stops short reaches the caller as the disk-full input/output error.
    EXPECT_EQ(InOutError([&] { SaveProjectFile(state, pages); }), "Disk full");
    EXPECT_EQ(rtl::ReadWholeFile(state.ProjectFileName), old);
}

// Ends the process at the n-th step of a save (the temporary file made, a write, the flush, the
// replacement), as a kill would, with what the steps before it left on the disk.
class TKillingFileSystem final : public rtl::IFileSystem {
public:
    // The exit status a child ends with when the n-th step is reached, which lets the parent tell
    // a kill from a normal exit or a failure.
    static constexpr int Killed = 42;
    TKillingFileSystem(rtl::IFileSystem& inner, int killAt) : inner_(inner), killAt_(killAt) {}

    // Each open that creates or overwrites a file counts as a step, so the temporary file counts.
    // Opens of existing files, such as reading the project, do not.
    std::unique_ptr<rtl::IFileHandle> Open(const AnsiString& path, rtl::TFileAccess access, rtl::TFileShare share,
                                           rtl::TFileDisposition disposition, uint32_t* error) override
    {
        if (disposition != rtl::TFileDisposition::OpenExisting)
            Step();
        auto file = inner_.Open(path, access, share, disposition, error);
        return file ? std::make_unique<THandle>(std::move(file), *this) : nullptr;
    }
    bool FileExists(const AnsiString& path) override { return inner_.FileExists(path); }
    bool DirectoryExists(const AnsiString& path) override { return inner_.DirectoryExists(path); }
    bool DeleteFile(const AnsiString& path, uint32_t* error) override { return inner_.DeleteFile(path, error); }
    bool ReplaceFile(const AnsiString& source, const AnsiString& target, uint32_t* error) override
    {
        Step();
        return inner_.ReplaceFile(source, target, error);
    }
    std::unique_ptr<rtl::IFileLock> LockForChange(const AnsiString& path, int timeoutMs, uint32_t* error) override
    {
        return inner_.LockForChange(path, timeoutMs, error);
    }

private:
    // Wraps each opened file so its writes and flushes count as steps, while reads, seeks and
    // sizes pass straight through.
    class THandle final : public rtl::IFileHandle {
    public:
        THandle(std::unique_ptr<rtl::IFileHandle> inner, TKillingFileSystem& fs) : inner_(std::move(inner)), fs_(fs) {}
        int64_t Read(void* buffer, int64_t count, uint32_t* error) override { return inner_->Read(buffer, count, error); }
        int64_t Write(const void* buffer, int64_t count, uint32_t* error) override
        {
            fs_.Step();
            return inner_->Write(buffer, count, error);
        }
        int64_t Seek(int64_t offset, rtl::TSeekOrigin origin, uint32_t* error) override
        {
            return inner_->Seek(offset, origin, error);
        }
        int64_t Size() override { return inner_->Size(); }
        bool SetSize(int64_t size, uint32_t* error) override { return inner_->SetSize(size, error); }
        bool Flush(uint32_t* error) override
        {
            fs_.Step();
            return inner_->Flush(error);
        }

    private:
        std::unique_ptr<rtl::IFileHandle> inner_;
        TKillingFileSystem& fs_;
    };

    // Counts steps starting at 1. _exit skips destructors and buffered cleanup, so files and
    // handles are left as an abrupt end would leave them.
    void Step()
    {
        if (++steps_ == killAt_)
            ::_exit(Killed);
    }

    rtl::IFileSystem& inner_;
    int killAt_;
    int steps_ = 0;
};

TEST_F(ProjectFileTest, ASaveKilledAtAnyStepKeepsTheProjectWholeAndTheNextSaveTakesItsLeftover)
{
    ASSERT_TRUE(win::CreateDirectory("C:\\proj", nullptr));
    state.ProjectFileName = "C:\\proj\\proj.wkp";
    // The first save writes an empty project, which the killed saves must keep. The sample read
    // next is what they try to write.
    SaveProjectFile(state, pages);
    const AnsiString old = rtl::ReadWholeFile(state.ProjectFileName);
    Read(Sample);
    const AnsiString whole = ProjectFileBytes(state, pages);
    bool leftOver = false;
    for (int killAt = 1;; ++killAt) {
        ASSERT_LT(killAt, 20);
        // Each attempt runs in a forked child, so the kill ends only the child and the parent can
        // examine the disk.
        const pid_t child = ::fork();
        if (child == 0) {
            // The child reroutes the file system through the counter around its real one. A raised
            // exception ends it with status 1, which fails the assertion below.
            TKillingFileSystem killing(rtl::FileSystem(), killAt);
            rtl::SetFileSystem(&killing);
            try {
                SaveProjectFile(state, pages);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        const bool killed = WEXITSTATUS(status) == TKillingFileSystem::Killed;
        ASSERT_TRUE(killed || WEXITSTATUS(status) == 0) << killAt;
        // A killed save must leave the old project byte for byte. A completed save must leave the
        // whole new one.
        EXPECT_EQ(rtl::ReadWholeFile(state.ProjectFileName), killed ? old : whole) << killAt;
        // The project and the backup make two files, so a third file is a temporary a kill left
        // behind.
        leftOver = leftOver || HostFiles("proj").size() > 2;
        if (!killed) {
            EXPECT_EQ(killAt, 5);  // made, written, flushed, put in place, then through
            break;
        }
    }
    EXPECT_TRUE(leftOver);
    // The save that ran through took what the killed ones left.
    EXPECT_EQ(HostFiles("proj"), (std::vector<std::string>{"proj.bak", "proj.wkp"}));
}

TEST_F(ProjectFileTest, ASaveTakesOnlyItsOwnProjectsLeftoversAndNoneStillOpen)
{
    ASSERT_TRUE(win::CreateDirectory("C:\\proj", nullptr));
    // Removal is expected for 00A1, a four-digit hexadecimal suffix, and for the upper-case name
    // with five digits. Kept are B0B0, which is held open, other.wkp, which belongs to another
    // project, "~notes", which is not hexadecimal, and "~12", which is too short.
    for (const char* name : {"proj.wkp.~00A1", "PROJ.WKP.~1F2E3", "proj.wkp.~B0B0", "other.wkp.~0001", "proj.wkp.~notes",
                             "proj.wkp.~12"})
        WriteHost(DriveC("proj/") + name, "half");
    // A handle with no sharing makes deleting this temporary fail, as it would for a save still
    // running.
    win::HANDLE held = Open("C:\\proj\\proj.wkp.~B0B0", win::GENERIC_WRITE, 0);
    ASSERT_NE(held, win::INVALID_HANDLE_VALUE);
    state.ProjectFileName = "C:\\proj\\proj.wkp";
    SaveProjectFile(state, pages);
    win::CloseHandle(held);
    EXPECT_EQ(HostFiles("proj"), (std::vector<std::string>{"other.wkp.~0001", "proj.wkp", "proj.wkp.~12",
                                                           "proj.wkp.~B0B0", "proj.wkp.~notes"}));
}

TEST_F(ProjectFileTest, ProgressIsReportedOncePerPage)
{
    std::vector<std::pair<int, int>> calls;
    auto record = [&](int position, int count) { calls.emplace_back(position, count); };
    TProjectReader reader(TwoPages(SamplePage));
    ReadProject(reader, "C:\\proj\\", state, pages, record);
    ProjectFileBytes(state, pages, record);
    // Reading reports positions from 1 before each page, while saving reports them from 0, each
    // time with the page count.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {0, 2}, {1, 2}}));
}

TEST_F(ProjectFileTest, NewFreesEverythingOnceAndKeepsTheWindowPosition)
{
    Read(Sample);
    state.Modified = true;
    // The working list shares pointers to page 0's link records and owns one new record.
    // NewProject must free the shared records with the pages and the new one on its own, each
    // exactly once.
    rtl::TStringList working;  // the shown page's records plus one added since
    working.AddStrings(Page(0).Links);
    working.AddObject("Extra", new TLinkObject);
    NewProject(state, pages, &working);
    EXPECT_EQ(pages.Count() + working.Count() + state.TocList->Count(), 0);
    // Left and top survive, while width returns to 200 and the colours, name and flag are reset.
    EXPECT_EQ(state.WindowLeft, -10);
    EXPECT_EQ(state.WindowTop, 20);
    EXPECT_EQ(state.WindowWidth, 200);
    EXPECT_EQ(state.HeaderColor, vcl::clWhite);
    EXPECT_EQ(state.HelpFileName, "");
    EXPECT_FALSE(state.Modified);
}

TEST_F(ProjectFileTest, TheDemoProjectLoadsAndIsInTheEditorsOwnShape)
{
    const AnsiString demo = win::WindowsPathFromHost(SCRIVANE_EXAMPLES_DIR "/demo.wkp");
    LoadProjectFile(demo, state, pages);
    ASSERT_EQ(pages.Count(), 3);
    EXPECT_EQ(Page(0).Pictures.Strings(0), "logo.bmp");
    EXPECT_TRUE(rtl::FileExists(rtl::ExtractFilePath(demo) + "logo.bmp"));
    // The demo file is already in the saved form, so its bytes come back unchanged. Its rich-text
    // lines also equal what the writer produces from them.
    EXPECT_EQ(ProjectFileBytes(state, pages), rtl::ReadWholeFile(demo));
    for (int i = 0; i < pages.Count(); ++i)
        for (const rtl::TStrings* lines : {&Page(i).Text, &Page(i).Header})
            if (lines->Count() > 0) {
                std::vector<AnsiString> stored;
                for (int k = 0; k < lines->Count(); ++k)
                    stored.push_back(lines->Strings(k));
                EXPECT_EQ(richedit::WriteRtfLines(richedit::ReadRtf(lines->Text())), stored) << Page(i).Name;
            }
}

// Random mutations of valid files must load or raise the input/output error; what loads settles after one
// save.
TEST_F(ProjectFileTest, MutatedFilesLoadOrFailCleanly)
{
    const AnsiString seeds[] = {Sample, rtl::ReadWholeFile(win::WindowsPathFromHost(SCRIVANE_EXAMPLES_DIR "/demo.wkp"))};
    // The alphabet holds line ends, the end-of-file character, blanks, number signs, digits and
    // the words the reader looks for, so that insertions hit its edge cases.
    const char alphabet[] = "\r\n\x1a\t #$x0-9TRUEWKPFILEVERSION\\";
    std::mt19937 random(1103);
    // Guards against n being 0, because a modulo by zero is undefined.
    auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(random() % n); };
    // The run stops at 20000 mutations or 60 seconds, whichever comes first.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int runs = 0, loaded = 0;
    for (; runs < 20000 && std::chrono::steady_clock::now() < deadline; ++runs) {
        AnsiString input = seeds[runs % 2];
        for (int s = 0, n = 1 + static_cast<int>(pick(5)); s < n; ++s) {
            size_t at = pick(input.size() + 1);
            switch (pick(5)) {
            // The five mutations are: overwrite one byte, insert an alphabet character, erase up
            // to 19 bytes, insert a run of nines that makes large numbers and counts, or cut the
            // file at the chosen position.
            case 0: if (at < input.size()) input[at] = static_cast<char>(random()); break;
            case 1: input.insert(at, 1, alphabet[pick(sizeof alphabet - 1)]); break;
            case 2: input.erase(at, pick(20)); break;
            case 3: input.insert(at, AnsiString(1 + pick(12), '9')); break;
            default: input.resize(at); break;
            }
        }
        try {
            Read(input);
            ++loaded;
            // The first save of damaged input may differ from that input, but reading it back and
            // saving again must reproduce it exactly.
            AnsiString once = ProjectFileBytes(state, pages);
            NewProject(state, pages);
            Read(once);
            ASSERT_EQ(ProjectFileBytes(state, pages), once) << input;
        } catch (const rtl::EInOutError&) {
        }
        NewProject(state, pages);
    }
    // The minimum run count and the minimum share of loaded inputs check that the mutations did
    // not make nearly every input fail.
    EXPECT_GE(runs, 2000);
    EXPECT_GT(loaded, runs / 10);
}
