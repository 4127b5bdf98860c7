#!/usr/bin/env python3
"""Remakes every picture in this folder: toolbar icons, splash, about
wallpaper, maker's logo, the application icon and the badge card's artwork.

    python3 resources/make_art.py           # all of them
    python3 resources/make_art.py badge     # only some: icons logo icon splash wallpaper badge

Pure Pillow, fixed seeds: running it twice gives the same files. The build
never runs it; the outputs are committed next to it.
"""

import math
import os
import random
import sys

try:
    from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont
except ImportError:  # a Python without Pillow first on PATH: try the system one
    if os.path.exists("/usr/bin/python3") and sys.executable != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

HERE = os.path.dirname(os.path.abspath(__file__))
BAR = (0x00, 0x69, 0x9B)          # the bar colour of the program
BAR_LIGHT = (0x4F, 0xB3, 0xE0)
BAR_PALE = (0xBF, 0xE6, 0xF7)
BAR_DEEP = (0x00, 0x4C, 0x72)

FONT_DIRS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation"]
BOLD_FONTS = ["DejaVuSans-Bold.ttf", "LiberationSans-Bold.ttf"]


def out(*parts):
    return os.path.join(HERE, *parts)


def font(names, size):
    for d in FONT_DIRS:
        for n in names:
            p = os.path.join(d, n)
            if os.path.exists(p):
                return ImageFont.truetype(p, size)
    raise SystemExit("no DejaVu or Liberation font found in /usr/share/fonts")


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    return tuple(int(round(lerp(a, b, t))) for a, b in zip(c1, c2))


