/*
 * Exercises the registry emulation through its Win32-style calls inside the prefix directory that
 * WinPrefixTest provides. Keys and values are created, read, enumerated and deleted, and
 * ResetPlatform forces a reload from the REGEDIT4 text files system.reg and user.reg. Small
 * helpers wrap the raw calls so tests can compare value data as strings, terminating zeros
 * included. Hooks choose the Windows kind, deny a root, inject write failures and count file
 * operations, so tests can check that a refused or failed write leaves both the file and the tree
 * unchanged. RegistryBatchTest adds batching, where changes stay in memory until the outermost
 * EndRegistryBatch writes each changed file once, and a journal can take a batch back.
 */
#include "platform/win/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/Journal.h"
#include "platform/win/KnownFolders.h"
#include "platform/win/Platform.h"
#include "platform/win/Settings.h"
#include "platform/win/WriteFaults.h"
#include "tests/platform/win/WinTestFixture.h"

namespace win {
namespace {

namespace fs = std::filesystem;

// Every byte of a literal, its terminating zero included.
template <size_t N>
std::string WithZero(const char (&text)[N])
{
    // N comes from the array type, so embedded zeros are kept as well: "a\0bc\0" gives six bytes,
    // where building from a plain pointer would stop at the first zero.
    return std::string(text, N);
}

// The pointer aims into the string's own buffer, so it is valid only while that string lives; a
// temporary passed in lasts until the end of the full expression that makes the registry call.
const BYTE* Bytes(const std::string& text) { return reinterpret_cast<const BYTE*>(text.data()); }

// Creates or opens a key with full access and hands back the handle, which the caller must close.
HKEY Create(HKEY root, const char* path)
{
    HKEY key = nullptr;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions returning
    // void; on failure the test goes on with a null handle.
    EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                             nullptr),
              ERROR_SUCCESS)
        << path;
    return key;
}

// A shorter form of RegOpenKeyEx with no options, so tests can pass a null result pointer or a
// read-only access mask.
LONG OpenKey(HKEY root, const char* path, REGSAM access, HKEY* key) { return RegOpenKeyEx(root, path, 0, access, key); }

LONG SetString(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ)
{
    // The size adds one byte so that the zero std::string keeps after its data is stored too:
    // "hello" is written as 6 bytes.
    return RegSetValueEx(key, name, 0, type, Bytes(text), static_cast<DWORD>(text.size() + 1));
}

LONG SetDword(HKEY key, const char* name, DWORD number)
{
    // Stores the four bytes of the DWORD as they lie in memory.
    return RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

// The raw data of a value, or nothing when it cannot be read.
std::optional<std::string> Query(HKEY key, const char* name, DWORD* type = nullptr)
{
    // The first call passes no buffer and only learns the size; the second reads into a buffer of
    // exactly that size.
    DWORD size = 0;
    if (RegQueryValueEx(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // A zero size, as for a REG_NONE value with no data, gives an empty string and the second call
    // still succeeds.
    std::string data(size, '\0');
    if (RegQueryValueEx(key, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
        return std::nullopt;
    return data;
}

// A string value without its terminating zero.
std::optional<std::string> QueryString(HKEY root, const char* path, const char* name)
{
    HKEY key = nullptr;
    if (OpenKey(root, path, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<std::string> data = Query(key, name);
    RegCloseKey(key);
    // Only one trailing zero is removed, so an empty REG_SZ stored as a single zero comes back as
    // "", and a REG_MULTI_SZ keeps its inner zeros.
    if (data && !data->empty() && data->back() == '\0')
        data->pop_back();
    return data;
}

// Lists the names of the direct subkeys in the order the registry enumerates them.
std::vector<std::string> SubKeyNames(HKEY key)
{
    std::vector<std::string> names;
    // 256 bytes is enough for every subkey name these tests create.
    char name[256];
    for (DWORD i = 0;; ++i) {
        // Reset each turn, because the call overwrites length with the length of the name it
        // returned.
        DWORD length = sizeof name;
        const LONG result = RegEnumKeyEx(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS) {
            // Any ending other than running out of items counts as a failure, yet the names
            // gathered so far are still returned.
            EXPECT_EQ(result, ERROR_NO_MORE_ITEMS);
            return names;
        }
        // The returned length excludes the terminating zero, so the name is copied without it.
        names.emplace_back(name, length);
    }
}

// Opens and at once closes the key; any error, not only a missing key, reads as absent.
bool KeyExists(HKEY root, const char* path)
{
    HKEY key = nullptr;
    if (OpenKey(root, path, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

class RegistryTest : public WinPrefixTest {
protected:
    // Host path of a file directly inside the test's prefix, such as the registry files.
    std::string File(const char* name) const { return Prefix() + "/" + name; }
};

// Key paths are matched without regard to case, but the spelling given first is the one kept and
// enumerated.
TEST_F(RegistryTest, CreatesAndOpensKeysIgnoringCase)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Scrivane Test\\Sub", 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    // The first create makes the key; the second call with other casing must find the same key and
    // report it as opened.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "software\\SCRIVANE TEST\\sub", 0, nullptr, REG_OPTION_NON_VOLATILE,
                             KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);

    // A leading backslash is ignored; a missing key leaves the result null.
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "\\Software\\Scrivane Test"));
    // Set to a non-null value first, so the check below shows that the failed open really cleared
    // it.
    key = reinterpret_cast<HKEY>(uintptr_t{1});
    EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\Scrivane Test\\Missing", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // A null result pointer is refused outright, not treated as a missing key.
    EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "Software", KEY_READ, nullptr), ERROR_INVALID_PARAMETER);

    HKEY software = nullptr;
    ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "SOFTWARE", KEY_READ, &software), ERROR_SUCCESS);
    std::vector<std::string> names = SubKeyNames(software);
    EXPECT_NE(std::find(names.begin(), names.end(), "Scrivane Test"), names.end());
    // Enumeration returns the spelling from the first create, not the upper-case one used by the
    // second.
    EXPECT_EQ(std::find(names.begin(), names.end(), "SCRIVANE TEST"), names.end());

    // Without a sub-key the old call hands the same handle back.
    HKEY same = nullptr;
    // RegOpenKey with an empty sub-key returns the very handle it was given, so one RegCloseKey
    // below closes both names for it.
    EXPECT_EQ(RegOpenKey(software, "", &same), ERROR_SUCCESS);
    EXPECT_EQ(same, software);
    RegCloseKey(software);
}

// Checks the sizes and error codes that RegQueryValueEx reports, and that a null or empty value
// name means the default value.
TEST_F(RegistryTest, QueryValueReportsSizesAndTheDefaultValue)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Sizes");
    ASSERT_EQ(SetString(key, "Name", "hello"), ERROR_SUCCESS);

    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // "hello" plus its terminating zero is 6 bytes.
    EXPECT_EQ(size, 6u);
    char buffer[8] = {};
    // A 3-byte buffer is too small for 6 bytes: the call fails with ERROR_MORE_DATA and writes the
    // needed size back into size.
    size = 3;
    EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    size = 6;
    EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "hello");
    // A data buffer without a size pointer is an invalid parameter.
    EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueEx(key, "Other", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

    // A string written without its zero is kept without one, as given, and so is it after a reload.
    ASSERT_EQ(RegSetValueEx(key, "Bare", 0, REG_SZ, Bytes("abc"), 3), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Bare expand", 0, REG_EXPAND_SZ, Bytes("%x%"), 3), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "Bare"), "abc");
    RegCloseKey(key);
    // After the reset the key is read from user.reg again, which shows the text file keeps the
    // bare strings exactly.
    ResetPlatform();
    ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\Sizes", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "Bare"), "abc");
    EXPECT_EQ(Query(key, "Bare expand"), "%x%");

    // Null and empty names are the same default value.
    EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(SetString(key, nullptr, "default"), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, ""), WithZero("default"));
    // Writing by empty name replaces what was written by null name, and the read by null name
    // below sees it.
    ASSERT_EQ(SetString(key, "", "changed"), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, nullptr), WithZero("changed"));
    RegCloseKey(key);
}

