/*
 * Ties the platform's change journal to a registry write batch that stays open for one run. Begin
 * opens both, Undo replays the journal and ends the batch taken back, and Commit marks the journal
 * before ending the batch. batchOpen_ records whether the batch is open, so each path ends it only
 * once.
 */
#include "installer/engine/InstallRollback.h"

#include <string>

#include "platform/win/Journal.h"
#include "platform/win/Registry.h"

bool TInstallRollback::Begin()
{
    // A batch left open by an earlier Begin is ended first, so only one is ever open.
    if (batchOpen_) {
        batchOpen_ = false;
        win::EndRegistryBatch();
    }
    if (!win::BeginJournal())
        return false;
    // The whole run writes each registry file once, at its end, instead of once per change.
    win::BeginRegistryBatch();
    batchOpen_ = true;
    return true;
}

bool TInstallRollback::Active() const { return win::JournalOpen(); }

std::vector<rtl::AnsiString> TInstallRollback::Undo()
{
    std::vector<rtl::AnsiString> left;
    for (const std::string& line : win::UndoJournal())
        left.push_back(line);
    if (batchOpen_) {
        batchOpen_ = false;
        win::LONG error = win::EndRegistryBatchTakenBack();
        // Tried once more, as every step of the undo is.
        if (error != win::ERROR_SUCCESS)
            error = win::WritePendingRegistry();
        if (error != win::ERROR_SUCCESS)
            left.push_back("the registry: it cannot be written (error " + std::to_string(error) + ")");
    }
    return left;
}

// With no batch open there is nothing pending, so it reports success.
win::LONG TInstallRollback::WriteRegistry() { return batchOpen_ ? win::WritePendingRegistry() : win::ERROR_SUCCESS; }

bool TInstallRollback::Commit()
{
    if (!win::CommitJournal())
        return false;
    // This runs only after the journal is marked. If the mark fails, the batch stays open and Undo
    // can still take it back.
    if (batchOpen_) {
        batchOpen_ = false;
        win::EndRegistryBatch();
    }
    return true;
}

TInstallRollback& InstallRollback()
{
    static TInstallRollback rollback;
    return rollback;
}
