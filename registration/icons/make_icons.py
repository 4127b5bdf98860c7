#!/usr/bin/env python3
"""Remakes the registration window's icons: the seven command icons
(32 x 32 white line drawings on black) and the three 16 x 16 button
pictures (magnifying glass, red cross, printer).

    /usr/bin/python3 registration/icons/make_icons.py

Uses the line pen of resources/make_art.py; the outputs are committed.
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "resources"))

import make_art  # noqa: E402  (re-executes itself under the system Python when Pillow is missing)
from make_art import Pen, arc_pts  # noqa: E402
from PIL import Image  # noqa: E402


def page(p):
    # a sheet with a folded corner
    p.line([(7, 4), (19, 4), (25, 10), (25, 28), (7, 28)], closed=True)
    p.line([(19, 4), (19, 10), (25, 10)])


def icon_incluir():
    p = Pen()
    page(p)
    p.line([(16, 14), (16, 24)])
    p.line([(11, 19), (21, 19)])
    return p


def icon_alterar():
    p = Pen()
    p.line([(5, 4), (16, 4), (21, 9), (21, 13)])
    p.line([(16, 4), (16, 9), (21, 9)])
    p.line([(5, 4), (5, 28), (13, 28)])
    # pencil across the page
    p.line([(15, 27), (16, 23), (26, 13), (29, 16), (19, 26)], closed=True)
    p.line([(24, 15), (27, 18)])
    return p


def icon_excluir():
    p = Pen()
    p.line([(6, 9), (26, 9)])
    p.line([(13, 9), (13, 5), (19, 5), (19, 9)])
    p.line([(8, 9), (10, 28), (22, 28), (24, 9)])
    for x in (13, 16, 19):
        p.line([(x, 13), (x, 24)], w=1.6)
    return p


def icon_cancelar():
    p = Pen()
    p.circle(16, 16, 11)
    p.line([(11.5, 11.5), (20.5, 20.5)])
    p.line([(20.5, 11.5), (11.5, 20.5)])
    return p


def icon_gravar():
    p = Pen()
    p.line([(5, 17), (12, 24), (27, 8)], w=3.0)
    return p


def icon_fechar():
    p = Pen()
    p.rrect(4, 6, 28, 26, 2.5)
    p.fill_rrect(4, 6, 28, 11, 0)
    p.line([(12, 15), (20, 23)])
    p.line([(20, 15), (12, 23)])
    return p


def icon_filtrar(size=32):
    p = Pen(size)
    k = size / 32.0
    p.circle(13 * k, 13 * k, 8 * k, w=2.6 * k if size < 32 else 2.0)
    p.line([(19 * k, 19 * k), (27 * k, 27 * k)], w=3.0 * k if size < 32 else 3.0)
    return p


def on_black(pen):
    a = pen.mask.resize((pen.size, pen.size), Image.LANCZOS)
    black = Image.new("RGB", (pen.size, pen.size), (0, 0, 0))
    white = Image.new("RGB", (pen.size, pen.size), (255, 255, 255))
    return Image.composite(white, black, a)


def coloured(pen, colour):
    a = pen.mask.resize((pen.size, pen.size), Image.LANCZOS)
    img = Image.new("RGBA", (pen.size, pen.size), colour + (255,))
    img.putalpha(a)
    return img


def small_cross():
    p = Pen(16)
    p.line([(4, 4), (12, 12)], w=2.6)
    p.line([(12, 4), (4, 12)], w=2.6)
    return coloured(p, (0xD0, 0x10, 0x10))


def small_printer():
    p = Pen(16)
    p.line([(5, 6), (5, 2), (11, 2), (11, 6)], w=1.2)
    p.rrect(2, 6, 14, 11, 1, w=1.2)
    p.fill_rrect(5, 10, 11, 14.5, 0, fill=0)
    p.line([(5, 10), (5, 14), (11, 14), (11, 10)], w=1.2)
    p.dot(12, 8, 0.7)
    return coloured(p, (0x30, 0x30, 0x30))


COMMANDS = [
    ("0-incluir.png", icon_incluir),
    ("1-alterar.png", icon_alterar),
    ("2-excluir.png", icon_excluir),
    ("3-cancelar.png", icon_cancelar),
    ("4-gravar.png", icon_gravar),
    ("5-fechar.png", icon_fechar),
    ("6-filtrar.png", icon_filtrar),
]


def main():
    for name, fn in COMMANDS:
        on_black(fn()).save(os.path.join(HERE, name), optimize=True)
    coloured(icon_filtrar(16), (0x20, 0x40, 0x60)).save(os.path.join(HERE, "lupa16.png"), optimize=True)
    small_cross().save(os.path.join(HERE, "cruz16.png"), optimize=True)
    small_printer().save(os.path.join(HERE, "impressora16.png"), optimize=True)


if __name__ == "__main__":
    main()
