/*
 * Drives a whole setup run: one component, which must be owned by a form, parses the command line
 * when the form loads, hooks the main form's first activation and from there runs Install. Install
 * walks the component tree and then the install containers type by type, and commits or undoes the
 * run through a journal before it ends, reboots or reports. Each run is tracked under a registry
 * key per setup copy, found by the setup program's file date and size, holding its path, the
 * parent keys it made and its unfinished work, so a later or resumed run can take over. That key
 * and any parents left empty go once the run is done. Application-wide exceptions are routed to
 * HandleException, which rolls the machine back and picks the exit code, while events let the form
 * veto shutdown, reboot, abort and program launches.
 */
#include "installer/engine/Install.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "FormResources_installer_engine.h"
#include "installer/engine/InstallFiles.h"
#include "installer/engine/InstallRollback.h"
#include "installer/engine/PathSpecifiers.h"
#include "installer/engine/UninstallRecords.h"
#include "installer/support/PendingWork.h"
#include "installer/support/ProgramLauncher.h"
#include "installer/support/TrwkRegistry.h"
#include "installer/support/UninstallLayout.h"
#include "installer/support/VersionResource.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/FormResource.h"
#include "platform/vcl/Registry.h"
#include "platform/win/Journal.h"
#include "platform/win/Paths.h"
#include "platform/win/Platform.h"
#include "platform/win/Registry.h"
#include "platform/win/SystemInfo.h"

using rtl::AnsiString;

namespace {

// Parent of every per-run InstallN key that FindInstallKey makes, and the innermost of the parents
// below.
const char* const InstallRootKey = SetupRunsKey;
// The keys above the install keys, innermost first: each goes once it holds nothing more.
const char* const InstallKeyParents[] = {InstallRootKey, "\\SOFTWARE\\ULO", "\\Software\\Tarnwick"};
// The position of each letter here is the index ParseCommandLine uses into switches_ and
// switchValues_, so the order must stay in step with the sw* switch indices (for example, 's' at
// position 7 is swSource's slot).
const char SwitchLetters[] = "bcdefnrs";

// Formatted with the rejected argument by ParseCommandLine.
const char* const UsageText =
    "Invalid parameter <%s>. Valid command line parameters are: -b (Build), -d (Debug), -f (Transfer to "
    "floppies), -e (Called by self-extractor), -r (After reboot)";

// Calls the handler only when one is assigned, so callers need no check of their own.
void Fire(const rtl::TNotifyEvent& event, rtl::TObject* sender)
{
    if (event)
        event(sender);
}

// The side picture the wizard pages show when neither their dialog nor the stored form gives one.
void LoadDefaultThemePicture(vcl::TPicture& picture)
{
    // Resources are registered before the look-up; when the bitmap is not found, the picture is
    // left as it was.
    RegisterFormResources_installer_engine();
    if (const AnsiString* bytes = vcl::FindFormResource("InstallTheme.bmp"))
        picture.Bitmap()->LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
}

}  // namespace

// Shared run start time: 0 until Install sets it, and written as LastRunDate by FindInstallKey, so
// Install sets it before making the key.
rtl::TDateTime& RunStart()
{
    static rtl::TDateTime start = 0;
    return start;
}

// Process-wide result: Install resets it to good, a reboot sets restart, and HandleException sets
// failed or cancelled.
TSetupExitCode& SetupExitCode()
{
    static TSetupExitCode code = secGood;
    return code;
}

// ---------------------------------------------------------------------------------------------------------

VCL_IMPLEMENT_CLASS(TBuildInfo)

void TBuildInfo::RegisterProperties(vcl::TClassDef<TBuildInfo>& def)
{
    using T = TBuildInfo;
    // Each entry binds a stored name to its getter and setter, with the default as the last
    // argument.
    def.Property("AddUninstallOnCreate", &T::AddUninstallOnCreate, &T::SetAddUninstallOnCreate, true);
    def.Property("AppName", &T::AppName, &T::SetAppName, AnsiString());
    def.Property("AppURL", &T::AppURL, &T::SetAppURL, AnsiString());
    def.Property("BuildDirectory", &T::BuildDirectory, &T::SetBuildDirectory, AnsiString("c:\\build"));
    def.Property("CredentialsFile", &T::CredentialsFile, &T::SetCredentialsFile, AnsiString());
    def.Property("OCXName", &T::OCXName, &T::SetOCXName, AnsiString("twsetup"));
    def.Property("PrivateKeyFile", &T::PrivateKeyFile, &T::SetPrivateKeyFile, AnsiString());
    def.Property("SignCode", &T::SignCode, &T::SetSignCode, false);
    def.Property("URLPath", &T::URLPath, &T::SetURLPath, AnsiString());
}

void TBuildInfo::Assign(const vcl::TPersistent* source)
{
    // Any source that is not a TBuildInfo goes to the base class, which decides whether it can be
    // assigned.
    const auto* other = dynamic_cast<const TBuildInfo*>(source);
    if (!other) {
        inherited::Assign(source);
        return;
    }
    // Self-assignment is skipped; otherwise every member is copied through the class's own
    // assignment.
    if (other != this)
        *this = *other;
}

// ---------------------------------------------------------------------------------------------------------

VCL_IMPLEMENT_CLASS(TCustomInstall)

