#!/usr/bin/env python3
"""A run of the installer killed at every moment, as a power cut would kill it: for each write operation
N = 1..K that a run makes inside the prefix, a fresh copy of the prefix, the run killed (SIGKILL, all its
processes) just before its N-th write (the platform's SCRIVANE_FAULT_KILL hook), then the next start of
Windows (scrivane-boot, which must end well). The prefix, snapshot and all, must then be as before the run
or as a good run leaves it (after its own next start), and hold no temporary of the layer.

  install     setup.exe into a fresh prefix
  reinstall   setup.exe over a complete installation whose Scrivane.exe is an older build, with a file of
              the person's in the product's folder and ".wkp" files opened by another program
  uninstall   the uninstaller over a complete installation; when it is still installed afterwards, one more
              uninstall must remove it completely
  restart     setup.exe over an installation whose Scrivane.exe runs (held), which ends waiting for the restart;
              judged after the program has ended and Windows started again
  next_start  that restart itself (scrivane-boot) killed, then started again: it must finish the installation

usage: kill_sweep.py PHASE --dist BUILD_PREFIX --init PROGRAM [--shard I/S] [--only N,M,...]
  --shard I/S   only the positions N = I (mod S), I from 1; each shard counts K itself
  --only N,M    only these positions (to look into one), with all that is wrong at each
  --keep        keep the work folder, with the prefix of the last position (removed otherwise: it is large)
One phase whole, from the build folder (after the SetupDistribution_build test has built the distribution):
  python3 ../../tests/installer/setup/kill_sweep.py install --dist tests/installer/setup/build-machine \\
      --init platform/win/scrivane-boot
Prints "K = <n>" and one line per position, then the failing positions grouped by what was wrong. With ctest,
ctest -R 'KillSweep_install_' (8 shards), or -R KillSweep_ for all.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fault_sweep as fs  # noqa: E402
import prefix_checks as pc  # noqa: E402
import setup_process as sp  # noqa: E402

SETTLE = 60  # seconds the processes a run leaves behind (its clean-up) may take to end

# ---------------------------------------------------------------------------------------------------------
# The processes of a prefix


def process_state(pid):
    """(state letter, process group) of a process; None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return fields[0], int(fields[2])
    except (OSError, IndexError, ValueError):
        return None


def prefix_processes(prefix, group=None):
    """The live processes started with SCRIVANE_PREFIX=<prefix>, every program of a run in whichever process
    group it is, and those of process group `group` (a process killed while it exits shows no environment)."""
    wanted = ("SCRIVANE_PREFIX=" + prefix).encode()
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                if wanted in f.read().split(b"\0"):
                    found.append(int(name))
                    continue
        except OSError:
            pass
        state = process_state(int(name)) if group else None
        if state and state[1] == group and state[0] != "Z":
            found.append(int(name))
    return found


def alive(pid):
    """Whether a process has not yet ended: a zombie has closed its files, locks and all."""
    state = process_state(pid)
    return state is not None and state[0] != "Z"


def end_prefix_processes(prefix, kill, seconds=SETTLE, group=None):
    """Waits until no process of the prefix is left, killing them all first with `kill`, or after `seconds`.
    A process counts until it has ended (not only until its memory is gone), so that no file of the prefix
    is still held or written when this returns. Returns the processes that had to be killed."""
    deadline = time.monotonic() + seconds
    seen, killed = set(), set()
    while True:
        found = prefix_processes(prefix, group)
        seen.update(found)
        if kill or time.monotonic() > deadline:
            for pid in found:
                try:
                    os.kill(pid, signal.SIGKILL)
                    killed.add(pid)
                except ProcessLookupError:
                    pass
        if not found and not any(alive(pid) for pid in seen):
            return killed
        sp.check(time.monotonic() < deadline + 30, "processes of %s do not end: %r" % (prefix, sorted(seen)))
        time.sleep(0.01)


# ---------------------------------------------------------------------------------------------------------
# A run, killed or not


class Run(fs.Run):
    def __init__(self, code, log, errors, killed_at, survivors):
        super().__init__(code, log, errors)
        self.killed_at, self.survivors = killed_at, survivors


