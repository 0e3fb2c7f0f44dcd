#!/usr/bin/env python3
"""Independent reference for the frame effects, written straight from their
definitions, pixel by pixel, with no shortcuts. Run once; its output,
expected_data.inc, is committed and read by effects_test.cpp.

    python3 make_expected.py > expected_data.inc
"""
import struct
import sys

M32 = 0xFFFFFFFF


# ---------------------------------------------------------------- helpers
def clamp(v):
    return 0 if v < 0 else (255 if v > 255 else v)


def clamp_range(v, lo, hi):
    return lo if v < lo else (hi if v > hi else v)


def tdiv(a, b):
    """Integer division dropping the fraction toward zero (Pascal div)."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def mix32(x):
    x &= M32
    x ^= x >> 16
    x = (x * 0x7FEB352D) & M32
    x ^= x >> 15
    x = (x * 0x846CA68B) & M32
    x ^= x >> 16
    return x


class Rand:
    GOLD = 0x9E3779B9

    def __init__(self, seed):
        self.seed = seed & M32
        self.counter = 0

    def next32(self):
        lo = self.counter & M32
        hi = self.counter >> 32
        key = mix32(self.seed ^ ((hi * self.GOLD) & M32))
        self.counter += 1
        return mix32(((lo * self.GOLD) & M32) + key)

    def next(self, n):
        if n < 1:
            return 0
        return (self.next32() * n) >> 32


class Pic:
    def __init__(self, w, h, fn=None):
        self.w, self.h = w, h
        self.p = [[[0, 0, 0] for _ in range(w)] for _ in range(h)]
        if fn:
            for y in range(h):
                for x in range(w):
                    self.p[y][x] = [fn(x, y, c) for c in range(3)]

    def copy(self):
        q = Pic(self.w, self.h)
        q.p = [[list(px) for px in row] for row in self.p]
        return q

    def flat(self):
        return [v for row in self.p for px in row for v in px]


def fnv(pic):
    h = 0xCBF29CE484222325
    for v in pic.flat():
        h ^= v
        h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def pattern(x, y, c):
    return (x * 37 + y * 91 + c * 53 + x * y * 7 + (x ^ y) * 3) & 255


# ---------------------------------------------------------------- effects
def map_all(pic, t):
    for row in pic.p:
        for px in row:
            for c in range(3):
                px[c] = t[px[c]]


def brightness(pic, a):
    if a > 0:
        t = [clamp(i + ((255 - i) * a) // 256) for i in range(256)]
    else:
        t = [clamp(i - (i * abs(a)) // 256) for i in range(256)]
    map_all(pic, t)


def contrast(pic, a):
    t = []
    for i in range(256):
        if i <= 126:
            t.append(clamp(i - tdiv(abs(128 - i) * a, 256)))
        else:
            t.append(clamp(i + tdiv(abs(128 - i) * a, 256)))
    map_all(pic, t)


def saturation(pic, a):
    A = [tdiv(i * a, 256) for i in range(256)]
    for row in pic.p:
        for px in row:
            s = (px[0] + px[1] + px[2]) // 3
            gray = s - A[s]
            for c in range(3):
                px[c] = clamp(gray + A[px[c]])


def shift(pic, r, g, b):
    for row in pic.p:
        for px in row:
            px[0] = clamp(px[0] + b)
            px[1] = clamp(px[1] + g)
            px[2] = clamp(px[2] + r)


def noise(pic, a, rnd):
    for row in pic.p:
        for px in row:
            d = rnd.next(a) - a // 2
            for c in range(3):
                px[c] = clamp(px[c] + d)


def pixelate(pic, w, h):
    W, H = pic.w, pic.h
    for top in range(0, H, h):
        for left in range(0, W, w):
            right = left + w - 1
            if right > W - 1:
                right = W - 2
            bottom = top + h - 1
            if bottom > H - 1:
                bottom = H - 2
            sx = min(left + (w + 1) // 2, W - 1)
            sy = min(top + (h + 1) // 2, H - 1)
            col = list(pic.p[sy][sx])
            for y in range(top, bottom + 1):
                for x in range(left, right + 1):
                    pic.p[y][x] = list(col)


def quadblur(pic, s):
    W, H = pic.w, pic.h
    for y in range(H):
        for x in range(W):
            pts = [(x + s, y + s), (x + s, y - s), (x - s, y + s), (x - s, y - s)]
            pts = [(clamp_range(a, 0, W - 1), clamp_range(b, 0, H - 1)) for a, b in pts]
            new = [sum(pic.p[b][a][c] for a, b in pts) // 4 for c in range(3)]
            pic.p[y][x] = new


def blurpasses(pic, n):
    for r in range(n, 0, -1):
        quadblur(pic, r)


def sharpen(pic, s):
    W, H = pic.w, pic.h
    for y in range(H):
        for x in range(W):
            cols = [clamp_range(x + d, 0, W - 1) for d in (-s, 0, s)]
            rows = [clamp_range(y + d, 0, H - 1) for d in (-s, 0, s)]
            new = []
            for c in range(3):
                tot = 0
                for j in range(3):
                    for i in range(3):
                        if i == 1 and j == 1:
                            continue
                        tot += pic.p[rows[j]][cols[i]][c]
                new.append(clamp(tdiv(256 * pic.p[y][x][c] - 16 * tot, 128)))
            pic.p[y][x] = new


def emboss(pic):
    W, H = pic.w, pic.h
    orig = pic.copy()
    fixed = orig.p[H - 1][min(1, W - 1)]
    for y in range(H):
        for x in range(W):
            if y >= H - 2:
                q = fixed
            else:
                q = orig.p[y + 1][min(x + 1, W - 1)]
            pic.p[y][x] = [(pic.p[y][x][c] + 255 - q[c]) // 2 for c in range(3)]


def fliprows(pic):
    pic.p.reverse()


def mirrorrows(pic):
    for row in pic.p:
        row.reverse()


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def resize_nearest(src, tw, th):
    dst = Pic(tw, th)
    sw, sh = src.w, src.h
    if tw == sw and th == sh:
        return src.copy()
    if tw >= sw and th >= sh:
        rx, ry = f32(tw / sw), f32(th / sh)
        bx, by = round(rx + 0.5), round(ry + 0.5)
        for j in range(sh):
            for i in range(sw):
                x0, y0 = int(i * rx), int(j * ry)
                for ty in range(y0, min(y0 + by, th)):
                    for tx in range(x0, min(x0 + bx, tw)):
                        dst.p[ty][tx] = list(src.p[j][i])
        return dst
    xs = (sw * 65536) // tw
    ys = (sh * 65536) // th
    for j in range(th):
        for i in range(tw):
            dst.p[j][i] = list(src.p[(j * ys) // 65536][(i * xs) // 65536])
    return dst


def resize_bilinear(src, tw, th):
    sw, sh = src.w, src.h
    if sw == 1:
        return resize_nearest(src, tw, th)
    if tw == sw and th == sh:
        return src.copy()
    dst = Pic(tw, th)
    xs = ((sw - 1) * 32768) // tw
    ys = ((sh - 1) * 32768) // th
    for j in range(th):
        y = j * ys
        r0 = y // 32768
        r1 = min(r0 + 1, sh - 1)  # one-row sources have no second row; weight 0
        fy = y % 32768
        for i in range(tw):
            x = i * xs
            c = x // 32768
            fx = x % 32768
            w1 = fx * (32768 - fy) // 32768
            w0 = 32768 - fy - w1
            w3 = fx * fy // 32768
            w2 = fy - w3
            dst.p[j][i] = [(src.p[r0][c][k] * w0 + src.p[r0][c + 1][k] * w1 + src.p[r1][c][k] * w2 +
                            src.p[r1][c + 1][k] * w3) // 32768 for k in range(3)]
    return dst


def multiply_blend(d, s1, s2, a):
    for y in range(s1.h):
        for x in range(s1.w):
            for c in range(3):
                s1.p[y][x][c] = s1.p[y][x][c] * s2.p[y][x][c] // 255
    for y in range(s1.h):
        for x in range(s1.w):
            for c in range(3):
                d.p[y][x][c] = (s2.p[y][x][c] + ((a * (s1.p[y][x][c] - s2.p[y][x][c])) // 256)) % 256


# ---------------------------------------------------------------- renderer
class Line:
    def __init__(self, x, speed, life):
        self.x, self.speed, self.life, self.finished = float(x), speed, life, False

    @staticmethod
    def rand(rnd, w):
        x = rnd.next(w)
        speed = (rnd.next(10) - 5) / 5
        life = rnd.next(90) + 10
        return Line(x, speed, life)

    def draw(self, pic):
        x = round(self.x)  # halves to even
        if 0 <= x < pic.w:
            for y in range(pic.h):
                pic.p[y][x] = [0, 0, 0]
        self.x += self.speed
        self.life -= 1
        if self.life <= 0:
            self.finished = True


def clip_frame(n, w, h):
    return Pic(w, h, lambda x, y, c: (255 - ((x * 11 + y * 5 + n * 29 + c * 17) % 97)) & 255)


class Clip:
    def __init__(self, frames, w, h):
        self.n, self.w, self.h = frames, w, h
        self.pos, self.cur, self.eof = 0, 0, False

    def decode(self):
        if self.pos < self.n:
            self.pos += 1
            self.cur = self.pos
            return True
        self.eof = True
        return False

    def seek0(self):
        self.pos, self.eof = 0, False
        return True


class State:
    def __init__(self, seed):
        self.rnd = Rand(seed)
        self.lines = []
        self.flip = False
        self.mirror = False
        self.clip = None
        self.replaced = 0

    def rebuild(self, value, width):
        self.lines = [Line.rand(self.rnd, width) for _ in range(value // 5 + 1)]


def old_film(st, frame):
    W, H = frame.w, frame.h
    t = frame.copy()
    count = len(st.lines)
    i = 0
    while i < count:
        st.lines[i].draw(t)
        if st.lines[i].finished:
            st.replaced += 1
            del st.lines[i]
            st.lines.append(Line.rand(st.rnd, W))
        i += 1
    # Dust over the memory as the system bitmaps lay it out: bottom row first,
    # rows padded to a multiple of 4 bytes.
    stride = 3 * W + W % 4
    n = W * H * 3
    for _ in range((n - 1) // 3 + 1):
        k = st.rnd.next(n)
        row = H - 1 - k // stride
        b = k % stride
        if b < 3 * W:
            t.p[row][b // 3][b % 3] = frame.p[row][b // 3][b % 3]
    clip = st.clip
    if clip:
        for attempt in range(2):
            clip.decode()
            if clip.decode():
                break
            if attempt == 1 or not clip.eof:
                break  # a clip that gives nothing from its start is not retried
            clip.seek0()
    if clip and clip.cur > 0:
        a = t.copy()
        b = clip_frame(clip.cur, clip.w, clip.h)
        c = resize_bilinear(b, W, H)
        d = Pic(W, H)
        multiply_blend(d, a, c, 255)
        return d
    return t


def render(st, s, frame):
    if s['OldFilm']:
        e = old_film(st, frame)
    else:
        e = frame.copy()
    if st.flip:
        fliprows(e)
    if st.mirror:
        mirrorrows(e)
    if s['Brightness']:
        brightness(e, s['Brightness'])
    if s['Contrast']:
        contrast(e, s['Contrast'])
    if s['Saturation']:
        saturation(e, s['Saturation'] + 255)
    if s['Mosaic']:
        pixelate(e, s['Mosaic'], s['Mosaic'])
    if s['Blur']:
        blurpasses(e, s['Blur'])
    if s['Sharpen']:
        sharpen(e, s['Sharpen'])
    if s['Emboss']:
        emboss(e)
    if s['Noise']:
        noise(e, s['Noise'], st.rnd)
    if s['OldFilm']:
        saturation(e, max(0, 255 - 25 * s['OldFilm']))
    if s['Red']:
        shift(e, s['Red'], 0, 0)
    if s['Green']:
        shift(e, 0, s['Green'], 0)
    if s['Blue']:
        shift(e, 0, 0, s['Blue'])
    return e


# ---------------------------------------------------------------- output
def lit(pic):
    return '{' + ', '.join(str(v) for v in pic.flat()) + '}'


def main():
    out = sys.stdout
    out.write('// Made by make_expected.py; do not edit.\n\n')

    # Small fixtures with every pixel written out.
    small = lambda: Pic(5, 4, pattern)
    cases = [
        ('AdjustBrightness(100)', lambda p: brightness(p, 100)),
        ('AdjustBrightness(-100)', lambda p: brightness(p, -100)),
        ('AdjustContrast(100)', lambda p: contrast(p, 100)),
        ('AdjustContrast(-200)', lambda p: contrast(p, -200)),
        ('AdjustSaturation(128)', lambda p: saturation(p, 128)),
        ('AdjustSaturation(400)', lambda p: saturation(p, 400)),
        ('ShiftChannels(60,-90,200)', lambda p: shift(p, 60, -90, 200)),
        ('AddNoise(80,seed 7)', lambda p: noise(p, 80, Rand(7))),
        ('Pixelate(2,2)', lambda p: pixelate(p, 2, 2)),
        ('Pixelate(3,2)', lambda p: pixelate(p, 3, 2)),
        ('Pixelate(1,1)', lambda p: pixelate(p, 1, 1)),
        ('QuadBlur(1)', lambda p: quadblur(p, 1)),
        ('QuadBlur(2)', lambda p: quadblur(p, 2)),
        ('BlurPasses(2)', lambda p: blurpasses(p, 2)),
        ('SharpenPixels(1)', lambda p: sharpen(p, 1)),
        ('SharpenPixels(2)', lambda p: sharpen(p, 2)),
        ('EmbossPixels', emboss),
        ('FlipRows', fliprows),
        ('MirrorRows', mirrorrows),
    ]
    out.write('static const SmallCase kSmallCases[] = {\n')
    for name, fn in cases:
        p = small()
        fn(p)
        out.write('    {"%s", %s},\n' % (name, lit(p)))
    out.write('};\n\n')
    out.write('static const uint8_t kSmallInput[] = %s;\n\n' % lit(small()))

    # Resampling of the small fixture.
    rs = [('Nearest', 11, 9), ('Nearest', 3, 2), ('Nearest', 8, 3), ('Nearest', 12, 4),
          ('Bilinear', 11, 9), ('Bilinear', 3, 2), ('Bilinear', 7, 5)]
    out.write('static const ResizeCase kResizeCases[] = {\n')
    for kind, tw, th in rs:
        src = small()
        d = resize_nearest(src, tw, th) if kind == 'Nearest' else resize_bilinear(src, tw, th)
        out.write('    {%s, %d, %d, %s},\n' % ('true' if kind == 'Nearest' else 'false', tw, th, lit(d)))
    out.write('};\n\n')

    # One pixel wide and one pixel high sources.
    thin = Pic(1, 3, pattern)
    out.write('static const uint8_t kThinInput[] = %s;\n' % lit(thin))
    out.write('static const uint8_t kThinBilinear4x5[] = %s;\n' % lit(resize_bilinear(thin, 4, 5)))
    flat = Pic(4, 1, pattern)
    out.write('static const uint8_t kFlatInput[] = %s;\n' % lit(flat))
    out.write('static const uint8_t kFlatBilinear6x3[] = %s;\n\n' % lit(resize_bilinear(flat, 6, 3)))

    # Blend of two small pictures.
    s1 = Pic(5, 4, pattern)
    s2 = Pic(5, 4, lambda x, y, c: (255 - pattern(y, x, c) * 3) & 255)
    out.write('static const uint8_t kBlendSecond[] = %s;\n' % lit(s2))
    for a in (255, 100):
        a1, d = s1.copy(), Pic(5, 4)
        multiply_blend(d, a1, s2, a)
        out.write('static const uint8_t kBlend%dDest[] = %s;\n' % (a, lit(d)))
        out.write('static const uint8_t kBlend%dFirst[] = %s;\n' % (a, lit(a1)))
    out.write('\n')

    # Larger odd sizes: checksums over the whole result.
    big = [
        ('AdjustBrightness(37)', lambda p: brightness(p, 37)),
        ('AdjustContrast(-77)', lambda p: contrast(p, -77)),
        ('AdjustSaturation(300)', lambda p: saturation(p, 300)),
        ('ShiftChannels(-30,45,0)', lambda p: shift(p, -30, 45, 0)),
        ('AddNoise(255,seed 99)', lambda p: noise(p, 255, Rand(99))),
        ('Pixelate(4,5)', lambda p: pixelate(p, 4, 5)),
        ('Pixelate(30,30)', lambda p: pixelate(p, 30, 30)),
        ('QuadBlur(1)', lambda p: quadblur(p, 1)),
        ('QuadBlur(3)', lambda p: quadblur(p, 3)),
        ('BlurPasses(10)', lambda p: blurpasses(p, 10)),
        ('SharpenPixels(1)', lambda p: sharpen(p, 1)),
        ('SharpenPixels(3)', lambda p: sharpen(p, 3)),
        ('SharpenPixels(10)', lambda p: sharpen(p, 10)),
        ('EmbossPixels', emboss),
        ('FlipRows', fliprows),
        ('MirrorRows', mirrorrows),
    ]
    out.write('static const BigCase kBigCases[] = {\n')
    for w, h in ((37, 23), (1, 7), (6, 1), (2, 2)):
        for name, fn in big:
            p = Pic(w, h, pattern)
            fn(p)
            out.write('    {"%s", %d, %d, 0x%016XULL},\n' % (name, w, h, fnv(p)))
    out.write('};\n\n')

    out.write('static const BigResize kBigResizes[] = {\n')
    for w, h in ((37, 23), (1, 7), (6, 1)):
        for tw, th in ((80, 50), (20, 10), (50, 12), (37, 23), (101, 31), (1, 1)):
            src = Pic(w, h, pattern)
            out.write('    {%d, %d, %d, %d, 0x%016XULL, 0x%016XULL},\n' %
                      (w, h, tw, th, fnv(resize_nearest(src, tw, th)), fnv(resize_bilinear(src, tw, th))))
    out.write('};\n\n')

    # The renderer: 40 frames with old film, every effect and a clip of 5
    # frames (odd, so the loop point moves), then a plain chain.
    runs = [
        ('old film and every effect', 37, 23, 30, dict(Brightness=20, Contrast=30, Saturation=-40, Mosaic=2, Blur=1,
                                                    Sharpen=1, Emboss=0, Noise=12, OldFilm=7, Red=5, Green=-6,
                                                    Blue=7), True, False),
        ('old film 11 only', 21, 14, 11, dict(Brightness=0, Contrast=0, Saturation=0, Mosaic=0, Blur=0, Sharpen=0,
                                              Emboss=0, Noise=0, OldFilm=11, Red=0, Green=0, Blue=0), False, True),
        ('emboss and mirror, no old film', 13, 9, 0, dict(Brightness=-30, Contrast=0, Saturation=0, Mosaic=0,
                                                          Blur=2, Sharpen=2, Emboss=3, Noise=0, OldFilm=0, Red=0,
                                                          Green=0, Blue=-9), False, True),
    ]
    out.write('static const RenderRun kRenderRuns[] = {\n')
    for name, w, h, lines, s, flip, mirror in runs:
        st = State(1234)
        st.flip, st.mirror = flip, mirror
        st.clip = Clip(5, 9, 7)
        st.rebuild(lines, w)
        hashes = []
        for f in range(40):
            frame = Pic(w, h, lambda x, y, c, f=f: pattern(x + f, y, c))
            hashes.append(fnv(render(st, s, frame)))
        keys = ['Brightness', 'Contrast', 'Saturation', 'Mosaic', 'Blur', 'Sharpen', 'Emboss', 'Noise', 'OldFilm',
                'Red', 'Green', 'Blue']
        out.write('    {"%s", %d, %d, %d, {%s}, %s, %s, {%s}, %d},\n' % (
            name, w, h, lines, ', '.join(str(s[k]) for k in keys),
            'true' if flip else 'false', 'true' if mirror else 'false',
            ', '.join('0x%016XULL' % v for v in hashes), len(st.lines)))
        out.write('    // %d lines replaced\n' % st.replaced)
    out.write('};\n')


if __name__ == '__main__':
    main()