void TCustomInstall::RegisterProperties(vcl::TClassDef<TCustomInstall>& def)
{
    using T = TCustomInstall;
    def.Property("AutoMaximizeWindow", &T::AutoMaximizeWindow, &T::SetAutoMaximizeWindow, true);
    def.Property("BuildInfo", &T::BuildInfo, &T::SetBuildInfo);
    def.Property("DestDir", &T::DestDir, &T::SetDestDir, AnsiString("\\MyApplication"));
    def.Property("DistributeType", &T::DistributeType, &T::SetDistributeType, dtTraditional);
    def.Property("HideMainForm", &T::HideMainForm, &T::SetHideMainForm, false);
    // These three have no setter: the objects are edited in place, not replaced.
    def.Property("DialogThemeBitmap", &T::DialogThemeBitmap, nullptr);
    def.Property("Information", &T::Information, nullptr);
    def.Property("win2KExtendedInformation", &T::Win2KExtendedInformation, nullptr);
    def.Property("InstallTypes", &T::InstallTypes, &T::SetInstallTypes, TInstallTypes{itFull});
    def.Property("NoUninstall", &T::NoUninstall, &T::SetNoUninstall, false);
    def.Property("PresetupFiles", &T::PresetupFiles, &T::SetPresetupFiles);
    def.Property("Reboot", &T::Reboot, &T::SetReboot, false);
    def.Property("RunAutomatic", &T::RunAutomatic, &T::SetRunAutomatic, true);
    def.Property("UseLoadingProgram", &T::UseLoadingProgram, &T::SetUseLoadingProgram, true);
    def.Event("OnAfterInitialized", &T::OnAfterInitialized);
    def.Event("OnAfterNotifyBadInstall", &T::OnAfterNotifyBadInstall);
    def.Event("OnAfterNotifyGoodInstall", &T::OnAfterNotifyGoodInstall);
    def.Event("OnAfterReadArchiveInfo", &T::OnAfterReadArchiveInfo);
    def.Event("OnBeforeCleanup", &T::OnBeforeCleanup);
    def.Event("OnBeforeNotifyBadInstall", &T::OnBeforeNotifyBadInstall);
    def.Event("OnBeforeNotifyGoodInstall", &T::OnBeforeNotifyGoodInstall);
    def.Event("OnBeforeReadArchiveInfo", &T::OnBeforeReadArchiveInfo);
    def.Event("OnBeforeReboot", &T::OnBeforeReboot);
    def.Event("OnBeforeRunFile", &T::OnBeforeRunFile);
    def.Event("OnBeforeShutdown", &T::OnBeforeShutdown);
    def.Event("OnFailedReboot", &T::OnFailedReboot);
    def.Event("OnUserAbort", &T::OnUserAbort);
}

TCustomInstall::TCustomInstall(vcl::TComponent* owner)
    : TFileContainer(owner),
      buildInfo_(std::make_unique<TBuildInfo>()),
      information_(std::make_unique<TInstallInformation>()),
      extendedInformation_(std::make_unique<TControlPanelExtensionInformation>()),
      registration_(std::make_unique<TRegistrationInformation>()),
      presetupFiles_(std::make_unique<rtl::TStringList>())
{
    // Only one driver may exist at a time, because InstallDriver is a single shared slot that this
    // constructor fills.
    if (InstallDriver())
        throw IEInstall(AnsiString(
            "The TInstall component does not currently support the use of 2 TInstall components in the same project"));
    // The form is needed later, as the fallback main form whose activation starts the run.
    if (!dynamic_cast<vcl::TCustomForm*>(owner))
        throw IEInstall(AnsiString("The owner of a TInstall must be a form"));
    SetInstallDriver(this);
    // The driver's folder is the destination itself, not a container's to name.
    DropPathSpecifier();
    // The same defaults the property table declares, applied at construction so that an unstreamed
    // component matches them.
    SetInstallTypes({itFull});
    SetDestDir("\\MyApplication");
    // Defaults that a stored form replaces; one that names no folder type leaves none (Loaded).
    if (TCustomPathSpecifier* programFiles = StandardPathSpecifiers().FindSpecifierOrNull(TpsProgramFiles::StaticClass())) {
        // MarkDestDirTypeDefaulted records that this folder type was not chosen by the form, for
        // Loaded to act on.
        SetDestDirType(programFiles);
        MarkDestDirTypeDefaulted();
    }
    if (TCustomPathSpecifier* archive = StandardPathSpecifiers().FindSpecifierOrNull(TpsMainArchiveFile::StaticClass()))
        SetArchiveFileType(archive);
    // Placing the component always begins with the built-in side picture; a stored
    // DialogThemeBitmap replaces it.
    LoadDefaultThemePicture(*dialogThemeBitmap_);
    // At run time every unhandled application exception reaches HandleException; this replaces any
    // OnException handler set before.
    if (!IsDesigning(this)) {
        if (vcl::TApplication* application = vcl::GetApplication())
            application->OnException = [this](rtl::TObject* sender, const rtl::Exception& error) {
                HandleException(sender, error);
            };
    }
}

TCustomInstall::~TCustomInstall()
{
    // The saved handler is put back only while the hook is still in place and the form is not
    // itself being destroyed, since writing to a dying form's event is pointless.
    if (mainForm_ && activationHooked_ && !IsDesigning(this) &&
        !mainForm_->ComponentState().Contains(vcl::csDestroying))
        mainForm_->OnActivate = savedOnActivate_;
    // Frees the driver slot so that a new TInstall can be constructed afterwards.
    if (InstallDriver() == this)
        SetInstallDriver(nullptr);
    if (!IsDesigning(this)) {
        if (vcl::TApplication* application = vcl::GetApplication())
            application->OnException = nullptr;
    }
    // Runs even at design time, after the exception hook is gone.
    StartCleanupBatch();
}

