#!/usr/bin/env python3
"""The book view's checks in ZelmarTovani.exe against the sandbox: the reserves a successful
load lets go of (and none after a failed load or while not connected), the explorer page a
double-click opens, the update check on the sandbox's product page, the list's style, and 200
reloads ending in a clean close. See driver_lib.py for the wine, desktop and driver setup."""
import json
import os
import re
import shutil
import time
import unittest

import driver_lib as lib
from driver_lib import Driver, ProgramFolder, Sandbox, screenshot, read_bytes, unescape, MAIN, NOTE

SCENARIO = "book_release"
LVS_SHAREIMAGELISTS = 0x0040
BOOK_TEXT = r"^Book: (\d+) listings?\."
LINKED = "/tovani/elsewhere"
ELSEWHERE = "https://127.0.0.1:1/download"
# What the product page may hold beside its version: links the check must never follow or open.
PAGE_WITH_LINKS = ("<html><body><nav><a href='%s'>Download</a> <a href='%s'>News</a></nav>"
                   "<p>Current Build: Version&nbsp;<b>0.004</b></p><img src='%s.png'></body></html>")


def ledger_doc(reserves):
    return {"reserves": [{"utxo": u, "origin": o, "listing": l, "exp": e} for u, o, l, e in reserves]}


def outpoint(n):
    return "%064x_0" % n


class Program:
    """One run of the program on a data folder of the scenario's wallet sally."""

    def __init__(self, sb, prefix):
        self.sb = sb
        self.folder = ProgramFolder(sb, SCENARIO, prefix, wallet="sally")
        self.d = Driver()

    def start(self):
        self.folder.start(self.d)
        self.d.ok("wait-window", MAIN, 60)

    def urls(self):
        path = self.folder.url_log
        return read_bytes(path).decode().splitlines() if os.path.exists(path) else []

    def end(self):
        if self.d.send("wait-exit", 0).startswith("error"):
            self.d.send("close", MAIN)
            self.d.send("wait-exit", 10)
        self.d.close()
        self.folder.remove()


def product_page(sb):
    return dict(part.split("=", 1) for part in sb.endpoints.split(","))["product"]


def home_paths(sb):
    return [e["path"] for e in sb.call("GET", "log?service=home")["requests"]]


