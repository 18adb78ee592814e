#!/usr/bin/env python3
"""The supplier order's hardware against the detailed quote's, line by line.

    check_order_hardware.py CUTLIST_DIR QUOTE_DIR

Reads the one supplier order (*_order_*.csv) the cut list wrote in
CUTLIST_DIR and the detailed costing sheet (the *_costing_*.csv whose model
is "detailed") in QUOTE_DIR with Python's csv reader: every hardware item the
quote counts (hinges, drawer slides, handles, shelf pins) is an order line
"counted from the model" of the same quantity, and none is zero.
"""
import csv
import glob
import os
import sys

# The quote's hardware row -> the order's item.
ITEMS = {
    "Hinges": "Concealed hinge",
    "Drawer slides": "Drawer slide set",
    "Handles": "Pull / handle",
    "Shelf pins": "Shelf pin",
}


def rows(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def fail(text):
    print("check_order_hardware: " + text)
    sys.exit(1)


def main():
    cut_dir, quote_dir = sys.argv[1:3]
    orders = glob.glob(os.path.join(cut_dir, "*_order_*.csv"))
    if len(orders) != 1:
        fail("expected one order CSV in %s, found %d" % (cut_dir, len(orders)))
    ordered = {}
    for r in rows(orders[0]):
        if len(r) >= 4 and r[1] == "counted from the model":
            ordered[r[0]] = float(r[3])
    quoted = None
    for path in sorted(glob.glob(os.path.join(quote_dir, "*_costing_*.csv"))):
        body = rows(path)
        if ["Model", "detailed"] in body:
            quoted = {r[0]: float(r[1]) for r in body if len(r) >= 2 and r[0] in ITEMS}
    if quoted is None:
        fail("no detailed costing sheet in %s" % quote_dir)
    if set(quoted) != set(ITEMS):
        fail("the quote counts %s, not every hardware item" % sorted(quoted))
    for q_item, o_item in ITEMS.items():
        if quoted[q_item] <= 0:
            fail("the quote counts no %s" % q_item)
        if ordered.get(o_item) != quoted[q_item]:
            fail("%s: the order lists %s, the quote counts %g" % (o_item, ordered.get(o_item), quoted[q_item]))
    print("check_order_hardware: %s: all good" % ", ".join("%s %g" % (o, quoted[q]) for q, o in ITEMS.items()))


if __name__ == "__main__":
    main()
