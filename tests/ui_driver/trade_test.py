#!/usr/bin/env python3
"""A two-wallet trade through the real windows under wine64: the seller lists a picture and a
token lot from the List window, the buyer offers on both from the Buy window, the seller
completes both, the buyer offers on the rest and takes the offer back, the seller takes the
listing down. The two programs take turns on their own data folders. Judged by the sandbox's
state dump and the transactions themselves, not only by the texts the program shows."""
import hashlib
import json
import os
import re
import shutil
import subprocess
import time
import unittest
import urllib.error
import urllib.request

import driver_lib as lib
from driver_lib import Driver, ProgramFolder, Sandbox, screenshot, unescape, MAIN, NOTE

SCENARIO = "trade_e2e"
LIST = "OrvanetTovaniList"
BUY = "OrvanetTovaniBuy"
OFFER_CANCEL = "OrvanetTovaniOfferCancel"
COMPLETE = "OrvanetTovaniComplete"
BOOK_TEXT = r"^Book: (\d+) listings?\. Double-click a row for the list tx$"
PICTURE_NOTE = "Harbour sketch, signed"
TOKEN_NOTE = "TVN lot of a thousand"
COL_NOTE, COL_QTY, COL_STATUS = 3, 5, 8
HOUSE_FEE = 1000000
COST_GREEN = "#38cc62"
ALERT = "Someone offered on your listing"  # the status line drops the final point


# ---- transactions, read without a library: enough of the format for the checks below ----

def varint(b, i):
    n = b[i]
    if n < 0xfd:
        return n, i + 1
    size = {0xfd: 2, 0xfe: 4, 0xff: 8}[n]
    return int.from_bytes(b[i + 1:i + 1 + size], "little"), i + 1 + size


def parse_tx(hex_text):
    """{"inputs": [(txid, vout)], "outputs": [(satoshis, script bytes)]}"""
    b = bytes.fromhex(hex_text)
    i = 4
    n, i = varint(b, i)
    inputs = []
    for _ in range(n):
        txid = b[i:i + 32][::-1].hex()
        vout = int.from_bytes(b[i + 32:i + 36], "little")
        size, i = varint(b, i + 36)
        i += size + 4
        inputs.append((txid, vout))
    n, i = varint(b, i)
    outputs = []
    for _ in range(n):
        sats = int.from_bytes(b[i:i + 8], "little")
        size, i = varint(b, i + 8)
        outputs.append((sats, b[i:i + size]))
        i += size
    return {"inputs": inputs, "outputs": outputs}


B58 = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz"


def p2pkh_address(script):
    """The address of a plain pay-to-key-hash script, else None."""
    if len(script) != 25 or script[:3] != b"\x76\xa9\x14" or script[23:] != b"\x88\xac":
        return None
    body = b"\x00" + script[3:23]
    body += hashlib.sha256(hashlib.sha256(body).digest()).digest()[:4]
    n = int.from_bytes(body, "big")
    out = ""
    while n:
        n, r = divmod(n, 58)
        out = B58[r] + out
    return "1" * (len(body) - len(body.lstrip(b"\x00"))) + out


def pushes(script):
    """The data pushes of a script, in order."""
    out, i = [], 0
    while i < len(script):
        op = script[i]
        i += 1
        if 0 < op < 0x4c:
            size = op
        elif op in (0x4c, 0x4d, 0x4e):
            width = {0x4c: 1, 0x4d: 2, 0x4e: 4}[op]
            size = int.from_bytes(script[i:i + width], "little")
            i += width
        else:
            continue
        out.append(script[i:i + size])
        i += size
    return out


def post_payload(hex_text):
    """The JSON object a post carries in its data output, or None."""
    for sats, script in parse_tx(hex_text)["outputs"]:
        if sats != 0:
            continue
        for data in pushes(script):
            try:
                doc = json.loads(data.decode())
            except (UnicodeDecodeError, ValueError):
                continue
            if isinstance(doc, dict):
                return doc
    return None