class BookChecks(unittest.TestCase):
    """One run on the book_release scenario, step by step."""

    @classmethod
    def setUpClass(cls):
        if not lib.program_built():
            raise unittest.SkipTest("ZelmarTovani.exe is not part of the build")
        cls.sb = Sandbox(lib.OPTS.sandbox_run)
        cls.info = cls.sb.call("POST", "reset", {"scenario": SCENARIO})
        cls.txid = {p["id"]: p["txid"] for p in cls.info["book"]["posts"]}
        cls.sb.call("POST", "product-page", {"body": PAGE_WITH_LINKS % (LINKED, ELSEWHERE, LINKED)})
        cls.sb.call("DELETE", "log")
        cls.p = Program(cls.sb, "zt-book-checks-")
        cls.d = cls.p.d
        cls.ledger = os.path.join(cls.p.folder.data, "tovani", "reserves_demo.json")
        cls.p.start()

    @classmethod
    def tearDownClass(cls):
        cls.sb.call("DELETE", "faults")
        cls.p.end()

    def reserves(self):
        """The ledger this run starts from: one reserve for each case of the release rules."""
        t = self.txid
        return [
            (outpoint(1), "o1", t["mine_live"], 1),          # the user's live listing: stays
            (outpoint(2), "o2", t["other_live"], 2),         # found, not closed: stays
            (outpoint(3), "o3", t["mine_cancelled"], 3),     # cancelled, fee ok (own reserve): released
            (outpoint(4), "o4", t["mine_expired"], 4),       # expired: released
            (outpoint(5), "o5", t["mine_forced"], 5),        # force-cancelled: released
            (outpoint(6), "o6", t["mine_sold"], 6),          # sold, so not in the book: released
            (outpoint(7), "o7", t["other_cancelled"], 7),    # someone else's, cancelled: released
            (outpoint(8), "o8", t["other_feeless"], 8),      # feeless but reserved here: live, stays
            (outpoint(9), "o9", "ab" * 32, 9),               # a listing the chain never saw: released
            (outpoint(10), "o10", "", 10),                   # no listing yet: never looked at
        ]

    def write_ledger(self):
        os.makedirs(os.path.dirname(self.ledger), exist_ok=True)
        data = json.dumps(ledger_doc(self.reserves()), indent=2).encode()
        with open(self.ledger, "wb") as f:
            f.write(data)
        return data

    def wait_book(self, seconds=90):
        text = unescape(self.d.ok("wait-text", MAIN, 1013, seconds, "Book: "))
        self.assertTrue(re.match(BOOK_TEXT, text), text)

    def reload(self, seconds=60):
        """Refresh pressed and its load awaited (the button's "Wait" cycle ends)."""
        d = self.d
        d.ok("press", MAIN, 1005)
        d.send("wait-text", MAIN, 1005, 3, "Wait")
        self.assertEqual(d.ok("wait-text", MAIN, 1005, seconds, "Refresh"), "Refresh")

    def test_01_update_prompt(self):
        d = self.d
        d.ok("wait-window", NOTE, 60)
        self.assertEqual(d.ok("title", NOTE), "Zelmar Tovani update")
        page = product_page(self.sb)
        prompt = d.text(NOTE, 1301)
        self.assertIn(page, prompt)
        self.assertNotIn(LINKED, prompt)
        self.assertNotIn(ELSEWHERE, prompt)
        screenshot(d, NOTE, "update-prompt")
        self.assertEqual(unescape(d.ok("wait-text", MAIN, 1032, 5, "Update available")),
                         "Update available, " + page)
        d.ok("press", NOTE, 1304)  # Yes
        d.ok("wait-gone", NOTE, 10)
        d.ok("command", MAIN, 1032)  # the label, clicked while an update is there
        time.sleep(2)
        # Both ask to open the product page only. In this loopback run that page is plain http,
        # which the program never hands to a browser, so nothing is recorded; an https link of
        # the page would have been.
        self.assertEqual(self.p.urls(), [])
        paths = home_paths(self.sb)
        self.assertEqual(paths.count("/tovani/version.txt"), 1)
        self.assertFalse([p for p in paths if p.startswith(LINKED)], paths)

    def test_02_release_after_a_successful_load(self):
        d = self.d
        self.assertEqual(d.ok("wait-text", MAIN, 1001, 60, "Connected"), "Connected")
        self.wait_book()
        self.write_ledger()
        self.reload()
        t = self.txid
        staying = [r for r in self.reserves() if r[2] in (t["mine_live"], t["other_live"], t["other_feeless"], "")]
        want = ledger_doc(staying)
        got = None
        for _ in range(100):
            got = json.loads(read_bytes(self.ledger))
            if got == want:
                break
            time.sleep(0.1)
        self.assertEqual(got, want)

    def test_03_nothing_released_after_a_failed_load(self):
        d = self.d
        self.sb.call("POST", "fault", {"service": "home", "prefix": "/qx/", "count": 100000, "status": 500})
        self.sb.call("POST", "fault", {"service": "woc", "prefix": "/v1/bsv/main/", "count": 100000, "status": 500})
        try:
            before = self.write_ledger()
            self.reload()
            # A failed load brings no rows (its error text has no "error:" to show).
            self.assertEqual(unescape(d.text(MAIN, 1013)), "Book: 0 listings. Double-click a row for the list tx")
            self.assertEqual(d.lines("rows", MAIN, 1007)[0], "0")
            time.sleep(2)
            self.assertEqual(read_bytes(self.ledger), before)
        finally:
            self.sb.call("DELETE", "faults")

    def test_04_double_click_opens_the_explorer_page(self):
        d = self.d
        self.reload()
        count, rows = d.lines("rows", MAIN, 1007)
        notes = [r.split("\t")[3] for r in rows]
        self.assertIn("mine live", notes)
        item = notes.index("mine live")
        d.ok("select-item", MAIN, 1007, item)
        details = unescape(d.text(MAIN, 1015)).split("\n")
        self.assertEqual(details[-1], self.txid["mine_live"])
        seen = len(self.p.urls())
        d.ok("dblclick-item", MAIN, 1007, item)
        deadline = time.time() + 5
        while len(self.p.urls()) == seen and time.time() < deadline:
            time.sleep(0.1)
        want = "https://whatsonchain.com/tx/" + self.txid["mine_live"].lower()
        self.assertEqual(self.p.urls()[seen:], [want])

    def test_05_nothing_released_while_not_connected(self):
        d = self.d
        d.ok("press", MAIN, 1002)  # Unbind
        self.assertEqual(d.ok("wait-text", MAIN, 1003, 20, "not connected"), "not connected")
        before = self.write_ledger()
        self.reload()
        self.wait_book()
        time.sleep(2)
        self.assertEqual(read_bytes(self.ledger), before)

    def test_06_reloads_then_close(self):
        d = self.d
        style = int(d.ok("style", MAIN, 1007), 16)
        self.assertEqual(style & LVS_SHAREIMAGELISTS, LVS_SHAREIMAGELISTS)
        self.sb.call("DELETE", "log")
        started = time.time()
        for i in range(200):
            self.reload()
            if i % 50 == 0:
                self.assertLess(float(d.ok("probe", MAIN, 2000)), 500)
        print("\n200 reloads in %.0f s" % (time.time() - started))
        loads = [p for p in home_paths(self.sb) if p == "/qx/oracle/tovani/txids"]
        self.assertGreaterEqual(len(loads), 200)
        d.ok("close", MAIN)
        self.assertEqual(d.ok("wait-exit", 10), "0")


