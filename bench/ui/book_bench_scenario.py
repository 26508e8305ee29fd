#!/usr/bin/env python3
"""Writes the 400-row book the book view's benchmark runs on: the book_view scenario's wallets,
250 pictures whose contents are PNG images, 100 whose contents exist nowhere, 49 token rows, one
own live listing with an offer that spends its lot (so the alert flashes throughout), rows spread
over the scenario's sellers (a handle must be its author's published one, or the book drops the
post) and some rows expired or cancelled.

    book_bench_scenario.py SANDBOX_DIR OUT_JSON"""
import json
import os
import sys


def listing(i, origin, kind, note, wallet, handle, exp="$now+604800"):
    fields = {"origin": origin, "kind": kind, "utxo": origin, "qty": "300" if kind == "bsv21" else "1",
              "price_sats": 1000 * (i + 1), "note": note, "exp": exp, "pay_addr": "1Pay", "ord_addr": "1Ord",
              "name": "Collectible %d" % i, "handle": handle, "actor": handle}
    return {"id": "l%d" % i, "wallet": wallet, "type": "tv_list", "ts_offset": -100000 + i, "fields": fields}


def main(sandbox_dir, out):
    base = json.load(open(os.path.join(sandbox_dir, "scenarios", "book_view.json")))
    wallets = {w["name"]: w for w in base["wallets"]}
    sally = wallets["sally"]
    png = sally["pictures"][0]["base64"]
    sally["pictures"] = [{"path": sally["pictures"][0]["path"], "type": "image/png", "base64": png, "count": 250}]
    posts = []
    for i in range(399):
        exp = "$now-60" if i % 10 == 9 else "$now+604800"
        if i < 250:
            handle = "Sally" if i % 2 else "sally"
            posts.append(listing(i, "$origin:sally:%d" % i, "picture", "picture number %d" % i, "sally", handle, exp))
        elif i < 350:
            ghost = "%064x_0" % (0xb00c0000 + i)
            seller = "bruno" if i % 2 else "pat"
            posts.append(listing(i, ghost, "picture", "nowhere to be found %d" % i, seller, seller, exp))
        else:
            posts.append(listing(i, "$token:0", "bsv21", "tokens number %d" % i, "sally", "sally", exp))
    posts.append({"id": "mine", "wallet": "demo", "type": "tv_list", "ts_offset": -50,
                  "fields": {"origin": "$origin:demo:0", "kind": "picture", "utxo": "$origin:demo:0", "qty": "1",
                             "price_sats": 20000, "note": "my own piece", "exp": "$now+604800", "pay_addr": "1Pay",
                             "ord_addr": "1Ord", "name": "Demo's own piece"}})
    posts.append({"id": "hit", "wallet": "bruno", "type": "tv_buy", "ts_offset": -40,
                  "fields": {"listing": "@mine", "qty": "1", "pay_sats": 20000, "buyer_ord": "1Bru",
                             "offer": "$spend:demo:0"}})
    for i in range(0, 399, 25):
        posts.append({"id": "c%d" % i, "wallet": "sally", "type": "tv_cancel", "ts_offset": -30,
                      "fields": {"listing": "@l%d" % i}})
    scenario = {"name": "book_bench", "fee_rate": 100, "paymail_domain": "orvanet.net",
                "wallets": list(wallets.values()), "tokens": base["tokens"],
                "book": {"architects": ["archie"], "posts": posts}}
    with open(out, "w") as f:
        json.dump(scenario, f)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