// Subkey and value names are ordered ignoring case, and a name written again in other casing keeps
// its first spelling.
TEST_F(RegistryTest, EnumerationIsSortedWithoutCaseAndKeepsFirstSpellings)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Sorted");
    for (const char* name : {"gamma", "_under", "Beta", "alpha"})
        RegCloseKey(Create(key, name));
    // Creation order is not kept. "_under" comes last, as when letters are compared in upper case,
    // where '_' follows 'Z'.
    EXPECT_EQ(SubKeyNames(key), (std::vector<std::string>{"alpha", "Beta", "gamma", "_under"}));

    char name[4];
    DWORD length = sizeof name;
    // A 4-byte buffer cannot hold "alpha": the call fails with ERROR_MORE_DATA and reports 5, the
    // length of that name.
    EXPECT_EQ(RegEnumKeyEx(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(length, 5u);
    length = 0;
    // Index 4 is one past the last of the four subkeys, so even with a zero buffer length the
    // answer is ERROR_NO_MORE_ITEMS.
    EXPECT_EQ(RegEnumKeyEx(key, 4, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // Value names too ignore case and keep the spelling first given.
    ASSERT_EQ(SetString(key, "Zed", "z"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "a", "first"), ERROR_SUCCESS);
    // "A" matches the existing value "a", so its 12-byte data replaces "first" while the name
    // stays "a"; the key holds two values, not three.
    ASSERT_EQ(SetString(key, "A", "longer text"), ERROR_SUCCESS);
    char valueName[16];
    length = sizeof valueName;
    char data[4];
    DWORD size = sizeof data;
    // The name is still returned when the data buffer is too small. Index 0 is "a" because "a"
    // sorts before "Zed" when case is ignored, and size reports the 12 bytes needed.
    EXPECT_EQ(RegEnumValue(key, 0, valueName, &length, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size),
              ERROR_MORE_DATA);
    EXPECT_STREQ(valueName, "a");
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(size, 12u);

    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
    ASSERT_EQ(RegQueryInfoKey(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxValueName,
                              &maxValue, nullptr, nullptr),
              ERROR_SUCCESS);
    // Four subkeys; the longest name is "_under" at 6 characters. Two values; the longest name is
    // "Zed" at 3, and the largest data is "longer text" at 11 bytes plus its zero, 12.
    EXPECT_EQ(subKeys, 4u);
    EXPECT_EQ(maxSubKey, 6u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxValueName, 3u);
    EXPECT_EQ(maxValue, 12u);
    RegCloseKey(key);
}

// Enumerates 600 subkeys by rising and falling index, then removes them while walking, which
// checks that indices stay consistent as keys disappear.
TEST_F(RegistryTest, EnumeratesManyKeysForwardsBackwardsAndWhileDeleting)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Many");
    std::vector<std::string> expected;
    for (int i = 0; i < 600; ++i) {
        char name[16];
        // Zero-padded to four digits, so the case-blind name order matches the numeric order and
        // the expected list needs no sort.
        std::snprintf(name, sizeof name, "k%04d", i);
        expected.emplace_back(name);
        HKEY volatileKey = nullptr;
        // Volatile keys are never written, which keeps this quick.
        ASSERT_EQ(RegCreateKeyEx(key, name, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &volatileKey,
                                 nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(volatileKey);
    }
    EXPECT_EQ(SubKeyNames(key), expected);
    char name[16];
    // i starts at 600 and the test decrements before use, so indices 599 down to 0 are visited.
    for (DWORD i = static_cast<DWORD>(expected.size()); i-- > 0;) {
        DWORD length = sizeof name;
        ASSERT_EQ(RegEnumKeyEx(key, i, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
        ASSERT_EQ(name, expected[i]);
    }
    // A clean-up that keeps some keys deletes at the index it is walking.
    std::vector<std::string> kept;
    for (DWORD i = 0;;) {
        DWORD length = sizeof name;
        if (RegEnumKeyEx(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // name[4] is the last digit of "kNNNN", and a digit character is odd exactly when the
        // digit is odd. Keys with an odd last digit are deleted, 300 of the 600.
        if (name[4] % 2 == 1) {
            // No ++i here: after a deletion the next key moves into index i, and stepping on would
            // skip it.
            ASSERT_EQ(RegDeleteKey(key, name), ERROR_SUCCESS);
        } else {
            kept.emplace_back(name);
            ++i;
        }
    }
    ASSERT_EQ(kept.size(), expected.size() / 2);
    // The usual way to empty a key: always take the first subkey.
    for (const std::string& next : kept) {
        DWORD length = sizeof name;
        ASSERT_EQ(RegEnumKeyEx(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
        ASSERT_EQ(name, next);
        ASSERT_EQ(RegDeleteKey(key, name), ERROR_SUCCESS);
    }
    EXPECT_TRUE(SubKeyNames(key).empty());
    RegCloseKey(key);
}

// Before SetWindowsKind, deleting a key that still has subkeys is refused. After switching to
// Win98, the whole tree goes, and the file is rewritten without it.
TEST_F(RegistryTest, DeletingKeysFollowsTheKindOfWindows)
{
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree\\Branch\\Leaf"));
    // Tree still holds Branch, so the call is refused, and the leaf stays.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree\\Branch\\Leaf"));
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree\\Branch\\Leaf"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree\\Branch\\Leaf"));
    // A second delete of the same leaf finds nothing.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree\\Branch\\Leaf"), ERROR_FILE_NOT_FOUND);

    // Roots stay.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, nullptr), ERROR_ACCESS_DENIED);

    // The 9x kinds take the whole tree, and the file follows.
    SetWindowsKind(TWindowsKind::Win98);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tree"));
    // The rewritten system.reg no longer names the deleted tree anywhere.
    EXPECT_EQ(ReadHost(File("system.reg")).find("SOFTWARE\\Tree"), std::string::npos);
}

// Once a key is deleted, every call on a handle still open to it fails with ERROR_KEY_DELETED,
// until the handle is closed.
TEST_F(RegistryTest, HandlesOfDeletedKeysReportKeyDeleted)
{
    HKEY parent = Create(HKEY_CURRENT_USER, "Software\\Gone");
    HKEY key = Create(parent, "Child");
    ASSERT_EQ(SetString(key, "Name", "value"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKey(parent, "Child"), ERROR_SUCCESS);

    EXPECT_EQ(Query(key, "Name"), std::nullopt);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "Name", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    // The error is also left in GetLastError.
    EXPECT_EQ(GetLastError(), ERROR_KEY_DELETED);
    EXPECT_EQ(SetString(key, "Name", "again"), ERROR_KEY_DELETED);
    char name[16];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumValue(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKey(key, "Sub", &sub), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKey(key, ""), ERROR_KEY_DELETED);

    // A new key of the same name is another key; the old handle stays deleted.
    RegCloseKey(Create(parent, "Child"));
    EXPECT_EQ(RegFlushKey(key), ERROR_KEY_DELETED);
    // Closing the dead handle succeeds once; a second close finds no such handle.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    // A number never returned by the registry is rejected as an invalid handle.
    EXPECT_EQ(SetString(reinterpret_cast<HKEY>(uintptr_t{0x1234567}), "x", "y"), ERROR_INVALID_HANDLE);

    // Handles do not outlive a reset of the platform.
    ResetPlatform();
    // parent was never closed, yet after ResetPlatform its handle is no longer known.
    EXPECT_EQ(RegFlushKey(parent), ERROR_INVALID_HANDLE);
}

// Shows rights per handle and the denial of a whole root: while HKEY_LOCAL_MACHINE is denied, only
// reads succeed there, even through handles opened before.
TEST_F(RegistryTest, HandleRightsAndDeniedRoots)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Rights");
    ASSERT_EQ(SetString(key, "Value", "old"), ERROR_SUCCESS);
    HKEY reader = nullptr;
    ASSERT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Rights", KEY_READ, &reader), ERROR_SUCCESS);
    // A handle opened with KEY_READ cannot write values or create subkeys.
    EXPECT_EQ(SetString(reader, "Value", "new"), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKey(reader, "Sub", &sub), ERROR_ACCESS_DENIED);

    SetRegistryAccessDenied(HKEY_LOCAL_MACHINE, true);
    HKEY writer = nullptr;
    EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Rights", KEY_WRITE, &writer), ERROR_ACCESS_DENIED);
    // Under the denial an open for KEY_WRITE is refused but one for KEY_READ still works.
    EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Rights", KEY_READ, &writer), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Rights", "Value"), "old");
    // Handles opened before the denial lose their write rights too.
    EXPECT_EQ(SetString(key, "Value", "new"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValue(key, "Value"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Rights\\New", &sub), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Rights"), ERROR_ACCESS_DENIED);
    // HKEY_CLASSES_ROOT writes into the machine's tree.
    EXPECT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, ".denied", &sub), ERROR_ACCESS_DENIED);
    // Other roots are untouched.
    HKEY user = Create(HKEY_CURRENT_USER, "Software\\Allowed");
    EXPECT_EQ(SetString(user, "Value", "fine"), ERROR_SUCCESS);

    SetRegistryAccessDenied(HKEY_LOCAL_MACHINE, false);
    // Lifting the denial gives the handle opened before it its write rights back.
    EXPECT_EQ(SetString(key, "Value", "new"), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Rights", "Value"), "new");
}

// HKEY_CLASSES_ROOT is the machine's Software\Classes key: values written through either root show
// in the other and are stored in system.reg.
TEST_F(RegistryTest, ClassesRootIsTheMachinesSoftwareClasses)
{
    // The leading backslash is ignored, as with other paths.
    HKEY key = Create(HKEY_CLASSES_ROOT, "\\.wkp");
    ASSERT_EQ(SetString(key, "", "ScrivaneProject"), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "Software\\Classes\\.wkp", ""), "ScrivaneProject");
    const std::string text = ReadHost(File("system.reg"));
    // The file shows the path as SOFTWARE\Classes though it was read as Software\Classes, and
    // writes the default value as @.
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\.wkp]\n@=\"ScrivaneProject\"\n"), std::string::npos);
    EXPECT_EQ(RegistryFilePath(HKEY_CLASSES_ROOT), File("system.reg"));

    ResetPlatform();
    // After the reload the extension is found in upper case, and a null value name reads the
    // default value.
    EXPECT_EQ(QueryString(HKEY_CLASSES_ROOT, ".WKP", nullptr), "ScrivaneProject");
}

// HKEY_USERS\.DEFAULT shows the current user's keys, other users cannot be added, and
// HKEY_DYN_DATA opens only once the Windows kind is WinME.
TEST_F(RegistryTest, UsersDefaultAndDynamicData)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Shared");
    ASSERT_EQ(SetString(key, "Name", "mine"), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(HKEY_USERS, ".DEFAULT\\Software\\Shared", "Name"), "mine");
    HKEY other = nullptr;
    // HKEY_USERS accepts no new user keys, and .DEFAULT cannot be deleted.
    EXPECT_EQ(RegCreateKey(HKEY_USERS, "Someone", &other), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_USERS, ".DEFAULT"), ERROR_ACCESS_DENIED);

    HKEY dyn = nullptr;
    // Before the switch to WinME the root is refused with ERROR_BADKEY, and the result stays null.
    EXPECT_EQ(OpenKey(HKEY_DYN_DATA, "", KEY_READ, &dyn), ERROR_BADKEY);
    EXPECT_EQ(dyn, nullptr);
    SetWindowsKind(TWindowsKind::WinME);
    EXPECT_EQ(OpenKey(HKEY_DYN_DATA, "", KEY_READ, &dyn), ERROR_SUCCESS);
    // HKEY_DYN_DATA has no file behind it, so its path is empty.
    EXPECT_EQ(RegistryFilePath(HKEY_DYN_DATA), "");
    RegCloseKey(dyn);
}