void TCustomInstall::SetAutoMaximizeWindow(bool value)
{
    // Maximizing and hiding exclude each other when set by code; while the form is streaming, both
    // stored values are taken as they are.
    autoMaximizeWindow_ = value;
    if (value && !ComponentState().Contains(vcl::csLoading))
        hideMainForm_ = false;
}

void TCustomInstall::SetHideMainForm(bool value)
{
    hideMainForm_ = value;
    if (value && !ComponentState().Contains(vcl::csLoading))
        autoMaximizeWindow_ = false;
}

void TCustomInstall::SetUseLoadingProgram(bool value)
{
    // Switching the loading program on outside of streaming re-applies the main archive path
    // specifier through RestoreArchive.
    useLoadingProgram_ = value;
    if (value && !ComponentState().Contains(vcl::csLoading)) {
        if (TCustomPathSpecifier* archive =
                StandardPathSpecifiers().FindSpecifierOrNull(TpsMainArchiveFile::StaticClass()))
            RestoreArchive(AddToArchive(), AnsiString(), archive);
    }
}

// Keeps only non-blank lines: {"a.dll", "  ", "b.ocx"} becomes two entries, and null leaves the
// list empty.
void TCustomInstall::SetPresetupFiles(rtl::TStrings* value)
{
    presetupFiles_->Clear();
    if (!value)
        return;
    for (int i = 0; i < value->Count(); ++i) {
        if (!rtl::Trim(value->Strings(i)).empty())
            presetupFiles_->Add(value->Strings(i));
    }
}

void TCustomInstall::SetDistributeType(TDistributeType value)
{
    // Streamed values are always accepted; a change made by code is allowed only in the designer,
    // and anything but dtTraditional needs a NetLocation first.
    if (!ComponentState().Contains(vcl::csLoading)) {
        if (!IsDesigning(this))
            throw IEInstall(AnsiString("DistributeType can only be set at design-time"));
        if (value != dtTraditional && !NetLocation())
            throw IEInstallNetLocNil(AnsiString(
                "Must assign a net location via the NetLocation property before you can set the distribute type"));
    }
    distributeType_ = value;
}

void TCustomInstall::SetNetLocation(TCustomNetInstallLocation* value)
{
    // The location also becomes the default net install location; clearing it forces dtTraditional
    // directly, bypassing the checks in SetDistributeType.
    TFileContainer::SetNetLocation(value);
    SetDefaultNetInstallLocation(value);
    if (!value)
        distributeType_ = dtTraditional;
}

void TCustomInstall::Notification(vcl::TComponent* component, vcl::TOperation operation)
{
    // Compared before the base call, so the test sees the location as it was before the base class
    // handles the removal.
    const bool wasLocation = operation == vcl::opRemove && component != nullptr &&
                             component == static_cast<vcl::TComponent*>(NetLocation());
    TFileContainer::Notification(component, operation);
    // Clears the default location too and falls back to dtTraditional.
    if (wasLocation)
        SetNetLocation(nullptr);
}

void TCustomInstall::SetSelfExtractor(bool given, const AnsiString& name)
{
    // Sets the -e switch as if given on the command line; ParseCommandLine resets every switch, so
    // a call made before Loaded's parse is lost.
    switches_[swSelfExtract] = given;
    switchValues_[swSelfExtract] = name;
}

// ---------------------------------------------------------------------------------------------------------
// Command line and start

void TCustomInstall::ParseCommandLine(const std::vector<AnsiString>& arguments)
{
    // Reset first so that a second parse keeps nothing from the first.
    switches_.fill(false);
    switchValues_.fill(AnsiString());
    for (const AnsiString& argument : arguments) {
        // Each argument needs a marker and a letter: "-" alone or "x" throws the usage text.
        if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '*'))
            throw IException(Fmt, UsageText, argument);
        // Letters are case-insensitive, so "-S" and "-s" select the same switch.
        const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(argument[1])));
        // strchr would match the string's terminator for '\0', so that letter is turned away here.
        const char* found = letter != '\0' ? std::strchr(SwitchLetters, letter) : nullptr;
        if (!found) {
            // A '*' argument with an unknown letter is ignored, while the same letter after '-' is
            // an error.
            if (argument[0] == '*')
                continue;
            throw IException(Fmt, UsageText, argument);
        }
        const auto index = static_cast<size_t>(found - SwitchLetters);
        switches_[index] = true;
        // The rest of the argument is the switch's value: "-sC:\\My Build" sets swSource with
        // "C:\\My Build"; a repeated letter overwrites the earlier value.
        switchValues_[index] = argument.substr(2);
    }
}

void TCustomInstall::ParseCommandLine()
{
    std::vector<AnsiString> arguments;
    // Starts at 1 because ParamStr(0) is the program's own path (OwnPath).
    for (int i = 1; i <= win::ParamCount(); ++i)
        arguments.push_back(win::ParamStr(i));
    ParseCommandLine(arguments);
}

AnsiString TCustomInstall::OwnPath() const
{
    return win::ParamStr(0);
}

