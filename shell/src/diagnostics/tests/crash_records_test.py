"""Real crashes in child processes: the record they leave, the log line, and the handler chain."""

import json
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

CHILD = os.environ.get("MZX_CRASH_CHILD", "")
KEYS = ["version", "occurredAtMs", "thread", "message", "location", "backtrace"]
UNKNOWN = "<unknown>:0:0"
NOT_TEXT = "the failure carries no text message"
OWN_SIGNAL_HANDLER = 42
OWN_TERMINATE_HANDLER = 43
ALLOCATED_IN_HANDLER = 77
ADDRESS_LINE = re.compile(r"^ {0,3}\d+: 0x[0-9a-f]{16}$")


def signal_message(name, meaning, address=True):
    text = f"fatal signal {name} ({meaning})"
    return text + " at address 0x" if address else text


# scenario, thread, message (a prefix for signals), location, default end, own-handler end,
# a name the backtrace must show (None: addresses only)
CASES = [
    ("throw", "worker-7", "the disk is on fire", UNKNOWN, -signal.SIGABRT, OWN_TERMINATE_HANDLER,
     "throw_in_named_thread"),
    ("throw-not-exception", "main", NOT_TEXT, UNKNOWN, -signal.SIGABRT, OWN_TERMINATE_HANDLER, "main"),
    ("terminate", "main", NOT_TEXT, UNKNOWN, -signal.SIGABRT, OWN_TERMINATE_HANDLER, "main"),
    ("panic", "main", "the menu bar could not be built", None, -signal.SIGABRT, OWN_SIGNAL_HANDLER,
     "mirtolex_console::diagnostics::panic"),
    ("null", "main", signal_message("SIGSEGV", "invalid memory access") + "0000000000000000", UNKNOWN,
     -signal.SIGSEGV, OWN_SIGNAL_HANDLER, None),
    ("divide", "main", signal_message("SIGFPE", "arithmetic error"), UNKNOWN, -signal.SIGFPE,
     OWN_SIGNAL_HANDLER, None),
    ("illegal", "main", signal_message("SIGILL", "illegal instruction"), UNKNOWN, -signal.SIGILL,
     OWN_SIGNAL_HANDLER, None),
    ("bus", "main", signal_message("SIGBUS", "bus error"), UNKNOWN, -signal.SIGBUS, OWN_SIGNAL_HANDLER,
     None),
    ("abort", "main", signal_message("SIGABRT", "abort", address=False), UNKNOWN, -signal.SIGABRT,
     OWN_SIGNAL_HANDLER, None),
    ("overflow", "deep", signal_message("SIGSEGV", "invalid memory access"), UNKNOWN, -signal.SIGSEGV,
     OWN_SIGNAL_HANDLER, None),
    ("logger-lock", "main", signal_message("SIGSEGV", "invalid memory access"), UNKNOWN,
     -signal.SIGSEGV, OWN_SIGNAL_HANDLER, None),
]