class UpdateChecks(unittest.TestCase):
    """A run per product page: the label and whether a prompt comes; only the page is asked."""

    @classmethod
    def setUpClass(cls):
        if not lib.program_built():
            raise unittest.SkipTest("ZelmarTovani.exe is not part of the build")
        cls.sb = Sandbox(lib.OPTS.sandbox_run)

    def run_page(self, page, redirects=0):
        self.sb.call("POST", "reset", {"scenario": SCENARIO})
        self.sb.call("POST", "product-page", {"body": page, "redirects": redirects})
        self.sb.call("DELETE", "log")
        p = Program(self.sb, "zt-update-check-")
        try:
            p.start()
            deadline = time.time() + 30
            while "/tovani/version.txt" not in home_paths(self.sb) and time.time() < deadline:
                time.sleep(0.2)
            # The answer is in; a prompt would show within moments of it.
            self.assertTrue(p.d.send("wait-window", NOTE, 4).startswith("error"), "no prompt")
            label = unescape(p.d.text(MAIN, 1032))
            paths = home_paths(self.sb)
            urls = p.urls()
        finally:
            p.end()
        return label, paths, urls

    def test_same_version_gives_no_prompt(self):
        label, paths, urls = self.run_page("<p>Current Build: Version 0.003</p>")
        self.assertEqual(label, "Version 0.003")
        self.assertEqual(paths.count("/tovani/version.txt"), 1)
        self.assertEqual(urls, [])

    def test_six_redirects_give_no_prompt(self):
        label, paths, urls = self.run_page("<p>Current Build: Version 0.004</p>", redirects=6)
        self.assertEqual(label, "Version 0.003")
        self.assertEqual(paths.count("/tovani/version.txt"), 1)
        self.assertNotIn("/tovani/hop/6", paths)
        self.assertEqual(urls, [])


if __name__ == "__main__":
    lib.run_tests()