AnsiString TCustomInstall::OwnFolder() const
{
    // The folder without a trailing backslash, e.g. "C:\\Temp\\x" for "C:\\Temp\\x\\setup.exe".
    return RemoveBackslash(rtl::ExtractFilePath(OwnPath()));
}

AnsiString TCustomInstall::SetupExePath() const
{
    // Chooses in order: the archive when self-extracting, then setup.exe in the source folder when
    // a loading program is used, then this program.
    if (SelfExtracting())
        return const_cast<TCustomInstall*>(this)->GetArchivePath();
    // The loading program names itself with -e; without it, the distribution's loader has its fixed name.
    if (useLoadingProgram_)
        return AddBackslash(sourceDir_) + "setup.exe";
    return OwnPath();
}

void TCustomInstall::Loaded()
{
    // The base class finishes streaming first, so every property already holds its stored value.
    TFileContainer::Loaded();
    const bool designing = IsDesigning(this);
    if (!designing) {
        ParseCommandLine();
        // With -d the program is started from the IDE, not from the build folder, so -s must name
        // that folder.
        if (switches_[swDebug] && rtl::Trim(switchValues_[swSource]).empty())
            throw IEInstall(AnsiString("You forgot to pass in the build directory. In Run | Parameters, follow this "
                                       "format: -d \"-sC:\\My Build\""));
        // The copy the loading program unpacked goes even when this program is killed before its clean-up.
        if (useLoadingProgram_ && switches_[swCleanup] && !switches_[swDebug] && InsideTempFolder(OwnFolder()))
            if (const std::optional<std::string> host = win::HostPathFromWindows(OwnFolder()))
                win::RemoveWhenGone(*host);
    }
    // The source folder is the -s value when given and otherwise this program's own folder.
    sourceDir_ = switches_[swSource] ? switchValues_[swSource] : OwnFolder();
    // A look-up only: at load time no key is made, and the key found may be an earlier run's.
    InstallKey() = FindInstallKey(false);
    AnsiString local;
    // A local archive is searched for only when an earlier run's key was found.
    if (!InstallKey().empty() && FindLocalArchive(local))
        SetLocalArchivePath(local);
    // Prefers the application's main form and falls back to the owning form.
    mainForm_ = vcl::GetApplication() ? vcl::GetApplication()->MainForm() : nullptr;
    if (!mainForm_)
        mainForm_ = dynamic_cast<vcl::TCustomForm*>(Owner());
    if (!mainForm_ && runAutomatic_)
        throw IEInstall(AnsiString("Application.MainForm is undefined and the TInstall is not on a form. Therefore, "
                                   "therefore the TInstall can't run the installation automatically"));
    // Runs in the designer too, so the current install type follows InstallTypes there.
    ApplyInstallType();
    if (designing)
        return;
    // The special modes are exclusive, in this order: build, floppy transfer, resume after reboot,
    // and only then the normal start through the form's first activation.
    if (switches_[swBuild]) {
        Build();
    } else if (switches_[swFloppies]) {
        TransferToFloppies("a:");
    } else if (switches_[swReboot]) {
        FinishAfterReboot();
    } else if (mainForm_) {
        if (auto* form = dynamic_cast<vcl::TForm*>(mainForm_.get())) {
            savedOnActivate_ = form->OnActivate;
            // The run starts from the form's first OnActivate; the form's own handler is kept and
            // called from FirstActivation.
            form->OnActivate = [this](rtl::TObject* sender) { FirstActivation(sender); };
            activationHooked_ = true;
        }
        if (hideMainForm_) {
            // Hiding moves the form off screen by twice its size: a 600 by 400 form goes to left
            // -1200, top -800.
            mainForm_->SetLeft(-2 * mainForm_->Width());
            mainForm_->SetTop(-2 * mainForm_->Height());
        }
    }
}

void TCustomInstall::ApplyInstallType()
{
    // Picks itDefault over itCompact over itFull: {itCompact, itDefault} gives itDefault, and a
    // set with neither gives itFull.
    TInstallType type = itFull;
    if (InstallTypes().Contains(itDefault))
        type = itDefault;
    else if (InstallTypes().Contains(itCompact))
        type = itCompact;
    SetCurrentInstallType(type);
}

void TCustomInstall::FirstActivation(rtl::TObject*)
{
    // Later activations do nothing here; only the first one starts a run.
    if (activated_)
        return;
    // The form's own handler runs first, with the owner as sender, as it would without the hook.
    if (savedOnActivate_)
        savedOnActivate_(Owner());
    activated_ = true;
    if (mainForm_ && autoMaximizeWindow_) {
        mainForm_->SetWindowState(vcl::wsMaximized);
        mainForm_->Repaint();
    }
    if (!runAutomatic_)
        return;
    // The form's handler is put back before the run when there is one; without one the hook stays
    // in place and activated_ keeps it inert.
    if (mainForm_ && activationHooked_ && !mainForm_->ComponentState().Contains(vcl::csDestroying) &&
        savedOnActivate_) {
        mainForm_->OnActivate = savedOnActivate_;
        activationHooked_ = false;
    }
    Install();
}

// ---------------------------------------------------------------------------------------------------------
// The run

void TCustomInstall::InstallTree()
{
    // The records run is held for as long as the base class installs the component tree.
    const TUninstallRecordsRun records;
    TInstallObject::Install();
}