class Child:
    def __init__(self, scenario, own_handlers=False, folder=None):
        self.root = tempfile.TemporaryDirectory(prefix="mzx-crash-")
        self.folder = folder or os.path.join(self.root.name, "logs")
        if folder is None:
            os.mkdir(self.folder)
        args = [CHILD, self.folder, scenario] + (["--own-handlers"] if own_handlers else [])
        self.started_ms = int(time.time() * 1000)
        done = subprocess.run(args, capture_output=True, text=True, errors="replace", timeout=60)
        self.ended_ms = int(time.time() * 1000)
        self.returncode, self.stdout, self.stderr = done.returncode, done.stdout, done.stderr

    def path(self, name):
        return os.path.join(self.folder, name)

    def record_pairs(self):
        with open(self.path("panic.json"), encoding="utf-8") as record:
            return json.load(record, object_pairs_hook=lambda pairs: pairs)

    def log_text(self):
        try:
            with open(self.path("mirtolex-console.log"), encoding="utf-8", errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def close(self):
        self.root.cleanup()


class RecordCase(unittest.TestCase):
    def setUp(self):
        self.assertTrue(CHILD, "MZX_CRASH_CHILD names the crash child")

    def run_child(self, *args, **kwargs):
        child = Child(*args, **kwargs)
        self.addCleanup(child.close)
        return child

    def assert_record(self, child, thread, message, location):
        pairs = child.record_pairs()
        self.assertEqual([key for key, _ in pairs], KEYS)
        record = dict(pairs)
        self.assertEqual(record["version"], "0.0.1")
        self.assertEqual(record["thread"], thread)
        self.assertTrue(record["message"].startswith(message), record["message"])
        self.assertEqual(record["location"], location)
        self.assertIsInstance(record["occurredAtMs"], int)
        self.assertGreaterEqual(record["occurredAtMs"], child.started_ms)
        self.assertLessEqual(record["occurredAtMs"], child.ended_ms)
        self.assertFalse(os.path.exists(child.path("panic.json.tmp")))
        self.assertTrue(record["backtrace"].endswith("\n"))
        return record


class RecordedFailures(RecordCase):
    """Each failure leaves its record and Error line; the default handlers then end the process."""

    def test_each_failure_is_recorded_and_ends_as_before(self):
        for scenario, thread, message, location, ends, _, frame in CASES:
            with self.subTest(scenario):
                child = self.run_child(scenario)
                self.assertEqual(child.returncode, ends, child.stderr)
                if location is None:
                    location = child.stdout.splitlines()[0]
                record = self.assert_record(child, thread, message, location)
                lines = record["backtrace"].splitlines()
                if frame is None:
                    for line in lines:
                        self.assertRegex(line, ADDRESS_LINE)
                else:
                    self.assertIn(frame, record["backtrace"])
                    self.assertRegex(lines[0], r"^ {3}0: 0x[0-9a-f]{16} ")
                self.assertIn(f"[mirtolex_console::diagnostics][ERROR] panic on thread '{thread}' at "
                              f"{location}: {message}", child.log_text())
                self.assertEqual(child.log_text().count("panic on thread"), 1)

    def test_a_missing_folder_is_created_with_its_parents(self):
        root = tempfile.TemporaryDirectory(prefix="mzx-crash-")
        self.addCleanup(root.cleanup)
        child = self.run_child("null", folder=os.path.join(root.name, "a", "b", "logs"))
        self.assertEqual(child.returncode, -signal.SIGSEGV)
        self.assert_record(child, "main", signal_message("SIGSEGV", "invalid memory access"), UNKNOWN)


class ChainedHandlers(RecordCase):
    """The handlers installed before the hook still run after the record is written."""

    def test_the_previous_handler_runs_after_the_record(self):
        for scenario, thread, message, location, _, own_end, _ in CASES:
            with self.subTest(scenario):
                child = self.run_child(scenario, own_handlers=True)
                self.assertEqual(child.returncode, own_end, child.stderr)
                if location is None:
                    location = child.stdout.splitlines()[0]
                self.assert_record(child, thread, message, location)

    def test_a_record_that_cannot_be_written_is_reported_and_the_chain_goes_on(self):
        root = tempfile.TemporaryDirectory(prefix="mzx-crash-")
        self.addCleanup(root.cleanup)
        blocked = os.path.join(root.name, "logs")
        with open(blocked, "w") as plain_file:
            plain_file.write("not a folder")
        for scenario, own_end in [("null", OWN_SIGNAL_HANDLER), ("throw", OWN_TERMINATE_HANDLER)]:
            with self.subTest(scenario):
                child = self.run_child(scenario, own_handlers=True, folder=blocked)
                self.assertEqual(child.returncode, own_end)
                self.assertIn(f"could not record the panic: cannot create {blocked}/panic.json.tmp: "
                              "Not a directory\n", child.stderr)


class SimultaneousFailures(RecordCase):
    """Two threads failing at once leave one whole record: the first failure's."""

    RUNS = 25

    def test_the_first_of_two_failures_wins(self):
        signal_text = signal_message("SIGSEGV", "invalid memory access")
        expected = {
            "race-panic": {"racer-a": "failure on racer-a", "racer-b": "failure on racer-b"},
            "race-signal": {"racer-a": signal_text, "racer-b": signal_text},
            "race-mixed": {"racer-a": "failure on racer-a", "racer-b": signal_text},
        }
        for scenario, messages in expected.items():
            for run in range(self.RUNS):
                with self.subTest(scenario=scenario, run=run):
                    child = self.run_child(scenario)
                    self.assertIn(child.returncode, (-signal.SIGABRT, -signal.SIGSEGV), child.stderr)
                    record = dict(child.record_pairs())
                    self.assertIn(record["thread"], messages)
                    self.assert_record(child, record["thread"], messages[record["thread"]], record["location"])
                    self.assertEqual(child.log_text().count("panic on thread"), 1)


class SignalPath(RecordCase):
    """The signal path neither allocates nor takes the logger's lock."""

    def test_the_allocation_tripwire_fires(self):
        self.assertEqual(self.run_child("armed-allocation").returncode, ALLOCATED_IN_HANDLER)

    def test_a_crash_under_the_loggers_lock_is_still_recorded(self):
        child = self.run_child("logger-lock", own_handlers=True)
        self.assertEqual(child.returncode, OWN_SIGNAL_HANDLER)
        self.assert_record(child, "main", signal_message("SIGSEGV", "invalid memory access"), UNKNOWN)
        self.assertIn("panic on thread 'main'", child.log_text())


if __name__ == "__main__":
    unittest.main()
