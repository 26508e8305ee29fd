#!/usr/bin/env python3
"""The listings list of ZelmarTovani.exe against the sandbox's book_view scenario, in one run of
the program on a cold content cache: the rows and their columns, each filter and the count, the
seller filter, the selection across reloads, the thumbnails and what they cost at the sandbox,
both empty states and the offer alert. Screenshots go to build/screenshots/book-*.png."""
import re
import shutil
import time
import unittest

import driver_lib as lib
from driver_lib import Driver, ProgramFolder, Sandbox, screenshot, unescape, MAIN

LIST, KIND, SELLER, STATUS, SEARCH, COUNT, DETAILS, LINE = 1007, 1024, 1025, 1026, 1023, 1028, 1015, 1013
# The status line shows its text without the trailing points.
BOOK_TEXT = r"^Book: (\d+) listings?\. Double-click a row for the list tx$"
ALERT = "Someone offered on your listing"
LVS_SHAREIMAGELISTS = 0x40
GHOST = "ab" * 32
# Names of the live rows in book order (newest first), and of every row the book keeps.
LIVE = ["Ghost", "Demo's own piece", "sketch in small letters", "Pat's note", "Giant", "Poem", "SLY", "Sunrise"]
ALL = ["Ghost", "Demo's own piece", "Taken down", "Unpaid sketch", "Withdrawn sketch", "Old sketch",
       "sketch in small letters", "Pat's note", "Giant", "Poem", "SLY", "Sunrise"]