void TCustomInstall::Install()
{
    // Every component's records are written in this run; only the records' own functions touch them.
    const TUninstallRecordsRun records;
    // Clears every stop flag that a previous run may have left, so an old Cancel cannot end this
    // run.
    aborted_ = false;
    // A Cancel counts from the start of this run until its commit.
    committed_ = false;
    SharedCompressor().SetAbort(false);
    SetNetDownloadAbort(false);
    // The run decides how the program ends, whatever was shown before it.
    SetupExitCode() = secGood;
    // Set before FindInstallKey(true), which stores it as LastRunDate.
    RunStart() = rtl::Now();
    // From here files queue their ActiveX registration; the list is emptied so that only this
    // run's files are registered, after the tree, in RunInstallSteps.
    DeferRegistration() = true;
    for (TCustomInstallFile* file : DeferredRegistrations().Snapshot())
        DeferredRegistrations().Remove(file);
    // Counts this run's AddUnfinished calls; a nonzero count makes the run register itself to run
    // once at the next start.
    unfinishedCount_ = 0;
    cleanupBatchPending_ = false;
    installing_ = true;
    // With a loading program the source folder can come only from -s, so its absence stops the run
    // before anything is changed.
    if (useLoadingProgram_ && !switches_[swSource])
        throw IEInstall(AnsiString(
            "The path of the loading program was not passed correctly. If you are running your install project in "
            "the IDE, then you need to add two command line parameters. In Run | Parameters | \"Run Parameters\", "
            "type in: -d \"-sBUILDPATH\" where BUILDPATH is the path into which you built the distributables. "
            "Example: -d \"-sC:\\My Build\"."));
    // From here on a bad ending takes back everything the run changed, its own install key included.
    if (!InstallRollback().Begin())
        throw IEInstall("Cannot prepare the installation: its undo journal cannot be written (error " +
                        rtl::IntToStr(static_cast<int>(win::GetLastError())) + ").");
    // Must come before FindInstallKey(true), which compares against these keys to record which
    // parents this run makes.
    NoteParentKeys();
    // A first run has no list to empty.
    if (switches_[swNewUnfinished] && !InstallKey().empty())
        ClearUnfinished();
    // Finds or creates this setup copy's key, and may set earlierPath_ when another copy ran
    // before.
    InstallKey() = FindInstallKey(true);
    earlierBatches_.clear();
    earlierMoves_.clear();
    // An earlier copy's pending moves and batches are collected before the list is cleared, for
    // TakeOverEarlierRun.
    if (!earlierPath_.empty()) {
        try {
            earlierMoves_ = win::PendingMoves();
        } catch (const rtl::Exception&) {
            // A list that cannot be read is left as it is.
        }
        rtl::TStringList lines;
        ReadUnfinished(lines);
        for (int i = 0; i < lines.Count(); ++i) {
            const AnsiString& line = lines.Strings(i);
            // Entries are "name;kind" and only kind 1 counts: "C:\\Temp\\a.bat;1" keeps
            // "C:\\Temp\\a.bat" and "b.dll;0" is skipped; the last ';' splits, so names may
            // contain ';'.
            const size_t separator = line.rfind(';');
            if (separator != AnsiString::npos && line.substr(separator + 1) == "1")
                earlierBatches_.push_back(line.substr(0, separator));
        }
    }
    // The list restarts empty, so that only this run's AddUnfinished entries end up in it.
    ClearUnfinished();
    if (switches_[swSelfExtract])
        ReadSelfExtractInfo();
    ReadArchiveInfo();
    Fire(OnAfterInitialized, this);
    BroadcastMessage(this, InstallMessage::RunStarts, nullptr);
    BroadcastMessage(this, InstallMessage::BeforeInstall, nullptr);
    // A start-up step or a message handler that set aborted_ ends the run here, before any install
    // step.
    if (aborted_)
        return;
    RunInstallSteps();
    // A Cancel confirmed after the copy loops last looked at their flags still ends the run as cancelled.
    if (SharedCompressor().Abort() || NetDownloadAbort())
        throw EAIUserAbort();
    TakeOverEarlierRun();
    // Waiting work or a reboot means the run must continue at the next start, so it registers to
    // run once and records which product's uninstaller owns the work.
    if (reboot_ || unfinishedCount_ > 0) {
        RegisterRunOnce();
        // The product's uninstaller takes this run's waiting work back with the product.
        RegWriteString(win::HKEY_LOCAL_MACHINE, InstallKey(), SetupRunProductValue,
                       UninstallKeyOf(Information()->ProductName()));
    }
    // A reboot keeps the install key, which the resumed run needs, and saves the language for it.
    if (reboot_)
        SaveLanguage();
    else
        // Goes with the commit: a run that ends well is done with it, even should it be killed right after.
        RemoveInstallKey();
    CommitRun();
    // The reboot path never reaches EndWell, so no good-ending notice is sent before the restart.
    if (reboot_) {
        SetupExitCode() = secRestart;
        BroadcastMessage(this, InstallMessage::BeforeReboot, nullptr);
        // OnBeforeReboot may veto the restart; the application ends either way.
        bool carryOn = reboot_;
        if (OnBeforeReboot)
            OnBeforeReboot(this, carryOn);
        reboot_ = carryOn;
        // The resume after the restart runs from this copy: it is no longer this run's to remove.
        win::ForgetTemporaryFolders();
        if (reboot_)
            RebootWindows();
        if (vcl::TApplication* application = vcl::GetApplication())
            application->Terminate();
        return;
    }
    EndWell();
}