TEST_F(RegistryTest, ValuesOfEveryKindSurviveAReload)
{
    struct TCase {
        const char* Name;
        DWORD Type;
        std::string Data;
    };
    // Each case must come back after a reload with the same type and exactly these bytes: quotes
    // and backslashes, bytes above 0x7f, line breaks, an empty string, inner zeros, no data at
    // all, a DWORD of only 2 bytes, 300 bytes of binary, and a value name holding a backslash and
    // a quote.
    const std::vector<TCase> cases = {
        {"Quoted", REG_SZ, WithZero("C:\\Program Files\\\"x\"\\")},
        {"Ansi", REG_SZ, WithZero("Caf\xe9 \x80 \xff")},
        {"Lines", REG_SZ, WithZero("one\r\ntwo")},
        {"Empty", REG_SZ, WithZero("")},
        {"Expand", REG_EXPAND_SZ, WithZero("%SystemRoot%\\x")},
        {"Multi", REG_MULTI_SZ, WithZero("a\0bc\0")},
        {"None", REG_NONE, ""},
        {"Short dword", REG_DWORD, std::string("\x01\x02", 2)},
        {"Long", REG_BINARY, std::string(300, '\xab')},
        {"With \\ and \"", REG_DWORD, std::string("\x2a\0\0\0", 4)},
    };
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kinds");
    for (const TCase& c : cases)
        ASSERT_EQ(RegSetValueEx(key, c.Name, 0, c.Type, Bytes(c.Data), static_cast<DWORD>(c.Data.size())),
                  ERROR_SUCCESS)
            << c.Name;
    HKEY temporary = nullptr;
    ASSERT_EQ(RegCreateKeyEx(key, "Volatile", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &temporary,
                             nullptr),
              ERROR_SUCCESS);
    HKEY child = nullptr;
    // A volatile key may only hold volatile children, so this create is refused.
    EXPECT_EQ(RegCreateKeyEx(temporary, "Lasting", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                             &child, nullptr),
              ERROR_CHILD_MUST_BE_VOLATILE);

    ResetPlatform();
    ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\Kinds", KEY_READ, &key), ERROR_SUCCESS);
    for (const TCase& c : cases) {
        // Starts at a value that is not a type used here, so a query that never sets the type
        // shows up as a wrong type.
        DWORD type = 99;
        EXPECT_EQ(Query(key, c.Name, &type), c.Data) << c.Name;
        EXPECT_EQ(type, c.Type) << c.Name;
    }
    // Volatile keys are not written to the file, so after the reload the key is gone.
    EXPECT_FALSE(KeyExists(key, "Volatile"));
}