class BookViewCase(unittest.TestCase):
    """Ordered steps over one run; each leaves the filters at their defaults."""

    @classmethod
    def setUpClass(cls):
        if not lib.program_built():
            raise unittest.SkipTest("ZelmarTovani.exe is not part of the build")
        cls.sb = Sandbox(lib.OPTS.sandbox_run)
        cls.info = cls.sb.call("POST", "reset", {"scenario": "book_view"})
        cls.sb.call("DELETE", "faults")
        # The pictures' contents answer late, so that the first rows are seen before their images.
        for wallet, index in (("sally", 0), ("sally", 1)):
            txid = cls.origin(wallet, index).split("_")[0]
            cls.sb.call("POST", "fault", {"service": "woc", "kind": "late", "delay_ms": 3000, "count": 20,
                                          "prefix": "/v1/bsv/main/tx/" + txid})
        cls.folder = ProgramFolder(cls.sb, "book_view", "zt-book-view-", wallet="demo")
        cls.d = Driver()
        cls.folder.start(cls.d)
        cls.d.ok("wait-window", MAIN, 60)

    @classmethod
    def tearDownClass(cls):
        if cls.d.send("wait-exit", 0).startswith("error"):
            cls.d.send("close", MAIN)
            cls.d.send("wait-exit", 10)
        cls.d.close()
        cls.sb.call("DELETE", "faults")
        cls.folder.remove()

    @classmethod
    def origin(cls, wallet, index):
        w = [w for w in cls.info["wallets"] if w["name"] == wallet][0]
        return [o for p in w["pictures"] for o in p["origins"]][index]

    def rows(self):
        return [r.split("\t") for r in self.d.lines("rows", MAIN, LIST)[1]]

    def names(self):
        """Each row's name, or its ticker when it has no name (a token)."""
        return [r[1] or r[2] for r in self.rows()]

    def images(self):
        return dict(zip(self.names(), [int(v) for v in self.d.lines("images", MAIN, LIST)[1]]))

    def count_label(self):
        return self.d.text(MAIN, COUNT)

    def choose(self, combo, item):
        self.d.ok("select", MAIN, combo, item)
        # The selection change is posted: a sent probe may overtake it, a short wait does not.
        time.sleep(0.4)
        self.d.ok("probe", MAIN, 2000)

    def search(self, text):
        self.d.ok("type", MAIN, SEARCH, "\\b" * 40 + text)

    def selected_txid(self):
        lines = unescape(self.d.text(MAIN, DETAILS)).split("\r\n")
        return lines[2] if len(lines) == 3 else ""

    def last_request(self):
        log = self.sb.call("GET", "log")["requests"]
        return (log[-1]["n"] if log else 0), any(e["status"] is None for e in log), log

    def settle(self, quiet=1.0, seconds=60):
        """Until the sandbox has seen no request for a while and answered every one."""
        last, since, deadline = None, time.time(), time.time() + seconds
        while time.time() < deadline:
            n, pending, _ = self.last_request()
            if (n, pending) != last:
                last, since = (n, pending), time.time()
            elif not pending and time.time() - since >= quiet:
                return
            time.sleep(0.2)
        self.fail("the sandbox never went quiet")

    def reload(self):
        """Refresh, and wait until a book request made after the press has been answered and handled
        (a silent reload already on its way takes the press's place)."""
        before = self.last_request()[0]
        self.d.ok("press", MAIN, 1005)
        deadline = time.time() + 40
        while not any(e["n"] > before and e["path"].startswith("/qx/oracle/") for e in self.last_request()[2]):
            self.assertLess(time.time(), deadline, "no book request after Refresh")
            time.sleep(0.2)
        self.settle()
        self.assertEqual(self.d.ok("wait-text", MAIN, 1005, 10, "Refresh"), "Refresh")
        text = unescape(self.d.ok("wait-text", MAIN, LINE, 10, "Book: "))
        self.assertTrue(re.match(BOOK_TEXT, text), text)

    def content_requests(self, txid):
        """The requests that read an inscription's content out of its transaction or the index."""
        log = self.sb.call("GET", "log")["requests"]
        tx = "/v1/bsv/main/tx/" + txid
        paths = {tx, tx + "/hex", tx + "/raw"}
        return [e for e in log if e["path"] in paths or e["path"].startswith(("/content/" + txid,
                                                                              "/api/files/inscriptions/" + txid))]

    def test_01_rows_then_thumbnails(self):
        d = self.d
        text = unescape(d.ok("wait-text", MAIN, LINE, 90, "Book: "))
        self.assertEqual(text, "Book: 8 listings. Double-click a row for the list tx")
        first = self.images()
        self.assertEqual(list(first), LIVE)
        self.assertEqual(first["Sunrise"], 0)
        self.assertEqual(first["SLY"], 0)
        deadline = time.time() + 30
        while time.time() < deadline:
            got = self.images()
            if got["Sunrise"] and got["SLY"]:
                break
            time.sleep(0.5)
        self.assertNotEqual(got["Sunrise"], 0, got)
        self.assertNotEqual(got["SLY"], 0, got)
        self.assertNotEqual(got["Sunrise"], got["SLY"])
        print("\nimages after the prefetch:", got)
        for blank in ("Poem", "Giant", "Ghost", "Pat's note", "sketch in small letters", "Demo's own piece"):
            self.assertEqual(got[blank], 0, blank)
        style = int(d.ok("style", MAIN, LIST), 16)
        self.assertTrue(style & LVS_SHAREIMAGELISTS, hex(style))
        self.search("sally")  # the rows with pictures, in view together
        self.assertEqual(self.names(), ["sketch in small letters", "SLY", "Sunrise"])
        screenshot(d, MAIN, "book-thumbnails")
        self.search("")

    def test_02_columns(self):
        rows = {r[1] or r[2]: r for r in self.rows()}
        self.assertEqual(rows["Sunrise"][2:], ["", "sunrise in png", "sally", "1", "0.00050000", rows["Sunrise"][7],
                                               "live"])
        self.assertRegex(rows["Sunrise"][7], r"\d")
        self.assertEqual(rows["SLY"][2], "SLY")
        self.assertEqual(rows["SLY"][5], "300")
        self.assertEqual(rows["Pat's note"][4], "pat")
        self.assertEqual(rows["Ghost"][6], "0.00006000")
        self.assertEqual(self.count_label(), "8 listings")

    def test_03_filters_and_counts(self):
        cases = [  # (combo, item, names shown, count label)
            (KIND, 1, ["SLY"], "1 listing"),
            (KIND, 2, [n for n in LIVE if n != "SLY"], "7 listings"),
            (STATUS, 1, ALL, "12 listings"),
            (STATUS, 2, ["Old sketch"], "1 listing"),
            (STATUS, 3, ["Taken down", "Unpaid sketch", "Withdrawn sketch"], "3 listings"),
        ]
        for combo, item, want, label in cases:
            self.choose(combo, item)
            self.assertEqual(self.names(), want, (combo, item))
            self.assertEqual(self.count_label(), label)
            self.choose(combo, 0)
        statuses = {}
        self.choose(STATUS, 1)
        for r in self.rows():
            statuses[r[1] or r[2]] = r[8]
        self.choose(STATUS, 0)
        self.assertEqual(statuses["Taken down"], "force_cancelled")
        self.assertEqual(statuses["Unpaid sketch"], "cancelled")
        self.assertEqual(statuses["Withdrawn sketch"], "cancelled")
        self.assertEqual(statuses["Old sketch"], "expired")
        self.assertNotIn("Open sea", statuses)  # sold: the book keeps no row

    def test_04_search(self):
        for typed, want in [("   ", LIVE), ("SKETCH", ["sketch in small letters"]), ("sunrise IN", ["Sunrise"]),
                            ("PAT SELLS", ["Pat's note"])]:
            self.search(typed)
            self.assertEqual(self.names(), want, typed)
        self.search("")
        self.assertEqual(self.names(), LIVE)

    def test_05_seller_combo(self):
        sel, items = self.d.lines("combo", MAIN, SELLER)
        self.assertEqual(sel, "0")
        self.assertEqual(items, ["All sellers", "Sally", "bruno", "demo", "pat", "sally"])
        for item, want in [(1, ["sketch in small letters"]), (5, ["SLY", "Sunrise"]), (4, ["Pat's note"]),
                           (3, ["Demo's own piece"])]:
            self.choose(SELLER, item)
            self.assertEqual(self.names(), want, items[item])
        self.choose(SELLER, 2)  # bruno, kept across a reload
        self.reload()
        self.assertEqual(self.d.lines("combo", MAIN, SELLER)[0], "2")
        self.assertEqual(self.names(), ["Ghost", "Giant", "Poem"])
        self.choose(SELLER, 0)

    def test_06_selection_follows_the_listing(self):
        d = self.d
        before = self.names().index("Poem")
        d.ok("select-row", MAIN, LIST, before)
        d.ok("probe", MAIN, 2000)
        poem = self.selected_txid()
        self.assertRegex(poem, r"^[0-9a-f]{64}$")
        self.sb.call("POST", "book-post", {"id": "newer", "mine": True})
        self.reload()
        names = self.names()
        self.assertEqual(names[0], "Newer listing")
        self.assertEqual(names.index("Poem"), before + 1)
        self.assertEqual(int(d.ok("selected", MAIN, LIST)), before + 1)
        self.assertEqual(self.selected_txid(), poem)
        # Filtered out, the listing has no item; shown again, it is selected again.
        self.choose(KIND, 1)
        self.assertEqual(d.ok("selected", MAIN, LIST), "-1")
        self.choose(KIND, 0)
        self.assertEqual(int(d.ok("selected", MAIN, LIST)), before + 1)

    def test_07_gone_seller_and_selection(self):
        d = self.d
        items = d.lines("combo", MAIN, SELLER)[1]
        self.choose(SELLER, items.index("pat"))
        self.assertEqual(self.names(), ["Pat's note"])
        d.ok("select-row", MAIN, LIST, 0)
        d.ok("probe", MAIN, 2000)
        self.assertNotEqual(self.selected_txid(), "")
        self.sb.call("POST", "book-post", {"id": "pat_fill", "mine": True})
        self.reload()
        sel, items = d.lines("combo", MAIN, SELLER)
        self.assertEqual(sel, "0")
        self.assertNotIn("pat", items)
        self.assertNotIn("Pat's note", self.names())
        self.assertEqual(d.ok("selected", MAIN, LIST), "-1")
        self.assertEqual(unescape(d.text(MAIN, DETAILS)), "Select a listing.")

    def test_08_thumbnails_cost_nothing_after_the_first_look(self):
        d = self.d
        failing = {"no content": GHOST, "not an image": self.origin("bruno", 0).split("_")[0],
                   "refused size": self.origin("bruno", 1).split("_")[0]}
        asked = {k: len(self.content_requests(t)) for k, t in failing.items()}
        print("\ncontent requests per failing key:", asked)
        for what, n in asked.items():
            self.assertGreater(n, 0, what)
        self.reload()
        for attempt in range(3):
            self.sb.call("DELETE", "log")
            for _ in range(5):
                d.ok("type", MAIN, SEARCH, "abcdefghij")
                d.ok("type", MAIN, SEARCH, "\\b" * 10)
            time.sleep(1.5)
            seen = self.sb.call("GET", "log")["requests"]
            if not any(e["path"].startswith("/qx/") for e in seen):
                break  # no silent reload fell into the window
        self.assertEqual(seen, [])
        self.assertEqual(self.names()[:2], ["Newer listing", "Ghost"])
        got = self.images()
        self.assertNotEqual(got["Newer listing"], 0)
        for name in ("Ghost", "Poem", "Giant"):
            self.assertEqual(got[name], 0, name)
        # The reload and the typing asked for none of the failed keys again.
        self.sb.call("DELETE", "log")
        self.reload()
        for what, txid in failing.items():
            self.assertEqual(self.content_requests(txid), [], what)

    def test_09_empty_states(self):
        d = self.d
        self.search("zzzz no such listing")
        self.assertEqual(self.names(), [])
        self.assertEqual(self.count_label(), "0 listings")
        screenshot(d, MAIN, "book-empty-filtered")
        self.search("")
        # Unbound, the window holds no book at all.
        d.ok("press", MAIN, 1002)
        self.assertEqual(d.ok("wait-text", MAIN, 1003, 10, "not connected"), "not connected")
        self.assertEqual(self.names(), [])
        self.assertEqual(self.count_label(), "0 listings")
        self.assertEqual(d.lines("combo", MAIN, SELLER)[1], ["All sellers"])
        screenshot(d, MAIN, "book-empty")
        d.ok("press", MAIN, 1001)  # the stand-in Kelvo.exe approves the wallet again
        self.assertEqual(d.ok("wait-text", MAIN, 1001, 60, "Connected"), "Connected")
        self.assertRegex(unescape(d.ok("wait-text", MAIN, LINE, 90, "Book: ")), BOOK_TEXT)
        self.assertGreater(len(self.names()), 0)

    def test_10_offer_alert(self):
        d = self.d
        self.assertNotEqual(unescape(d.text(MAIN, LINE)), ALERT)  # the offer that misses the lot counts for nothing
        x, y, w, h = [int(v) for v in d.ok("rect", MAIN, 1017).split()]
        points = [(x + 10, y + h // 2), (x + w - 10, y + h // 2), (x + w // 2, y + h - 8)]
        quiet = [d.ok("pixel", MAIN, *p) for p in points]
        self.sb.call("POST", "book-post", {"id": "hit", "mine": True})
        # The silent reload (every 30 s) finds the offer.
        self.assertEqual(unescape(d.ok("wait-text", MAIN, LINE, 45, ALERT)), ALERT)
        seen = [set() for _ in points]
        started = time.time()
        while time.time() - started < 1.2:
            for i, p in enumerate(points):
                seen[i].add(d.ok("pixel", MAIN, *p))
            time.sleep(0.05)
        for shot in range(3):
            screenshot(d, MAIN, "book-alert-%d" % shot)
        # Each point shows the tile's own gradient and the flash's.
        for i in range(len(points)):
            self.assertIn(quiet[i], seen[i], (points[i], quiet[i], seen[i]))
            self.assertGreaterEqual(len(seen[i]), 2, (points[i], quiet[i], seen[i]))
        self.reload()  # the next load says the book again
        self.assertRegex(unescape(d.text(MAIN, LINE)), BOOK_TEXT)


if __name__ == "__main__":
    lib.run_tests()