void TCustomInstall::CommitRun()
{
    // The registry is written before the journal commit, so a failure here still leaves the run
    // undoable by HandleException.
    if (const win::LONG error = InstallRollback().WriteRegistry(); error != win::ERROR_SUCCESS)
        throw IEInstall("Cannot write the registry (error " + rtl::IntToStr(error) + ").");
    // The installation is complete: nothing of it is taken back any more, whatever follows.
    if (!InstallRollback().Commit())
        throw IEInstall("Cannot complete the installation: its undo journal cannot be written (error " +
                        rtl::IntToStr(static_cast<int>(win::GetLastError())) + ").");
    // Set only after both steps have succeeded.
    committed_ = true;
}

void TCustomInstall::EndWell()
{
    // Notification comes before any clean-up so that handlers still find the temporary files.
    NotifyGoodInstall();
    // The installation stands: a clean-up that fails says so and leaves its rest to the next start.
    try {
        // A clean-up failure is reported, not thrown, because the installation is already
        // committed.
        TempCleanup();
    } catch (const rtl::Exception& error) {
        ReportCleanupFailure(error.Message());
    }
    // Does nothing when Install already removed the key, since removal clears its name.
    RemoveInstallKey();
    if (runAutomatic_)
        Shutdown();
    RunFiles();
    installing_ = false;
}

void TCustomInstall::RunInstallSteps()
{
    // Handlers learn whether the compressor was stopped, on both the normal and the failing path.
    auto afterObjects = [this] {
        if (OnAfterInstallObjects)
            OnAfterInstallObjects(this, SharedCompressor().Abort());
    };
    try {
        InstallTree();
        DeferRegistration() = false;
        // Registration was held back until every file in the tree was installed; it now runs once
        // per queued file.
        for (TCustomInstallFile* file : DeferredRegistrations().Snapshot())
            file->RegisterActiveX();
        struct Step {
            int code;
            const char* text;
        };
        // The table fixes the order in which component types are installed after the tree; an
        // empty text installs that type without a status line.
        static const Step steps[] = {{2750, "Installing ODBC drivers..."},
                                     {2875, "Installing ODBC sources..."},
                                     {3000, "Installing Borland Database Engine aliases..."},
                                     {ComponentTypeCode::ShellLinkGroup, "Installing shell links..."},
                                     {ComponentTypeCode::ShellLink, "Installing shell links..."},
                                     {4000, "Installing INI files..."},
                                     {ComponentTypeCode::Registry, "Installing registry keys..."},
                                     {8700, ""},
                                     {9052, ""},
                                     {9050, ""},
                                     {9054, ""}};
        for (const Step& step : steps)
            InstallByType(step.code, step.text);
    } catch (...) {
        afterObjects();
        throw;
    }
    afterObjects();
}

void TCustomInstall::InstallByType(int code, const AnsiString& text)
{
    // The status line is shown once per type, before the first matching component, and only for
    // non-blank text.
    bool shown = false;
    WithCleanup(
        [&] {
            // A snapshot plus component references, so that a component freed while another
            // installs is seen as null and skipped.
            const std::vector<TInstallContainer*> all = InstallContainers().Snapshot();
            // Each turns null should what an install runs free it.
            for (TInstallContainer* component : std::vector<vcl::TComponentRef<TInstallContainer>>(all.begin(), all.end())) {
                if (!component || component->ComponentType() != code)
                    continue;
                if (!shown && !rtl::Trim(text).empty()) {
                    DoStatus(text);
                    shown = true;
                }
                component->Install();
            }
        },
        [&] {
            // Only a status this call showed is cleared.
            if (shown)
                ClearStatus();
        });
}

void TCustomInstall::NotifyGoodInstall()
{
    // Before-event, the two broadcasts, then the after-event, in that order; NotifyBadInstall
    // keeps the same order.
    Fire(OnBeforeNotifyGoodInstall, this);
    BroadcastMessage(this, InstallMessage::GoodEnding, nullptr);
    BroadcastMessage(this, InstallMessage::AfterGoodInstall, nullptr);
    Fire(OnAfterNotifyGoodInstall, this);
}

void TCustomInstall::NotifyBadInstall()
{
    Fire(OnBeforeNotifyBadInstall, this);
    BroadcastMessage(this, InstallMessage::BadEnding, nullptr);
    BroadcastMessage(this, InstallMessage::AfterBadInstall, nullptr);
    Fire(OnAfterNotifyBadInstall, this);
}

bool TCustomInstall::Shutdown()
{
    // The application ends unless OnBeforeShutdown clears the flag; the result is true when the
    // shutdown was vetoed.
    bool quitOut = true;
    if (OnBeforeShutdown)
        OnBeforeShutdown(this, quitOut);
    if (quitOut) {
        if (vcl::TApplication* application = vcl::GetApplication())
            application->Terminate();
    }
    return !quitOut;
}

void TCustomInstall::RunFiles()
{
    for (TCustomInstallFile* file : InstallFiles().Snapshot()) {
        // Only files marked to run after installing are started, and OnBeforeRunFile can stop each
        // one.
        if (!file->RunAfterInstall())
            continue;
        bool defaultAction = true;
        if (OnBeforeRunFile)
            OnBeforeRunFile(this, file, defaultAction);
        if (!defaultAction)
            continue;
        // One launcher per file, started by the file's destination name in a normal window.
        TProgramLauncher launcher(nullptr);
        launcher.SetFileName(file->GetDestFileName());
        launcher.SetShowMode(smNormal);
        launcher.Execute();
    }
}