// Checks the exact text written to user.reg: names sorted ignoring case with the default value
// first, strings quoted with their backslashes and quotes escaped, and other kinds written as
// dword or hex.
TEST_F(RegistryTest, FileIsReadableRegedit4Text)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Text");
    ASSERT_EQ(SetString(key, "Path", "C:\\Program Files\\\"x\""), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, nullptr, "default"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key, "Count", 1), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, "Data", 0, REG_BINARY, Bytes("\x01\x02\xff"), 3), ERROR_SUCCESS);
    // A REG_EXPAND_SZ is not written as a quoted string but as hex(2), its terminating zero
    // included.
    ASSERT_EQ(SetString(key, "Expand", "%a%", REG_EXPAND_SZ), ERROR_SUCCESS);
    // Beta is created before alpha, yet the file lists alpha first.
    RegCloseKey(Create(key, "Beta"));
    RegCloseKey(Create(key, "alpha"));
    const std::string longData(40, '\x10');
    ASSERT_EQ(RegSetValueEx(key, "Wide", 0, REG_BINARY, Bytes(longData), 40), ERROR_SUCCESS);

    const std::string text = ReadHost(File("user.reg"));
    // The file starts with the REGEDIT4 header and then a blank line.
    EXPECT_EQ(text.substr(0, 10), "REGEDIT4\n\n");
    std::string wide = "\"Wide\"=hex:";
    // Builds the expected line for 40 bytes of 0x10: bytes separated by commas, with a backslash,
    // a line break and two spaces after the 22nd byte's comma, where the writer wraps this line.
    for (int i = 0; i < 40; ++i) {
        wide += "10";
        if (i < 39)
            wide += ",";
        if (i == 21)
            wide += "\\\n  ";
    }
    // Each key is a header line in brackets followed by its values, then a blank line, and subkeys
    // follow their parent.
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Text]\n"
                        "@=\"default\"\n"
                        "\"Count\"=dword:00000001\n"
                        "\"Data\"=hex:01,02,ff\n"
                        "\"Expand\"=hex(2):25,61,25,00\n"
                        "\"Path\"=\"C:\\\\Program Files\\\\\\\"x\\\"\"\n" +
                        wide +
                        "\n\n"
                        "[HKEY_CURRENT_USER\\Software\\Text\\alpha]\n\n"
                        "[HKEY_CURRENT_USER\\Software\\Text\\Beta]\n\n"),
              std::string::npos)
        << text;
}