def smooth(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


# ---------------------------------------------------------------------------
# Line icons: drawn as a coverage mask at 8x on a 32 px grid, then reduced.
# Coordinates are in icon pixels; a 2 px stroke centred on an integer
# coordinate covers exactly two pixels, so straight strokes stay crisp.
# ---------------------------------------------------------------------------

class Pen:
    SS = 8

    def __init__(self, size=32):
        self.size = size
        self.mask = Image.new("L", (size * self.SS, size * self.SS), 0)
        self.d = ImageDraw.Draw(self.mask)

    def _p(self, x, y):
        # Pillow centres an even-width line one device pixel past its
        # coordinate; shifting by one keeps the stroke on the icon grid.
        return (x * self.SS - 1, y * self.SS - 1)

    def _dot(self, x, y, r, fill):
        s = self.SS
        cx, cy = x * s, y * s
        rr = r * s
        self.d.ellipse((cx - rr, cy - rr, cx + rr - 1, cy + rr - 1), fill=fill)

    def line(self, pts, w=2.0, closed=False, fill=255):
        """Polyline with round caps and joins."""
        pts = list(pts)
        if closed:
            pts = pts + [pts[0]]
        self.d.line([self._p(*q) for q in pts], fill=fill, width=int(round(w * self.SS)))
        for q in pts:
            self._dot(q[0], q[1], w / 2, fill)

    def dot(self, x, y, r, fill=255):
        self._dot(x, y, r, fill)

    def circle(self, cx, cy, r, w=2.0, fill=255):
        """Stroke centred on radius r."""
        self._dot(cx, cy, r + w / 2, fill)
        self._dot(cx, cy, r - w / 2, 0 if fill else 255)

    def rrect(self, x0, y0, x1, y1, r, w=2.0, fill=255):
        """Rounded rectangle stroke centred on the given edges."""
        s = self.SS
        h = w / 2
        box = ((x0 - h) * s, (y0 - h) * s, (x1 + h) * s - 1, (y1 + h) * s - 1)
        self.d.rounded_rectangle(box, radius=(r + h) * s, outline=fill, width=int(round(w * s)))

    def fill_rrect(self, x0, y0, x1, y1, r, fill=255):
        s = self.SS
        box = (x0 * s, y0 * s, x1 * s - 1, y1 * s - 1)
        if r > 0:
            self.d.rounded_rectangle(box, radius=r * s, fill=fill)
        else:
            self.d.rectangle(box, fill=fill)

    def fill_poly(self, pts, fill=255):
        s = self.SS
        self.d.polygon([(x * s - 0.5, y * s - 0.5) for x, y in pts], fill=fill)

    def image(self):
        a = self.mask.resize((self.size, self.size), Image.LANCZOS)
        img = Image.new("RGBA", (self.size, self.size), (255, 255, 255, 0))
        white = Image.new("RGBA", (self.size, self.size), (255, 255, 255, 255))
        img = Image.composite(white, img, a)
        # Fully transparent pixels carry no colour noise.
        img.putalpha(a)
        return img


def arc_pts(cx, cy, r, a0, a1, n=24):
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def icon_menu():
    p = Pen()
    for y in (9, 16, 23):
        p.line([(6, y), (26, y)])
    return p


def icon_house():
    p = Pen()
    p.line([(4, 15), (16, 5), (28, 15)])
    p.line([(8, 12.5), (8, 27), (24, 27), (24, 12.5)])
    p.line([(13, 27), (13, 20), (19, 20), (19, 27)])
    return p


def icon_window():
    p = Pen()
    p.rrect(4, 6, 28, 26, 2.5)
    p.fill_rrect(4, 6, 28, 11, 0)
    p.line([(4, 11), (28, 11)])
    p.line([(13, 11), (13, 26)])
    # the header keeps three little window buttons, cut out of the strip
    for x in (7.5, 10.5, 13.5):
        p.dot(x, 8.5, 1.0, fill=0)
    return p


def icon_battery():
    p = Pen()
    p.rrect(4, 10, 25, 22, 2.5)
    p.fill_rrect(26, 13, 29, 19, 1)
    for x in (7, 11, 15):
        p.fill_rrect(x, 13, x + 3, 19, 0.5)
    return p


def icon_gear():
    p = Pen()
    cx = cy = 16
    teeth = 8
    ro, ri = 12.5, 9.5
    pts = []
    for i in range(teeth):
        a = 360.0 * i / teeth
        half_out, half_in = 9.0, 14.0      # degrees: narrow tooth top, wider base
        step = 360.0 / teeth
        pts += arc_pts(cx, cy, ri, a - step + half_in, a - half_in, 6)[1:]
        pts.append((cx + ro * math.cos(math.radians(a - half_out)), cy + ro * math.sin(math.radians(a - half_out))))
        pts.append((cx + ro * math.cos(math.radians(a + half_out)), cy + ro * math.sin(math.radians(a + half_out))))
    p.line(pts, w=2.0, closed=True)
    p.circle(cx, cy, 3.5)
    return p


def icon_barcode():
    p = Pen()
    a = 6
    for (x, y, dx, dy) in ((4, 4, 1, 1), (28, 4, -1, 1), (4, 28, 1, -1), (28, 28, -1, -1)):
        p.line([(x, y + dy * a), (x, y), (x + dx * a, y)])
    bars = [(9, 2), (12, 1), (14, 1), (17, 2), (20, 1), (22, 1)]
    for x, wdt in bars:
        p.fill_rrect(x, 10, x + wdt, 22, 0)
    return p


def icon_label():
    p = Pen()
    p.line([(4, 16), (10, 8), (25.5, 8)] + arc_pts(25.5, 10.5, 2.5, -90, 0, 6)
           + [(28, 21.5)] + arc_pts(25.5, 21.5, 2.5, 0, 90, 6) + [(10, 24)], closed=True)
    p.circle(10, 16, 1.6, w=1.8)
    p.line([(15, 13), (24, 13)])
    p.line([(15, 19), (21, 19)])
    return p


def icon_folder():
    p = Pen()
    # back of the folder with its tab on the left
    p.line([(5, 26), (5, 10)] + arc_pts(7, 10, 2, 180, 270, 6)[1:]
           + [(10, 8), (12, 10), (25, 10), (25, 16)])
    # two sheets standing in the folder, each hiding what lies behind it
    p.fill_rrect(16, 2, 29, 17, 0, fill=0)
    p.line([(17, 16), (17, 4), (27, 4), (27, 16)])
    p.fill_rrect(13, 5, 26, 17, 0, fill=0)
    p.line([(14, 16), (14, 7), (24, 7), (24, 16)])
    # front flap, knocked out first so the sheets sit inside the folder
    flap = [(5, 26), (9, 16), (29, 16), (25, 26)]
    p.fill_poly([(3.5, 27.5), (7.8, 14.6), (30.8, 14.6), (26.2, 27.5)], fill=0)
    p.line(flap, closed=True)
    return p


def icon_import():
    p = Pen()
    # a spreadsheet: the sheet and its grid
    p.rrect(11, 4, 28, 28, 1.5)
    p.line([(11, 11), (28, 11)], w=1.6)
    p.line([(11, 17.5), (28, 17.5)], w=1.6)
    p.line([(11, 23.5), (28, 23.5)], w=1.6)
    p.line([(18, 4), (18, 28)], w=1.6)
    # an arrow coming into it, over a gap knocked out of the sheet
    p.fill_rrect(8, 12.5, 22, 19.5, 0, fill=0)
    p.line([(3, 16), (19, 16)], w=2.2)
    p.line([(14, 11.5), (19.5, 16), (14, 20.5)], w=2.2)
    return p


ICONS = [
    ("00-menu.png", icon_menu),
    ("01-house.png", icon_house),
    ("02-window.png", icon_window),
    ("03-battery.png", icon_battery),
    ("04-gear.png", icon_gear),
    ("05-barcode.png", icon_barcode),
    ("06-label.png", icon_label),
    ("07-folder.png", icon_folder),
    ("08-import.png", icon_import),
]


def make_icons():
    os.makedirs(out("icons"), exist_ok=True)
    for name, fn in ICONS:
        fn().image().save(out("icons", name), optimize=True)


# ---------------------------------------------------------------------------
# Shapes shared by the logo, the splash and the application icon
# ---------------------------------------------------------------------------

def bezier(p0, p1, p2, n=40):
    return [((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * p1[0] + t * t * p2[0],
             (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * p1[1] + t * t * p2[1])
            for t in (i / n for i in range(n + 1))]


def shield_outline(x, y, w, h):
    """Shield with rounded top corners, straight flanks and a curved point."""
    r = 0.10 * w
    f = 0.50 * h                      # where the flanks start to curve in
    pts = []
    pts += arc_pts(x + r, y + r, r, 180, 270, 10)
    pts += arc_pts(x + w - r, y + r, r, 270, 360, 10)
    pts += bezier((x + w, y + f), (x + w, y + 0.80 * h), (x + w / 2, y + h))[0:]
    pts += bezier((x + w / 2, y + h), (x, y + 0.80 * h), (x, y + f))[1:]
    return pts


def inset(pts, cx, cy, k):
    return [(cx + (px - cx) * k, cy + (py - cy) * k) for px, py in pts]


def vertical_gradient(size, stops):
    """stops: list of (t, colour) with t from 0 (top) to 1 (bottom)."""
    w, h = size
    col = Image.new("RGB", (1, h))
    px = []
    for yy in range(h):
        t = yy / max(1, h - 1)
        for i in range(len(stops) - 1):
            t0, c0 = stops[i]
            t1, c1 = stops[i + 1]
            if t <= t1 or i == len(stops) - 2:
                u = 0 if t1 == t0 else max(0.0, min(1.0, (t - t0) / (t1 - t0)))
                px.append(mix(c0, c1, u))
                break
    col.putdata(px)
    return col.resize((w, h), Image.BILINEAR)


def draw_logo(width, height):
    """The maker's mark: a shield holding a card-shaped T monogram."""
    ss = 2
    W, H = width * ss, height * ss
    img = Image.new("RGBA", (W, H), BAR + (0,))

    pad = 0.02 * W
    sx, sy, sw, sh = pad, pad, W - 2 * pad, H - 2 * pad
    outer = shield_outline(sx, sy, sw, sh)
    cx, cy = sx + sw / 2, sy + sh * 0.46

    def shape(pts):
        m = Image.new("L", (W, H), 0)
        ImageDraw.Draw(m).polygon(pts, fill=255)
        return m

    # rim, thin light ring, then the body in two facets
    img.paste(Image.new("RGBA", (W, H), BAR_DEEP + (255,)), (0, 0), shape(outer))
    ring = inset(outer, cx, cy, 0.935)
    img.paste(Image.new("RGBA", (W, H), BAR_LIGHT + (255,)), (0, 0), shape(ring))
    body = inset(outer, cx, cy, 0.905)
    grad = vertical_gradient((W, H), [(0.0, (0x0B, 0x86, 0xC2)), (0.55, BAR), (1.0, (0x00, 0x55, 0x80))])
    img.paste(grad.convert("RGBA"), (0, 0), shape(body))
    # the right half a touch darker: a folded, faceted look
    half = Image.new("L", (W, H), 0)
    ImageDraw.Draw(half).rectangle((cx, 0, W, H), fill=255)
    facet = ImageChops.multiply(shape(body), half)
    shade = Image.new("RGBA", (W, H), (0, 0x2A, 0x44, 255))
    img = Image.composite(Image.blend(img, shade, 0.22), img, facet)

    d = ImageDraw.Draw(img)
    u = sw / 100.0
    top = sy + 24 * u
    # crossbar of the T, drawn as an identity card with its chip
    bar = (sx + 17 * u, top, sx + 83 * u, top + 20 * u)
    d.rounded_rectangle(bar, radius=4.5 * u, fill=(255, 255, 255, 255))
    chip = (sx + 23 * u, top + 5 * u, sx + 33 * u, top + 13.5 * u)
    d.rounded_rectangle(chip, radius=1.6 * u, fill=BAR_LIGHT + (255,))
    for k in range(3):
        yy = top + 6.0 * u + k * 3.0 * u
        d.rounded_rectangle((sx + 40 * u, yy, sx + (76 - 9 * k) * u, yy + 1.6 * u), radius=0.8 * u,
                            fill=BAR_PALE + (255,))
    # stem grows out of the card, with a light stripe where it would be swiped
    stem = (sx + 41 * u, top + 17 * u, sx + 59 * u, sy + 86 * u)
    d.rounded_rectangle(stem, radius=4.5 * u, fill=(255, 255, 255, 255))
    d.rounded_rectangle((sx + 53 * u, top + 27 * u, sx + 56 * u, sy + 80 * u), radius=1.5 * u,
                        fill=BAR_PALE + (255,))
    return img.resize((width, height), Image.LANCZOS)


def make_logo():
    draw_logo(570, 616).save(out("logo.png"), optimize=True)


def make_app_icon():
    n = 256
    ss = 4
    N = n * ss
    u = N / 256.0
    img = Image.new("RGBA", (N, N), BAR + (0,))

    card = (40 * u, 14 * u, 216 * u, 246 * u)
    # soft shadow under the card
    sh = Image.new("L", (N, N), 0)
    ImageDraw.Draw(sh).rounded_rectangle((card[0] + 2 * u, card[1] + 6 * u, card[2] + 2 * u, card[3] + 4 * u),
                                         radius=26 * u, fill=90)
    sh = sh.filter(ImageFilter.GaussianBlur(6 * u))
    img = Image.composite(Image.new("RGBA", (N, N), (0, 0x20, 0x30, 255)), img, sh)
    img.putalpha(sh)

    m = Image.new("L", (N, N), 0)
    ImageDraw.Draw(m).rounded_rectangle(card, radius=26 * u, fill=255)
    grad = vertical_gradient((N, N), [(0.0, (0x0E, 0x85, 0xBE)), (0.5, BAR), (1.0, (0x00, 0x5A, 0x86))])
    img.paste(grad.convert("RGBA"), (0, 0), m)

    d = ImageDraw.Draw(img)
    # slot for the clip, punched through the card
    d.rounded_rectangle((104 * u, 30 * u, 152 * u, 42 * u), radius=6 * u, fill=(0, 0, 0, 0))
    # photo: white tile with the holder's silhouette
    photo = (72 * u, 58 * u, 184 * u, 170 * u)
    d.rounded_rectangle(photo, radius=14 * u, fill=(255, 255, 255, 255))
    pm = Image.new("L", (N, N), 0)
    pd = ImageDraw.Draw(pm)
    pd.ellipse((104 * u, 74 * u, 152 * u, 122 * u), fill=255)
    pd.ellipse((84 * u, 128 * u, 172 * u, 208 * u), fill=255)
    clip = Image.new("L", (N, N), 0)
    ImageDraw.Draw(clip).rounded_rectangle(photo, radius=14 * u, fill=255)
    pm = ImageChops.multiply(pm, clip)
    img.paste(Image.new("RGBA", (N, N), BAR + (255,)), (0, 0), pm)
    # name and number lines
    d.rounded_rectangle((72 * u, 188 * u, 184 * u, 200 * u), radius=6 * u, fill=(255, 255, 255, 255))
    d.rounded_rectangle((92 * u, 212 * u, 164 * u, 222 * u), radius=5 * u, fill=BAR_PALE + (255,))
    icon = img.resize((n, n), Image.LANCZOS)
    icon.save(out("quorvel.png"), optimize=True)
    icon.save(out("quorvel.ico"), sizes=[(16, 16), (32, 32), (48, 48), (256, 256)])


# ---------------------------------------------------------------------------
# Procedural landscape helpers (Pillow only, every random number seeded)
# ---------------------------------------------------------------------------

def random_l(size, rng):
    return Image.frombytes("L", size, rng.randbytes(size[0] * size[1]))


def value_noise(size, cells, rng, blur=0.0):
    """Smooth noise: a tiny random image blown up bicubically."""
    w, h = size
    cx, cy = cells
    small = random_l((cx + 3, cy + 3), rng)
    big = small.resize((int(w * (cx + 3) / cx), int(h * (cy + 3) / cy)), Image.BICUBIC)
    ox = int(w / cx)
    oy = int(h / cy)
    n = big.crop((ox, oy, ox + w, oy + h))
    if blur:
        n = n.filter(ImageFilter.GaussianBlur(blur))
    return n


def fractal_noise(size, cells, rng, octaves=5, gain=0.5, stretch=1.0):
    """Octaves of value noise; stretch > 1 makes horizontal streaks."""
    w, h = size
    acc = None
    total = 0.0
    amp = 1.0
    cx, cy = cells
    for _ in range(octaves):
        layer = value_noise(size, (max(1, int(cx)), max(1, int(cy * stretch))), rng,
                            blur=max(w / cx, h / cy) / 12.0)
        total += amp
        acc = layer if acc is None else Image.blend(acc, layer, amp / total)
        amp *= gain
        cx, cy = cx * 2, cy * 2
        if cx > w / 2 or cy > h / 2:
            break
    lo, hi = acc.getextrema()
    span = max(1, hi - lo)
    return acc.point(lambda v: int((v - lo) * 255 / span))


def profile(n, rng, scale, octaves=7, rough=0.5):
    """1-D fractal line (values around 0, peak amplitude about 1)."""
    out_ = [0.0] * n
    amp = 1.0
    cells = scale
    for _ in range(octaves):
        k = max(2, int(cells))
        pts = [rng.uniform(-1, 1) for _ in range(k + 2)]
        for i in range(n):
            t = i / n * k
            j = int(t)
            f = t - j
            f = f * f * (3 - 2 * f)
            out_[i] += amp * (pts[j] * (1 - f) + pts[j + 1] * f)
        amp *= rough
        cells *= 2.1
    m = max(abs(v) for v in out_) or 1.0
    return [v / m for v in out_]


def solid(size, colour):
    return Image.new("RGB", size, colour)


def radial_mask(size, centre, radius, power=1.0):
    """255 at the centre falling to 0 at radius."""
    g = Image.radial_gradient("L")          # 256 x 256, 0 in the middle
    r = int(radius)
    g = g.resize((2 * r, 2 * r), Image.BILINEAR)
    g = g.point(lambda v: int(255 * max(0.0, 1 - v / 128.0) ** power))
    m = Image.new("L", size, 0)
    m.paste(g, (int(centre[0] - r), int(centre[1] - r)))
    return m


def vertical_mask(size, stops):
    """stops: (t, value 0..255) top to bottom."""
    g = vertical_gradient(size, [(t, (v, v, v)) for t, v in stops])
    return g.convert("L")


def add_grain(img, rng, amount, soft=0.0):
    """Monochrome film grain, +-amount levels."""
    n = random_l(img.size, rng)
    if soft:
        n = n.filter(ImageFilter.GaussianBlur(soft))
        lo, hi = n.getextrema()
        c = (lo + hi) / 2.0
        k = 127.0 / max(1, (hi - lo) / 2.0)
        n = n.point(lambda v: int(max(0, min(255, 128 + (v - c) * k))))
    lut = [int(max(0, min(255, 128 + (v - 128) * amount / 128.0))) for v in range(256)]
    n = n.point(lut)
    return ImageChops.add(img, Image.merge("RGB", (n, n, n)), 1.0, -128)


def screen(a, b):
    return ImageChops.screen(a, b)


def sky(size, stops, rng, cloud_cells=(6, 3), cloud_cover=0.5, cloud_colour=(255, 255, 255),
        cloud_fade=None, sun=None):
    w, h = size
    img = vertical_gradient(size, stops)
    if sun:
        (sx, sy), rad, col = sun
        glow = radial_mask(size, (sx, sy), rad, power=2.2)
        img = Image.composite(screen(img, solid(size, col)), img, glow)
    n = fractal_noise(size, cloud_cells, rng, octaves=6, gain=0.55, stretch=1.0)
    # squash vertically so clouds lie in flat banks
    n = n.resize((w, max(1, h // 2)), Image.BILINEAR).resize((w, h), Image.BICUBIC)
    thr = 255 * (1 - cloud_cover)
    cm = n.point(lambda v: int(255 * smooth((v - thr) / 70.0)))
    if cloud_fade:
        cm = ImageChops.multiply(cm, vertical_mask(size, cloud_fade))
    cm = cm.filter(ImageFilter.GaussianBlur(max(1, w / 500)))
    # a darker underside gives the clouds some volume
    under = cm.filter(ImageFilter.GaussianBlur(max(2, w / 160)))
    shade = Image.composite(solid(size, mix(cloud_colour, (110, 120, 140), 0.35)), img,
                            under.point(lambda v: int(v * 0.35)))
    img = Image.composite(solid(size, cloud_colour), shade, cm.point(lambda v: int(v * 0.9)))
    return img


def relief(size, rng, cells, light_dx=3, light_dy=-2, strength=3.0):
    """Shading of an eroded slope: ridged noise with gullies running downhill,
    lit from one side. 128 is neutral."""
    w, h = size
    n = fractal_noise(size, cells, rng, octaves=6, gain=0.55)
    ridged = n.point(lambda v: 255 - abs(2 * v - 255))
    # gullies run down the slope: blur more vertically than across
    tall = ridged.resize((w, max(1, h // 4)), Image.BILINEAR).resize((w, h), Image.BICUBIC)
    hf = Image.blend(ridged, tall, 0.6)
    shifted = ImageChops.offset(hf, light_dx, light_dy)
    return ImageChops.subtract(hf, shifted, 1.0 / strength, 128)


def box_smooth(vals, r):
    n = len(vals)
    pre = [0.0]
    for v in vals:
        pre.append(pre[-1] + v)
    return [(pre[min(n, i + r + 1)] - pre[max(0, i - r)]) / (min(n, i + r + 1) - max(0, i - r))
            for i in range(n)]


def shadow_faces(mask_draw, ys, depth, rng, radius, reach, fill):
    """Marks the faces that turn away from a light coming from the left:
    from each summit's spur across to the next gully."""
    n = len(ys)
    sm = box_smooth(ys, radius)
    summits = [i for i in range(1, n - 1) if sm[i] < sm[i - 1] and sm[i] <= sm[i + 1]]
    gullies = [i for i in range(1, n - 1) if sm[i] > sm[i - 1] and sm[i] >= sm[i + 1]]
    for p in summits:
        v = next((g for g in gullies if g > p), n - 1)
        bottom = ys[p] + depth * reach
        steps = 40
        spur, gully = [], []
        xs, xg = float(p), float(v)
        lean = rng.uniform(-0.15, 0.55)
        for k in range(steps + 1):
            t = k / steps
            y_s = ys[p] + (bottom - ys[p]) * t
            y_g = ys[v] + (max(bottom, ys[v]) - ys[v]) * t
            spur.append((xs, y_s))
            gully.append((xg, y_g))
            dy = (bottom - ys[p]) / steps
            lean += rng.uniform(-0.12, 0.12)
            xs += dy * lean + rng.uniform(-0.9, 0.9) * dy
            xg += rng.uniform(-0.6, 0.6) * dy
            xs = min(xs, xg - 1)
        top = [(x, ys[x]) for x in range(p, v + 1)]
        mask_draw.polygon(top + gully + list(reversed(spur)), fill=fill)


def ridge_layer(img, ys, colour_top, colour_bottom, base_y, rng, texture=0.10, light=0.0,
                haze=None, snow=0.0, forest=None, rock=0.30):
    """Fills everything under the ridge line ys (one value a column) with a
    vertical gradient, sunlit and shaded faces and, near the crest, snow."""
    w, h = img.size
    m = Image.new("L", (w, h), 0)
    pts = [(x, ys[x]) for x in range(w)] + [(w - 1, h), (0, h)]
    ImageDraw.Draw(m).polygon(pts, fill=255)
    top = int(max(0, min(ys)))
    g = vertical_gradient((w, h), [(0.0, colour_top), (max(0.01, top / h), colour_top),
                                   (min(1.0, base_y / h), colour_bottom), (1.0, colour_bottom)])
    depth = max(1, base_y - top)
    # how far below its own crest each pixel is: light and snow fade with it
    crest = Image.new("L", (w, h), 0)
    cd = ImageDraw.Draw(crest)
    for x in range(0, w, 2):
        cd.line([(x, ys[x]), (x, ys[x] + depth * 0.8)], fill=255, width=2)
    crest = crest.filter(ImageFilter.GaussianBlur(depth / 5))
    if light:
        faces = Image.new("L", (w, h), 0)
        shadow_faces(ImageDraw.Draw(faces), ys, depth, rng, max(3, w // 40), 1.6, 255)
        faces = faces.filter(ImageFilter.GaussianBlur(max(1, w / 1200)))
        minor = Image.new("L", (w, h), 0)
        shadow_faces(ImageDraw.Draw(minor), ys, depth, rng, max(2, w // 200), 1.0, 255)
        near = Image.new("L", (w, h), 0)
        nd = ImageDraw.Draw(near)
        for x in range(0, w, 2):
            nd.line([(x, ys[x] - 2), (x, ys[x] + depth * 0.3)], fill=255, width=2)
        near = near.filter(ImageFilter.GaussianBlur(depth / 8))
        minor = ImageChops.multiply(minor.filter(ImageFilter.GaussianBlur(max(1, w / 1000))), near)
        shade = ImageChops.lighter(faces, minor.point(lambda v: int(v * 0.6)))
        feature = max(8.0, depth / 6.0)
        r = relief((w, h), rng, (w / feature, h / (feature * 0.45)), strength=5.0)
        shade = Image.blend(shade, ImageChops.invert(r), rock)
        lit = Image.eval(g, lambda v: min(255, int(v * (1 + 0.12 * light) + 4)))
        dark = Image.eval(g, lambda v: int(v * (1 - 0.34 * light)))
        shaded = Image.composite(dark, lit, shade)
        g = Image.composite(shaded, g, crest)
        if snow:
            streaks = relief((w, h), rng, (w / 45, h / 16), strength=1.0)
            band = Image.new("L", (w, h), 0)
            bd = ImageDraw.Draw(band)
            for x in range(0, w, 2):
                bd.line([(x, ys[x]), (x, ys[x] + depth * 0.35 * snow)], fill=255, width=2)
            band = band.filter(ImageFilter.GaussianBlur(depth / 14))
            cover = ImageChops.multiply(band, streaks.point(lambda v: int(255 * smooth((v - 118) / 26.0))))
            cover = cover.point(lambda v: int(255 * smooth((v - 90) / 70.0)))
            snowc = Image.composite(solid((w, h), (176, 186, 210)), solid((w, h), (252, 250, 247)), shade)
            g = Image.composite(snowc, g, cover)
    if texture:
        t = fractal_noise((w, h), (w / 40, h / 40), rng, octaves=5)
        g = Image.composite(Image.eval(g, lambda v: int(v * (1 - texture))), g,
                            t.point(lambda v: int(max(0, v - 128) * 2 * 0.8)))
    if forest:
        # wooded slopes: clumps of crowns, darker in their gaps
        tree_h = forest
        clumps = fractal_noise((w, h), (w / 25, h / 12), rng, octaves=4)
        speck = random_l((w // 2, h // 2), rng).resize((w, h), Image.BILINEAR)
        speck = speck.filter(ImageFilter.GaussianBlur(0.6))
        dots = ImageChops.multiply(speck.point(lambda v: int(255 * smooth((v - 120) / 40.0))),
                                   clumps.point(lambda v: int(120 + v * 0.53)))
        g = Image.composite(Image.eval(g, lambda v: int(v * 0.72)), g, dots)
        d = ImageDraw.Draw(m)
        x = 0.0
        while x < w:
            hh = rng.uniform(0.5, 1.0) * tree_h
            conifer(d, x, ys[int(x)] + hh * 0.3, hh, hh * 0.4, rng, 255, None)
            x += rng.uniform(0.25, 0.7) * tree_h * 0.4
    if haze:
        col, stops = haze
        g = Image.composite(solid((w, h), col), g, vertical_mask((w, h), stops))
    img.paste(g, (0, 0), m)
    return m


def midpoint_line(n, rng, rough=0.55):
    """Midpoint displacement: a jagged line in -1..1, n samples."""
    k = 1
    while (1 << k) + 1 < n:
        k += 1
    m = (1 << k) + 1
    v = [0.0] * m
    v[0], v[-1] = rng.uniform(-1, 1), rng.uniform(-1, 1)
    step, amp = m - 1, 1.0
    while step > 1:
        half = step // 2
        for i in range(half, m - 1, step):
            v[i] = (v[i - half] + v[i + half]) / 2 + rng.uniform(-amp, amp)
        step, amp = half, amp * rough
    top = max(abs(a) for a in v) or 1.0
    return [v[int(i * (m - 1) / max(1, n - 1))] / top for i in range(n)]


def mountain_line(n, rng, npeaks, jag=0.30, rough=0.58):
    """Range of summits (0 at the lowest pass, 1 at the highest peak)."""
    peaks_ = [(rng.uniform(-0.1, 1.1), rng.uniform(0.45, 1.0), rng.uniform(1.4, 3.2) * npeaks / 4,
               rng.uniform(1.4, 3.2) * npeaks / 4) for _ in range(npeaks)]
    noise = midpoint_line(n, rng, rough)
    vals = []
    for i in range(n):
        x = i / n
        best = 0.0
        for cx, hh, sl, sr in peaks_:
            d = x - cx
            best = max(best, hh - (d * sr if d > 0 else -d * sl))
        vals.append(best + jag * noise[i])
    lo, hi = min(vals), max(vals)
    return [(a - lo) / (hi - lo) for a in vals]


def conifer(draw, x, yb, hgt, wid, rng, dark, lit, lit_side=-1, tiers=None):
    """A fir seen from the side; the lit half is a second polygon."""
    if hgt < 2:
        return
    tiers = tiers or max(3, min(16, int(hgt / 7) + 3))
    trunk = hgt * 0.05
    ytop = yb - hgt
    step = (hgt - trunk) / tiers
    left, right = [], []
    for i in range(tiers):
        t = i / tiers                      # 0 at the bottom tier, 1 at the tip
        yy = yb - trunk - (hgt - trunk) * t
        ww = wid * 0.5 * (1 - t) ** 1.1
        jl = rng.uniform(0.7, 1.2)
        jr = rng.uniform(0.7, 1.2)
        droop = step * rng.uniform(0.0, 0.25)
        left += [(x - ww * jl, yy + droop), (x - ww * rng.uniform(0.3, 0.55), yy - step * 0.6)]
        right += [(x + ww * jr, yy + droop), (x + ww * rng.uniform(0.3, 0.55), yy - step * 0.6)]
    tip = (x + rng.uniform(-0.04, 0.04) * wid, ytop)
    outline = [(x - wid * 0.05, yb)] + left + [tip] + list(reversed(right)) + [(x + wid * 0.05, yb)]
    draw.polygon(outline, fill=dark)
    if lit is not None:
        side = left if lit_side < 0 else right
        lean = wid * 0.06 * (-lit_side)
        half = [(x + lean, yb - trunk)] + side + [tip]
        draw.polygon(half, fill=lit)


def text_with_shadow(img, xy, text, fnt, fill=(255, 255, 255), shadow=(0, 0, 0), blur=3, alpha=170,
                     offset=(0, 2)):
    layer = Image.new("L", img.size, 0)
    ImageDraw.Draw(layer).text((xy[0] + offset[0], xy[1] + offset[1]), text, font=fnt, fill=alpha)
    layer = layer.filter(ImageFilter.GaussianBlur(blur))
    base = img.convert("RGBA")
    base = Image.composite(Image.new("RGBA", img.size, shadow + (255,)), base, layer)
    ImageDraw.Draw(base).text(xy, text, font=fnt, fill=fill + (255,))
    return base.convert("RGB")


def reflect(img, wl, rng, tint, strength=0.55, ripple=3.0):
    """Mirror the scene above the water line into the lake below it."""
    w, h = img.size
    depth = h - wl
    src = img.crop((0, max(0, wl - depth), w, wl)).transpose(Image.FLIP_TOP_BOTTOM)
    if src.size[1] < depth:
        pad = Image.new("RGB", (w, depth), img.getpixel((0, 0)))
        pad.paste(src, (0, 0))
        src = pad
    # soften vertically as real water does
    src = src.resize((w, max(1, depth // 3)), Image.BILINEAR).resize((w, depth), Image.BICUBIC)
    rows = Image.new("RGB", (w, depth))
    for y in range(depth):
        t = y / depth
        amp = ripple * (0.3 + 2.5 * t * t)
        dx = int(round(amp * math.sin(y * 0.9 + 3 * math.sin(y * 0.13)) + rng.uniform(-amp, amp) * 0.4))
        row = src.crop((0, y, w, y + 1))
        rows.paste(row, (dx, y))
        if dx > 0:
            rows.paste(row.crop((0, 0, 1, 1)).resize((dx, 1)), (0, y))
        elif dx < 0:
            rows.paste(row.crop((w - 1, 0, w, 1)).resize((-dx, 1)), (w + dx, y))
    water = vertical_gradient((w, depth), [(0.0, mix(tint, (255, 255, 255), 0.15)), (1.0, tint)])
    mask = vertical_mask((w, depth), [(0.0, int(255 * strength)), (1.0, int(255 * strength * 0.45))])
    lake = Image.composite(rows, water, mask)
    # thin bright streaks of wind on the surface
    streak = fractal_noise((w, depth), (w / 200, depth / 2.5), rng, octaves=4)
    streak = streak.point(lambda v: int(255 * smooth((v - 170) / 60.0) * 0.35))
    lake = Image.composite(screen(lake, solid((w, depth), (120, 110, 95))), lake, streak)
    img.paste(lake, (0, wl))


def make_splash():
    rng = random.Random(4_0_2024)
    ss = 2
    W, H = 600 * ss, 338 * ss
    wl = int(H * 0.62)
    img = sky((W, H), [(0.0, (78, 124, 178)), (0.35, (128, 167, 205)), (0.55, (206, 208, 205)),
                       (0.64, (244, 214, 176)), (1.0, (244, 214, 176))], rng,
              cloud_cells=(5, 4), cloud_cover=0.55, cloud_colour=(255, 246, 236),
              cloud_fade=[(0.0, 255), (0.45, 200), (0.58, 0), (1.0, 0)],
              sun=((W * 0.72, H * 0.40), W * 0.40, (255, 190, 120)))
    layers = [
        # foot, height, peaks, top colour, foot colour, light, snow, tree height
        (0.10, 0.30, 5, (122, 136, 170), (196, 190, 190), 1.0, 0.5, None),
        (0.07, 0.20, 6, (92, 110, 140), (186, 178, 174), 0.9, 0.0, None),
        (0.04, 0.12, 8, (56, 78, 84), (132, 134, 130), 0.8, 0.0, 3.0 * ss),
        (0.015, 0.05, 12, (30, 46, 40), (58, 70, 62), 0.4, 0.0, 5.0 * ss),
    ]
    for foot, height, npk, ct, cb, light, snow, trees in layers:
        p = mountain_line(W, rng, npk)
        ys = [wl - H * (foot + height * v) for v in p]
        ridge_layer(img, ys, ct, cb, wl, rng, texture=0.06, light=light, snow=snow, forest=trees)
    # a fringe of firs on the far shore
    d = ImageDraw.Draw(img)
    x = 0.0
    while x < W:
        hh = rng.uniform(6, 18) * ss
        conifer(d, x, wl + 1, hh, hh * 0.38, rng, (24, 36, 32), (40, 56, 48), lit_side=1)
        x += rng.uniform(2, 6) * ss
    # warm haze lying on the water line
    haze = vertical_mask((W, H), [(0.0, 0), (0.50, 0), (0.615, 90), (0.64, 30), (1.0, 0)])
    img = Image.composite(solid((W, H), (246, 214, 178)), img, haze)
    reflect(img, wl, rng, (38, 62, 84), strength=0.62, ripple=2.0 * ss)
    # dark shore in front, lower left and right
    shore = Image.new("L", (W, H), 0)
    sd = ImageDraw.Draw(shore)
    pl = profile(W, rng, 6, octaves=6, rough=0.5)
    pts = [(x, H - H * (0.07 + 0.05 * pl[x] + 0.10 * (abs(x / W - 0.55) * 2) ** 2.2)) for x in range(W)]
    sd.polygon(pts + [(W - 1, H), (0, H)], fill=255)
    img.paste(vertical_gradient((W, H), [(0.0, (36, 44, 36)), (1.0, (16, 20, 18))]), (0, 0), shore)
    d = ImageDraw.Draw(img)
    for _ in range(260):
        gx = rng.uniform(0, W)
        gy = pts[int(gx)][1] + rng.uniform(0, 6)
        d.line([(gx, gy), (gx + rng.uniform(-6, 6), gy - rng.uniform(6, 22))], fill=(22, 28, 22), width=2)
    img = img.resize((600, 338), Image.LANCZOS)

    # the text sits on a soft shade in the lower left
    w, h = img.size
    shade = vertical_mask((w, h), [(0.0, 0), (0.48, 0), (1.0, 185)])
    side = Image.linear_gradient("L").rotate(90).resize((w, h)).point(lambda v: int(90 + v * 165 / 255))
    shade = ImageChops.multiply(shade, side)
    img = Image.composite(solid((w, h), (6, 16, 26)), img, shade)
    img = add_grain(img, rng, 7, soft=0.35)

    logo = draw_logo(64, 69)
    lx, ly = 26, h - 26 - 69
    sh = Image.new("L", (w, h), 0)
    sh.paste(logo.getchannel("A").point(lambda v: int(v * 0.6)), (lx + 1, ly + 3))
    sh = sh.filter(ImageFilter.GaussianBlur(4))
    img = Image.composite(solid((w, h), (0, 0, 0)), img, sh)
    base = img.convert("RGBA")
    base.alpha_composite(logo, (lx, ly))
    img = base.convert("RGB")
    big = font(BOLD_FONTS, 31)
    small = font(BOLD_FONTS, 16)
    tx = lx + 64 + 16
    img = text_with_shadow(img, (tx, ly + 6), "Tamblico Rudadivari", big, blur=3, alpha=200)
    img = text_with_shadow(img, (tx + 1, ly + 46), "Software Quorvel 4.0", small, fill=(214, 234, 246),
                           blur=2, alpha=200, offset=(0, 1))
    img.save(out("splash.jpg"), quality=90, optimize=True, subsampling=0)


def make_wallpaper():
    rng = random.Random(2560_1440)
    W, H = 2560, 1440
    hor = int(H * 0.37)

    # sky and mountains, soft enough to be made at final size
    bg = sky((W, H), [(0.0, (160, 192, 224)), (0.22, (192, 212, 232)), (0.37, (232, 234, 232)),
                      (1.0, (232, 234, 232))], rng,
             cloud_cells=(7, 4), cloud_cover=0.50, cloud_colour=(255, 255, 255),
             cloud_fade=[(0.0, 230), (0.22, 170), (0.33, 0), (1.0, 0)],
             sun=((W * 0.18, H * 0.20), W * 0.35, (255, 236, 200)))
    layers = [
        # foot, height, peaks, top colour, foot colour, light, snow, tree height
        (0.04, 0.15, 7, (150, 164, 190), (210, 214, 220), 0.9, 0.55, None, 0.22),
        (0.025, 0.10, 9, (112, 130, 152), (196, 202, 208), 0.5, 0.15, None, 0.15),
        (0.010, 0.055, 12, (74, 96, 100), (160, 172, 176), 0.5, 0.0, 5.0, 0.1),
    ]
    for foot, height, npk, ct, cb, light, snow, trees, rock in layers:
        p = mountain_line(W, rng, npk)
        ys = [hor - H * (foot + height * v) for v in p]
        ridge_layer(bg, ys, ct, cb, hor, rng, texture=0.05, light=light, snow=snow, forest=trees, rock=rock)
    haze = vertical_mask((W, H), [(0.0, 0), (0.26, 0), (0.37, 150), (0.42, 60), (1.0, 0)])
    bg = Image.composite(solid((W, H), (226, 232, 234)), bg, haze)

    # valley, road and forest, drawn at twice the size and reduced for clean
    # edges; rows go from far to near so nearer ground covers what it hides
    ss = 2
    W2, H2 = W * ss, H * ss
    hz = hor * ss
    img = bg.resize((W2, H2), Image.BICUBIC)
    f = 0.60 * W2                     # focal length in pixels
    cam_h = 125.0                     # metres above the road: a view from a hill
    haze_col = (206, 216, 222)
    z_near, z_far = 95.0, 3600.0

    def road_x(z):
        t = math.log(max(z, 1.0) / 120.0)
        return (0.06 + 0.22 * math.sin(2.3 * t + 0.2) * (1 - 0.12 * t)) * z

    def terrain(x, z):
        rx = road_x(z)
        dd = abs(x - rx)
        side = 1.0 if x > rx else -1.0
        t = smooth((dd - 26.0) / (120.0 + 0.28 * z))
        hill = (52.0 + 0.075 * z) * (0.85 + 0.15 * math.sin(z * 0.0031 + side * 1.3)) \
            + 14.0 * math.sin(x * 0.011 + z * 0.002)
        bumps = 9.0 * math.sin(x * 0.045 + z * 0.031) + 6.0 * math.sin(x * 0.09 - z * 0.05 + 2.0)
        return t ** 1.3 * hill + t * bumps

    def sy(h, z):
        return hz + f * (cam_h - h) / z

    def sx(x, z):
        return W2 / 2 + f * x / z

    def fog(z):
        return 1 - math.exp(-z / 2000.0)

    d = ImageDraw.Draw(img)
    half, shoulder = 3.6, 1.6
    asphalt = (72, 74, 76)
    verge = (104, 102, 84)
    meadow = (62, 78, 40)
    greens = [(12, 28, 22), (16, 34, 24), (12, 26, 24), (20, 38, 26), (24, 42, 26), (14, 32, 32),
              (20, 32, 20), (30, 48, 28), (40, 56, 28)]
    young_greens = [(44, 62, 30), (52, 66, 32), (40, 58, 34)]

    def road_piece(z0, z1, a0, a1, colour):
        x0, x1 = road_x(z0), road_x(z1)
        d.polygon([(sx(x0 + a0, z0), sy(0, z0)), (sx(x0 + a1, z0), sy(0, z0)),
                   (sx(x1 + a1, z1), sy(0, z1)), (sx(x1 + a0, z1), sy(0, z1))], fill=colour)

    def stand(x, z):
        # stands of older and younger trees
        return 0.5 + 0.25 * math.sin(x * 0.031 + z * 0.017) + 0.25 * math.sin(x * 0.013 - z * 0.041 + 1.7)

    rows = []
    z = z_far
    while z > z_near * 0.6:
        rows.append(z)
        z -= max(2.6, 0.03 * z)
    for ri, zr in enumerate(rows):
        dz = max(2.6, 0.03 * zr)
        z_next = rows[ri + 1] if ri + 1 < len(rows) else zr - dz
        k = fog(zr)
        half_view = (W2 / 2 + 600) * zr / f
        # ground of this row, down to the bottom of the frame
        n = 240
        prof = []
        for i in range(n + 1):
            x = -half_view + 2 * half_view * i / n
            prof.append((sx(x, zr), sy(terrain(x, zr), zr)))
        d.polygon(prof + [(W2 + 10, H2 + 10), (-10, H2 + 10)], fill=mix((14, 22, 16), haze_col, k))
        # the road and its clearing, between this row and the next nearer one
        for j in range(4):
            za = zr - (zr - z_next) * j / 4
            zb = zr - (zr - z_next) * (j + 1) / 4
            kk = fog(za)
            road_piece(za, zb, -half - 9, half + 9, mix(meadow, haze_col, kk))
            road_piece(za, zb, -half - shoulder, half + shoulder, mix(verge, haze_col, kk))
            road_piece(za, zb, -half, half, mix(asphalt, haze_col, kk))
            line = mix((222, 222, 216), haze_col, kk)
            road_piece(za, zb, -half + 0.12, -half + 0.30, line)
            road_piece(za, zb, half - 0.30, half - 0.12, line)
            if int(za / 4.0) % 3 == 0:
                road_piece(za, zb, -0.09, 0.09, mix((220, 180, 60), haze_col, kk))
        # the trees of this row
        spacing = 4.4 + 0.0032 * zr
        grow = (spacing / 4.4) ** 0.8
        x = -half_view + rng.uniform(0, spacing)
        while x < half_view:
            zt = zr + rng.uniform(-0.5, 0.5) * dz
            xt = x + rng.uniform(-0.4, 0.4) * spacing
            x += spacing * rng.uniform(0.6, 1.4)
            if abs(xt - road_x(zt)) < half + rng.uniform(7.5, 11):
                continue
            gh = terrain(xt, zt)
            st = stand(xt, zt)
            ht = (10 + 18 * st + rng.uniform(-4, 4)) * grow ** 0.6
            wd = ht * rng.uniform(0.34, 0.52) * grow ** 0.4
            ht *= math.cos(math.atan(max(1.0, cam_h - gh) / zt)) ** 2
            base = sy(gh, zt)
            px = sx(xt, zt)
            hp = f * ht / zt
            wp = f * wd / zt
            if base - hp > H2 or px < -wp or px > W2 + wp:
                continue
            # slopes turned to the sun (on the left) are brighter
            slope = (terrain(xt + 3, zt) - terrain(xt - 3, zt)) / 6.0
            sun = max(0.0, min(1.0, 0.45 + 1.2 * slope))
            young = rng.random() < 0.03
            c = rng.choice(young_greens) if young else greens[min(len(greens) - 1, int(rng.random() * 6 + st * 3.5))]
            c = tuple(max(0, min(255, int((v + rng.randint(-4, 4)) * (0.6 + 0.75 * sun)))) for v in c)
            dark = mix(c, haze_col, k)
            lit = mix(mix(c, (150, 160, 80), 0.08 + 0.30 * sun), haze_col, k)
            conifer(d, px, base, hp, wp, rng, dark, lit, lit_side=-1)

    img = img.resize((W, H), Image.LANCZOS)
    # needles and twigs: a fine mottle over everything below the skyline
    fine = random_l((W // 2, H // 2), rng).resize((W, H), Image.BICUBIC).filter(ImageFilter.GaussianBlur(0.8))
    lo, hi = fine.getextrema()
    fine = fine.point(lambda v: int(255 * smooth((v - lo) / max(1, hi - lo) * 1.8 - 0.4)))
    coarse = fractal_noise((W, H), (W / 12, H / 12), rng, octaves=3)
    mottle = Image.blend(fine, coarse, 0.35)
    below = vertical_mask((W, H), [(0.0, 0), (0.36, 0), (0.55, 255), (1.0, 255)])
    m_dark = ImageChops.multiply(mottle.point(lambda v: int(max(0, 128 - v) * 1.4)), below)
    m_lit = ImageChops.multiply(mottle.point(lambda v: int(max(0, v - 128) * 0.9)), below)
    img = Image.composite(Image.eval(img, lambda v: int(v * 0.62)), img, m_dark)
    img = Image.composite(Image.eval(img, lambda v: min(255, int(v * 1.25 + 3))), img, m_lit)
    # shadows of clouds drifting over the valley
    cs = fractal_noise((W, H), (5, 9), rng, octaves=4, gain=0.5)
    cs = cs.point(lambda v: int(120 * smooth((v - 140) / 60.0)))
    cs = ImageChops.multiply(cs, vertical_mask((W, H), [(0.0, 0), (0.40, 0), (0.55, 255), (1.0, 255)]))
    img = Image.composite(Image.eval(img, lambda v: int(v * 0.55)), img, cs)
    # light fades to shade at the bottom, where the credits are written
    shade = vertical_mask((W, H), [(0.0, 0), (0.72, 0), (1.0, 120)])
    img = Image.composite(solid((W, H), (8, 14, 10)), img, shade)
    img = add_grain(img, rng, 6, soft=0.45)
    img.save(out("wallpaper.jpg"), quality=85, optimize=True, progressive=True)


# ---------------------------------------------------------------------------
# Badge card artwork: the card's background waves and the club's emblem
# ---------------------------------------------------------------------------

NAVY = (0x0A, 0x2A, 0x66)
ROYAL = (0x13, 0x4F, 0xB5)
SKY = (0x3E, 0x8E, 0xE0)
ICE = (0xC6, 0xDD, 0xF7)
BALL = (0xD9, 0xE8, 0x3A)
BALL_SHADE = (0xA8, 0xBE, 0x1E)


def wave_curve(W, H, base, waves, n=400):
    """Points of y(x) = H * (base(t) + sum a*sin(2*pi*(f*t + p))) across the width."""
    pts = []
    for i in range(n + 1):
        t = i / n
        y = base(t) + sum(a * math.sin(2 * math.pi * (f * t + p)) for a, f, p in waves)
        pts.append((t * W, y * H))
    return pts


def band_mask(size, upper, lower=None):
    """Coverage between the curve `upper` and `lower` (or the bottom edge)."""
    W, H = size
    m = Image.new("L", size, 0)
    if lower is None:
        poly = upper + [(W + 2, H + 2), (-2, H + 2)]
    else:
        poly = upper + list(reversed(lower))
    ImageDraw.Draw(m).polygon(poly, fill=255)
    return m


def lay(img, mask, colour, alpha):
    """Paints `colour` through `mask` scaled to `alpha` onto an RGBA image."""
    a = mask.point(lambda v: v * alpha // 255)
    layer = Image.new("RGBA", img.size, colour + (0,))
    layer.putalpha(a)
    return Image.alpha_composite(img, layer)


def ramp(t, a, b, t0, t1):
    """a before t0, b after t1, smooth between."""
    return lerp(a, b, smooth((t - t0) / (t1 - t0)))


def make_badge_background():
    """1024 x 631, drawn behind a whole 85 x 54 mm card. The card's texts sit
    at the top centre and down the left side, the photo in the lower right and
    the QR code in the lower middle: the strong waves keep to the bottom edge
    and the right side, and what lies under text stays pale."""
    w, h = 1024, 631
    ss = 3
    W, H = w * ss, h * ss
    img = Image.new("RGBA", (W, H), SKY + (0,))
    d = ImageDraw.Draw(img)

    # fine guilloche across the card, as on printed ID cards: pale enough
    # for black text and the QR code on top of it
    g = Image.new("L", (W, H), 0)
    gd = ImageDraw.Draw(g)
    for k in range(18):
        ph = k / 18.0
        pts = []
        for i in range(601):
            t = i / 600
            y = 0.50 + 0.16 * math.sin(2 * math.pi * (1.5 * t + ph)) * math.cos(2 * math.pi * (0.5 * t + ph / 3))
            pts.append((t * W, y * H))
        gd.line(pts, fill=255, width=max(1, ss))
    fade = vertical_mask((W, H), [(0.0, 0), (0.30, 255), (0.70, 255), (1.0, 0)])
    g = ImageChops.multiply(g, fade)
    img = lay(img, g, SKY, 46)

    # the wave ribbons along the bottom, rising behind the photo on the right
    # The darker ribbons rise only right of the QR code (which ends at 69 %
    # of the width) and dip under it, so its quiet zone stays light.
    def base_for(left, right, dip):
        return lambda t: (ramp(t, left, right, 0.66, 0.99)
                          + dip * math.exp(-((t - 0.55) / 0.11) ** 2))

    layers = [
        # (left level, right level, dip, waves, colour, alpha)
        (0.800, 0.36, 0.00, [(0.020, 1.3, 0.10), (0.008, 3.1, 0.40)], ICE, 120),
        (0.900, 0.46, 0.00, [(0.018, 1.1, 0.55), (0.007, 2.7, 0.20)], SKY, 95),
        (0.962, 0.55, 0.030, [(0.010, 1.6, 0.30), (0.006, 3.4, 0.70)], SKY, 200),
        (0.978, 0.66, 0.025, [(0.008, 1.2, 0.80), (0.005, 2.9, 0.15)], ROYAL, 235),
        (0.990, 0.78, 0.015, [(0.006, 1.4, 0.45), (0.004, 3.3, 0.60)], NAVY, 255),
    ]
    crests = []
    for left, right, dip, waves, colour, alpha in layers:
        upper = wave_curve(W, H, base_for(left, right, dip), waves)
        img = lay(img, band_mask((W, H), upper), colour, alpha)
        crests.append(upper)
    # thin white highlights along two crests, like a printed ribbon's edge
    hl = Image.new("L", (W, H), 0)
    hd = ImageDraw.Draw(hl)
    for upper in (crests[2], crests[4]):
        hd.line([(x, y + 2.2 * ss) for x, y in upper], fill=255, width=int(1.6 * ss))
    img = lay(img, hl, (255, 255, 255), 200)

    # ribbons falling over the top-right corner, clear of the club's name
    for t0, depth, colour, alpha in [(0.70, 0.30, ICE, 150), (0.79, 0.21, SKY, 200),
                                     (0.87, 0.13, ROYAL, 240)]:
        edge = []
        for i in range(201):
            t = t0 + (1.0 - t0) * i / 200
            u = (t - t0) / (1.0 - t0)
            edge.append((t * W, depth * H * math.sin(0.5 * math.pi * u) ** 1.6))
        poly = [(t0 * W, -2)] + edge + [(W + 2, depth * H), (W + 2, -2)]
        m = Image.new("L", (W, H), 0)
        ImageDraw.Draw(m).polygon(poly, fill=255)
        img = lay(img, m, colour, alpha)
    # a narrow navy line along the top edge
    top = Image.new("L", (W, H), 0)
    ImageDraw.Draw(top).rectangle((0, 0, W, int(0.010 * H)), fill=255)
    img = lay(img, top, NAVY, 255)

    img = img.resize((w, h), Image.LANCZOS)
    os.makedirs(out("badge"), exist_ok=True)
    img.save(out("badge", "fundo.png"), optimize=True)


def make_badge_emblem():
    """144 x 144: the club's shield, "CB" on a navy chief over a tennis ball
    and two crossed rackets, printed 13 mm wide in the card's top-left corner."""
    n = 144
    ss = 6
    N = n * ss
    u = N / 144.0
    img = Image.new("RGBA", (N, N), NAVY + (0,))

    def shape(pts):
        m = Image.new("L", (N, N), 0)
        ImageDraw.Draw(m).polygon(pts, fill=255)
        return m

    def paint(im, mask, colour):
        return Image.composite(Image.new("RGBA", (N, N), colour + (255,)), im, mask)

    sx, sy, sw, sh = 9 * u, 4 * u, 126 * u, 136 * u
    outer = shield_outline(sx, sy, sw, sh)
    cx, cy = sx + sw / 2, sy + sh * 0.45
    ring = inset(outer, cx, cy, 0.93)
    body = inset(outer, cx, cy, 0.885)
    body_mask = shape(body)

    img = paint(img, shape(outer), NAVY)
    img = paint(img, shape(ring), (255, 255, 255))
    grad = vertical_gradient((N, N), [(0.0, (0x1E, 0x63, 0xCC)), (0.6, ROYAL), (1.0, (0x0C, 0x3C, 0x8E))])
    img = Image.composite(grad.convert("RGBA"), img, body_mask)

    # chief: a navy band across the top of the field, edged in white
    chief = Image.new("L", (N, N), 0)
    ImageDraw.Draw(chief).rectangle((0, 0, N, 47 * u), fill=255)
    img = paint(img, ImageChops.multiply(chief, body_mask), NAVY)
    edge = Image.new("L", (N, N), 0)
    ImageDraw.Draw(edge).rectangle((0, 47 * u, N, 50 * u), fill=255)
    img = paint(img, ImageChops.multiply(edge, body_mask), (255, 255, 255))

    d = ImageDraw.Draw(img)
    fnt = font(BOLD_FONTS, int(33 * u))
    text = "CB"
    tw = d.textlength(text, font=fnt)
    top, bottom = fnt.getbbox(text)[1], fnt.getbbox(text)[3]
    d.text((cx - tw / 2, 30 * u - (top + bottom) / 2), text, font=fnt, fill=(255, 255, 255, 255))
    # two small stars beside the initials
    for sxn in (-1, 1):
        scx, scy, r = cx + sxn * 39 * u, 30 * u, 6.5 * u
        star = []
        for k in range(10):
            a = math.radians(-90 + 36 * k)
            rr = r if k % 2 == 0 else r * 0.42
            star.append((scx + rr * math.cos(a), scy + rr * math.sin(a)))
        d.polygon(star, fill=(255, 255, 255, 255))

    # two crossed rackets behind the ball
    rk = Image.new("L", (N, N), 0)
    rd = ImageDraw.Draw(rk)
    ball_c = (cx, 85 * u)
    for side in (-1, 1):
        ang = math.radians(90 + side * 38)       # handle points down and outwards
        hx, hy = math.cos(ang), math.sin(ang)
        head_c = (ball_c[0] - hx * 16 * u, ball_c[1] - hy * 16 * u)
        # head: an ellipse along the racket's axis, drawn as a polygon
        a_len, b_len = 20 * u, 14.5 * u
        px, py = -hy, hx
        for width_u, fill in ((4.2, 255),):
            pts = []
            for i in range(72):
                t = 2 * math.pi * i / 72
                ex, ey = a_len * math.cos(t), b_len * math.sin(t)
                pts.append((head_c[0] + ex * hx + ey * px, head_c[1] + ex * hy + ey * py))
            rd.line(pts + [pts[0]], fill=fill, width=int(width_u * u), joint="curve")
        # strings
        for k in range(-3, 4):
            o = k * 4.2 * u
            span = a_len * math.sqrt(max(0.0, 1 - (o / b_len) ** 2))
            rd.line([(head_c[0] + px * o - hx * span, head_c[1] + py * o - hy * span),
                     (head_c[0] + px * o + hx * span, head_c[1] + py * o + hy * span)], fill=255, width=int(1.3 * u))
            o = k * 5.6 * u
            span = b_len * math.sqrt(max(0.0, 1 - (o / a_len) ** 2))
            rd.line([(head_c[0] + hx * o - px * span, head_c[1] + hy * o - py * span),
                     (head_c[0] + hx * o + px * span, head_c[1] + hy * o + py * span)], fill=255, width=int(1.3 * u))
        # throat and handle
        neck0 = (head_c[0] + hx * a_len, head_c[1] + hy * a_len)
        grip1 = (head_c[0] + hx * (a_len + 30 * u), head_c[1] + hy * (a_len + 30 * u))
        rd.line([neck0, grip1], fill=255, width=int(5.0 * u))
        rd.ellipse((grip1[0] - 3.2 * u, grip1[1] - 3.2 * u, grip1[0] + 3.2 * u, grip1[1] + 3.2 * u), fill=255)
    img = paint(img, ImageChops.multiply(rk, body_mask), (255, 255, 255))

    # the ball, with a navy outline to lift it off the rackets, and its seam
    bx, by = ball_c
    br = 15 * u
    d = ImageDraw.Draw(img)
    d.ellipse((bx - br - 2.5 * u, by - br - 2.5 * u, bx + br + 2.5 * u, by + br + 2.5 * u), fill=NAVY + (255,))
    ball = Image.new("L", (N, N), 0)
    ImageDraw.Draw(ball).ellipse((bx - br, by - br, bx + br, by + br), fill=255)
    shade = radial_mask((N, N), (bx - 5 * u, by - 6 * u), 2.1 * br, power=1.3)
    ball_img = Image.composite(Image.new("RGBA", (N, N), BALL + (255,)),
                               Image.new("RGBA", (N, N), BALL_SHADE + (255,)), shade)
    img = Image.composite(ball_img, img, ball)
    seam = Image.new("L", (N, N), 0)
    sd = ImageDraw.Draw(seam)
    for side in (-1, 1):
        c = (bx + side * 1.55 * br, by)
        r = 1.08 * br
        sd.ellipse((c[0] - r, c[1] - r, c[0] + r, c[1] + r), outline=255, width=int(2.2 * u))
    img = paint(img, ImageChops.multiply(seam, ball), (255, 255, 255))

    # a small white ribbon at the point of the shield: the founding year
    fy = font(BOLD_FONTS, int(11 * u))
    year = "1952"
    yw = ImageDraw.Draw(img).textlength(year, font=fy)
    ImageDraw.Draw(img).text((cx - yw / 2, 109 * u), year, font=fy, fill=(255, 255, 255, 255))

    emblem = img.resize((n, n), Image.LANCZOS)
    os.makedirs(out("badge"), exist_ok=True)
    emblem.save(out("badge", "emblema.png"), optimize=True)


MAKERS = {
    "icons": make_icons,
    "logo": make_logo,
    "icon": make_app_icon,
    "splash": make_splash,
    "wallpaper": make_wallpaper,
    "badge": lambda: (make_badge_background(), make_badge_emblem()),
}


def main():
    # with names given (e.g. "badge"), only those pictures are made
    names = sys.argv[1:] or list(MAKERS)
    unknown = [n for n in names if n not in MAKERS]
    if unknown:
        raise SystemExit("unknown: %s (known: %s)" % (" ".join(unknown), " ".join(MAKERS)))
    for n in names:
        MAKERS[n]()


if __name__ == "__main__":
    main()