namespace {

// Through the application's standard display, with what was damaged when the error knows it.
void ShowError(const rtl::Exception& error)
{
    // Without an application nothing is shown.
    vcl::TApplication* application = vcl::GetApplication();
    if (!application)
        return;
    // Errors carrying a damage note are shown as a plain exception with the text from
    // ShownErrorText.
    if (dynamic_cast<const TDamageNote*>(&error))
        application->ShowException(rtl::Exception(ShownErrorText(error)));
    else
        application->ShowException(error);
}

}  // namespace

void TCustomInstall::HandleException(rtl::TObject*, const rtl::Exception& error)
{
    vcl::TApplication* application = vcl::GetApplication();
    const bool userAbort = dynamic_cast<const EAIUserAbort*>(&error) != nullptr;
    // Outside a run, an error only marks the setup as failed and is shown.
    if (!installing_) {
        SetupExitCode() = secFailed;
        ShowError(error);
        return;
    }
    // Cleared first, so an error raised while this handler runs is treated as one outside a run.
    installing_ = false;
    aborted_ = true;
    SetupExitCode() = userAbort ? secCancelled : secFailed;
    // Whatever the cause, the machine is put back before the bad ending is shown.
    const std::vector<AnsiString> left = InstallRollback().Undo();
    try {
        // A user abort shows no error dialog and shuts down only with RunAutomatic; a failure
        // shows the error and always goes through Shutdown.
        if (userAbort) {
            NotifyBadInstall();
            ReportNotPutBack(left);
            TempCleanup();
            RemoveInstallKey();
            if (runAutomatic_)
                Shutdown();
        } else {
            NotifyBadInstall();
            ShowError(error);
            ReportNotPutBack(left);
            TempCleanup();
            // A resume keeps the key: its unfinished entries are still to be done by a later run.
            if (!switches_[swReboot])
                RemoveInstallKey();
            Shutdown();
        }
    } catch (...) {
        // Any failure while reporting ends the application when the run was automatic.
        if (runAutomatic_ && application)
            application->Terminate();
    }
}

bool TCustomInstall::AskUserAbort()
{
    // Aborting is the default; OnUserAbort may clear the flag to keep going.
    bool quitOut = true;
    if (OnUserAbort)
        OnUserAbort(this, quitOut);
    return quitOut;
}

// ---------------------------------------------------------------------------------------------------------
// The install key

AnsiString TCustomInstall::FindInstallKey(bool create)
{
    const AnsiString own = OwnPath();
    rtl::TDateTime fileDate = 0;
    // This setup copy is identified by its file date and size; a file that cannot be opened counts
    // as size 0.
    FileDateForOverwrite(own, fileDate);
    int32_t fileSize = 0;
    try {
        rtl::TFileStream stream(own, rtl::fmOpenRead | rtl::fmShareDenyNone);
        fileSize = static_cast<int32_t>(stream.Size());
    } catch (const rtl::Exception&) {
    }
    vcl::TRegistry registry;
    registry.SetRootKey(win::HKEY_LOCAL_MACHINE);
    rtl::TStringList names;
    try {
        // Only a run makes the parent: a look-up that finds nothing leaves nothing behind.
        if (!registry.OpenKey(InstallRootKey, create))
            return {};
        registry.GetKeyNames(names);
        registry.CloseKey();
    } catch (const rtl::Exception&) {
        return {};
    }
    for (int i = 0; i < names.Count(); ++i) {
        const AnsiString key = AnsiString(InstallRootKey) + "\\" + names.Strings(i);
        try {
            if (!registry.OpenKey(key, false))
                continue;
            const AnsiString earlier = registry.ReadString("Path");
            const double date = registry.ReadFloat("CreationDate");
            const int size = registry.ReadInteger("Size");
            // Dates are TDateTime days, so 1e-7 is about 8.6 ms: a date that equal and the same
            // size mean the same setup file.
            if (std::fabs(date - fileDate) < 1e-7 && size == fileSize) {
                // Another copy of this setup ran before and has not ended well: this run takes its place.
                if (!earlier.empty() && !rtl::SameText(earlier, own))
                    earlierPath_ = earlier;
                // The keys the run that made this key made are still the setup's to remove.
                const AnsiString made = ";" + rtl::UpperCase(registry.ReadString(SetupRunMadeKeysValue)) + ";";
                for (const char* parent : InstallKeyParents) {
                    if (made.find(";" + rtl::UpperCase(parent) + ";") != AnsiString::npos)
                        parentsBefore_.erase(rtl::UpperCase(parent));
                }
                // The matched key is updated to this run and this path.
                registry.WriteFloat("LastRunDate", RunStart());
                registry.WriteString("Path", own);
                registry.CloseKey();
                return key;
            }
            registry.CloseKey();
        } catch (const rtl::Exception&) {
            registry.CloseKey();
        }
    }
    if (!create)
        return {};
    // Picks the lowest free number: with Install0 and Install1 present the new key is Install2.
    int n = 0;
    while (names.IndexOf("Install" + std::to_string(n)) >= 0)
        ++n;
    const AnsiString key = AnsiString(InstallRootKey) + "\\Install" + std::to_string(n);
    try {
        if (!registry.OpenKey(key, true))
            return {};
        registry.WriteString("Path", own);
        registry.WriteFloat("LastRunDate", RunStart());
        registry.WriteFloat("CreationDate", fileDate);
        registry.WriteInteger("Size", fileSize);
        AnsiString made;
        // Records, ';'-separated, only the parents absent before the run, so a later run can tell
        // they belong to the setup.
        for (const char* parent : InstallKeyParents) {
            if (!parentsBefore_.count(rtl::UpperCase(parent)))
                made += (made.empty() ? "" : ";") + AnsiString(parent);
        }
        registry.WriteString(SetupRunMadeKeysValue, made);
        if (switches_[swSelfExtract])
            registry.WriteString("SelfExtract", AddBackslash(switchValues_[swSource]) + switchValues_[swSelfExtract]);
        registry.CloseKey();
    } catch (const rtl::Exception&) {
        return {};
    }
    return key;
}