// With write failures injected, calls that change nothing still succeed because they need no
// write; only a real change hits the failure.
TEST_F(RegistryTest, ChangesThatChangeNothingWriteNothing)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Same");
    ASSERT_EQ(SetString(key, "Name", "value"), ERROR_SUCCESS);
    SetRegistryWriteFailure(ERROR_DISK_FULL);
    EXPECT_EQ(SetString(key, "Name", "value"), ERROR_SUCCESS);
    // The name matches "Name" ignoring case, and the data is the same, so nothing changes.
    EXPECT_EQ(SetString(key, "NAME", "value"), ERROR_SUCCESS);
    // Creating a key that already exists is no change either.
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Same"));
    EXPECT_EQ(SetString(key, "Name", "other"), ERROR_DISK_FULL);
}

// While writes fail, every changing call returns the error and leaves the file, the folder's
// entries and the in-memory tree as they were.
TEST_F(RegistryTest, FailedWriteLeavesFileAndTreeAsTheyWere)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Safe");
    ASSERT_EQ(SetString(key, "Value", "old"), ERROR_SUCCESS);
    HKEY sub = Create(key, "Sub");
    const std::string before = ReadHost(File("system.reg"));
    // Sorted file names in the prefix, so a stray temporary file left by a failed write would show
    // as a difference.
    const auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Prefix()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> filesBefore = entries();

    SetRegistryWriteFailure(ERROR_DISK_FULL);
    EXPECT_EQ(SetString(key, "Value", "new"), ERROR_DISK_FULL);
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Safe", "Value"), "old");
    EXPECT_EQ(SetString(key, "Added", "x"), ERROR_DISK_FULL);
    EXPECT_EQ(Query(key, "Added"), std::nullopt);
    HKEY created = nullptr;
    // Two levels are asked for; on failure neither is left behind, and the result stays null.
    EXPECT_EQ(RegCreateKey(key, "New\\Deeper", &created), ERROR_DISK_FULL);
    EXPECT_EQ(created, nullptr);
    EXPECT_FALSE(KeyExists(key, "New"));
    EXPECT_EQ(RegDeleteValue(key, "Value"), ERROR_DISK_FULL);
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Safe", "Value"), "old");
    EXPECT_EQ(RegDeleteKey(key, "Sub"), ERROR_DISK_FULL);
    // RegFlushKey on a subkey still succeeds while writes fail.
    EXPECT_EQ(RegFlushKey(sub), ERROR_SUCCESS);
    EXPECT_EQ(SubKeyNames(key), std::vector<std::string>{"Sub"});

    EXPECT_EQ(ReadHost(File("system.reg")), before);
    EXPECT_EQ(entries(), filesBefore);

    // ERROR_SUCCESS turns the injected failure off again.
    SetRegistryWriteFailure(ERROR_SUCCESS);
    EXPECT_EQ(SetString(key, "Value", "new"), ERROR_SUCCESS);
    // The reload proves the successful write reached system.reg.
    ResetPlatform();
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Safe", "Value"), "new");
}