def kill_marker(marker):
    """The line "<n> <operation> <host path>" the hook wrote before it killed the run, once written whole."""
    try:
        with open(marker, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except (OSError, TypeError):
        return None
    return text.split("\n")[0] if "\n" in text else None


def run_program(argv, prefix, work, answers, counter=None, kill_at=None, fault_log=None, held=()):
    """Runs a program of the prefix in a process group of its own (which the hook kills), killed just before
    its `kill_at`-th write when given. As soon as the hook has killed (its marker is there) the harness kills
    every other process of the prefix too; else it waits for them to end. `held`: host files the harness
    holds as a running program would, released once the run's processes are gone."""
    env, log = fs.program_env(prefix, work, answers, counter, kill_at, fault_log)
    marker = os.path.join(os.path.dirname(counter), "killed") if counter else None
    if marker and os.path.exists(marker):
        os.remove(marker)
    if kill_at:
        env["SCRIVANE_FAULT_KILL"] = "1"
    holds = [sp.hold(path) for path in held]
    try:
        with open(os.path.join(work, "stdout.txt"), "w+") as out, open(os.path.join(work, "stderr.txt"), "w+") as err:
            process = subprocess.Popen(argv, env=env, cwd=work, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                       start_new_session=True)
            deadline = time.monotonic() + sp.WAIT
            while process.poll() is None and not kill_marker(marker):
                if time.monotonic() > deadline:
                    end_prefix_processes(prefix, kill=True, group=process.pid)
                    process.wait()
                    raise sp.Failure("%s did not end within %d seconds (kill at %s)" % (argv[0], sp.WAIT, kill_at))
                time.sleep(0.005)
            killed_at = kill_marker(marker)
            killed = killed_at is not None
            survivors = end_prefix_processes(prefix, kill=killed, group=process.pid)
            # A process the run left behind may have been the one killed, after the run's end.
            killed_at = killed_at or kill_marker(marker)
            code = process.wait()
            err.seek(0)
            errors = err.read()
    finally:
        for fd in holds:
            os.close(fd)
    fs.check_sanitizers(errors, "with the kill at %s" % kill_at)
    return Run(code, pc.read_lines(log), errors, killed_at, sorted(survivors - {process.pid}))


def next_start(args, prefix, work):
    """scrivane-boot over the prefix, and whatever it starts, to their end; None, or why it did not end well."""
    run = run_program([args.init], prefix, work, None)
    return None if run.code == 0 else "the next start ended with %d: %s" % (run.code, run.errors.strip()[-1500:])


# ---------------------------------------------------------------------------------------------------------
# What a killed run may leave

# Temporaries of the layer and the programs that no state of the prefix holds once the next start is done.
TEMPORARIES = [
    ("undo-*", lambda name, size: name.startswith("undo-")),
    ("*.tmp-*", lambda name, size: ".tmp-" in name),
    ("system.reg.* / user.reg.*", lambda name, size: name.startswith(("system.reg.", "user.reg."))),
    ("trw*.tmp", lambda name, size: name.lower().startswith("trw") and name.lower().endswith(".tmp")),
    (".scrivane-copy-*", lambda name, size: name.startswith(".scrivane-copy-")),
    ("empty .LNK", lambda name, size: name.lower().endswith(".lnk") and size == 0),
]


def temporaries(prefix):
    """[(kind, path relative to the prefix)] of the temporaries anywhere in the prefix."""
    found = []
    for root, folders, files in os.walk(prefix):
        for name in folders + files:
            host = os.path.join(root, name)
            try:
                size = os.lstat(host).st_size if name in files else -1
            except FileNotFoundError:
                continue
            for kind, matches in TEMPORARIES:
                if matches(name, size):
                    found.append((kind, os.path.relpath(host, prefix)))
    return found


class State:
    """A state the prefix may be in after a killed run: its snapshot, whole or as complete installations
    compare (fault_sweep.normal)."""

    def __init__(self, name, prefix, whole):
        self.name, self.whole = name, whole
        self.snapshot = fs.snapshot(prefix, whole)
        left = temporaries(prefix)
        sp.check(not left, "the %s state holds temporaries: %r" % (name, left))

    def differences(self, prefix):
        return pc.differences(self.snapshot, fs.snapshot(prefix, self.whole), aliases_yet_to_give=True)


class Verdict:
    """The state a prefix was found in, or what was wrong: `problems` in full, `symptoms` {symptom: the first
    line that showed it}, symptoms being what many positions share."""

    def __init__(self, state=None, problems=(), symptoms=None):
        self.state, self.problems, self.symptoms = state, list(problems), dict(symptoms or {})


def masked(text):
    """A text with what differs from run to run masked: the random parts of temporary names, numbers."""
    text = re.sub(r"(\.tmp-|\.reg\.|\.scrivane-copy-)[A-Za-z0-9]+", r"\1*", text)
    text = re.sub(r"\b(bat|trw)[0-9A-F]+", r"\1*", text, flags=re.I)
    return re.sub(r"\d+", "#", text)


def symptom(line, against):
    """A difference from the state `against` as a symptom: what changed where, coarsely (the product's
    folder, its menu, the temporary folder, a registry key below SOFTWARE), numbers and random names masked."""
    first = line.split("\n")[0]
    if first.startswith("changed short name of "):
        return "vs %s: short names %s" % (against, "lost" if first.endswith("-> None") else "changed")
    match = re.match(r"^(new|gone|changed)( key| value)? (.*?)(?:: .*| = .*)?$", first)
    if not match:
        return "vs %s: %s" % (against, masked(first[:100]))
    kind, registry, path = match.groups()
    parts = re.split(r"[\\/]", path)
    if registry:
        depth = 7 if len(parts) > 2 and parts[2].upper() == "MICROSOFT" else 4
    else:
        depth = 5 if len(parts) > 1 and parts[1] == "Documents and Settings" else 4
    return "vs %s: %s%s %s" % (against, kind, " (registry)" if registry else "", masked("\\".join(parts[:depth])))


def symptoms_of(left, changed, against):
    """The symptoms of temporaries left and of differences from the state `against`; a temporary counts once,
    as left."""
    found = {}
    for kind, path in left:
        found.setdefault("left " + kind, path)
    temporary = tuple(pc.windows_name(path) for kind, path in left)
    for line in changed:
        name = re.sub(r"^(new|gone|changed) ", "", line)
        if not name.startswith(temporary):
            found.setdefault(symptom(line, against), line.split("\n")[0])
    return found


def judge(prefix, states):
    """Which of `states` the prefix is in, or what is wrong: temporaries left, and what differs from the
    nearest state."""
    left = temporaries(prefix)
    compared = [(state, state.differences(prefix)) for state in states]
    for state, changed in compared:
        if not changed and not left:
            return Verdict(state)
    state, changed = min(compared, key=lambda pair: len(pair[1]))
    problems = ["left %s: %s" % (kind, path) for kind, path in left]
    if changed:
        problems.append("differs from the state %s:" % state.name)
        problems += ["  " + line for line in changed]
    return Verdict(None, problems, symptoms_of(left, changed, state.name))


# ---------------------------------------------------------------------------------------------------------
# The sweep


def ranges(positions):
    """[1, 2, 3, 7] -> "1-3, 7"."""
    out, start = [], None
    for i, n in enumerate(positions):
        if start is None:
            start = n
        if i + 1 == len(positions) or positions[i + 1] != n + 1:
            out.append(str(start) if start == n else "%d-%d" % (start, n))
            start = None
    return ", ".join(out)


def summary(failures, tried):
    """What was wrong, symptom by symptom, with the positions that showed it and the first one's line."""
    shown = {}
    for n, verdict in failures:
        for name, example in verdict.symptoms.items():
            shown.setdefault(name, ([], "at %d: %s" % (n, example)))[0].append(n)
    lines = ["%d of %d positions failed; what was wrong, by the number of positions:" % (len(failures), tried)]
    for name, (positions, example) in sorted(shown.items(), key=lambda item: (-len(item[1][0]), item[0])):
        lines.append("- %s: %d at %s" % (name, len(positions), ranges(positions)))
        lines.append("    e.g. " + example[:220])
    return "\n".join(lines)


class Phase:
    """What a phase sweeps: `template` the prefix each run starts from, `run(counter, kill_at)` the run, and
    `judge(n, run)` the verdict once the run is killed and its processes are gone."""

    def __init__(self, template, run, judge, expected_code):
        self.template, self.run, self.judge, self.expected_code = template, run, judge, expected_code


def sweep(name, phase, prefix, work, shard, verbose):
    counter = os.path.join(work, "counter")
    fs.copy_prefix(phase.template, prefix)
    if os.path.exists(counter):
        os.remove(counter)
    reference = phase.run(counter, None)
    sp.check(reference.code == phase.expected_code, "the %s without a kill: %s" % (name, reference.describe()))
    sp.check(not reference.survivors, "the %s without a kill left processes that did not end" % name)
    total = fs.count(counter)
    print("K = %d write operations in the %s" % (total, name), flush=True)
    failures = []
    positions = fs.numbers(total, shard)
    for n in positions:
        fs.copy_prefix(phase.template, prefix)
        os.remove(counter)
        run = phase.run(counter, n)
        if run.killed_at is None:
            # The run ended before its N-th write: it is judged all the same, as a run killed after its end.
            how = "not killed (ended with %d before write %d)" % (run.code, n)
            if run.survivors:
                how += ", %d processes still ran after %d s and were killed" % (len(run.survivors), SETTLE)
        else:
            sp.check(run.killed_at.split(" ")[0] == str(n), "killed at %s, not at %d" % (run.killed_at, n))
            how = "killed before %s" % run.killed_at.split(" ", 1)[1]
            if run.survivors:
                how += ", %d more processes killed" % len(run.survivors)
        verdict = phase.judge(n, run)
        if verdict.state is None:
            failures.append((n, verdict))
        print("kill %d: %s: %s" % (n, how, verdict.state.name if verdict.state else
                                    "PROBLEM " + "; ".join(verdict.problems[:3])[:300]), flush=True)
        if verbose and verdict.state is None:
            print("\n".join("    " + line for line in verdict.problems), flush=True)
    if failures:
        print(summary(failures, len(positions)), flush=True)
    return failures


# ---------------------------------------------------------------------------------------------------------
# The phases


def setup_run(args, prefix, work, held=()):
    def run(counter, kill_at):
        return run_program([sp.setup_exe(args.dist)], prefix, work, fs.SETUP_ANSWERS, counter, kill_at,
                           os.path.join(work, "operations.txt") if counter and not kill_at else None, held)
    return run


def uninstall_argv(prefix):
    argv = pc.split_command(pc.read_registry(prefix)[sp.UNINSTALL_KEY]["UNINSTALLSTRING"])
    return [pc.host_path(prefix, argv[0])] + argv[1:]


def settled_state(args, prefix, work, name, whole):
    """The state of `prefix` after the next start, which must leave it as it was when nothing waits."""
    why = next_start(args, prefix, work)
    sp.check(why is None, "%s: %s" % (name, why))
    return State(name, prefix, whole)


def killed_then_started(args, prefix, work, states):
    """After a killed run: the next start, then the verdict against `states`."""
    why = next_start(args, prefix, work)
    if why:
        return Verdict(None, [why], {"next start failed: " + masked(why.split("\n")[-1][:120]): why[:200]})
    return judge(prefix, states)


def installed_prefix(args, work, name):
    """A fresh prefix, and a copy of it (named `name`) with a complete installation."""
    pristine, _ = sp.fresh_prefix(args, work)
    installed = os.path.join(work, name)
    fs.copy_prefix(pristine, installed)
    run = setup_run(args, installed, work)(None, None)
    sp.check(run.code == fs.GOOD, "the installation: " + run.describe())
    return pristine, installed


def before_state(args, template, prefix, work):
    """The state a run starts from, taken in the prefix the runs use; the next start must not change it."""
    fs.copy_prefix(template, prefix)
    return settled_state(args, prefix, work, "before", True)


def setup_phase(args, work, prefix, template, what, ended):
    """The setup over `template`, killed at each write: judged against the state before and the one a good run
    leaves (`ended`)."""
    before = before_state(args, template, prefix, work)
    fs.copy_prefix(template, prefix)
    run = setup_run(args, prefix, work)
    sp.check(run(None, None).code == fs.GOOD, "the %s did not end well" % what)
    after = settled_state(args, prefix, work, ended, False)
    return Phase(template, run, lambda n, result: killed_then_started(args, prefix, work, [before, after]),
                 fs.GOOD)


def phase_install(args, work, prefix):
    pristine, _ = sp.fresh_prefix(args, work)
    return setup_phase(args, work, prefix, pristine, "installation", "installed")


OTHER_PROGRAM = "OtherWriter.Project"


def older_installation(template):
    """Makes the complete installation in `template` the one the person has before a reinstall: an older
    Scrivane.exe (other bytes), a file of theirs in the product's folder, and ".wkp" files opened by another
    program."""
    exe = pc.host_path(template, sp.SCRIVANE_EXE)
    with open(exe, "rb") as f:
        data = f.read()
    older = exe + ".older"
    with open(older, "wb") as f:
        f.write(data + b"\0an older build\0")
    shutil.copymode(exe, older)
    os.replace(older, exe)
    with open(pc.host_path(template, sp.INSTALL_DIR + r"\notes.txt"), "w") as f:
        f.write("the person's own notes\r\n")
    registry = os.path.join(template, "system.reg")
    with open(registry, encoding="latin-1", newline="") as f:
        lines = f.read().split("\n")
    header = r"[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\.wkp]"
    at = next(i for i, line in enumerate(lines) if line.rstrip("\r").split(" ")[0].upper() == header.upper())
    end = next((i for i in range(at + 1, len(lines)) if lines[i].startswith("[")), len(lines))
    default = next(i for i in range(at + 1, end) if lines[i].startswith("@="))
    lines[default] = '@="%s"' % OTHER_PROGRAM
    lines += ["", r"[HKEY_LOCAL_MACHINE\SOFTWARE\Classes\%s\shell\open\command]" % OTHER_PROGRAM,
              r'@="\"C:\\Program Files\\Other\\other.exe\" \"%1\""', ""]
    with open(registry, "w", encoding="latin-1", newline="") as f:
        f.write("\n".join(lines))
    classes = pc.read_registry(template)
    sp.check(classes[r"HKEY_LOCAL_MACHINE\SOFTWARE\CLASSES\.WKP"][""] == OTHER_PROGRAM,
             "the other association was not laid out")


def phase_reinstall(args, work, prefix):
    _, template = installed_prefix(args, work, "older")
    older_installation(template)
    return setup_phase(args, work, prefix, template, "reinstall", "reinstalled")


def phase_uninstall(args, work, prefix):
    _, template = installed_prefix(args, work, "installed")
    before = before_state(args, template, prefix, work)
    argv = uninstall_argv(prefix)

    def run(counter, kill_at):
        return run_program(argv, prefix, work, fs.UNINSTALL_ANSWERS, counter, kill_at,
                           os.path.join(work, "operations.txt") if counter and not kill_at else None)

    fs.copy_prefix(template, prefix)
    sp.check(run(None, None).code == fs.GOOD, "the uninstall did not end well")
    removed = settled_state(args, prefix, work, "removed", True)

    def judge_uninstall(n, result):
        verdict = killed_then_started(args, prefix, work, [before, removed])
        if verdict.state is removed or sp.UNINSTALL_KEY not in pc.read_registry(prefix):
            return verdict
        # Still installed: one more uninstall must remove it completely.
        second = run(None, None)
        why = next_start(args, prefix, work)
        changed = removed.differences(prefix)
        left = temporaries(prefix)
        if second.code == fs.GOOD and not why and not changed and not left:
            return verdict
        problems = ["the second uninstall ended with %d%s" % (second.code, ", then " + why if why else "")]
        problems += ["  left %s: %s" % pair for pair in left] + ["  " + line for line in changed]
        symptoms = {"second uninstall: " + name: example
                    for name, example in symptoms_of(left, changed, "removed").items()}
        if second.code != fs.GOOD or why:
            symptoms["second uninstall: " + masked(problems[0])] = problems[0]
        return Verdict(None, problems + verdict.problems, dict(verdict.symptoms, **symptoms))

    return Phase(template, run, judge_uninstall, fs.GOOD)


def waiting_installation(args, work):
    """A complete installation (the template) and the same after a reinstall while its Scrivane.exe was held,
    which waits for the restart, the program ended since (waiting)."""
    _, template = installed_prefix(args, work, "installed")
    waiting = os.path.join(work, "waiting")
    fs.copy_prefix(template, waiting)
    held = [pc.host_path(waiting, sp.SCRIVANE_EXE)]
    run = setup_run(args, waiting, work, held)(None, None)
    sp.check(run.code == sp.RESTART, "the setup beside the running Scrivane: " + run.describe())
    sp.check(os.path.isfile(pc.host_path(waiting, sp.NUMBERED)), "no replacement waits for the restart")
    return template, waiting


def phase_restart(args, work, prefix):
    template, _ = waiting_installation(args, work)
    before = before_state(args, template, prefix, work)
    fs.copy_prefix(template, prefix)
    run = setup_run(args, prefix, work, [pc.host_path(prefix, sp.SCRIVANE_EXE)])
    sp.check(run(None, None).code == sp.RESTART, "the setup did not wait for the restart")
    after = settled_state(args, prefix, work, "restarted", False)
    return Phase(template, run, lambda n, result: killed_then_started(args, prefix, work, [before, after]),
                 sp.RESTART)


def phase_next_start(args, work, prefix):
    _, waiting = waiting_installation(args, work)

    def run(counter, kill_at):
        return run_program([args.init], prefix, work, None, counter, kill_at,
                           os.path.join(work, "operations.txt") if counter and not kill_at else None)

    fs.copy_prefix(waiting, prefix)
    sp.check(run(None, None).code == 0, "the next start did not end well")
    after = settled_state(args, prefix, work, "restarted", False)
    return Phase(waiting, run, lambda n, result: killed_then_started(args, prefix, work, [after]), 0)


PHASES = {"install": phase_install, "reinstall": phase_reinstall, "uninstall": phase_uninstall,
          "restart": phase_restart, "next_start": phase_next_start}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("phase", choices=list(PHASES))
    parser.add_argument("--dist", required=True)
    parser.add_argument("--init", required=True)
    parser.add_argument("--shard", default="1/1")
    parser.add_argument("--only", default="", help="positions to kill at, N,M,... (for looking into one)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder (the last position's prefix)")
    args = parser.parse_args()
    args.init = os.path.abspath(args.init)
    args.dist = os.path.abspath(args.dist)
    index, shards = (int(part) for part in args.shard.split("/"))
    work = tempfile.mkdtemp(prefix="kill-sweep-")
    prefix = os.path.join(work, "run")
    started = time.monotonic()
    try:
        phase = PHASES[args.phase](args, work, prefix)
        failures = sweep(args.phase, phase, prefix, work, (index, shards, args.only), bool(args.only))
    except (sp.Failure, subprocess.TimeoutExpired, OSError, ValueError) as failure:
        end_prefix_processes(prefix, kill=True)
        print("FAILED: %s\n(kept %s)" % (failure, work), file=sys.stderr)
        return 1
    seconds = time.monotonic() - started
    # A work folder holds several prefixes with the programs in them: kept only when asked for.
    if args.keep:
        print("kept %s" % work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%s, shard %s: %d positions failed in %.0f s" % (args.phase, args.shard, len(failures), seconds))
        return 1
    print("%s, shard %s: passed in %.0f s" % (args.phase, args.shard, seconds))
    return 0


if __name__ == "__main__":
    sys.exit(main())
