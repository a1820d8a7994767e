#!/usr/bin/env python3
"""check-save --witness on small hand-made stores and witness files: a store that agrees with what
the bot saw passes; a lost purchase, a price paid twice, a skin owned that was never bought and a
chosen skin that was never bought each fail with a line naming the value.

    check_save_witness_test.py CHECK_SAVE
"""
import os
import sqlite3
import subprocess
import sys
import tempfile

SEEN = """level 3 coins 1000 up 1 0
skins owned 0 1 chosen 1
skin buy 2 price 500 coins 1000 500
skin choose 1
""".splitlines()
GOOD = {"Level": 3, "Coin": 500, "Upgrade0": 1, "Upgrade1": 0, "Skin1": 1, "Skin2": 1, "ChossedSkin": 1}


def changed(**kw):
    out = dict(GOOD)
    for k, v in kw.items():
        if v is None:
            out.pop(k, None)
        else:
            out[k] = v
    return out


# name, store, lines the killed run saw (None: all), reference lines, expected first word, text a line must hold
CASES = [
    ("agrees", GOOD, None, SEEN, "ok", ""),
    ("killed after the skin's commit, before the bot saw it", changed(ChossedSkin=2), 2, SEEN, "ok", ""),
    ("killed between the purchase and its choice", changed(ChossedSkin=1), 2, SEEN, "ok", ""),
    ("killed before the purchase", changed(Coin=1000, Skin2=None), 2, SEEN, "ok", ""),
    ("a lost purchase", changed(Coin=1000, Skin2=None), None, SEEN, "FAIL", "Skin2: the store holds 0, the bot saw it owned"),
    ("a purchase lost from the page", changed(Skin1=None), None, SEEN, "FAIL", "Skin1: the store holds 0"),
    ("a price paid twice in the store", changed(Coin=0), None, SEEN, "FAIL", "Coin: the store holds 0, the bot saw 500"),
    ("a price paid twice on the screen", changed(Coin=0), None,
     SEEN + ["skin buy 2 price 500 coins 500 0"], "FAIL", "skin 2 was owned already: its price paid twice"),
    ("half a purchase in flight: owned, not paid", changed(Coin=1000), 2, SEEN, "FAIL", "Skin2: owned, but its price 500 was not paid"),
    ("half a purchase in flight: paid, not owned", changed(Skin2=None), 2, SEEN, "FAIL", "Skin2: not owned, but its price 500 was paid"),
    ("a skin owned that was never bought", changed(Skin4=1), None, SEEN, "FAIL",
     "Skin4: the store owns it, but the bot never saw it bought"),
    ("a chosen skin that was never bought", changed(ChossedSkin=3), None, SEEN, "FAIL", "ChossedSkin: the store holds 3, the bot saw 1"),
    ("a chosen skin not owned in the store", changed(ChossedSkin=3), None, SEEN[:3] + ["skin choose 3"], "FAIL",
     "ChossedSkin: the store holds 3, a skin it does not own"),
    ("the bot chose a skin never bought", changed(ChossedSkin=3, Skin3=1), None, SEEN[:2] + ["skin choose 3"], "FAIL",
     "skin 3 was never bought"),
]


def make_store(folder, values):
    db = sqlite3.connect(os.path.join(folder, "progress.db"))
    db.executescript("CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL "
                     "CHECK (value BETWEEN -2147483648 AND 2147483647)) STRICT, WITHOUT ROWID;"
                     "PRAGMA application_id = %d; PRAGMA user_version = 1;" % 0x52534850)
    db.executemany("INSERT INTO prefs VALUES (?, ?)", values.items())
    db.commit()
    db.close()


def main():
    check = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for n, (name, store, seen, ref, want, text) in enumerate(CASES):
            folder = os.path.join(work, str(n))
            os.makedirs(folder)
            make_store(folder, store)
            seen_lines = ref if seen is None else ref[:seen]
            for file, lines in (("seen", seen_lines), ("ref", ref)):
                with open(os.path.join(folder, file), "w") as f:
                    f.write("".join(l + "\n" for l in lines))
            r = subprocess.run([check, folder, "--witness", os.path.join(folder, "seen"), os.path.join(folder, "ref")],
                               capture_output=True, text=True)
            out = r.stdout
            good = out.split(" ", 1)[0] == want and (r.returncode == 0) == (want == "ok") and text in out
            print("%s: %s" % ("pass" if good else "FAIL", name))
            if not good:
                failures += 1
                print("  wanted %s%s, got exit %d:\n%s%s" % (want, " with \"%s\"" % text if text else "", r.returncode,
                                                          out, r.stderr))
    print("%d of %d cases wrong" % (failures, len(CASES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