// Writes of the registry files, each one temporary file made, written, synced and renamed, then its folder synced.
class RegistryBatchTest : public RegistryTest {
protected:
    static constexpr long OpsPerFileWrite = 5;
    void SetUp() override
    {
        RegistryTest::SetUp();
        // Made before counting starts, so every test begins with a written SOFTWARE\Batch holding
        // Kept="before".
        key_ = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch");
        ASSERT_EQ(SetString(key_, "Kept", "before"), ERROR_SUCCESS);
        // Snapshots of both files, compared against to see whether a write reached the disk.
        machineBefore_ = ReadHost(File("system.reg"));
        userBefore_ = ReadHost(File("user.reg"));
        SetWriteFaultCounting(true);
    }
    void TearDown() override
    {
        SetWriteFaultCounting(false);
        // Clears any failure a test left, so later tests write normally.
        SetRegistryWriteFailure(ERROR_SUCCESS);
        RegistryTest::TearDown();
    }
    HKEY key_ = nullptr;
    std::string machineBefore_;
    std::string userBefore_;
};

// Batches nest: changes to both roots inside nested batches reach the disk only when the outermost
// batch ends, each changed file written once.
TEST_F(RegistryBatchTest, ABatchWritesEachChangedFileOnceAtItsOutermostEnd)
{
    BeginRegistryBatch();
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(SetString(key_, ("V" + std::to_string(i)).c_str(), std::to_string(i)), ERROR_SUCCESS);
    HKEY sub = Create(key_, "Sub\\Deeper");
    ASSERT_EQ(RegDeleteValue(key_, "V3"), ERROR_SUCCESS);
    BeginRegistryBatch();
    HKEY user = Create(HKEY_CURRENT_USER, "Software\\Batch");
    ASSERT_EQ(SetString(user, "U", "u"), ERROR_SUCCESS);
    // Ends only the inner batch, which writes nothing yet.
    EXPECT_EQ(EndRegistryBatch(), ERROR_SUCCESS);
    // Nothing reached the disk yet, while this process reads its own changes.
    EXPECT_EQ(WriteFaultCount(), 0);
    EXPECT_EQ(ReadHost(File("system.reg")), machineBefore_);
    EXPECT_EQ(ReadHost(File("user.reg")), userBefore_);
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch\\Sub\\Deeper"));

    EXPECT_EQ(EndRegistryBatch(), ERROR_SUCCESS);
    // system.reg and user.reg are written once each, 2 × 5 = 10 operations, although over forty
    // changes were made.
    EXPECT_EQ(WriteFaultCount(), 2 * OpsPerFileWrite);
    // Outside a batch every change is written through again.
    ASSERT_EQ(SetString(key_, "After", "a"), ERROR_SUCCESS);
    // One change outside a batch adds one file write: 10 + 5 = 15.
    EXPECT_EQ(WriteFaultCount(), 3 * OpsPerFileWrite);
    // A batch that changed nothing writes nothing.
    BeginRegistryBatch();
    EXPECT_EQ(EndRegistryBatch(), ERROR_SUCCESS);
    EXPECT_EQ(WriteFaultCount(), 3 * OpsPerFileWrite);
    RegCloseKey(sub);
    RegCloseKey(user);

    ResetPlatform();
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch", "V39"), "39");
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch", "V3"), std::nullopt);
    EXPECT_EQ(QueryString(HKEY_CURRENT_USER, "Software\\Batch", "U"), "u");
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch\\Sub\\Deeper"));
}

// If the write at the end of a batch fails, the error is returned, the file is left whole, and the
// changes stay in memory for a later write to carry.
TEST_F(RegistryBatchTest, AFailedWriteAtTheEndIsReportedAndTheNextWriteCarriesTheChanges)
{
    BeginRegistryBatch();
    ASSERT_EQ(SetString(key_, "New", "n"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key_, "Kept", "changed"), ERROR_SUCCESS);
    SetRegistryWriteFailure(ERROR_DISK_FULL);
    EXPECT_EQ(EndRegistryBatch(), ERROR_DISK_FULL);
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    // The file is whole and as before, with no temporary file left beside it; memory keeps the changes.
    EXPECT_EQ(ReadHost(File("system.reg")), machineBefore_);
    // Temporary files for system.reg start with "system.reg.", so none of that shape may remain.
    for (const auto& entry : fs::directory_iterator(Prefix()))
        EXPECT_EQ(entry.path().filename().string().find("system.reg."), std::string::npos) << entry.path();
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch", "Kept"), "changed");

    SetRegistryWriteFailure(ERROR_SUCCESS);
    // This write outside a batch saves the whole tree from memory, so the changes from the failed
    // batch reach the file with it.
    ASSERT_EQ(SetString(key_, "Later", "l"), ERROR_SUCCESS);
    ResetPlatform();
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch", "New"), "n");
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch", "Kept"), "changed");
}

// An access check inside a batch fails the call at once, not at the batch's end, and the refused
// change leaves nothing for the end to write.
TEST_F(RegistryBatchTest, ARefusedChangeInsideABatchIsRefusedAtOnce)
{
    BeginRegistryBatch();
    SetRegistryAccessDenied(HKEY_LOCAL_MACHINE, true);
    EXPECT_EQ(SetString(key_, "No", "x"), ERROR_ACCESS_DENIED);
    SetRegistryAccessDenied(HKEY_LOCAL_MACHINE, false);
    // The refused change left nothing pending, so ending the batch writes nothing and the count
    // stays 0.
    EXPECT_EQ(EndRegistryBatch(), ERROR_SUCCESS);
    EXPECT_EQ(WriteFaultCount(), 0);
}

