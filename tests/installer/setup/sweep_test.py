#!/usr/bin/env python3
"""The sweeps' own machinery, where a fault of it would pass as a fault of the installer or hide one: the
copies of a prefix each run starts from, the temporaries a killed run may leave, and the ending of every
process of a prefix before it is judged."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fault_sweep as fs  # noqa: E402
import kill_sweep as ks  # noqa: E402
import prefix_checks as pc  # noqa: E402
import setup_process as sp  # noqa: E402


class Folder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="sweep-test-")
        self.addCleanup(shutil.rmtree, self.folder)
        self.prefix = os.path.join(self.folder, "prefix")

    def write(self, relative, data=b"", prefix=None):
        path = os.path.join(prefix or self.prefix, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path


class CopyTest(Folder):
    def setUp(self):
        super().setUp()
        self.write("system.reg", b"REGEDIT4\n")
        self.hidden = self.write("drive_c/Program Files/Maker/state.dat", b"data")
        replaced = self.write("drive_c/Program Files/Maker/replaced.dat", b"old")
        info = os.lstat(self.hidden)
        folder = os.path.dirname(self.hidden)
        # The layer's tables: an alias for the folder and the file, the file hidden, and an entry that no
        # longer matches its file (replaced from outside), which must not come to match in the copy.
        self.write("shortnames.txt", ("PROGRA~1\t%s/drive_c\tProgram Files\nSTATE~1.DAT\t%s\tstate.dat\n" % (
            self.prefix, folder)).encode())
        self.write("attributes.txt", ("22 %d %d %s\n22 %d %d %s\n" % (
            info.st_dev, info.st_ino, self.hidden, info.st_dev, 1, replaced)).encode())

    def test_a_copy_snapshots_as_its_original(self):
        copy = os.path.join(self.folder, "copy")
        fs.copy_prefix(self.prefix, copy)
        original = pc.Snapshot(self.prefix, sp.LEFT_OUT)
        self.assertEqual(original.entries["drive_c/Program Files"].alias, "PROGRA~1")
        self.assertEqual(original.entries["drive_c/Program Files/Maker/state.dat"].attributes & 0x2, 0x2)
        self.assertEqual(pc.differences(original, pc.Snapshot(copy, sp.LEFT_OUT)), [])
        # A copy of the copy too: the tables name the copy's own entries, not the original's.
        again = os.path.join(self.folder, "again")
        fs.copy_prefix(copy, again)
        shutil.rmtree(self.prefix)
        self.assertEqual(pc.differences(original, pc.Snapshot(again, sp.LEFT_OUT)), [])

    def test_an_entry_that_matched_no_file_matches_none_in_the_copy(self):
        copy = os.path.join(self.folder, "copy")
        fs.copy_prefix(self.prefix, copy)
        snapshot = pc.Snapshot(copy, sp.LEFT_OUT)
        self.assertEqual(snapshot.entries["drive_c/Program Files/Maker/replaced.dat"].attributes, 0x20)


class TemporariesTest(Folder):
    def test_each_kind_is_found_wherever_it_lies_and_nothing_else(self):
        left = ["undo-123/1", "system.reg.Ab12Cd", "user.reg.Xy34Zw", "shortnames.txt.tmp-Q1w2E3",
                "drive_c/Program Files/Maker/TRW1A2B.TMP", "drive_c/Program Files/Maker/.scrivane-copy-Zz9",
                "drive_c/Documents and Settings/User/Start Menu/Programs/Maker/Maker.LNK"]
        for relative in left:
            self.write(relative)
        for relative in ("system.reg", "user.reg", "drive_c/Program Files/Maker/notes.tmp",
                         "drive_c/Documents and Settings/User/Start Menu/Programs/Maker/Help.LNK"):
            self.write(relative, b"kept")
        found = ks.temporaries(self.prefix)
        self.assertEqual(sorted(path for kind, path in found),
                         sorted(["undo-123"] + left[1:]))
        self.assertEqual({kind for kind, path in found}, {kind for kind, _ in ks.TEMPORARIES})


class ProcessesTest(Folder):
    def start(self, script, session):
        env = dict(os.environ, SCRIVANE_PREFIX=self.prefix)
        process = subprocess.Popen(["sh", "-c", script], env=env, start_new_session=session)
        self.addCleanup(process.wait)
        return process

    def test_every_process_of_the_prefix_ends_whatever_its_group(self):
        os.makedirs(self.prefix)
        # A run, a child of it in a session of its own (as a started program), and a process of another
        # prefix, which stays.
        run = self.start("setsid sleep 600 & sleep 600", True)
        other = subprocess.Popen(["sleep", "600"], env=dict(os.environ, SCRIVANE_PREFIX=self.prefix + "-other"))
        self.addCleanup(other.wait)
        self.addCleanup(other.kill)
        deadline = time.monotonic() + 60
        while len(ks.prefix_processes(self.prefix)) < 3:
            self.assertLess(time.monotonic(), deadline, "the processes did not start")
        found = ks.prefix_processes(self.prefix)
        killed = ks.end_prefix_processes(self.prefix, kill=True)
        self.assertEqual(set(found) - killed, set())
        self.assertEqual(ks.prefix_processes(self.prefix), [])
        self.assertFalse(any(ks.alive(pid) for pid in found))
        self.assertIsNone(other.poll())
        self.assertEqual(run.wait(), -9)

    def test_a_clean_up_that_ends_by_itself_is_waited_for_not_killed(self):
        os.makedirs(self.prefix)
        marker = os.path.join(self.folder, "done")
        self.start("sleep 0.5; touch '%s'" % marker, True)
        self.assertEqual(ks.end_prefix_processes(self.prefix, kill=False), set())
        self.assertTrue(os.path.exists(marker))


class RangesTest(unittest.TestCase):
    def test_positions_read_as_runs(self):
        self.assertEqual(ks.ranges([1, 2, 3, 7, 9, 10]), "1-3, 7, 9-10")
        self.assertEqual(ks.ranges([4]), "4")


if __name__ == "__main__":
    unittest.main()
