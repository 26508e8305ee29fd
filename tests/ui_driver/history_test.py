#!/usr/bin/env python3
"""History, its chart, the offer cancel it leads to, Report and Help in ZelmarTovani.exe under
wine64, driven by zt_ui_driver.exe against the sandbox's history scenario: bea (the folder's
wallet) bought and sold pictures 30 minutes, 25 hours, 2 and 6 days ago, withdrew one offer,
keeps one open (a real half-signed trade on one of her coins) and has another user's offer
on her listing. The expected rows are written out here from the scenario, not read from the
program's engine. Screenshots go to build/screenshots/history-*, chart-*, report*, help*."""
import json
import os
import shutil
import time
import unittest
import urllib.request

import driver_lib as lib
from driver_lib import Driver, ProgramFolder, Sandbox, screenshot, MAIN, NOTE

HISTORY = "OrvanetTovaniHistory"
CHART = "OrvanetTovaniChart"
REPORT = "OrvanetTovaniReport"
HELP = "OrvanetTovaniHelp"
OFFER_CANCEL = "OrvanetTovaniOfferCancel"
MINE = "OrvanetTovaniMine"
CURRENT_TILE = 1018
WM_MOUSEWHEEL = 0x020A
LIST, CLOSE, CANCEL_OFFER, OPEN_CHAIN, CHART_BUTTON = 1620, 1621, 1622, 1623, 1625
RANGE, MODE, SUMMARY = 1630, 1631, 1632
HISTORY_TILE, REPORT_TILE, HELP_BUTTON, STATUS, UNBIND, CONNECT = 1020, 1010, 1021, 1013, 1002, 1001
COLUMNS = ["When", "Side", "Action", "Name", "Qty", "BSV", "Who", "Txid"]
MAIN_PATH = "m/44'/236'/1'/0/0"

# The rows bea's history holds, by post id of the scenario: side, action, who, qty, satoshis.
# Others' fills count for her where she offered on the listing ("you" bought from the seller);
# others' offers on her listings show with her as the counterparty.
EXPECTED = {
    "f_meadow": ("Sell", "Sold", "Meadow", "bea / ned", "1", 8000),
    "b_meadow": ("Buy", "Offer", "Meadow", "ned / bea", "1", 8000),
    "l_meadow": ("Sell", "Listed", "Meadow", "bea", "1", 8000),
    "b_willow": ("Buy", "Offer", "Willow", "ned / bea", "1", 30000),
    "l_willow": ("Sell", "Listed", "Willow", "bea", "1", 30000),
    "b_beacon": ("Buy", "Offer", "Beacon", "bea / sam", "1", 20000),
    "oc_quarry": ("Buy", "Offer cancelled", "Quarry", "bea / sam", "", 0),
    "b_quarry": ("Buy", "Offer", "Quarry", "bea / sam", "1", 12000),
    "f_lantern": ("Buy", "Bought", "Lantern", "you / sam", "1", 15000),
    "b_lantern": ("Buy", "Offer", "Lantern", "bea / sam", "1", 15000),
    "f_orchard": ("Sell", "Sold", "Orchard", "bea / ned", "1", 25000),
    "b_orchard": ("Buy", "Offer", "Orchard", "ned / bea", "1", 25000),
    "l_orchard": ("Sell", "Listed", "Orchard", "bea", "1", 25000),
    "f_harbour": ("Buy", "Bought", "Harbour", "you / sam", "1", 40000),
    "b_harbour": ("Buy", "Offer", "Harbour", "bea / sam", "1", 40000),
}
# Fills: sells come in, buys go out. Ages 30 minutes, 2 days (in); 25 hours, 6 days (out).
SUMMARIES = {
    "24 hours": (8000, 0),
    "7 days": (33000, 55000),
    "30 days": (33000, 55000),
    "90 days": (33000, 55000),
    "All": (33000, 55000),
}