// EndRegistryBatchTakenBack drops the batch's changes. If a file was written during the batch, it
// is written again with its contents from before the batch; otherwise it is not touched.
TEST_F(RegistryBatchTest, ABatchTakenBackWritesOnlyTheFilesItHadWritten)
{
    // Never written during the batch: the file is still as before and is not touched.
    BeginJournal();
    // The journal's own folder and file are not the registry's writes.
    long journalOps = WriteFaultCount();
    // journalOps was taken after BeginJournal, so only the operations of the batch are compared
    // below.
    BeginRegistryBatch();
    ASSERT_EQ(SetString(key_, "Kept", "run"), ERROR_SUCCESS);
    HKEY made = Create(key_, "Made");
    RegCloseKey(made);
    // The registry changes put nothing into UndoJournal's list.
    EXPECT_TRUE(UndoJournal().empty());
    EXPECT_EQ(EndRegistryBatchTakenBack(), ERROR_SUCCESS);
    // Nothing was written during the batch, so taking it back writes nothing either.
    EXPECT_EQ(WriteFaultCount(), journalOps);
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch", "Kept"), "before");
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch\\Made"));

    // Written in between (as before a child process starts): written once more, back as it was.
    const long beforeSecond = WriteFaultCount();
    BeginJournal();
    journalOps = WriteFaultCount() - beforeSecond;
    BeginRegistryBatch();
    ASSERT_EQ(SetString(key_, "Kept", "run"), ERROR_SUCCESS);
    // Forces the pending change to disk in the middle of the batch, so the file now differs from
    // its snapshot.
    ASSERT_EQ(WritePendingRegistry(), ERROR_SUCCESS);
    EXPECT_NE(ReadHost(File("system.reg")), machineBefore_);
    ASSERT_EQ(SetString(key_, "More", "m"), ERROR_SUCCESS);
    EXPECT_TRUE(UndoJournal().empty());
    EXPECT_EQ(EndRegistryBatchTakenBack(), ERROR_SUCCESS);
    // Twice the file, and the journal keeps the first one's original by a second name and puts it back.
    EXPECT_EQ(WriteFaultCount() - beforeSecond, journalOps + 2 * OpsPerFileWrite + 2);
    EXPECT_EQ(ReadHost(File("system.reg")), machineBefore_);
}

// If the prefix folder cannot be written, a change is refused with ERROR_ACCESS_DENIED and is not
// kept in memory.
TEST_F(RegistryTest, ReadOnlyPrefixRefusesChanges)
{
    // Root ignores folder permissions, so the write would succeed and the test would prove
    // nothing.
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\ReadOnly");
    const std::string before = ReadHost(File("user.reg"));
    // Read and search only: the file can still be read, but no temporary file can be made beside
    // it.
    fs::permissions(Prefix(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(SetString(key, "Name", "value"), ERROR_ACCESS_DENIED);
    // Restored before the checks so the fixture can still clean up if one of them fails.
    fs::permissions(Prefix(), fs::perms::owner_all);
    EXPECT_EQ(Query(key, "Name"), std::nullopt);
    EXPECT_EQ(ReadHost(File("user.reg")), before);
}

TEST_F(RegistryTest, MalformedLinesAreReportedAndSkipped)
{
    const std::string original = "REGEDIT4\n"
                                 "\n"
                                 "[HKEY_CURRENT_USER\\Software\\Good]\n"
                                 "\"Kept\"=\"yes\"\n"
                                 "garbage here\n"
                                 "\"Open\"=\"no closing quote\n"
                                 "\"Number\"=dword:xyz\n"
                                 "\"Bytes\"=hex:01,zz\n"
                                 "[HKEY_CURRENT_USER\\Software\\Broken\n"
                                 "\"Lost\"=\"outside any key\"\n"
                                 "[HKEY_LOCAL_MACHINE\\Elsewhere]\n"
                                 "[HKEY_CURRENT_USER\\Software\\Also]\n"
                                 "\"After\"=dword:0000002a\n"
                                 "\"Cut\"=hex:01,02,\\";
    WriteHost(File("user.reg"), original);

    // Reading the file happens on first use, so the query below is what produces the report
    // captured here.
    testing::internal::CaptureStderr();
    EXPECT_EQ(QueryString(HKEY_CURRENT_USER, "Software\\Good", "Kept"), "yes");
    const std::string report = testing::internal::GetCapturedStderr();
    for (int line : {5, 6, 7, 8, 9, 10, 11, 14})
        EXPECT_NE(report.find("user.reg:" + std::to_string(line) + ": "), std::string::npos) << line << report;
    EXPECT_EQ(report.find("user.reg:4:"), std::string::npos);
    EXPECT_EQ(report.find("user.reg:13:"), std::string::npos);

    HKEY good = nullptr;
    ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\Good", KEY_ALL_ACCESS, &good), ERROR_SUCCESS);
    for (const char* name : {"Open", "Number", "Bytes"})
        EXPECT_EQ(Query(good, name), std::nullopt) << name;
    HKEY also = nullptr;
    ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\Also", KEY_READ, &also), ERROR_SUCCESS);
    EXPECT_EQ(Query(also, "After"), std::string("\x2a\0\0\0", 4));
    // The unclosed header never creates its key.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Broken"));

    // The skipped lines survive beside the file once it is rewritten.
    EXPECT_EQ(ReadHost(File("user.reg")), original);
    ASSERT_EQ(SetString(good, "New", "value"), ERROR_SUCCESS);
    // The first rewrite keeps the whole old text as user.reg.bad, so the skipped lines are not
    // lost, and the new file holds only what was read.
    EXPECT_EQ(ReadHost(File("user.reg.bad")), original);
    EXPECT_NE(ReadHost(File("user.reg")).find("\"Kept\"=\"yes\"\n\"New\"=\"value\"\n"), std::string::npos);
}

TEST_F(RegistryTest, FileThatIsNotRegedit4IsReadAsEmptyAndKept)
{
    // The literal holds a zero inside it. Taking sizeof raw - 1 keeps every byte up to the last
    // line break and drops only the literal's own terminator.
    const char raw[] = "Windows Registry Editor Version 5.00\n\0\x01\x02garbage\xff\n";
    const std::string original(raw, sizeof raw - 1);
    WriteHost(File("system.reg"), original);
    testing::internal::CaptureStderr();
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"),
              std::nullopt);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("system.reg:1: "), std::string::npos);
    // The roots exist even when the file gave nothing.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, ""));
    // Reading does not replace the unreadable file.
    EXPECT_EQ(ReadHost(File("system.reg")), original);

    ResetPlatform();
    // Captured again because the reload after ResetPlatform reads the file anew and reports it
    // again; the report is dropped here.
    testing::internal::CaptureStderr();
    RegCloseKey(Create(HKEY_CLASSES_ROOT, ".txt"));
    testing::internal::GetCapturedStderr();
    // The first write moves the old file to system.reg.bad and writes a new REGEDIT4 file.
    EXPECT_EQ(ReadHost(File("system.reg.bad")), original);
    EXPECT_EQ(ReadHost(File("system.reg")).substr(0, 10), "REGEDIT4\n\n");
}