def derive_addresses(mnemonic, paths):
    """The addresses of a wallet's paths, derived by the sandbox's own key code."""
    keys = "file://" + os.path.abspath(os.path.join(lib.OPTS.sandbox_dir, "lib", "keys.mjs"))
    script = ("import { deriveKey } from %s; const [m, ...p] = process.argv.slice(1); "
              "console.log(JSON.stringify(p.map(x => deriveKey(m, x).address)))" % json.dumps(keys))
    out = subprocess.run(["node", "--input-type=module", "-e", script, mnemonic] + paths, check=True,
                         capture_output=True, text=True, timeout=60).stdout
    return dict(zip(paths, json.loads(out)))


def wallet_paths():
    return ["m/44'/236'/%d'/%d/%d" % (a, c, i) for a in (1, 5, 100) for c in (0, 1) for i in range(20)]


class TradeCase(unittest.TestCase):
    """The trade in steps; each step starts the wallet it needs (the other program closes)."""

    @classmethod
    def setUpClass(cls):
        if not lib.program_built():
            raise unittest.SkipTest("ZelmarTovani.exe is not part of the build")
        cls.sb = Sandbox(lib.OPTS.sandbox_run)
        cls.sb.call("POST", "reset", {"scenario": SCENARIO})
        cls.info = cls.sb.call("GET", "scenario")
        cls.seed = cls.sb.call("GET", "state")
        cls.woc = dict(p.split("=", 1) for p in cls.sb.endpoints.split(","))["woc"]
        cls.folders = {name: ProgramFolder(cls.sb, SCENARIO, "zt-trade-%s-" % name, wallet=name)
                       for name in ("sally", "bruno")}
        cls.addr = {}
        for w in cls.info["wallets"]:
            cls.addr[w["name"]] = derive_addresses(w["mnemonic"], wallet_paths())
        cls.d = None
        cls.who = None
        cls.listings = {}   # "picture" / "tokens" -> listing txid
        cls.offers = {}     # what -> the offer post's txid
        cls.posts = 0       # posts on the book (listings, offers, fills, cancels)
        cls.listed = 0

    @classmethod
    def tearDownClass(cls):
        cls.stop_program()
        for f in cls.folders.values():
            f.remove()

    # ---- the programs, one at a time ----

    @classmethod
    def stop_program(cls):
        if not cls.d:
            return
        if cls.d.send("wait-exit", 0).startswith("error"):
            cls.d.send("close", MAIN)
            if cls.d.send("wait-exit", 20).startswith("error"):
                cls.d.send("close", MAIN)
                cls.d.send("wait-exit", 10)
        cls.d.close()
        cls.d, cls.who = None, None

    def run_as(self, name):
        """The program of the wallet, started when it is not the one running; connected and
        with the book loaded."""
        if self.who == name:
            return self.d
        type(self).stop_program()
        d = Driver()
        type(self).d, type(self).who = d, name
        self.folders[name].start(d)
        d.ok("wait-window", MAIN, 60)
        self.assertEqual(d.ok("wait-text", MAIN, 1001, 60, "Connected"), "Connected")
        self.wait_book()
        return d

    def wait_book(self, seconds=90):
        """The listing count once a load has ended. A load that finds a new offer on one of the
        user's listings ends on the alert instead of the book line; the count label has it then."""
        deadline = time.time() + seconds
        while True:
            text = self.d.text(MAIN, 1013)
            if text.startswith("Book: ") or text == ALERT:
                break
            self.assertLess(time.time(), deadline, "no book load ended: " + text)
            time.sleep(0.2)
        if text == ALERT:
            m = re.match(r"^(\d+) listings?$", self.d.text(MAIN, 1028))
        else:
            m = re.match(BOOK_TEXT, text)
        self.assertTrue(m, text)
        return int(m.group(1))

    def refresh(self):
        self.d.ok("press", MAIN, 1005)
        time.sleep(0.3)
        return self.wait_book()

    # ---- the main window ----

    def rows(self):
        return [r.split("\t") for r in self.d.lines("rows", MAIN, 1007)[1]]

    def row_of(self, note):
        for i, r in enumerate(self.rows()):
            if r[COL_NOTE] == note:
                return i, r
        self.fail("no row %r in %r" % (note, self.rows()))

    def pick(self, note):
        i, r = self.row_of(note)
        self.d.ok("pick", MAIN, 1007, i)
        time.sleep(0.3)
        return r

    def note_text(self, seconds=30):
        self.d.ok("wait-window", NOTE, seconds)
        return self.d.text(NOTE, 1301)

    def close_note(self):
        self.d.ok("press", NOTE, 1302)
        self.d.ok("wait-gone", NOTE, 10)

    def expect_gone(self, cls, seconds=10):
        """The window closes; else the note or status line that says why fails the case."""
        if self.d.send("wait-gone", cls, seconds) == "ok":
            return
        why = self.d.text(NOTE, 1301) if self.d.send("wait-window", NOTE, 0) == "ok" else ""
        self.fail("%s stayed open: note %r, status %r" % (cls, why, self.d.text(MAIN, 1013)))

    def refusal(self, tile):
        """The note a tile answers with, closed again."""
        self.d.ok("press", MAIN, tile)
        text = self.note_text(10)
        self.close_note()
        return text

    def action_result(self, seconds=180):
        """The worker's answer: the note it leaves, closed; the txid of a success."""
        text = self.note_text(seconds)
        self.close_note()
        mine = self.addr[self.who].values()
        coins = {a: us for a, us in self.state()["utxos"].items() if a in mine}
        self.assertTrue(text.startswith("success"), "%s\ncoins: %s" % (text, json.dumps(coins)))
        # A block between the steps, as a trade spread over minutes would see.
        self.sb.call("POST", "mine", {})
        m = re.search(r"[0-9a-f]{64}", text)
        self.assertTrue(m, text)
        self.wait_book()
        return m.group(0)

    # ---- the sandbox ----

    def state(self):
        return self.sb.call("GET", "state")

    def raw(self, txid):
        with urllib.request.urlopen(self.woc + "/tx/%s/hex" % txid, timeout=30) as r:
            return r.read().decode().strip().strip('"')

    def spender(self, txid, vout):
        """The txid of the transaction that spent the output, None while it is unspent."""
        try:
            with urllib.request.urlopen(self.woc + "/tx/%s/%d/spent" % (txid, vout), timeout=30) as r:
                return json.loads(r.read().decode())["txid"]
        except urllib.error.HTTPError:
            return None

    def sats_at(self, state, address):
        return sum(u["satoshis"] for u in state["utxos"].get(address, []))

    def quiet(self, state):
        """What a declined confirm must leave as it was."""
        return (state["accepted"], state["utxos"], state["refused"])

    # ---- the windows ----

    def open_list(self):
        d = self.d
        d.ok("press", MAIN, 1006)
        d.ok("wait-window", LIST, 60)
        return d.lines("combo", LIST, 1501)[1]

    def post_listing(self, item, qty, price, note):
        d = self.d
        items = self.open_list()
        index = next(i for i, t in enumerate(items) if item in t)
        d.ok("select", LIST, 1501, index)
        d.ok("settext", LIST, 1502, qty)
        d.ok("settext", LIST, 1503, price)
        d.ok("settext", LIST, 1504, note)
        d.ok("press", LIST, 1505)
        self.expect_gone(LIST)
        txid = self.action_result()
        type(self).posts += 1
        type(self).listed += 1
        return txid

    def open_buy(self, note):
        self.pick(note)
        self.d.ok("press", MAIN, 1009)
        self.d.ok("wait-window", BUY, 10)

    def green_pixels(self, path):
        out = subprocess.run(["convert", path, "-fill", "black", "+opaque", COST_GREEN, "-fill", "white", "-opaque",
                              COST_GREEN, "-format", "%[fx:int(mean*w*h+0.5)]", "info:"],
                             capture_output=True, text=True, timeout=60, check=True).stdout
        return int(out.strip() or "0")

    # ---- the steps ----

    def test_1_seller_lists(self):
        d = self.run_as("sally")
        # Nothing is listed yet: the list shows its empty-book state.
        self.assertEqual(d.lines("rows", MAIN, 1007)[0], "0")
        screenshot(d, MAIN, "book-empty-book")
        items = self.open_list()
        self.assertEqual(len(items), 2, items)
        self.assertTrue(any(t.endswith("  picture") for t in items), items)
        self.assertTrue(any(t.endswith("  1000 lots") for t in items), items)
        screenshot(d, LIST, "trade-list")
        d.ok("press", LIST, 1506)
        self.expect_gone(LIST)
        self.listings["picture"] = self.post_listing("  picture", "1", "0.5", PICTURE_NOTE)
        self.listings["tokens"] = self.post_listing("  1000 lots", "1000", "1", TOKEN_NOTE)
        self.assertEqual(self.refresh(), 2)
        self.assertEqual(self.row_of(TOKEN_NOTE)[1][COL_QTY], "1000")
        screenshot(d, MAIN, "trade-seller-listed")
        # Buying one's own listing is refused.
        self.pick(PICTURE_NOTE)
        self.assertEqual(self.refusal(1009), "That is your listing. Cancel it if you want it down.")
        st = self.state()
        for what, txid in self.listings.items():
            body = post_payload(self.raw(txid))
            self.assertEqual(body["type"], "tv_list", what)
            self.assertEqual(body["pay_addr"], self.addr["sally"]["m/44'/236'/1'/0/0"])
        self.assertEqual(body["qty"], "1000")
        self.assertEqual(body["price_sats"], 100000000)
        self.assertEqual(self.sats_at(st, self.info["book"]["house"]), HOUSE_FEE * 2)
        self.assertEqual(self.sats_at(st, self.info["book"]["oracle"]), 2)

    def test_2_buyer_offers(self):
        d = self.run_as("bruno")
        self.assertEqual(self.wait_book(), 2)
        self.open_buy(PICTURE_NOTE)
        shot = screenshot(d, BUY, "trade-buy-picture")
        self.assertGreater(self.green_pixels(shot), 20)  # the cost line is green for a qty the listing has
        d.ok("press", BUY, 1602)
        self.expect_gone(BUY)
        self.offers["picture"] = self.action_result()
        type(self).posts += 1
        # The token listing: the Buy window keeps it when the picture is selected afterwards.
        self.open_buy(TOKEN_NOTE)
        d.ok("settext", BUY, 1601, "250")
        time.sleep(0.5)
        shot = screenshot(d, BUY, "trade-buy-tokens")
        self.assertGreater(self.green_pixels(shot), 20)
        d.ok("settext", BUY, 1601, "1001")
        time.sleep(0.5)
        self.assertEqual(self.green_pixels(screenshot(d, BUY, "trade-buy-too-many")), 0)
        d.ok("settext", BUY, 1601, "250")
        self.busy_post_refused()
        self.pick(PICTURE_NOTE)
        d.ok("press", BUY, 1602)
        self.expect_gone(BUY)
        self.offers["tokens"] = self.action_result()
        type(self).posts += 1
        for what in ("picture", "tokens"):
            body = post_payload(self.raw(self.offers[what]))
            self.assertEqual(body["type"], "tv_buy")
            self.assertEqual(body["listing"], self.listings[what], what)
        self.assertEqual(body["qty"], "250")
        self.assertEqual(body["pay_sats"], 25000000)

    def busy_post_refused(self):
        """A "Post offer" while the book load runs: refused, the window stays, nothing posted."""
        d = self.d
        before = self.quiet(self.state())
        self.sb.call("POST", "latency", {"service": "home", "ms": 8000})
        try:
            d.ok("press", MAIN, 1005)
            time.sleep(0.5)
            d.ok("command", BUY, 1602)
            self.assertEqual(unescape(d.ok("wait-text", MAIN, 1013, 5, "Already working")), "Already working")
            self.assertEqual(d.ok("visible", BUY, 1602), "1")
        finally:
            self.sb.call("POST", "latency", {"service": "home", "ms": 0})
        self.wait_book()
        self.assertEqual(self.quiet(self.state()), before)

    def test_3_seller_completes(self):
        if not self.complete_window_built():
            self.skipTest("the Complete window is not part of this build")
        d = self.run_as("sally")
        self.open_complete()
        screenshot(d, COMPLETE, "trade-complete")
        self.assertEqual(d.ok("rect", COMPLETE).split()[4:6], ["760", "600"])  # two cards
        # Declined: nothing changes and the window stays.
        before = self.quiet(self.state())
        d.ok("press", COMPLETE, 1611)
        self.assertEqual(self.note_text(30), "Sign the reserved lot and finish this sale?")
        screenshot(d, NOTE, "trade-complete-confirm")
        d.ok("press", NOTE, 1302)
        d.ok("wait-gone", NOTE, 10)
        time.sleep(2)
        self.assertEqual(self.quiet(self.state()), before)
        self.assertEqual(d.send("wait-window", COMPLETE, 0), "ok")
        d.ok("press", COMPLETE, 1612)
        self.expect_gone(COMPLETE)
        # The first card with signed bytes is selected when the window opens; each fill takes one.
        fills = []
        for _ in range(2):
            self.open_complete()
            d.ok("press", COMPLETE, 1611)
            self.note_text(30)
            d.ok("press", NOTE, 1304)
            self.expect_gone(COMPLETE)
            fills.append(self.action_result())
            type(self).posts += 1
        self.assertEqual(self.row_of(TOKEN_NOTE)[1][COL_QTY], "750")
        self.assertEqual(self.rows_with(PICTURE_NOTE), 0)
        pay = self.addr["sally"]["m/44'/236'/1'/0/0"]
        paid = [(v, p2pkh_address(sc)) for txid in fills for v, sc in parse_tx(self.raw(txid))["outputs"]]
        self.assertIn((50000000, pay), paid)
        self.assertIn((25000000, pay), paid)
        st = self.state()
        origin = self.info["wallets"][0]["pictures"][0]["origins"][0]
        place = next(o for o in st["origins"] if o["origin"] == origin)
        buyer_ord = self.addr["bruno"]["m/44'/236'/5'/0/0"]
        self.assertEqual((place["owner"], place["burned"], place["spent"]), (buyer_ord, False, False))
        txid, vout = place["outpoint"].split("_")
        self.assertIn({"txid": txid, "vout": int(vout), "satoshis": 1},
                      [{k: u[k] for k in ("txid", "vout", "satoshis")} for u in st["utxos"][buyer_ord]])
        self.assertEqual(self.token_sum(st, "bruno"), 250)
        self.assertEqual(self.token_sum(st, "sally"), 750)

    def token_sum(self, state, name):
        token = self.info["tokens"][0]["id"]
        own = set(self.addr[name].values())
        return sum(int(t.get(token, "0")) for a, t in state["tokens"].items() if a in own)

    def rows_with(self, note):
        return len([r for r in self.rows() if r[COL_NOTE] == note])

    def open_complete(self):
        """The Complete tile: the offers are checked on a worker, then the window opens."""
        self.d.ok("press", MAIN, 1017)
        self.d.ok("wait-window", COMPLETE, 60)
        time.sleep(0.5)

    def complete_window_built(self):
        src = os.path.join(os.path.dirname(__file__), "..", "..", "src", "ui", "complete_window.cpp")
        return os.path.exists(src)

    def test_4_offer_cancel(self):
        d = self.run_as("bruno")
        self.open_buy(TOKEN_NOTE)
        d.ok("settext", BUY, 1601, "100")
        d.ok("press", BUY, 1602)
        self.expect_gone(BUY)
        self.offers["rest"] = self.action_result()
        type(self).posts += 1
        body = post_payload(self.raw(self.offers["rest"]))
        self.assertEqual((body["listing"], body["qty"]), (self.listings["tokens"], "100"))
        if self.complete_window_built():  # 100 of the 750 left at 0.75 BSV
            self.assertEqual(body["pay_sats"], 10000000)
        offer = parse_tx(body["offer"])
        buyer_inputs = offer["inputs"][1:]
        self.assertTrue(buyer_inputs)
        # Declined: nothing changes.
        before = self.quiet(self.state())
        self.pick(TOKEN_NOTE)
        d.ok("press", MAIN, 1008)
        d.ok("wait-window", OFFER_CANCEL, 30)
        screenshot(d, OFFER_CANCEL, "trade-offer-cancel")
        d.ok("press", OFFER_CANCEL, 1811)
        self.expect_gone(OFFER_CANCEL)
        time.sleep(2)
        self.assertEqual(self.quiet(self.state()), before)
        # Confirmed: a buyer input goes back to the buyer.
        d.ok("press", MAIN, 1008)
        d.ok("wait-window", OFFER_CANCEL, 30)
        d.ok("press", OFFER_CANCEL, 1810)
        self.expect_gone(OFFER_CANCEL)
        self.action_result()
        type(self).posts += 1
        own = set(self.addr["bruno"].values())
        spent_back = []
        for txid, vout in buyer_inputs:
            spender = self.spender(txid, vout)
            outs = parse_tx(self.raw(spender))["outputs"] if spender else []
            spent_back.append(any(p2pkh_address(s) in own for _, s in outs))
        self.assertTrue(any(spent_back), buyer_inputs)

    def test_5_seller_cancels(self):
        d = self.run_as("sally")
        if self.complete_window_built():
            # The withdrawn offer is gone from the Complete window: only the empty card is left.
            self.open_complete()
            screenshot(d, COMPLETE, "trade-complete-none")
            d.ok("press", COMPLETE, 1611)
            self.assertEqual(self.note_text(10), "Pick an offer.")
            self.close_note()
            d.ok("press", COMPLETE, 1612)
            self.expect_gone(COMPLETE)
        before = self.quiet(self.state())
        self.pick(TOKEN_NOTE)
        d.ok("press", MAIN, 1008)
        self.assertEqual(self.note_text(10), "Cancel this listing? No second 0.01 fee. One sat on the book oracle.")
        screenshot(d, NOTE, "trade-cancel-confirm")
        d.ok("press", NOTE, 1302)
        d.ok("wait-gone", NOTE, 10)
        time.sleep(2)
        self.assertEqual(self.quiet(self.state()), before)
        d.ok("press", MAIN, 1008)
        self.note_text(10)
        d.ok("press", NOTE, 1304)
        d.ok("wait-gone", NOTE, 10)
        self.action_result()
        type(self).posts += 1
        left = "  750 lots" if self.complete_window_built() else "  1000 lots"
        items = self.open_list()
        self.assertTrue(any(t.endswith(left) for t in items), items)
        screenshot(d, LIST, "trade-list-after-cancel")
        d.ok("press", LIST, 1506)
        self.expect_gone(LIST)
        # The closed listing shows under "Status: All"; its cancel is refused.
        d.ok("select", MAIN, 1026, 1)
        time.sleep(0.5)
        self.pick(TOKEN_NOTE)
        self.assertEqual(self.refusal(1008), "That listing is already closed.")
        d.ok("select", MAIN, 1026, 0)

    def test_6_ledger(self):
        st = self.state()
        book = self.info["book"]
        self.assertEqual(self.sats_at(st, book["house"]), HOUSE_FEE * self.listed)
        self.assertEqual(self.sats_at(st, book["oracle"]), self.posts)
        self.assertEqual(st["burned_origins"], [])
        self.assertEqual(st["burned_tokens"], [])
        self.assertEqual(st["invalid_transfers"], [])
        self.assertEqual(st["refused"], [])
        # Every satoshi of the seed is at the two wallets, the house, the oracle or the miners.
        known = set(self.addr["sally"].values()) | set(self.addr["bruno"].values()) | {book["house"], book["oracle"]}
        seeded = sum(self.sats_at(self.seed, a) for a in known)
        others = {a: us for a, us in st["utxos"].items() if a not in known}
        self.assertEqual(others, {a: us for a, us in self.seed["utxos"].items() if a not in known})
        self.assertEqual(sum(self.sats_at(st, a) for a in known) + st["miner_fees"], seeded)


if __name__ == "__main__":
    lib.run_tests()
