// The layer's batch-file interpreter, started by CreateProcess for ".bat" files:
//   scrivane-batch <batch file, a Windows path> [arguments...]
#include <iostream>
#include <string>
#include <vector>

#include "platform/win/BatchFile.h"
#include "platform/win/CodePage.h"
#include "platform/win/Journal.h"
#include "platform/win/Paths.h"
#include "platform/win/Platform.h"
#include "platform/win/WriteFaults.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: scrivane-batch <batch file> [arguments...]\n";
        return 1;
    }
    win::InitializePlatform();
    // The interpreter stands in for the system's own, which runs after the programs it cleans up after have
    // ended; the write-fault tests fail the programs' own writes, not its.
    win::SetWriteFaultCounting(false);
    win::UseHostWorkingDirectory();
    std::vector<std::string> arguments;
    for (int i = 2; i < argc; ++i)
        arguments.push_back(win::AnsiFromUtf8(argv[i]));
    const int result = win::RunBatchFile(win::AnsiFromUtf8(argv[1]), arguments, std::cerr);
    // A clean-up batch runs after the program it cleans up after has ended: what that program's journal
    // left for after its end is finished now, not at the next start.
    // Its starter may still be ending (its threads closing its files): it is waited for a moment.
    win::ReplayJournals(nullptr, nullptr, std::chrono::seconds(5));
    return result;
}