// Reads shapes a hand-written file can take without any report: CRLF line ends, comment lines,
// spaces around the entries, continued hex lines, upper-case hex, and "=-" and "[-...]" lines that
// delete a value or a key read before them.
TEST_F(RegistryTest, ReadsTheShapesOfHandWrittenFiles)
{
    WriteHost(File("user.reg"), "REGEDIT4\r\n"
                                "; a comment\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Hand]\r\n"
                                "  \"Path\" = \"C:\\Temp\\new\"  \r\n"
                                "\"Multi\"=hex(7):61,00,\\\r\n"
                                "    62,00,00\r\n"
                                "\"Upper\"=HEX:0A,Ff\r\n"
                                "\"Gone\"=\"soon\"\r\n"
                                "\"Gone\"=-\r\n"
                                "[HKEY_CURRENT_USER\\Software\\Hand\\Removed]\r\n"
                                "[-HKEY_CURRENT_USER\\Software\\Hand\\Removed]\r\n");
    testing::internal::CaptureStderr();
    HKEY key = nullptr;
    ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\Hand", KEY_READ, &key), ERROR_SUCCESS);
    // No line of this file counts as malformed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Query(key, "Path"), WithZero("C:\\Temp\\new"));
    DWORD type = 0;
    EXPECT_EQ(Query(key, "Multi", &type), WithZero("a\0b\0"));
    EXPECT_EQ(type, REG_MULTI_SZ);
    EXPECT_EQ(Query(key, "Upper"), std::string("\x0a\xff", 2));
    EXPECT_EQ(Query(key, "Gone"), std::nullopt);
    EXPECT_TRUE(SubKeyNames(key).empty());
}

// A new prefix already holds the usual folder and version values, and they are in the files at
// once.
TEST_F(RegistryTest, FreshPrefixHoldsTheValuesOfANewInstallation)
{
    const char* const shellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    const char* const userShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    for (const TKnownFolder& folder : ShellFolders()) {
        // Folders marked Common are in the machine's Shell Folders and absent from the user's; the
        // others are the other way round.
        const HKEY root = folder.Common ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        const HKEY other = folder.Common ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        EXPECT_EQ(QueryString(root, shellFolders, folder.RegistryValue.c_str()), folder.Path) << folder.RegistryValue;
        EXPECT_EQ(QueryString(other, shellFolders, folder.RegistryValue.c_str()), std::nullopt);
        HKEY key = nullptr;
        ASSERT_EQ(OpenKey(root, userShellFolders, KEY_READ, &key), ERROR_SUCCESS);
        DWORD type = 0;
        // User Shell Folders keeps the same path as REG_EXPAND_SZ with its terminating zero.
        EXPECT_EQ(Query(key, folder.RegistryValue.c_str(), &type), folder.Path + '\0');
        EXPECT_EQ(type, REG_EXPAND_SZ);
        RegCloseKey(key);
    }
    const char* const current = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, current, "ProgramFilesDir"), "C:\\Program Files");
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, current, "CommonFilesDir"), "C:\\Program Files\\Common Files");
    EXPECT_NE(QueryString(HKEY_LOCAL_MACHINE, current, "ProductName"), std::nullopt);
    const char* const nt = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, nt, "SystemRoot"), "C:\\WINDOWS");
    EXPECT_EQ(QueryString(HKEY_LOCAL_MACHINE, nt, "CurrentVersion"), "5.1");
    for (const char* key : {"Run", "RunOnce", "Uninstall", "SharedDLLs", "App Paths"})
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, (std::string(current) + "\\" + key).c_str())) << key;
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\Help"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"));

    // Written at once, so a later process of the same prefix sees them too.
    EXPECT_NE(ReadHost(File("system.reg")).find("\"SystemRoot\"=\"C:\\\\WINDOWS\"\n"), std::string::npos);
    EXPECT_NE(ReadHost(File("user.reg")).find("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion"),
              std::string::npos);
}

}  // namespace
}  // namespace win
