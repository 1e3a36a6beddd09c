#!/usr/bin/env python3
"""scripts/setup.sh against stand-ins for apt-get, dpkg-query and sudo: it installs only what
is missing, waits for another package manager's locks, and gives up on other failures. The
lock option it passes is then tried on the real apt-get with a lock this test holds."""
import fcntl
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SETUP = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "scripts",
                     "setup.sh")
LOCK_OPTION = "DPkg::Lock::Timeout="

# apt-get: logs each call; `update` says the lists' lock is held while the count file is
# above zero, and fails for another reason when told to.
FAKE_APT = """#!/usr/bin/env python3
import json, os, sys
folder = os.environ["FAKE_FOLDER"]
with open(os.path.join(folder, "calls"), "a") as f:
    f.write(json.dumps({"argv": sys.argv[1:], "frontend": os.environ.get("DEBIAN_FRONTEND"),
                        "lc_all": os.environ.get("LC_ALL"),
                        "sudo": os.environ.get("FAKE_SUDO") == "1"}) + "\\n")
if "update" in sys.argv:
    held = os.path.join(folder, "held")
    count = int(open(held).read()) if os.path.exists(held) else 0
    if count > 0:
        open(held, "w").write(str(count - 1))
        print("E: Could not get lock /var/lib/apt/lists/lock. It is held by process 1 (apt-get)",
              file=sys.stderr)
        sys.exit(100)
    if os.path.exists(os.path.join(folder, "offline")):
        print("E: Failed to fetch", file=sys.stderr)
        sys.exit(100)
"""
FAKE_DPKG_QUERY = """#!/bin/sh
# Every package is installed but those named in $FAKE_FOLDER/missing.
for p; do :; done
grep -qx "$p" "$FAKE_FOLDER/missing" 2>/dev/null && exit 1
printf 'install ok installed'
"""
FAKE_SUDO = """#!/bin/sh
FAKE_SUDO=1 exec "$@"
"""
FAKE_ID = """#!/bin/sh
[ "$1" = "-u" ] && echo "${FAKE_UID:-0}"
"""
FAKE_SLEEP = """#!/bin/sh
echo "$1" >>"$FAKE_FOLDER/sleeps"
"""


class SetupScriptTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quinlet-setup-")
        self.addCleanup(shutil.rmtree, self.folder)
        stubs = os.path.join(self.folder, "bin")
        os.mkdir(stubs)
        for name, text in (("apt-get", FAKE_APT), ("dpkg-query", FAKE_DPKG_QUERY),
                           ("sudo", FAKE_SUDO), ("id", FAKE_ID), ("sleep", FAKE_SLEEP)):
            path = os.path.join(stubs, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        self.env = dict(os.environ, FAKE_FOLDER=self.folder,
                        PATH=stubs + ":" + os.environ.get("PATH", "/usr/bin:/bin"))

    def write(self, name, text):
        with open(os.path.join(self.folder, name), "w") as f:
            f.write(text)

    def forget(self, *names):
        for name in names:
            if os.path.exists(os.path.join(self.folder, name)):
                os.remove(os.path.join(self.folder, name))

    def run_setup(self, *args, **env):
        done = subprocess.run(["bash", SETUP, *args], env=dict(self.env, **env),
                              capture_output=True, text=True, timeout=60)
        calls = []
        if os.path.exists(os.path.join(self.folder, "calls")):
            with open(os.path.join(self.folder, "calls")) as f:
                calls = [json.loads(line) for line in f]
        return done, calls

    def commands(self, calls):
        return [[a for a in c["argv"] if a != "-o" and not a.startswith(LOCK_OPTION)]
                for c in calls]

    def test_installs_what_is_missing(self):
        cases = [
            # (name, missing, args, uid, expected commands)
            ("nothing missing", [], [], "0", []),
            ("a run package", ["libtag1-dev"], [], "0",
             [["update"], ["install", "-y", "libtag1-dev"]]),
            ("a test package is left to --test", ["xvfb"], [], "0", []),
            ("a test package with --test", ["xvfb", "cmake"], ["--test"], "0",
             [["update"], ["install", "-y", "cmake", "xvfb"]]),
            ("not root goes through sudo", ["cmake"], [], "1000",
             [["update"], ["install", "-y", "cmake"]]),
        ]
        for name, missing, args, uid, expected in cases:
            with self.subTest(name):
                self.forget("calls")
                self.write("missing", "".join(p + "\n" for p in missing))
                done, calls = self.run_setup(*args, FAKE_UID=uid)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(self.commands(calls), expected)
                for call in calls:
                    timeouts = [a for a in call["argv"] if a.startswith(LOCK_OPTION)]
                    self.assertEqual(len(timeouts), 1, call)
                    self.assertGreaterEqual(int(timeouts[0][len(LOCK_OPTION):]), 300, call)
                    self.assertEqual(call["argv"][call["argv"].index(timeouts[0]) - 1], "-o")
                    self.assertEqual(call["frontend"], "noninteractive")
                    self.assertEqual(call["sudo"], uid != "0")

    def test_the_lists_lock_is_waited_for_and_other_failures_are_not(self):
        cases = [
            # (name, times the lock is found held, offline, wait, exit ok, commands, sleeps)
            ("held twice", 2, False, None, True,
             [["update"]] * 3 + [["install", "-y", "cmake"]], 2),
            ("held past the wait", 5, False, "0", False, [["update"]], 0),
            ("offline", 0, True, None, False, [["update"]], 0),
        ]
        for name, held, offline, wait, ok, expected, sleeps in cases:
            with self.subTest(name):
                self.forget("calls", "sleeps", "offline")
                self.write("missing", "cmake\n")
                self.write("held", str(held))
                if offline:
                    self.write("offline", "")
                env = {} if wait is None else {"QUINLET_APT_LOCK_WAIT": wait}
                done, calls = self.run_setup(**env)
                self.assertEqual(done.returncode == 0, ok, done.stdout + done.stderr)
                self.assertEqual(self.commands(calls), expected)
                # The lock is recognised by apt's English message.
                self.assertTrue(all(c["lc_all"] == "C" for c in calls if "update" in c["argv"]))
                slept = os.path.join(self.folder, "sleeps")
                count = 0
                if os.path.exists(slept):
                    with open(slept) as f:
                        count = len(f.read().split())
                self.assertEqual(count, sleeps)

    def test_the_real_apt_get_waits_with_that_option(self):
        apt = shutil.which("apt-get", path="/usr/bin:/bin")
        if not apt:
            self.skipTest("no apt-get on this machine")
        self.write("missing", "cmake\n")
        _, calls = self.run_setup()
        option = next(a for a in calls[-1]["argv"] if a.startswith(LOCK_OPTION))
        # A package system of its own: dpkg's lock lives beside the status file.
        root = os.path.join(self.folder, "apt")
        for sub in ("admin", "cache/archives/partial", "lists/partial", "state", "parts"):
            os.makedirs(os.path.join(root, sub))
        for name in ("admin/status", "sources.list"):
            open(os.path.join(root, name), "w").close()
        private = [f"Dir::State::status={root}/admin/status", f"Dir::Cache={root}/cache",
                   f"Dir::State={root}/state", f"Dir::State::Lists={root}/lists",
                   f"Dir::Etc::sourcelist={root}/sources.list",
                   f"Dir::Etc::sourceparts={root}/parts"]
        command = [apt] + [w for o in private for w in ("-o", o)]
        lock = open(os.path.join(root, "admin", "lock-frontend"), "w")
        fcntl.lockf(lock, fcntl.LOCK_EX)
        refused = subprocess.run(command + ["check"], capture_output=True, text=True,
                                 env=dict(os.environ, LC_ALL="C"), timeout=60)
        self.assertNotEqual(refused.returncode, 0, "the lock was not held")
        self.assertIn("Could not get lock", refused.stderr)
        started = time.monotonic()
        threading.Timer(1.5, lock.close).start()
        waited = subprocess.run(command + ["-o", option, "check"], capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(waited.returncode, 0, waited.stderr)
        self.assertGreaterEqual(time.monotonic() - started, 1.4)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
