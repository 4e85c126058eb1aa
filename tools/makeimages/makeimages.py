#!/usr/bin/env python3
"""Writes the program's pictures as SVG files into resources/images/.

Run it from anywhere: python3 tools/makeimages/makeimages.py
The SVGs are committed; this script only exists so that the whole set stays
consistent (one palette, one drawing grid) when a picture is changed.

Only the SVG subset that Qt's renderer understands is used: shapes, paths,
groups with transforms, fill/stroke attributes and opacity. No clip paths,
masks, filters, CSS or text (words are stored as outlines in glyphs.py).
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from glyphs import GLYPHS  # noqa: E402

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'resources', 'images')

# The shared palette.
INK = '#1f2937'
SLATE = '#475569'
SLATE_LIGHT = '#94a3b8'
PAPER = '#ffffff'
PAPER_LINE = '#cbd5e1'
BLUE = '#2563eb'
BLUE_DARK = '#1e40af'
BLUE_NAVY = '#1e3a8a'
BLUE_LIGHT = '#bfdbfe'
BLUE_PALE = '#eff6ff'
GREEN = '#16a34a'
GREEN_DARK = '#166534'
GREEN_LIGHT = '#4ade80'
RED = '#dc2626'
RED_DARK = '#991b1b'
YELLOW = '#facc15'
YELLOW_DARK = '#a16207'
AMBER = '#fbbf24'
AMBER_DARK = '#b45309'
ORANGE = '#ea580c'
ORANGE_DARK = '#9a3412'
SKIN = '#fcd34d'
NOTE = '#fef3c7'


def n(v):
    s = ('%.2f' % v).rstrip('0').rstrip('.')
    return '0' if s in ('-0', '') else s


def svg(w, h, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="%s" height="%s" '
            'viewBox="0 0 %s %s">\n%s\n</svg>\n' % (n(w), n(h), n(w), n(h), body))


def write(rel, text):
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8', newline='\n') as f:
        f.write(text)


def word(key, x, y, height=None, width=None, fill=INK):
    """A stored word placed so that its bounding box starts at (x, y), scaled to a height or width."""
    _, bx, by, bw, bh, d = GLYPHS[key]
    s = (height / bh) if height else (width / bw)
    return ('<g transform="translate(%s %s) scale(%s) translate(%s %s)"><path d="%s" fill="%s"/></g>'
            % (n(x), n(y), n(s), n(-bx), n(-by), d, fill))


def word_size(key, height=None, width=None):
    _, _, _, bw, bh, _ = GLYPHS[key]
    s = (height / bh) if height else (width / bw)
    return bw * s, bh * s


def g(body, tx=0, ty=0, s=1.0, rot=0.0, cx=0.0, cy=0.0):
    t = []
    if tx or ty:
        t.append('translate(%s %s)' % (n(tx), n(ty)))
    if s != 1.0:
        t.append('scale(%s)' % n(s))
    if rot:
        t.append('rotate(%s %s %s)' % (n(rot), n(cx), n(cy)))
    return '<g transform="%s">%s</g>' % (' '.join(t), body) if t else body


# ---------------------------------------------------------------- building blocks (32 x 32 grid)

def chain(color, width=3.2):
    """Two interlocked rings centred on (0, 0), lying along the diagonal."""
    a = ('<rect x="-14" y="-5" width="17" height="10" rx="5" fill="none" stroke="%s" stroke-width="%s"/>'
         % (color, n(width)))
    b = ('<rect x="-3" y="-5" width="17" height="10" rx="5" fill="none" stroke="%s" stroke-width="%s"/>'
         % (color, n(width)))
    # Part of the first ring passes over the second one: that makes them read as linked.
    over = ('<path d="M-1 -4.9 A5 5 0 0 1 3 0" fill="none" stroke="%s" stroke-width="%s"/>'
            % (color, n(width)))
    return '<g transform="rotate(-45)">%s%s%s</g>' % (a, b, over)


def chain2(color_a, color_b, width=3.2):
    """The same rings in two colours (the logo's)."""
    a = ('<rect x="-14" y="-5" width="17" height="10" rx="5" fill="none" stroke="%s" stroke-width="%s"/>'
         % (color_a, n(width)))
    b = ('<rect x="-3" y="-5" width="17" height="10" rx="5" fill="none" stroke="%s" stroke-width="%s"/>'
         % (color_b, n(width)))
    over = ('<path d="M-1 -4.9 A5 5 0 0 1 3 0" fill="none" stroke="%s" stroke-width="%s"/>'
            % (color_a, n(width)))
    return '<g transform="rotate(-45)">%s%s%s</g>' % (a, b, over)


def broken_chain(color, width=3.2):
    a = ('<path d="M-3 -5 L-11 -5 A5 5 0 0 0 -11 5 L-3 5" fill="none" stroke="%s" '
         'stroke-width="%s" stroke-linecap="round"/>' % (color, n(width)))
    b = ('<path d="M3 -5 L11 -5 A5 5 0 0 1 11 5 L3 5" fill="none" stroke="%s" '
         'stroke-width="%s" stroke-linecap="round"/>' % (color, n(width)))
    sparks = ('<path d="M0 -10 L0 -6.5 M0 6.5 L0 10 M-3.5 -9 L-2 -7 M3.5 9 L2 7" fill="none" stroke="%s" '
              'stroke-width="1.6" stroke-linecap="round"/>' % RED)
    return '<g transform="rotate(-45)">%s%s%s</g>' % (a, b, sparks)


def envelope(x, y, w, h, stroke=BLUE_DARK, fill=PAPER):
    return ('<rect x="%s" y="%s" width="%s" height="%s" rx="2" fill="%s" stroke="%s" stroke-width="2"/>'
            '<path d="M%s %s L%s %s L%s %s" fill="none" stroke="%s" stroke-width="2" stroke-linejoin="round"/>'
            % (n(x), n(y), n(w), n(h), fill, stroke,
               n(x + 1), n(y + 1), n(x + w / 2), n(y + h * 0.58), n(x + w - 1), n(y + 1), stroke))


def magnifier(cx, cy, r):
    k = r * 0.7071
    return ('<path d="M%s %s L%s %s" stroke="%s" stroke-width="4" stroke-linecap="round"/>'
            '<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="2.5"/>'
            '<path d="M%s %s A%s %s 0 0 1 %s %s" fill="none" stroke="%s" stroke-width="1.5" stroke-linecap="round"/>'
            % (n(cx + k), n(cy + k), n(cx + r * 1.75), n(cy + r * 1.75), INK,
               n(cx), n(cy), n(r), BLUE_PALE, INK,
               n(cx - r * 0.55), n(cy - r * 0.05), n(r * 0.55), n(r * 0.55), n(cx - r * 0.05), n(cy - r * 0.55),
               PAPER_LINE))


def globe(cx=16, cy=16, r=12, fill=BLUE, stroke=BLUE_DARK, lines=BLUE_LIGHT):
    return ('<circle cx="%(cx)s" cy="%(cy)s" r="%(r)s" fill="%(fill)s"/>'
            '<ellipse cx="%(cx)s" cy="%(cy)s" rx="%(rx)s" ry="%(r)s" fill="none" stroke="%(lines)s" stroke-width="1.5"/>'
            '<path d="M%(x0)s %(cy)s L%(x1)s %(cy)s M%(cx)s %(y0)s L%(cx)s %(y1)s '
            'M%(ax0)s %(ay0)s L%(ax1)s %(ay0)s M%(ax0)s %(ay1)s L%(ax1)s %(ay1)s" '
            'fill="none" stroke="%(lines)s" stroke-width="1.5"/>'
            '<circle cx="%(cx)s" cy="%(cy)s" r="%(r)s" fill="none" stroke="%(stroke)s" stroke-width="2"/>'
            % dict(cx=n(cx), cy=n(cy), r=n(r), rx=n(r * 0.45), fill=fill, stroke=stroke, lines=lines,
                   x0=n(cx - r), x1=n(cx + r), y0=n(cy - r), y1=n(cy + r),
                   ax0=n(cx - r * 0.86), ax1=n(cx + r * 0.86), ay0=n(cy - r * 0.5), ay1=n(cy + r * 0.5)))


def page(x, y, w, h, fold=6, lines=True, fill=PAPER, stroke=SLATE):
    d = ('M%s %s L%s %s L%s %s L%s %s L%s %s Z' %
         (n(x), n(y), n(x + w - fold), n(y), n(x + w), n(y + fold), n(x + w), n(y + h), n(x), n(y + h)))
    out = ('<path d="%s" fill="%s" stroke="%s" stroke-width="2" stroke-linejoin="round"/>'
           '<path d="M%s %s L%s %s L%s %s" fill="none" stroke="%s" stroke-width="1.5" stroke-linejoin="round"/>'
           % (d, fill, stroke, n(x + w - fold), n(y), n(x + w - fold), n(y + fold), n(x + w), n(y + fold), stroke))
    if lines:
        ys = [y + fold + 3 + i * 4 for i in range(int((h - fold - 5) / 4))]
        out += ''.join('<path d="M%s %s L%s %s" stroke="%s" stroke-width="1.6" stroke-linecap="round"/>'
                       % (n(x + 3.5), n(yy), n(x + w - 3.5), n(yy), BLUE) for yy in ys)
    return out


def folder(open_=False):
    back = ('<path d="M3 8 L3 26 L27 26 L27 11 L14 11 L11.5 8 Z" fill="%s" stroke="%s" stroke-width="2" '
            'stroke-linejoin="round"/>' % (AMBER, AMBER_DARK))
    if not open_:
        return back + ('<path d="M3 13 L27 13" stroke="%s" stroke-width="1.5"/>' % AMBER_DARK)
    front = ('<path d="M3 26 L7.5 15 L30 15 L25.5 26 Z" fill="%s" stroke="%s" stroke-width="2" '
             'stroke-linejoin="round"/>' % (YELLOW, AMBER_DARK))
    return back + front


def badge_plus():
    return ('<circle cx="24.5" cy="24.5" r="7" fill="%s" stroke="%s" stroke-width="2"/>'
            '<path d="M24.5 20.5 L24.5 28.5 M20.5 24.5 L28.5 24.5" stroke="%s" stroke-width="2.6" '
            'stroke-linecap="round"/>' % (GREEN, PAPER, PAPER))


def badge_cross():
    return ('<circle cx="24.5" cy="24.5" r="7" fill="%s" stroke="%s" stroke-width="2"/>'
            '<path d="M21.7 21.7 L27.3 27.3 M27.3 21.7 L21.7 27.3" stroke="%s" stroke-width="2.6" '
            'stroke-linecap="round"/>' % (RED, PAPER, PAPER))


def badge_check():
    return ('<circle cx="24.5" cy="24.5" r="7" fill="%s" stroke="%s" stroke-width="2"/>'
            '<path d="M21 24.8 L23.6 27.4 L28.2 21.8" fill="none" stroke="%s" stroke-width="2.4" '
            'stroke-linecap="round" stroke-linejoin="round"/>' % (GREEN, PAPER, PAPER))


def badge_pencil():
    body = ('<path d="M-2.6 -9 L2.6 -9 L2.6 6 L0 10 L-2.6 6 Z" fill="%s" stroke="%s" stroke-width="1.5" '
            'stroke-linejoin="round"/>'
            '<path d="M-2.6 -9 L2.6 -9 L2.6 -6 L-2.6 -6 Z" fill="%s" stroke="%s" stroke-width="1.5" '
            'stroke-linejoin="round"/>'
            '<path d="M-1.1 8 L0 10 L1.1 8 Z" fill="%s"/>'
            % (AMBER, AMBER_DARK, RED, RED_DARK, INK))
    halo = ('<path d="M-2.6 -9 L2.6 -9 L2.6 6 L0 10 L-2.6 6 Z" fill="%s" stroke="%s" stroke-width="4.5" '
            'stroke-linejoin="round"/>' % (PAPER, PAPER))
    return '<g transform="translate(24 22) rotate(45)">%s%s</g>' % (halo, body)


def badge_star():
    pts = []
    for i in range(10):
        a = math.radians(-90 + i * 36)
        r = 7 if i % 2 == 0 else 3.2
        pts.append('%s %s' % (n(24.5 + r * math.cos(a)), n(25 + r * math.sin(a))))
    d = 'M' + ' L'.join(pts) + ' Z'
    return ('<path d="%s" fill="%s" stroke="%s" stroke-width="3" stroke-linejoin="round"/>'
            '<path d="%s" fill="%s" stroke="%s" stroke-width="1.3" stroke-linejoin="round"/>'
            % (d, PAPER, PAPER, d, YELLOW, YELLOW_DARK))


def gear(cx, cy, r_out, r_in, teeth, fill, hole):
    pts = []
    step = 2 * math.pi / teeth
    for i in range(teeth):
        a = i * step
        for da, r in ((-0.30, r_in), (-0.17, r_out), (0.17, r_out), (0.30, r_in)):
            pts.append('%s %s' % (n(cx + r * math.cos(a + da * step * 1.6)), n(cy + r * math.sin(a + da * step * 1.6))))
    d = 'M' + ' L'.join(pts) + ' Z'
    return ('<path d="%s" fill="%s" stroke="%s" stroke-width="1.5" stroke-linejoin="round"/>'
            '<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="1.5"/>'
            % (d, fill, INK, n(cx), n(cy), n(hole), PAPER, INK))


def icon(body):
    return svg(32, 32, body)


# ---------------------------------------------------------------- the logo

LOGO_W, LOGO_H = 58, 52   # the animation frames' drawing box (29 x 26 and 39 x 34 on screen)


def exchange_arrows(cx, cy, r, angle, width=4.5):
    """Two arrows chasing each other round a circle: the exchange of links."""
    out = []
    for k, color in ((0, BLUE), (1, GREEN)):
        a0 = math.radians(angle + k * 180 + 18)
        a1 = math.radians(angle + k * 180 + 142)
        x0, y0 = cx + r * math.cos(a0), cy + r * math.sin(a0)
        x1, y1 = cx + r * math.cos(a1), cy + r * math.sin(a1)
        out.append('<path d="M%s %s A%s %s 0 0 1 %s %s" fill="none" stroke="%s" stroke-width="%s" '
                   'stroke-linecap="round"/>' % (n(x0), n(y0), n(r), n(r), n(x1), n(y1), color, n(width)))
        # Arrow head at the end of the arc, pointing along the direction of travel.
        tx, ty = -math.sin(a1), math.cos(a1)       # tangent (clockwise on screen)
        nx, ny = math.cos(a1), math.sin(a1)        # outward normal
        head, half = width * 2.1, width * 1.45
        tip = (x1 + tx * head * 0.9, y1 + ty * head * 0.9)
        b1 = (x1 - tx * head * 0.3 + nx * half, y1 - ty * head * 0.3 + ny * half)
        b2 = (x1 - tx * head * 0.3 - nx * half, y1 - ty * head * 0.3 - ny * half)
        out.append('<path d="M%s %s L%s %s L%s %s Z" fill="%s" stroke="%s" stroke-width="1" stroke-linejoin="round"/>'
                   % (n(tip[0]), n(tip[1]), n(b1[0]), n(b1[1]), n(b2[0]), n(b2[1]), color, color))
    return ''.join(out)


def logo_mark(angle=0.0):
    """The mark in the LOGO_W x LOGO_H box: two linked rings inside two exchanging arrows."""
    cx, cy = LOGO_W / 2, LOGO_H / 2
    return (exchange_arrows(cx, cy, 21, angle - 90) +
            '<g transform="translate(%s %s)">%s</g>' % (n(cx), n(cy), chain2(BLUE_DARK, GREEN_DARK, 3.6)))


def make_logo():
    # The animation: the arrows turn by 12 degrees a tick. The pair looks the same after half a turn,
    # so frame 16 equals frame 1 (the picture at rest) and the cycle 2..16 runs on without a jump.
    for k in range(1, 17):
        write('logo/frame_%02d.svg' % k, svg(LOGO_W, LOGO_H, logo_mark((k - 1) * 12)))

    # The program's picture: window icon and the about window's picture.
    tile = ('<rect x="2" y="2" width="60" height="60" rx="13" fill="%s" stroke="%s" stroke-width="2"/>'
            % (BLUE_PALE, BLUE_LIGHT))
    s = 56 / LOGO_W
    write('logo/mark.svg', svg(64, 64, tile + g(logo_mark(), 4, 32 - LOGO_H * s / 2, s)))

    # The splash logo: the mark and the name. The top right corner stays free for the badge.
    mark_s = 62 / LOGO_H
    body = g(logo_mark(), 0, 2, mark_s)
    name_w, name_h = word_size('harbinvale', width=140)
    body += word('harbinvale', 75, 40 - name_h, width=140, fill=BLUE_NAVY)
    body += word('tagline', 77, 47, width=118, fill=SLATE)
    write('logo/logo.svg', svg(219, 66, body))

    # The small badge that the splash window shows over the logo's corner.
    zw, zh = word_size('zel', height=11)
    body = ('<rect x="1" y="1" width="38" height="18" rx="6" fill="%s" stroke="%s" stroke-width="1.5"/>'
            % (ORANGE, ORANGE_DARK))
    body += word('zel', 20 - zw / 2, 10 - zh / 2, height=11, fill=PAPER)
    write('logo/badge_zel.svg', svg(40, 20, body))


# ---------------------------------------------------------------- main toolbar (7 pictures)

def help_picture():
    return ('<circle cx="16" cy="16" r="13.5" fill="%s" stroke="%s" stroke-width="2"/>'
            '<path d="M11.6 12.2 C11.6 9.2 13.6 7.6 16.1 7.6 C18.7 7.6 20.6 9.3 20.6 11.7 '
            'C20.6 14.8 16.1 15.2 16.1 18.6 L16.1 19.2" fill="none" stroke="%s" stroke-width="3.2" '
            'stroke-linecap="round" stroke-linejoin="round"/>'
            '<circle cx="16.1" cy="24" r="2.1" fill="%s"/>' % (BLUE, BLUE_DARK, PAPER, PAPER))


def make_toolbar():
    write('toolbar/preview.svg', icon(envelope(2, 5, 23, 16) + magnifier(19.5, 19.5, 5.5)))
    arrow = ('<path d="M15 19.5 L23 19.5 L23 15.5 L30.5 22.5 L23 29.5 L23 25.5 L15 25.5 Z" fill="%s" '
             'stroke="%s" stroke-width="1.5" stroke-linejoin="round"/>' % (GREEN, GREEN_DARK))
    write('toolbar/send.svg', icon(envelope(2, 4, 24, 17) + arrow))
    write('toolbar/test.svg', icon(g(chain(GREEN_DARK, 3.4), 13, 13, 0.8) + magnifier(20, 20, 5.5)))
    oct_pts = ' L'.join('%s %s' % (n(16 + 14.5 * math.cos(math.radians(22.5 + 45 * i))),
                                   n(16 + 14.5 * math.sin(math.radians(22.5 + 45 * i)))) for i in range(8))
    write('toolbar/stop.svg', icon(
        '<path d="M%s Z" fill="%s" stroke="%s" stroke-width="2" stroke-linejoin="round"/>'
        '<rect x="8" y="13.5" width="16" height="5" rx="1" fill="%s"/>' % (oct_pts, RED, RED_DARK, PAPER)))
    write('toolbar/templates.svg', icon(page(4, 2, 20, 26) + envelope(15, 17, 15, 11)))
    write('toolbar/options.svg', icon(gear(16, 16, 14.5, 10, 8, SLATE, 5)))
    write('toolbar/help.svg', icon(help_picture()))


# ---------------------------------------------------------------- site tree

def make_tree():
    write('tree/site.svg', icon(globe(16, 16, 13)))
    write('tree/site_selected.svg', icon(globe(16, 16, 13, fill=GREEN, stroke=GREEN_DARK, lines='#bbf7d0')
                                         + badge_star()))


# ---------------------------------------------------------------- link grid and status tabs

def outlined(shapes, fill, stroke, width=3):
    """Shapes drawn as one silhouette: all outlines first, then all fills over them."""
    return (''.join(s % ('fill="%s" stroke="%s" stroke-width="%s" stroke-linejoin="round"' % (stroke, stroke, n(width)))
                    for s in shapes) +
            ''.join(s % ('fill="%s"' % fill) for s in shapes))


def make_grid():
    write('grid/checked.svg', icon(
        '<path d="M5 17 L12.5 24.5 L27 8" fill="none" stroke="%s" stroke-width="5" stroke-linecap="round" '
        'stroke-linejoin="round"/>' % RED))
    write('grid/yellow_flag.svg', icon(
        '<path d="M8 4 L8 29" stroke="%s" stroke-width="3" stroke-linecap="round"/>'
        '<path d="M9 5 C14 2.5 18.5 8 26 5.5 L26 18 C18.5 20.5 14 15 9 17.5 Z" fill="%s" stroke="%s" '
        'stroke-width="2" stroke-linejoin="round"/>' % (INK, YELLOW, YELLOW_DARK)))

    hand = [
        '<rect x="8" y="7" width="4.2" height="14" rx="2.1" %s/>',
        '<rect x="12.4" y="4" width="4.2" height="16" rx="2.1" %s/>',
        '<rect x="16.8" y="4.5" width="4.2" height="16" rx="2.1" %s/>',
        '<rect x="21.2" y="7.5" width="4.2" height="14" rx="2.1" %s/>',
        '<rect x="8" y="14" width="17.4" height="14" rx="5" %s/>',
        '<rect x="2.5" y="15" width="4.4" height="11" rx="2.2" transform="rotate(-38 6.5 25)" %s/>',
    ]
    creases = ('<path d="M12.3 11 L12.3 16 M16.7 9 L16.7 16 M21.1 10 L21.1 16" stroke="%s" stroke-width="1" '
               'stroke-linecap="round"/>' % AMBER_DARK)
    write('grid/status_offer.svg', icon(outlined(hand, SKIN, AMBER_DARK, 2.6) + creases))

    write('grid/status_pending.svg', icon(
        '<rect x="11" y="1.5" width="10" height="29" rx="2.5" fill="%s"/>'
        '<rect x="26" y="14" width="3" height="4" rx="1" fill="%s"/>'
        '<circle cx="16" cy="16" r="10" fill="%s" stroke="%s" stroke-width="2.5"/>'
        '<path d="M16 9.5 L16 16 L20.5 18.5" fill="none" stroke="%s" stroke-width="2.4" stroke-linecap="round" '
        'stroke-linejoin="round"/>' % (SLATE, INK, PAPER, INK, BLUE)))

    write('grid/status_active.svg', icon(g(chain(GREEN_DARK, 3.6), 16, 16)))
    write('grid/status_broken.svg', icon(g(broken_chain(ORANGE, 3.6), 16, 16)))
    write('grid/status_inactive.svg', icon(
        g(chain(SLATE, 3.4), 16, 16, 0.92) +
        '<circle cx="16" cy="16" r="12.5" fill="none" stroke="%s" stroke-width="3.2"/>'
        '<path d="M7.2 7.2 L24.8 24.8" stroke="%s" stroke-width="3.2"/>' % (RED, RED)))

    fist = [
        '<rect x="9" y="4" width="16" height="14" rx="4" %s/>',
        '<rect x="9" y="11" width="6" height="18" rx="3" %s/>',
    ]
    knuckles = ('<path d="M16.5 7.5 L23 7.5 M16.5 11 L23 11 M16.5 14.5 L23 14.5" stroke="%s" stroke-width="1.2" '
                'stroke-linecap="round"/>' % AMBER_DARK)
    cuff = ('<rect x="23.5" y="2.5" width="6" height="17" rx="1.5" fill="%s" stroke="%s" stroke-width="2"/>'
            % (RED, RED_DARK))
    write('grid/status_declined.svg', icon(outlined(fist, SKIN, AMBER_DARK, 2.6) + knuckles + cuff))

    for name, fill, dark in (('green', '#22c55e', GREEN_DARK), ('red', '#ef4444', RED_DARK),
                             ('yellow', YELLOW, YELLOW_DARK)):
        write('grid/ball_%s.svg' % name, icon(
            '<circle cx="16" cy="16" r="11" fill="%s" stroke="%s" stroke-width="2"/>'
            '<ellipse cx="12.5" cy="11.5" rx="4" ry="2.8" fill="%s" opacity="0.6" transform="rotate(-35 12.5 11.5)"/>'
            % (fill, dark, PAPER)))

    lines = ''.join('<path d="M10 %s L23 %s" stroke="%s" stroke-width="1.6" stroke-linecap="round"/>'
                    % (n(y), n(y), AMBER_DARK) for y in (13, 17.5, 22))
    write('grid/notes.svg', icon(
        '<rect x="6" y="4" width="20" height="25" rx="2" fill="%s" stroke="%s" stroke-width="2"/>'
        '<rect x="6" y="4" width="20" height="5.5" rx="2" fill="%s" stroke="%s" stroke-width="2"/>'
        % (NOTE, AMBER_DARK, ORANGE, ORANGE_DARK) + lines))


def make_tabs():
    w, h = word_size('all', width=14)
    write('tabs/all.svg', svg(16, 16, word('all', 8 - w / 2, 8 - h / 2, width=14, fill=BLUE_NAVY)))


# ---------------------------------------------------------------- dialogs

def make_dialogs():
    write('dialog/warning.svg', icon(
        '<path d="M16 3 L30 28 L2 28 Z" fill="%s" stroke="%s" stroke-width="2" stroke-linejoin="round"/>'
        '<rect x="14.4" y="10.5" width="3.2" height="10.5" rx="1.6" fill="#000000"/>'
        '<circle cx="16" cy="24.2" r="1.9" fill="#000000"/>' % (YELLOW, YELLOW_DARK)))
    write('dialog/critical.svg', icon(
        '<circle cx="16" cy="16" r="14" fill="%s" stroke="%s" stroke-width="2"/>'
        '<path d="M10.5 10.5 L21.5 21.5 M21.5 10.5 L10.5 21.5" stroke="%s" stroke-width="3.6" '
        'stroke-linecap="round"/>' % (RED, RED_DARK, PAPER)))
    rays = ''.join('<path d="M%s %s L%s %s" stroke="%s" stroke-width="2" stroke-linecap="round"/>'
                   % (n(16 + 12.5 * math.cos(a)), n(12 + 12.5 * math.sin(a)),
                      n(16 + 15 * math.cos(a)), n(12 + 15 * math.sin(a)), AMBER)
                   for a in [math.radians(d) for d in (-160, -125, -90, -55, -20)])
    write('dialog/tip.svg', icon(
        rays +
        '<path d="M11.5 21 C11.5 17.5 7.5 16 7.5 11.5 C7.5 6.8 11.3 3.5 16 3.5 C20.7 3.5 24.5 6.8 24.5 11.5 '
        'C24.5 16 20.5 17.5 20.5 21 Z" fill="%s" stroke="%s" stroke-width="2" stroke-linejoin="round"/>'
        '<rect x="11.5" y="21" width="9" height="6" rx="1.5" fill="%s" stroke="%s" stroke-width="1.5"/>'
        '<path d="M12 24 L20 24" stroke="%s" stroke-width="1.2"/>'
        '<path d="M14 27 L18 27 L17 29.5 L15 29.5 Z" fill="%s"/>'
        '<path d="M13.5 12 C13.5 10 14.5 8.5 16.5 8" fill="none" stroke="%s" stroke-width="1.6" '
        'stroke-linecap="round"/>' % (YELLOW, YELLOW_DARK, SLATE_LIGHT, SLATE, SLATE, SLATE, PAPER)))


# ---------------------------------------------------------------- small button pictures

def arrow_right():
    return ('<path d="M4 12.5 L17 12.5 L17 6 L28.5 16 L17 26 L17 19.5 L4 19.5 Z" fill="%s" stroke="%s" '
            'stroke-width="2" stroke-linejoin="round"/>' % (BLUE, BLUE_DARK))


def database(cx=14, top=4, w=20, h=22):
    x0, x1, ry = cx - w / 2, cx + w / 2, 4
    body = ('<path d="M%s %s L%s %s A%s %s 0 0 0 %s %s L%s %s" fill="%s" stroke="%s" stroke-width="2"/>'
            % (n(x0), n(top), n(x0), n(top + h), n(w / 2), n(ry), n(x1), n(top + h), n(x1), n(top),
               BLUE, BLUE_DARK))
    bands = ''.join('<path d="M%s %s A%s %s 0 0 0 %s %s" fill="none" stroke="%s" stroke-width="1.6"/>'
                    % (n(x0), n(top + k), n(w / 2), n(ry), n(x1), n(top + k), BLUE_LIGHT)
                    for k in (h / 3, 2 * h / 3))
    lid = ('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s" stroke="%s" stroke-width="2"/>'
           % (n(cx), n(top), n(w / 2), n(ry), BLUE_LIGHT, BLUE_DARK))
    return body + bands + lid


def round_arrow(color, dark):
    """A turning arrow (undo, restore) in the 32 grid."""
    return ('<path d="M9 13 A9 9 0 1 1 9 24" fill="none" stroke="%s" stroke-width="4.5" stroke-linecap="round"/>'
            '<path d="M9 13 A9 9 0 1 1 9 24" fill="none" stroke="%s" stroke-width="2.2" stroke-linecap="round"/>'
            '<path d="M2.5 12 L12 8 L11.5 17.5 Z" fill="%s" stroke="%s" stroke-width="1.5" stroke-linejoin="round"/>'
            % (dark, color, color, dark))


def paperclip(color=SLATE):
    return ('<path d="M20 8 L20 22 A5 5 0 0 1 10 22 L10 7 A3.5 3.5 0 0 1 17 7 L17 21 A2 2 0 0 1 13 21 L13 10" '
            'fill="none" stroke="%s" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>' % color)


def make_buttons():
    write('buttons/next.svg', icon(arrow_right()))
    write('buttons/prev.svg', icon('<g transform="translate(32 0) scale(-1 1)">%s</g>' % arrow_right()))
    write('buttons/preview_url.svg', icon(globe(13, 13, 11) + magnifier(20.5, 20.5, 5.5)))
    write('buttons/open_file.svg', icon(folder(open_=True)))
    write('buttons/play.svg', icon(
        '<path d="M3 12 L9 12 L16 5.5 L16 26.5 L9 20 L3 20 Z" fill="%s" stroke="%s" stroke-width="2" '
        'stroke-linejoin="round"/>'
        '<path d="M20 11.5 A6 6 0 0 1 20 20.5 M23.5 7.5 A11 11 0 0 1 23.5 24.5" fill="none" stroke="%s" '
        'stroke-width="2.4" stroke-linecap="round"/>' % (SLATE, INK, BLUE)))

    site = globe(13.5, 13.5, 11.5)
    write('buttons/site_new.svg', icon(site + badge_plus()))
    write('buttons/site_edit.svg', icon(site + badge_pencil()))
    write('buttons/site_delete.svg', icon(site + badge_cross()))
    write('buttons/site_copy.svg', icon(globe(11, 11, 9, fill=BLUE_LIGHT, stroke=BLUE, lines=PAPER) +
                                        '<circle cx="20" cy="20" r="10.5" fill="%s"/>' % PAPER +
                                        globe(20, 20, 9)))
    link = g(chain(GREEN_DARK, 3.4), 13.5, 13.5, 0.78)
    write('buttons/link_new.svg', icon(link + badge_plus()))
    write('buttons/link_edit.svg', icon(link + badge_pencil()))
    write('buttons/link_delete.svg', icon(link + badge_cross()))

    write('buttons/attach.svg', icon('<g transform="rotate(35 16 16) translate(1 0)">%s</g>' % paperclip()))
    clip = ('<g transform="rotate(35 16 16) translate(-2 -2)">%s</g>' % paperclip())
    write('buttons/remove_attach.svg', icon(clip + badge_cross()))
    write('buttons/field_tag.svg', icon(
        '<path d="M4 6 L4 15 L17 28 L28 17 L15 4 L6 4 Q4 4 4 6 Z" fill="%s" stroke="%s" stroke-width="2" '
        'stroke-linejoin="round"/>'
        '<circle cx="9.5" cy="9.5" r="2.4" fill="%s" stroke="%s" stroke-width="1.5"/>'
        '<path d="M13 17 L19 11 M16 20 L22 14" stroke="%s" stroke-width="1.6" stroke-linecap="round"/>'
        % (BLUE, BLUE_DARK, PAPER, BLUE_DARK, BLUE_LIGHT)))

    down = ('<circle cx="24" cy="24" r="7.5" fill="%s" stroke="%s" stroke-width="2"/>'
            '<path d="M24 19.5 L24 28 M20.5 24.8 L24 28.3 L27.5 24.8" fill="none" stroke="%s" stroke-width="2.4" '
            'stroke-linecap="round" stroke-linejoin="round"/>' % (GREEN, PAPER, PAPER))
    up = ('<circle cx="24" cy="24" r="7.5" fill="%s" stroke="%s" stroke-width="2"/>'
          '<path d="M24 28.5 L24 20 M20.5 23.2 L24 19.7 L27.5 23.2" fill="none" stroke="%s" stroke-width="2.4" '
          'stroke-linecap="round" stroke-linejoin="round"/>' % (ORANGE, PAPER, PAPER))
    write('buttons/backup.svg', icon(database() + down))
    write('buttons/restore.svg', icon(database() + up))


# ---------------------------------------------------------------- template editor toolbar

def floppy(color=BLUE, dark=BLUE_DARK):
    return ('<path d="M4 6 Q4 4 6 4 L23 4 L28 9 L28 26 Q28 28 26 28 L6 28 Q4 28 4 26 Z" fill="%s" stroke="%s" '
            'stroke-width="2" stroke-linejoin="round"/>'
            '<rect x="9" y="4" width="12" height="8" fill="%s" stroke="%s" stroke-width="1.5"/>'
            '<rect x="17" y="5.5" width="2.5" height="5" fill="%s"/>'
            '<rect x="8" y="17" width="16" height="11" rx="1" fill="%s" stroke="%s" stroke-width="1.5"/>'
            % (color, dark, SLATE_LIGHT, dark, INK, PAPER, dark))


def make_editor():
    write('editor/new.svg', icon(page(5, 2, 19, 26) + badge_plus()))
    write('editor/open.svg', icon(folder(open_=True)))
    write('editor/save.svg', icon(floppy()))
    write('editor/save_as.svg', icon(floppy() + badge_pencil()))
    write('editor/undo.svg', icon(round_arrow(BLUE, BLUE_DARK)))
    write('editor/delete.svg', icon(
        '<path d="M7 9 L9 28 L23 28 L25 9 Z" fill="%s" stroke="%s" stroke-width="2" stroke-linejoin="round"/>'
        '<path d="M12.5 13 L13.2 24.5 M16 13 L16 24.5 M19.5 13 L18.8 24.5" stroke="%s" stroke-width="1.6" '
        'stroke-linecap="round"/>'
        '<rect x="4.5" y="5.5" width="23" height="3.5" rx="1.2" fill="%s" stroke="%s" stroke-width="1.5"/>'
        '<path d="M12.5 5.5 L13.5 3 L18.5 3 L19.5 5.5" fill="none" stroke="%s" stroke-width="1.5" '
        'stroke-linejoin="round"/>' % (SLATE_LIGHT, SLATE, SLATE, RED, RED_DARK, SLATE)))
    w, h = word_size('abc', width=24)
    write('editor/spelling.svg', icon(
        word('abc', 16 - w / 2, 4, width=24, fill=BLUE_NAVY) +
        '<path d="M9 21 L14 26 L24 15" fill="none" stroke="%s" stroke-width="3.5" stroke-linecap="round" '
        'stroke-linejoin="round"/>' % GREEN))
    write('editor/print.svg', icon(
        '<rect x="9" y="3" width="14" height="9" fill="%s" stroke="%s" stroke-width="1.8"/>'
        '<rect x="3" y="11" width="26" height="12" rx="2.5" fill="%s" stroke="%s" stroke-width="2"/>'
        '<circle cx="24.5" cy="15" r="1.4" fill="%s"/>'
        '<path d="M9 19 L23 19 L23 29 L9 29 Z" fill="%s" stroke="%s" stroke-width="1.8" stroke-linejoin="round"/>'
        '<path d="M12 23 L20 23 M12 26 L18 26" stroke="%s" stroke-width="1.4" stroke-linecap="round"/>'
        % (PAPER, SLATE, SLATE_LIGHT, SLATE, GREEN_LIGHT, PAPER, SLATE, BLUE)))


def main():
    make_logo()
    make_toolbar()
    make_tree()
    make_grid()
    make_tabs()
    make_dialogs()
    make_buttons()
    make_editor()


if __name__ == '__main__':
    main()