def history_layout(w, h):
    """Where the History window's controls go for a client of w x h, as (x, y, width, height)."""
    lw, lh = max(w - 32, 80), max(h - 114, 80)
    y = 52 + lh + 10
    return {1624: (16, 12, lw, 36), LIST: (16, 52, lw, lh), CANCEL_OFFER: (16, y, 140, 34),
            OPEN_CHAIN: (166, y, 140, 34), CHART_BUTTON: (316, y, 120, 34), CLOSE: (446, y, 120, 34)}


def chart_layout(w, h):
    pw, ph = max(w - 32, 80), max(h - 158, 80)
    return {SUMMARY: (16, 48, pw, 28), 1633: (16, 80, pw, ph), 1634: (16, ph + 90, 120, 34)}


REPORT_LAYOUT = {1701: (16, 56, 520, 160), 1702: (16, 230, 150, 34), 1703: (176, 230, 120, 34)}


def bsv(sats):
    sign = "-" if sats < 0 else ""
    return "%s%d.%08d" % (sign, abs(sats) // 100000000, abs(sats) % 100000000)


def summary_text(sats_in, sats_out):
    return "In  %s BSV     Out  %s BSV     Gross  %s BSV" % (bsv(sats_in), bsv(sats_out), bsv(sats_in - sats_out))


def expected_rows(info):
    posts = {p["id"]: p for p in info["book"]["posts"]}
    rows = []
    for pid, (side, action, name, who, qty, sats) in EXPECTED.items():
        p = posts[pid]
        when = time.strftime("%Y-%m-%d %H:%M", time.localtime(p["ts"]))
        rows.append((p["ts"], p["txid"], [when, side, action, name, qty, bsv(sats) if sats > 0 else "-", who,
                                          p["txid"]]))
    rows.sort(key=lambda r: (r[0], r[1]), reverse=True)
    return [r[2] for r in rows]


class HistoryCase(unittest.TestCase):
    """One run of the program on bea's folder, step by step."""

    @classmethod
    def setUpClass(cls):
        if not lib.program_built():
            raise unittest.SkipTest("ZelmarTovani.exe is not part of the build")
        cls.sb = Sandbox(lib.OPTS.sandbox_run)
        cls.info = cls.sb.call("POST", "reset", {"scenario": "history"})
        cls.woc = dict(e.split("=", 1) for e in cls.sb.endpoints.split(","))["woc"]
        cls.folder = ProgramFolder(cls.sb, "history", "zt-history-", wallet="bea", kelvo_script="approve demo\n" * 4)
        cls.d = Driver()
        try:
            cls.folder.start(cls.d)
            cls.d.ok("wait-window", MAIN, 60)
            # The first load ends on the book's count, or on the alert that bea's listing has an offer.
            cls.d.ok("wait-text", MAIN, STATUS, 90, "listing")
            cls.d.ok("wait-text", MAIN, CONNECT, 60, "Connected")
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.d.send("wait-exit", 0).startswith("error"):
            cls.d.send("close", MAIN)
            cls.d.send("wait-exit", 10)
        cls.d.close()
        cls.folder.remove()

    # --- helpers ---

    def post(self, pid):
        return next(p for p in self.info["book"]["posts"] if p["id"] == pid)

    def bea(self):
        return next(w for w in self.info["wallets"] if w["name"] == "bea")

    def tx(self, txid):
        with urllib.request.urlopen(self.woc + "/tx/" + txid, timeout=30) as r:
            return json.loads(r.read().decode())

    def url_lines(self):
        if not os.path.exists(self.folder.url_log):
            return []
        with open(self.folder.url_log) as f:
            return f.read().splitlines()

    def note_text(self, seconds=10):
        self.d.ok("wait-window", NOTE, seconds)
        return self.d.text(NOTE, 1301)

    def close_note(self):
        self.d.ok("press", NOTE, 1302)
        self.d.ok("wait-gone", NOTE, 5)

    def open_history(self, hold_ms=0):
        """Presses the tile; with hold_ms the book's answers are held back so that the tile's
        busy label shows first. The tile's labels seen before the window came."""
        seen = []
        if hold_ms:
            self.sb.call("POST", "latency", {"service": "home", "ms": hold_ms})
        try:
            self.d.ok("press", MAIN, HISTORY_TILE)
            deadline = time.time() + 90
            while self.d.send("wait-window", HISTORY, 0.2) != "ok":
                seen.append(self.d.text(MAIN, HISTORY_TILE))
                self.assertLess(time.time(), deadline, "no History window")
        finally:
            self.sb.call("POST", "latency", {"service": "home", "ms": 0})
        return seen

    def rows(self):
        count, rows = self.d.lines("rows", HISTORY, LIST)
        self.assertEqual(int(count), len(rows))
        return [r.split("\t") for r in rows]

    def row_of(self, pid):
        txid = self.post(pid)["txid"]
        return [r[7] for r in self.rows()].index(txid)

    def client(self, cls):
        f = self.d.ok("rect", cls).split()
        return int(f[4]), int(f[5])

    def check_layout(self, cls, layout):
        for control, rect in layout(*self.client(cls)).items():
            self.assertEqual([int(v) for v in self.d.ok("rect", cls, control).split()], list(rect), (cls, control))

    # --- cases, in order ---

    def test_01_history_rows(self):
        d = self.d
        label = d.text(MAIN, HISTORY_TILE)
        seen = self.open_history(hold_ms=3000)
        self.assertTrue(any(t.startswith("Wait") for t in seen), seen)
        self.assertEqual(d.text(MAIN, HISTORY_TILE), label)
        self.assertEqual(d.ok("title", HISTORY), "History")
        self.assertEqual(d.lines("columns", HISTORY, LIST)[1], COLUMNS)
        self.assertEqual(self.rows(), expected_rows(self.info))
        self.assertIn("History loaded", d.text(MAIN, STATUS))
        self.assertEqual(d.ok("rect", HISTORY).split()[2:4], ["810", "430"])
        self.check_layout(HISTORY, history_layout)
        d.ok("resize", HISTORY, 1000, 600)
        self.check_layout(HISTORY, history_layout)
        d.ok("resize", HISTORY, 810, 430)
        screenshot(d, HISTORY, "history-rows")

    def test_02_open_on_chain(self):
        d = self.d
        d.ok("pick", HISTORY, LIST, -1)
        d.ok("press", HISTORY, OPEN_CHAIN)
        self.assertEqual(self.note_text(), "Pick a row.")
        self.assertEqual(d.ok("title", NOTE), "History")
        screenshot(d, NOTE, "history-pick-a-row")
        self.close_note()
        self.assertEqual(self.url_lines(), [])
        explorer = "https://whatsonchain.com/tx/"
        row = self.row_of("f_orchard")
        d.ok("pick", HISTORY, LIST, row)
        d.ok("press", HISTORY, OPEN_CHAIN)
        for _ in range(50):
            if self.url_lines():
                break
            time.sleep(0.1)
        self.assertEqual(self.url_lines(), [explorer + self.post("f_orchard")["txid"]])
        row = self.row_of("l_willow")
        d.ok("pick", HISTORY, LIST, row)
        d.ok("dblclick", HISTORY, LIST, row)
        for _ in range(50):
            if len(self.url_lines()) == 2:
                break
            time.sleep(0.1)
        self.assertEqual(self.url_lines()[1:], [explorer + self.post("l_willow")["txid"]])
        self.assertEqual(d.send("wait-window", NOTE, 0.5), "error timeout")

    def test_03_chart(self):
        d = self.d
        d.ok("press", HISTORY, CHART_BUTTON)
        d.ok("wait-window", CHART, 10)
        self.assertEqual(d.ok("title", CHART), "History chart")
        sel, ranges = d.lines("combo", CHART, RANGE)
        self.assertEqual((sel, ranges), ("4", list(SUMMARIES)))
        self.assertEqual(d.lines("combo", CHART, MODE), ("0", ["Line", "Bar"]))
        self.assertEqual(d.text(CHART, SUMMARY), summary_text(*SUMMARIES["All"]))
        self.assertEqual(d.ok("rect", CHART).split()[2:4], ["720", "480"])
        self.check_layout(CHART, chart_layout)
        for index, name in enumerate(SUMMARIES):
            d.ok("select", CHART, RANGE, index)
            want = summary_text(*SUMMARIES[name])
            self.assertEqual(d.ok("wait-text", CHART, SUMMARY, 5, want), want, name)
        for range_index, range_name in [(4, "all"), (0, "24h")]:
            d.ok("select", CHART, RANGE, range_index)
            for mode_index, mode in [(0, "line"), (1, "bar")]:
                d.ok("select", CHART, MODE, mode_index)
                time.sleep(0.3)
                screenshot(d, CHART, "chart-%s-%s" % (range_name, mode))
        d.ok("press", CHART, 1634)
        d.ok("wait-gone", CHART, 5)
        self.assertEqual(d.ok("count", HISTORY), "1")  # History stays

    def test_04_cancel_refused_on_a_closed_row(self):
        d = self.d
        d.ok("pick", HISTORY, LIST, -1)
        d.ok("press", HISTORY, CANCEL_OFFER)
        self.assertEqual(self.note_text(), "Pick an open offer to cancel.")
        self.close_note()
        for pid in ("b_quarry", "f_lantern", "b_willow"):  # withdrawn, a fill, another user's offer
            d.ok("pick", HISTORY, LIST, self.row_of(pid))
            d.ok("press", HISTORY, CANCEL_OFFER)
            self.assertEqual(self.note_text(), "That row is not an open offer of yours.", pid)
            self.close_note()
        self.assertEqual(d.ok("count", HISTORY), "1")

    def test_05_cancel_refused_while_busy(self):
        d = self.d
        self.sb.call("POST", "latency", {"service": "home", "ms": 6000})
        try:
            d.ok("press", MAIN, 1005)
            self.assertTrue(d.ok("wait-text", MAIN, 1005, 5, "Wait").startswith("Wait"))
            d.ok("pick", HISTORY, LIST, self.row_of("b_beacon"))
            d.ok("press", HISTORY, CANCEL_OFFER)
            self.assertEqual(self.note_text(), "Already working...")
            self.close_note()
            self.assertEqual(d.ok("count", HISTORY), "1")
            self.assertEqual(d.ok("count", OFFER_CANCEL), "0")
        finally:
            self.sb.call("POST", "latency", {"service": "home", "ms": 0})
        self.assertEqual(d.ok("wait-text", MAIN, 1005, 60, "Refresh"), "Refresh")

    def test_05b_listings_and_offers(self):
        """bea's listings with the offers waiting on them and her open offer, as cards; the wheel
        moves the cards 40 px a notch and stops at both ends."""
        d = self.d
        d.ok("wait-text", MAIN, 1005, 60, "Refresh")
        self.assertEqual(d.text(MAIN, CURRENT_TILE), "Current")
        d.ok("press", MAIN, CURRENT_TILE)
        d.ok("wait-window", MINE, 90)
        self.assertEqual(d.text(MAIN, CURRENT_TILE), "Current")
        self.assertEqual(d.ok("title", MINE), "Listings & Offers")
        screenshot(d, MINE, "listings-offers-driver")
        # Two cards fit, so the bar is disabled (Wine then reports no scroll range); the wheel's
        # 40-px steps over a longer list are checked by the window's own tests.
        answer = d.send("scroll", MINE)
        pos, low, high, page = [int(v) for v in answer[3:].split()] if answer.startswith("ok") else (0, 0, 0, 1)
        self.assertEqual((pos, low), (0, 0))
        if high - page + 1 > 0:
            down = (-120 & 0xFFFF) << 16
            d.ok("post", MINE, WM_MOUSEWHEEL, down, 0)
            time.sleep(0.3)
            self.assertEqual(int(d.ok("scroll", MINE).split()[0]), min(40, high - page + 1))
            screenshot(d, MINE, "listings-offers-driver-scrolled")
            d.ok("post", MINE, WM_MOUSEWHEEL, 120 << 16, 0)
            d.ok("post", MINE, WM_MOUSEWHEEL, 120 << 16, 0)
            time.sleep(0.3)
            self.assertEqual(int(d.ok("scroll", MINE).split()[0]), 0)
        d.ok("close", MINE)
        d.ok("wait-gone", MINE, 5)

    def test_06_cancel_the_open_offer(self):
        d = self.d
        bea = self.bea()
        coin = bea["coins"][0]["outpoints"][1]
        main_address = bea["coins"][0]["address"]
        state = self.sb.call("GET", "state")
        self.assertIn(coin, ["%s_%d" % (u["txid"], u["vout"]) for u in state["utxos"][main_address]])
        before = {a["txid"] for a in state["accepted"]}
        d.ok("pick", HISTORY, LIST, self.row_of("b_beacon"))
        d.ok("press", HISTORY, CANCEL_OFFER)
        d.ok("wait-window", OFFER_CANCEL, 10)
        d.ok("wait-gone", HISTORY, 5)
        self.assertEqual(d.ok("title", OFFER_CANCEL), "Cancel offer")
        screenshot(d, OFFER_CANCEL, "history-offer-cancel")
        d.ok("press", OFFER_CANCEL, 1810)
        d.ok("wait-gone", OFFER_CANCEL, 5)
        text = self.note_text(90)
        screenshot(d, NOTE, "history-offer-cancelled")
        self.close_note()
        self.assertTrue(text.startswith("success"), text)
        self.assertIn("went back to your main address", text)
        # The sandbox: the offer's coin is spent by a new transaction paying it back to bea.
        state = self.sb.call("GET", "state")
        self.assertNotIn(coin, ["%s_%d" % (u["txid"], u["vout"]) for u in state["utxos"].get(main_address, [])])
        new = [a["txid"] for a in state["accepted"] if a["txid"] not in before]
        backs = []
        for txid in new:
            tx = self.tx(txid)
            if any("%s_%d" % (i["txid"], i["vout"]) == coin for i in tx["vin"]):
                backs.append(tx)
        self.assertEqual(len(backs), 1, new)
        self.assertEqual(len(backs[0]["vin"]), 1)
        paid = [(o["scriptPubKey"].get("addresses", [None])[0], round(o["value"] * 1e8)) for o in backs[0]["vout"]]
        self.assertEqual(len(paid), 1)
        self.assertEqual(paid[0][0], main_address)
        self.assertGreater(paid[0][1], 60000 - 1000)
        self.assertIn(backs[0]["txid"], text)
        # A new load shows the withdrawal, and the offer is no longer open.
        d.ok("wait-text", MAIN, 1005, 60, "Refresh")
        self.open_history()
        rows = self.rows()
        self.assertEqual(len(rows), len(EXPECTED) + 1)
        cancel = rows[0]
        self.assertEqual(cancel[1:4] + cancel[6:7], ["Buy", "Offer cancelled", "Beacon", "bea / sam"])
        d.ok("pick", HISTORY, LIST, self.row_of("b_beacon"))
        d.ok("press", HISTORY, CANCEL_OFFER)
        self.assertEqual(self.note_text(), "That row is not an open offer of yours.")
        self.close_note()
        screenshot(d, HISTORY, "history-after-cancel")
        d.ok("press", HISTORY, CLOSE)
        d.ok("wait-gone", HISTORY, 5)

    def test_07_report_bound(self):
        d = self.d
        state = self.sb.call("GET", "state")
        self.sb.call("DELETE", "log")
        status = d.text(MAIN, STATUS)
        tile = d.text(MAIN, REPORT_TILE)
        d.ok("press", MAIN, REPORT_TILE)
        d.ok("wait-window", REPORT, 10)
        self.assertEqual(d.ok("title", REPORT), "Report")
        self.check_layout(REPORT, lambda w, h: REPORT_LAYOUT)
        report = "The listing Willow shows someone else's picture.\\nPlease look at it."
        d.ok("set-text", REPORT, 1701, report)
        screenshot(d, REPORT, "report")
        d.ok("press", REPORT, 1702)
        self.assertEqual(self.note_text(), "Connect Kelvo")
        self.assertEqual(d.ok("title", NOTE), "Report")
        screenshot(d, NOTE, "report-connect-kelvo")
        self.close_note()
        self.assertEqual(d.text(REPORT, 1701), report.replace("\\n", "\r\n"))
        self.assertEqual(d.ok("count", REPORT), "1")
        self.assertEqual(d.text(MAIN, REPORT_TILE), tile)
        self.assertEqual(d.ok("enabled", MAIN, 1005), "1")  # no busy state
        self.assertEqual(d.text(MAIN, STATUS), status)
        time.sleep(1)
        self.assertEqual(self.sb.call("GET", "state"), state)
        sent = [e for e in self.sb.call("GET", "log")["requests"] if e.get("method") == "POST"]
        self.assertEqual(sent, [])
        d.ok("press", REPORT, 1703)
        d.ok("wait-gone", REPORT, 5)

    def test_08_report_without_a_wallet(self):
        d = self.d
        d.ok("press", MAIN, UNBIND)
        self.assertEqual(d.ok("wait-text", MAIN, 1003, 10, "not connected"), "not connected")
        d.ok("press", MAIN, REPORT_TILE)
        d.ok("wait-window", REPORT, 10)
        d.ok("set-text", REPORT, 1701, "A report nobody can send.")
        d.ok("press", REPORT, 1702)
        self.assertEqual(self.note_text(), "Connect Kelvo and publish a paymail first.")
        screenshot(d, NOTE, "report-no-wallet")
        self.close_note()
        screenshot(d, REPORT, "report-no-wallet-window")
        self.assertEqual(d.text(REPORT, 1701), "A report nobody can send.")
        d.ok("close", REPORT)
        d.ok("wait-gone", REPORT, 5)

    def test_09_help(self):
        d = self.d
        d.ok("press", MAIN, HELP_BUTTON)
        d.ok("wait-window", HELP, 10)
        self.assertEqual(d.ok("title", HELP), "How Zelmar Tovani works")
        d.ok("press", MAIN, REPORT_TILE)  # another window comes in front of Help
        d.ok("wait-window", REPORT, 10)
        time.sleep(0.5)
        self.assertEqual(d.ok("foreground"), REPORT)
        d.ok("press", MAIN, HELP_BUTTON)
        time.sleep(0.5)
        self.assertEqual(d.ok("count", HELP), "1")
        self.assertEqual(d.ok("foreground"), HELP)
        d.ok("post", HELP, 0x100, 0x1B, 0x00010001)  # Escape, through the program's own loop
        d.ok("post", HELP, 0x101, 0x1B, 0xC0010001)
        time.sleep(0.5)
        self.assertEqual(d.ok("count", HELP), "1")
        # The last card's border is its last row that differs from the window colour.
        f = d.ok("rect", HELP).split()
        width, height = int(f[4]), int(f[5])
        self.assertEqual(width, 780)
        background = d.ok("pixel", HELP, 10, height - 2)
        column = [d.ok("pixel", HELP, 60, y) for y in range(height - 90, height - 50)]
        last_card_row = max(i for i, c in enumerate(column) if c != background) + height - 90
        self.assertEqual(height - (last_card_row + 1), 68)
        close = [int(v) for v in d.ok("rect", HELP, 1801).split()]
        self.assertEqual(close, [(width - 120) // 2, height - 52, 120, 36])
        screenshot(d, HELP, "help")
        d.ok("press", HELP, 1801)
        d.ok("wait-gone", HELP, 5)
        d.ok("close", REPORT)
        d.ok("wait-gone", REPORT, 5)


if __name__ == "__main__":
    lib.run_tests()
