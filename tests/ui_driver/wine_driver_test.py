#!/usr/bin/env python3
"""Windowed runs under wine64, driven from outside by zt_ui_driver.exe in a Wine virtual
desktop (captions, a known work area; see driver_lib.py): first the driver's own commands and the Note and
Settings windows on a small host window, then ZelmarTovani.exe against the sandbox's demo
scenario when that program is built. Screenshots with ImageMagick's `import` go to
build/screenshots/<step>.png. Needs an X display (the test command runs the Windows tests
inside xvfb-run) and the program's wine prefix."""
import os
import re
import shutil
import tempfile
import time
import unittest

import driver_lib as lib
from driver_lib import (Driver, ProgramFolder, Sandbox, screenshot, wait_pixel, read_bytes, unescape, win_path,
                        HOST, NOTE, SETTINGS, MAIN)


class HostCase(unittest.TestCase):
    """The driver's reading, pressing and posting, and the secondary windows, on the host."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="zt-driver-host-")
        self.url_log = os.path.join(self.root, "urls.txt")
        self.d = Driver()
        self.d.ok("env", "LOCALAPPDATA", win_path(self.root))
        self.d.ok("env", "ZT_URL_LOG", win_path(self.url_log))
        self.d.ok("start", '"%s"' % win_path(lib.OPTS.host))
        self.d.ok("wait-window", HOST, 30)

    def tearDown(self):
        if self.d.send("wait-exit", 0).startswith("error"):
            self.d.send("close", HOST)
            self.d.send("wait-exit", 10)
        self.d.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def test_reads_controls_and_posts(self):
        d = self.d
        self.assertEqual(d.text(HOST, 1013), "data " + win_path(self.root))  # our LOCALAPPDATA, not Wine's
        sel, items = d.lines("combo", HOST, 1023)
        self.assertEqual((sel, items), ("1", ["All", "Pictures", "Tokens"]))
        _, cols = d.lines("columns", HOST, 1007)
        self.assertEqual(cols, ["Item", "Price", "Seller"])
        count, rows = d.lines("rows", HOST, 1007)
        self.assertEqual(count, "2")
        self.assertEqual(rows, ["Sally's picture\t0.0005\tsally", "SLY x300\t0.0003\tbruno"])
        d.ok("post", HOST, 0x8000 + 8, 5, 0)
        self.assertIn("app 8 5", d.ok("wait-text", HOST, 1013, 5, "app 8"))
        self.assertLess(float(d.ok("probe", HOST, 2000)), 500)
        self.assertEqual(d.ok("rect", HOST, 1050).split(), ["240", "60", "100", "34"])

    def test_notes(self):
        d = self.d
        d.ok("press", HOST, 1050)
        d.ok("wait-window", NOTE, 10)
        self.assertEqual(d.ok("title", NOTE), "Zelmar Tovani")
        self.assertEqual(d.text(NOTE, 1301), "success: the listing is posted.")
        self.assertEqual(d.text(NOTE, 1400), "txid")
        outer = [int(v) for v in d.ok("rect", NOTE).split()]
        self.assertEqual(outer[2:4], [760, 540])
        screenshot(d, NOTE, "driver-note")
        d.ok("press", NOTE, 1400)
        time.sleep(0.5)
        self.assertEqual(read_bytes(self.url_log).decode(), "https://whatsonchain.com/tx/"
                         "4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b\n")
        d.ok("press", NOTE, 1302)
        d.ok("wait-gone", NOTE, 5)
        for press, status in [(1304, "confirmed"), (1302, "not confirmed")]:
            d.ok("press", HOST, 1051)
            d.ok("wait-window", NOTE, 10)
            self.assertEqual(d.text(NOTE, 1304), "Yes")
            if press == 1304:
                screenshot(d, NOTE, "driver-note-confirm")
            d.ok("press", NOTE, press)
            self.assertEqual(d.ok("wait-text", HOST, 1013, 5, status), status)

    def test_settings_theme_and_terms(self):
        d = self.d
        d.ok("press", HOST, 1011)
        d.ok("wait-window", SETTINGS, 10)
        self.assertEqual(d.ok("title", SETTINGS), "Settings")
        sel, items = d.lines("combo", SETTINGS, 1202)
        self.assertEqual((sel, items), ("0", ["Gold-Blue", "Forest", "Rose", "Gold"]))
        screenshot(d, SETTINGS, "driver-settings")
        d.ok("select", SETTINGS, 1202, 2)
        ui_json = os.path.join(self.root, "Orvanet", "tovani", "ui.json")
        want = b'{\n  "theme": "rose"\n}'
        for _ in range(50):
            if os.path.exists(ui_json) and read_bytes(ui_json) == want:
                break
            time.sleep(0.1)
        self.assertEqual(read_bytes(ui_json), want)
        time.sleep(0.5)
        self.assertEqual(wait_pixel(d, SETTINGS, 320, 10, "#12080c"), "#12080c")  # rose slot 0
        self.assertEqual(wait_pixel(d, HOST, 680, 10, "#12080c"), "#12080c")
        screenshot(d, HOST, "driver-host-rose")
        d.ok("press", SETTINGS, 1204)
        d.ok("wait-window", NOTE, 10)
        self.assertEqual(d.ok("title", NOTE), "Terms of Use")
        terms = d.text(NOTE, 1301)
        self.assertTrue(terms.startswith("Zelmar Tovani - Terms of Use\r\n\r\nZelmar Tovani (ZT) is a first-party"))
        self.assertTrue(terms.endswith("Software is provided as-is.\r\n"))
        self.assertEqual(terms.count("\r\n\r\n"), 4)
        self.assertEqual(wait_pixel(d, NOTE, 10, 20, "#240c16"), "#240c16")  # rose caption band, slot 11
        screenshot(d, NOTE, "driver-terms-rose")
        d.ok("press", SETTINGS, 1203)
        d.ok("wait-gone", SETTINGS, 5)

    def test_close_ends_with_zero(self):
        self.d.ok("close", HOST)
        self.assertEqual(self.d.ok("wait-exit", 5), "0")


TERMS = "\r\n\r\n".join([
    "Zelmar Tovani - Terms of Use",
    "Zelmar Tovani (ZT) is a first-party Orvanet app. It links to the Kelvo wallet on this machine. ZT does not "
    "create a seed, does not hold spend keys, and is not a custodian. House paymail tovani@orvanet.net names the "
    "shop only.",
    "Listings are signed on-chain OP_RETURNs. A list pays 0.01 BSV to the house payment address (spam gate) plus "
    "1 sat to the watch oracle. Cancel does not pay another 0.01. Default expiry is four weeks.",
    "Lots stay in the seller Kelvo (reserved). The house never holds seller lots or buyer BSV. A sale is one "
    "transaction both sides sign. Offline shop = browse only.",
    "You are responsible for origin, price, and amounts you confirm. Report abuse from this app (Read me / Report). "
    "Software is provided as-is."]) + "\r\n"
BUSY_CONTROLS = [1001, 1002, 1005, 1006, 1008, 1009, 1017, 1020, 1010, 1018, 1011]
COLUMNS = ["", "Name", "Ticker", "Note", "Seller", "Qty", "Price (BSV)", "Expires", "Status"]
# The status line shows its text without the trailing point.
BOOK_TEXT = r"^Book: (\d+) listings?\. Double-click a row for the list tx$"


def main_layout(w, h):
    """Where the main window's controls go for a client of w x h, as (x, y, width, height)."""
    t = max(156, (w - 494) // 4)
    s = max(180, w - 638)
    lh = max(120, h - 542)
    y = 430 + lh
    return {
        1011: (w - 89, 26, 36, 36), 1001: (w - 126, 68, 110, 34), 1002: (w - 126, 108, 110, 34),
        1030: (64, 188, 324, 22), 1003: (64, 212, 324, 30), 1022: (396, 212, 28, 28),
        1031: (64, 269, 324, 22), 1004: (64, 293, 324, 30), 1029: (396, 293, 28, 28),
        1009: (448, 180, t, 76), 1006: (458 + t, 180, t, 76), 1017: (468 + 2 * t, 180, t, 76),
        1018: (478 + 3 * t, 180, t, 76), 1020: (448, 266, t, 76), 1008: (458 + t, 266, t, 76),
        1010: (468 + 2 * t, 266, t, 76),
        1023: (24, 358, s, 28), 1005: (w - 136, 354, 120, 36),
        1007: (16, 400, w - 32, lh), 1028: (16, 406 + lh, 220, 22),
        1021: (16, y, 186, 36), 1013: (212, y, max(80, w - 516), 36), 1032: (w - 296, y, 280, 36),
        1012: (16, h - 52, w - 32, 36),
    }


class ProgramCase(unittest.TestCase):
    """ZelmarTovani.exe on the demo scenario, step by step in one run of the program."""

    @classmethod
    def setUpClass(cls):
        if not lib.program_built():
            raise unittest.SkipTest("ZelmarTovani.exe is not part of the build")
        cls.sb = Sandbox(lib.OPTS.sandbox_run)
        cls.sb.call("POST", "reset", {"scenario": "demo"})
        cls.folder = ProgramFolder(cls.sb, "demo", "zt-driver-program-")
        cls.root, cls.data, cls.url_log = cls.folder.root, cls.folder.data, cls.folder.url_log
        # The book answers slowly at first, so that the start is seen before the first load.
        cls.sb.call("POST", "latency", {"service": "home", "ms": 4000})
        cls.d = Driver()
        cls.start_program(cls.d)
        cls.d.ok("wait-window", MAIN, 60)

    @classmethod
    def start_program(cls, driver):
        cls.folder.start(driver)

    @classmethod
    def tearDownClass(cls):
        if cls.d.send("wait-exit", 0).startswith("error"):
            cls.d.send("close", MAIN)
            cls.d.send("wait-exit", 10)
        cls.d.close()
        shutil.rmtree(cls.root, ignore_errors=True)

    def client(self):
        f = self.d.ok("rect", MAIN).split()
        return int(f[4]), int(f[5])

    def probes(self, step, seconds):
        """WM_NULL round trips while a step runs: printed for the record, none may hang."""
        count, worst, mean, hung = self.d.ok("probes", MAIN, seconds).split()
        print("\nprobes %s: %s in %.0f s, longest %s ms, mean %s ms" % (step, count, seconds, worst, mean))
        self.assertEqual(hung, "0")
        self.assertLess(float(worst), 500)
        return float(worst)

    def wait_book(self, seconds=90):
        text = unescape(self.d.ok("wait-text", MAIN, 1013, seconds, "Book: "))
        m = re.match(BOOK_TEXT, text)
        self.assertTrue(m, text)
        return int(m.group(1))

    def test_01_start(self):
        d = self.d
        self.assertEqual(d.ok("title", MAIN), "Zelmar Tovani")
        outer = [int(v) for v in d.ok("rect", MAIN).split()]
        self.assertEqual(outer[2:4], [1360, 900])
        screenshot(d, MAIN, "start")
        for control, text in [(1002, "Unbind"), (1030, "Wallet"), (1031, "Balance"), (1021, " Help & Guide"),
                              (1012, "Close")]:
            self.assertEqual(d.text(MAIN, control), text, control)
        # The first book load is still on its way: Refresh carries its "Wait" cycle.
        self.assertTrue(d.text(MAIN, 1005).startswith("Wait"), d.text(MAIN, 1005))
        self.probes("start-up (first load held back)", 1.5)
        self.assertIn(d.text(MAIN, 1001), ("Connect", "Connected"))
        self.assertEqual(d.lines("columns", MAIN, 1007)[1], COLUMNS)
        self.assertEqual(d.lines("combo", MAIN, 1024), ("0", ["All items", "Tokens", "Pictures"]))
        self.assertEqual(d.lines("combo", MAIN, 1026),
                         ("0", ["Status: Active", "Status: All", "Status: Expired", "Status: Cancelled"]))
        self.assertEqual(d.lines("combo", MAIN, 1025)[1][0], "All sellers")
        w, h = self.client()
        for control, rect in main_layout(w, h).items():
            self.assertEqual([int(v) for v in d.ok("rect", MAIN, control).split()], list(rect), control)
        self.assertEqual(d.ok("visible", MAIN, 1015), "0")
        d.ok("resize", MAIN, 600, 400)
        small = [int(v) for v in d.ok("rect", MAIN).split()]
        self.assertEqual(small[2:4], [1280, 820])
        d.ok("resize", MAIN, 1360, 900)
        self.sb.call("POST", "latency", {"service": "home", "ms": 0})

    def test_02_first_load(self):
        d = self.d
        n = self.wait_book()
        self.assertEqual(d.ok("wait-text", MAIN, 1005, 10, "Refresh"), "Refresh")
        count, rows = d.lines("rows", MAIN, 1007)
        self.assertEqual(int(count), n)
        self.assertGreaterEqual(n, 4)
        self.assertEqual(d.ok("wait-text", MAIN, 1001, 30, "Connected"), "Connected")
        self.assertNotEqual(d.text(MAIN, 1003), "not connected")
        balance = unescape(d.ok("wait-text", MAIN, 1004, 60, "BSV"))
        self.assertIn("0.00438", balance)
        sellers = d.lines("combo", MAIN, 1025)[1]
        self.assertEqual(sellers[0], "All sellers")
        screenshot(d, MAIN, "first-load")

    def test_03_second_start(self):
        d = self.d
        files = [os.path.join(self.data, "wallets.json")]
        binds = os.path.join(self.data, "binds")
        files += [os.path.join(binds, f) for f in sorted(os.listdir(binds))] if os.path.isdir(binds) else []
        before = {f: read_bytes(f) for f in files}
        d.ok("minimize", MAIN)
        self.assertEqual(d.ok("iconic", MAIN), "1")
        second = Driver()
        try:
            self.start_program(second)
            started = time.time()
            self.assertEqual(second.ok("wait-exit", 5), "0")
            self.assertLess(time.time() - started, 5.5)
        finally:
            second.close()
        for _ in range(30):
            if d.ok("iconic", MAIN) == "0":
                break
            time.sleep(0.1)
        self.assertEqual(d.ok("iconic", MAIN), "0")
        self.assertEqual({f: read_bytes(f) for f in files}, before)

    def test_04_busy(self):
        d = self.d
        self.sb.call("POST", "latency", {"service": "home", "ms": 12000})
        try:
            d.ok("press", MAIN, 1005)
            seen = set()
            deadline = time.time() + 4
            while time.time() < deadline:
                seen.add(d.text(MAIN, 1005))
                time.sleep(0.1)
            self.assertGreaterEqual(len([t for t in seen if t.startswith("Wait")]), 3, seen)
            disabled = [c for c in BUSY_CONTROLS if c != 1005 and d.ok("enabled", MAIN, c) == "0"]
            self.assertEqual(len(disabled), 10, disabled)
            screenshot(d, MAIN, "busy")
            self.probes("busy animation", 1.5)
            d.ok("command", MAIN, 1005)  # a second Refresh, past the disabled button
            self.assertTrue(d.ok("wait-text", MAIN, 1013, 5, "Already working").startswith("Already working"))
            self.assertLess(float(d.ok("probe", MAIN, 2000)), 200)
        finally:
            self.sb.call("POST", "latency", {"service": "home", "ms": 0})
        self.wait_book(60)
        self.assertEqual(d.text(MAIN, 1005), "Refresh")
        self.assertEqual(d.ok("enabled", MAIN, 1006), "1")

    def test_05_forged(self):
        d = self.d
        status = d.text(MAIN, 1013)
        rows = d.lines("rows", MAIN, 1007)
        for n in range(1, 7):
            d.ok("post", MAIN, 0x8000 + n, 0xdeadbeef, 0x12345678)
        self.assertLess(float(d.ok("probe", MAIN, 2000)), 200)
        self.assertEqual(d.text(MAIN, 1013), status)
        self.assertEqual(d.lines("rows", MAIN, 1007), rows)
        label = d.text(MAIN, 1032)
        d.ok("post", MAIN, 0x8000 + 8, 5, 0)
        time.sleep(1)
        self.assertNotEqual(d.text(MAIN, 1032), label)
        if d.send("wait-window", NOTE, 5) == "ok":
            screenshot(d, NOTE, "prompt")
            d.ok("press", NOTE, 1302)
            d.ok("wait-gone", NOTE, 5)
            self.assertFalse(os.path.exists(self.url_log))

    def test_06_reload(self):
        # Connected and idle: one silent book request per 30 s.
        self.sb.call("DELETE", "log")
        time.sleep(35)
        book = [e for e in self.sb.call("GET", "log?service=home")["requests"]
                if e["path"] == "/qx/oracle/tovani/txids"]
        self.assertIn(len(book), (1, 2), book)
        if len(book) == 2:
            self.assertAlmostEqual(book[1]["at_ms"] - book[0]["at_ms"], 30000, delta=3000)
        self.assertEqual(self.d.ok("wait-text", MAIN, 1005, 1, "Refresh"), "Refresh")  # silent: no Wait

    def test_07_connect(self):
        d = self.d
        d.ok("press", MAIN, 1001)
        self.assertIn("Already connected", d.ok("wait-text", MAIN, 1013, 5, "Already connected"))
        d.ok("press", MAIN, 1002)
        self.assertEqual(d.ok("wait-text", MAIN, 1003, 10, "not connected"), "not connected")
        self.assertEqual(d.lines("rows", MAIN, 1007)[0], "0")
        self.assertEqual(d.ok("wait-text", MAIN, 1001, 10, "Connect"), "Connect")
        d.ok("press", MAIN, 1001)  # the stand-in Kelvo.exe approves the demo wallet
        self.assertEqual(d.ok("wait-text", MAIN, 1001, 60, "Connected"), "Connected")
        self.assertNotEqual(d.text(MAIN, 1003), "not connected")
        self.wait_book(90)

    def test_08_settings(self):
        d = self.d
        d.ok("press", MAIN, 1011)
        d.ok("wait-window", SETTINGS, 10)
        screenshot(d, SETTINGS, "settings")
        d.ok("select", SETTINGS, 1202, 2)
        ui_json = os.path.join(self.data, "tovani", "ui.json")
        want = b'{\n  "theme": "rose"\n}'
        for _ in range(50):
            if os.path.exists(ui_json) and read_bytes(ui_json) == want:
                break
            time.sleep(0.1)
        self.assertEqual(read_bytes(ui_json), want)
        time.sleep(0.5)
        # Slot 0 between the filter bar and the list, slot 1 inside the wallet panel.
        self.assertEqual(wait_pixel(d, MAIN, 8, 395, "#12080c"), "#12080c")
        self.assertEqual(wait_pixel(d, MAIN, 30, 200, "#1c0c12"), "#1c0c12")
        screenshot(d, MAIN, "rose-theme")
        d.ok("press", SETTINGS, 1204)
        d.ok("wait-window", NOTE, 10)
        self.assertEqual(d.ok("title", NOTE), "Terms of Use")
        self.assertEqual(d.text(NOTE, 1301), TERMS)
        screenshot(d, NOTE, "note")
        d.ok("press", NOTE, 1302)
        d.ok("press", SETTINGS, 1203)
        d.ok("wait-gone", SETTINGS, 5)

    def test_09_close_during_held_book_request(self):
        d = self.d
        self.sb.call("POST", "latency", {"service": "home", "ms": 20000})
        try:
            d.ok("press", MAIN, 1005)
            time.sleep(1)
            d.ok("close", MAIN)
            started = time.time()
            self.assertEqual(d.ok("wait-exit", 2), "0")
            self.assertLess(time.time() - started, 2.5)
        finally:
            self.sb.call("POST", "latency", {"service": "home", "ms": 0})



if __name__ == "__main__":
    lib.run_tests()