void TCustomInstall::RemoveInstallKey()
{
    if (InstallKey().empty())
        return;
    // Once more for a deletion that failed in passing: a key left here would outlive the installation.
    for (int pass = 0; pass < 2; ++pass)
        RemoveInstallKeyOnce();
    // The name is cleared so that later calls return at once.
    InstallKey().clear();
}

void TCustomInstall::RemoveInstallKeyOnce()
{
    vcl::TRegistry registry;
    registry.SetRootKey(win::HKEY_LOCAL_MACHINE);
    try {
        if (registry.OpenKey(InstallKey(), false)) {
            rtl::TStringList names;
            registry.GetKeyNames(names);
            registry.CloseKey();
            // Each subkey is one download record: its local file goes too when it lies in the
            // temporary folder.
            for (int i = 0; i < names.Count(); ++i) {
                const AnsiString sub = AddBackslash(InstallKey()) + names.Strings(i);
                const AnsiString local = RegReadString(win::HKEY_LOCAL_MACHINE, sub, "LocalFile", AnsiString());
                // Downloads are kept in the temporary folder; a record naming anything else is not ours to delete.
                if (!rtl::Trim(local).empty() && InsideTempFolder(local))
                    rtl::DeleteFile(local);
                RegDeleteKeyTree(win::HKEY_LOCAL_MACHINE, sub);
            }
            RegDeleteKeyTree(win::HKEY_LOCAL_MACHINE, InstallKey());
        }
        // Each parent goes when it holds nothing more, the maker's key among them: an empty key left
        // behind is debris on a machine the setup should leave as it found it. One that was there before
        // the run is not the setup's to take.
        for (const char* parent : InstallKeyParents) {
            // A parent that existed before the run, or that is already gone, is skipped.
            if (parentsBefore_.count(rtl::UpperCase(parent)) || !registry.OpenKey(parent, false))
                continue;
            rtl::TStringList values;
            registry.GetValueNames(values);
            const bool empty = !registry.HasSubKeys() && values.Count() == 0;
            registry.CloseKey();
            if (empty)
                RegDeleteKeyTree(win::HKEY_LOCAL_MACHINE, parent);
        }
    } catch (const rtl::Exception&) {
    }
}

void TCustomInstall::NoteParentKeys()
{
    // Upper-cased so these compare case-insensitively with the made-keys list that FindInstallKey
    // reads.
    parentsBefore_.clear();
    TtrwkRegistry registry;
    registry.SetRootKey(win::HKEY_LOCAL_MACHINE);
    for (const char* parent : InstallKeyParents) {
        if (registry.KeyExists(parent))
            parentsBefore_.insert(rtl::UpperCase(parent));
    }
}

void TCustomInstall::ReportNotPutBack(const std::vector<AnsiString>& left)
{
    if (left.empty())
        return;
    // One line per item not put back; nothing is shown when every change was undone.
    AnsiString text = "Setup could not put back everything it changed:";
    for (const AnsiString& line : left)
        text += "\n" + line;
    if (vcl::TApplication* application = vcl::GetApplication())
        application->MessageBox(text, application->Title(), vcl::MB_OK);
}

void TCustomInstall::ReportCleanupFailure(const AnsiString& reason)
{
    if (vcl::TApplication* application = vcl::GetApplication())
        application->MessageBox(rtl::Format("The installation is complete, but its temporary files could not all be "
                                            "removed: %s\nThey are removed when Windows starts again.",
                                            reason),
                                application->Title(), vcl::MB_OK);
}

void TCustomInstall::ClearUnfinished()
{
    // Entries live under the install key's Unfinished subkey.
    RequireInstallKey();
    RegDeleteKeyTree(win::HKEY_LOCAL_MACHINE, AddBackslash(InstallKey()) + "Unfinished");
}

void TCustomInstall::AddUnfinished(const AnsiString& name, int kind)
{
    RequireInstallKey();
    // Each entry is named after the item, with its kind as decimal text; Install later reads kind
    // 1 entries back as batches.
    ++unfinishedCount_;
    RegWriteString(win::HKEY_LOCAL_MACHINE, AddBackslash(InstallKey()) + "Unfinished", name, std::to_string(kind));
}

void TCustomInstall::SetDialogThemeBitmap(const vcl::TPicture* value)
{
    // A value is copied in, and null leaves the picture empty.
    if (value)
        dialogThemeBitmap_->Assign(value);
    else
        dialogThemeBitmap_->SetGraphic(nullptr);
}

// TInstall adds no properties and nothing but a constructor to TCustomInstall.
VCL_IMPLEMENT_CLASS_NOPROPS(TInstall)

TInstall::TInstall(vcl::TComponent* owner) : TCustomInstall(owner) {}
