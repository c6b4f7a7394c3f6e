// Draws the sample frames and the pictures the windows embed, and writes them
// as uncompressed Windows bitmaps. Everything is drawn from simple shapes, so
// the build needs no artwork from elsewhere and gives the same bytes on every
// run and every machine (no clock, no platform random numbers, the headers
// written byte by byte in little-endian order).
//
// Usage: make_pictures <mask folder> <pictures folder>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

constexpr Rgb C(int r, int g, int b)
{
    return Rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

std::uint8_t Channel(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

Rgb Mix(Rgb a, Rgb b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return Rgb{Channel(a.r + (b.r - a.r) * t), Channel(a.g + (b.g - a.g) * t), Channel(a.b + (b.b - a.b) * t)};
}

double Frac(double v) { return v - std::floor(v); }

// Small fixed generator: the scattered stars and bubbles must land on the same
// pixels in every build.
class Lcg {
public:
    explicit Lcg(std::uint64_t seed) : state_(seed) {}
    double Next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) / 9007199254740992.0;
    }
    double Range(double lo, double hi) { return lo + (hi - lo) * Next(); }

private:
    std::uint64_t state_;
};

// Top row first; the bitmap writer turns it bottom-up.
class Canvas {
public:
    Canvas(int width, int height, Rgb fill)
        : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, fill)
    {
    }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    Rgb Get(int x, int y) const { return pixels_[Index(x, y)]; }
    void Set(int x, int y, Rgb c)
    {
        if (Contains(x, y)) pixels_[Index(x, y)] = c;
    }

private:
    std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x); }
    int width_;
    int height_;
    std::vector<Rgb> pixels_;
};

// ---------------------------------------------------------------------------
// Shapes as signed distances (negative inside), evaluated at pixel centres.

struct Pt {
    double x;
    double y;
};

double CircleDist(double px, double py, double cx, double cy, double r) { return std::hypot(px - cx, py - cy) - r; }

// Box from (x0, y0) to (x1, y1) in pixel edges, corners rounded by r.
double RoundBoxDist(double px, double py, double x0, double y0, double x1, double y1, double r)
{
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const double qx = std::abs(px - cx) - ((x1 - x0) / 2 - r);
    const double qy = std::abs(py - cy) - ((y1 - y0) / 2 - r);
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0) - r;
}

// First-order distance to an ellipse turned by angle; close enough for
// outlines a few pixels wide.
double EllipseDist(double px, double py, double cx, double cy, double a, double b, double angle = 0)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double dx = (px - cx) * c + (py - cy) * s;
    const double dy = -(px - cx) * s + (py - cy) * c;
    const double q = std::sqrt(dx * dx / (a * a) + dy * dy / (b * b));
    if (q < 1e-9) return -std::min(a, b);
    const double g = std::hypot(dx / (a * a * q), dy / (b * b * q));
    return (q - 1) / g;
}

double SegmentDist(double px, double py, Pt a, Pt b, double r)
{
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? ((px - a.x) * vx + (py - a.y) * vy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.x + t * vx), py - (a.y + t * vy)) - r;
}

double PolygonDist(const std::vector<Pt>& poly, double px, double py)
{
    double best = std::numeric_limits<double>::max();
    bool inside = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Pt a = poly[j], b = poly[i];
        best = std::min(best, SegmentDist(px, py, a, b, 0));
        if ((b.y > py) != (a.y > py) && px < (a.x - b.x) * (py - b.y) / (a.y - b.y) + b.x) {
            inside = !inside;
        }
    }
    return inside ? -best : best;
}

std::vector<Pt> StarPolygon(double cx, double cy, int points, double outer, double inner, double angle)
{
    std::vector<Pt> poly;
    for (int i = 0; i < points * 2; ++i) {
        const double r = (i % 2 == 0) ? outer : inner;
        const double a = angle + i * kPi / points;
        poly.push_back({cx + r * std::sin(a), cy - r * std::cos(a)});
    }
    return poly;
}

struct Box {
    int x0, y0, x1, y1;  // x1, y1 exclusive
};

Box Around(double cx, double cy, double rx, double ry)
{
    return Box{static_cast<int>(std::floor(cx - rx)) - 1, static_cast<int>(std::floor(cy - ry)) - 1,
               static_cast<int>(std::ceil(cx + rx)) + 2, static_cast<int>(std::ceil(cy + ry)) + 2};
}

// Calls shade(x, y, px, py) for each pixel of the box that lies on the canvas
// and paints the colour it returns, if any.
template <class F>
void Shade(Canvas& c, Box box, F shade)
{
    for (int y = std::max(box.y0, 0); y < std::min(box.y1, c.Height()); ++y) {
        for (int x = std::max(box.x0, 0); x < std::min(box.x1, c.Width()); ++x) {
            const std::optional<Rgb> colour = shade(x, y, x + 0.5, y + 0.5);
            if (colour) c.Set(x, y, *colour);
        }
    }
}

// Fills the shape; the outer edge_width pixels of it take the edge colour.
template <class D>
void Paint(Canvas& c, Box box, D dist, Rgb fill, Rgb edge, double edge_width)
{
    Shade(c, box, [&](int, int, double px, double py) -> std::optional<Rgb> {
        const double d = dist(px, py);
        if (d > 0) return std::nullopt;
        return d > -edge_width ? edge : fill;
    });
}

template <class D>
void Paint(Canvas& c, Box box, D dist, Rgb fill)
{
    Paint(c, box, dist, fill, fill, 0);
}

Box Whole(const Canvas& c) { return Box{0, 0, c.Width(), c.Height()}; }

// ---------------------------------------------------------------------------
// A tiny 3 x 5 pixel font for the film's edge print.

const std::array<const char*, 5>* Glyph3x5(char ch)
{
    static const std::array<const char*, 5> kDigits[10] = {
        {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"}, {"###", "..#", "###", "#..", "###"},
        {"###", "..#", ".##", "..#", "###"}, {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
        {"###", "#..", "###", "#.#", "###"}, {"###", "..#", ".#.", ".#.", ".#."}, {"###", "#.#", "###", "#.#", "###"},
        {"###", "#.#", "###", "..#", "###"}};
    static const std::array<const char*, 5> kA = {".#.", "#.#", "###", "#.#", "#.#"};
    static const std::array<const char*, 5> kE = {"###", "#..", "##.", "#..", "###"};
    static const std::array<const char*, 5> kI = {"###", ".#.", ".#.", ".#.", "###"};
    static const std::array<const char*, 5> kL = {"#..", "#..", "#..", "#..", "###"};
    static const std::array<const char*, 5> kN = {"#.#", "###", "###", "###", "#.#"};
    static const std::array<const char*, 5> kV = {"#.#", "#.#", "#.#", "#.#", ".#."};
    static const std::array<const char*, 5> kZ = {"###", "..#", ".#.", "#..", "###"};
    if (ch >= '0' && ch <= '9') return &kDigits[ch - '0'];
    switch (ch) {
    case 'A':
        return &kA;
    case 'E':
        return &kE;
    case 'I':
        return &kI;
    case 'L':
        return &kL;
    case 'N':
        return &kN;
    case 'V':
        return &kV;
    case 'Z':
        return &kZ;
    default:
        return nullptr;  // a space
    }
}

// Returns the x just after the text.
int DrawText3x5(Canvas& c, int x, int y, const std::string& text, Rgb colour)
{
    for (char ch : text) {
        if (const auto* glyph = Glyph3x5(ch)) {
            for (int row = 0; row < 5; ++row) {
                for (int col = 0; col < 3; ++col) {
                    if ((*glyph)[row][col] == '#') c.Set(x + col, y + row, colour);
                }
            }
        }
        x += 4;
    }
    return x;
}

// ---------------------------------------------------------------------------
// Bitmap files.

class Bytes {
public:
    void U8(unsigned v) { data_.push_back(static_cast<std::uint8_t>(v & 0xFF)); }
    void U16(unsigned v)
    {
        U8(v);
        U8(v >> 8);
    }
    void U32(std::uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    const std::vector<std::uint8_t>& Data() const { return data_; }

private:
    std::vector<std::uint8_t> data_;
};

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::int32_t kPixelsPerMetre = 2835;  // 72 dpi

std::uint32_t RowStride(int width, int bits) { return (static_cast<std::uint32_t>(width) * bits + 31) / 32 * 4; }

void Headers(Bytes& out, int width, int height, int bits, std::uint32_t colours)
{
    const std::uint32_t image_size = RowStride(width, bits) * static_cast<std::uint32_t>(height);
    const std::uint32_t offset = kFileHeaderSize + kInfoHeaderSize + colours * 4;
    // BITMAPFILEHEADER
    out.U8('B');
    out.U8('M');
    out.U32(offset + image_size);
    out.U16(0);
    out.U16(0);
    out.U32(offset);
    // BITMAPINFOHEADER, rows bottom-up (positive height), BI_RGB
    out.U32(kInfoHeaderSize);
    out.I32(width);
    out.I32(height);
    out.U16(1);
    out.U16(static_cast<unsigned>(bits));
    out.U32(0);
    out.U32(image_size);
    out.I32(kPixelsPerMetre);
    out.I32(kPixelsPerMetre);
    out.U32(colours);
    out.U32(0);
}

std::vector<std::uint8_t> EncodeBmp24(const Canvas& c)
{
    Bytes out;
    Headers(out, c.Width(), c.Height(), 24, 0);
    const std::uint32_t stride = RowStride(c.Width(), 24);
    for (int y = c.Height() - 1; y >= 0; --y) {
        for (int x = 0; x < c.Width(); ++x) {
            const Rgb p = c.Get(x, y);
            out.U8(p.b);
            out.U8(p.g);
            out.U8(p.r);
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(c.Width()) * 3; pad < stride; ++pad) out.U8(0);
    }
    return out.Data();
}

std::vector<std::uint8_t> EncodeBmp8(int width, int height, const std::vector<Rgb>& palette,
                                     const std::vector<std::uint8_t>& indices)
{
    Bytes out;
    Headers(out, width, height, 8, static_cast<std::uint32_t>(palette.size()));
    for (const Rgb& p : palette) {  // RGBQUAD
        out.U8(p.b);
        out.U8(p.g);
        out.U8(p.r);
        out.U8(0);
    }
    const std::uint32_t stride = RowStride(width, 8);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) out.U8(indices[static_cast<std::size_t>(y) * width + x]);
        for (std::uint32_t pad = static_cast<std::uint32_t>(width); pad < stride; ++pad) out.U8(0);
    }
    return out.Data();
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "%s: write failed\n", path.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Frames: an opaque border around a see-through interior of the key colour.

struct Frame {
    std::string name;
    Canvas picture;
    std::vector<char> interior;  // 1 where the picture is see-through
    Rgb key;
};

// The countdown digits are drawn in the top-left corner and show only over
// opaque frame pixels, so that corner must stay free of the interior.
constexpr int kOpaqueCorner = 48;

bool OffByOne(Rgb p, Rgb key)
{
    const int d = std::abs(p.r - key.r) + std::abs(p.g - key.g) + std::abs(p.b - key.b);
    return d == 1;
}

// Cuts the interior out of the drawn border and stores the key colour in the
// top-left pixel.
template <class Inside>
Frame Finish(std::string name, Canvas picture, Rgb key, Inside inside)
{
    std::vector<char> interior(static_cast<std::size_t>(picture.Width()) * picture.Height(), 0);
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            if (inside(x + 0.5, y + 0.5)) {
                interior[static_cast<std::size_t>(y) * picture.Width() + x] = 1;
                picture.Set(x, y, key);
            }
        }
    }
    picture.Set(0, 0, key);
    return Frame{std::move(name), std::move(picture), std::move(interior), key};
}

bool CheckFrame(const Frame& f)
{
    const Canvas& p = f.picture;
    bool ok = true;
    auto fail = [&](const char* what, int x, int y) {
        std::fprintf(stderr, "%s: %s at (%d, %d)\n", f.name.c_str(), what, x, y);
        ok = false;
    };
    if (p.Get(0, 0) != f.key) fail("top-left pixel is not the key colour", 0, 0);
    if (p.Get(0, 1) == f.key) fail("pixel below the top-left one has the key colour", 0, 1);
    int near_key = 0;
    for (int y = 0; y < p.Height(); ++y) {
        for (int x = 0; x < p.Width(); ++x) {
            const bool see_through = f.interior[static_cast<std::size_t>(y) * p.Width() + x] != 0;
            const Rgb c = p.Get(x, y);
            if (x < kOpaqueCorner && y < kOpaqueCorner && see_through) {
                fail("see-through pixel in the countdown corner", x, y);
                return false;
            }
            if (see_through && c != f.key) fail("interior pixel without the key colour", x, y);
            if (!see_through && c == f.key && (x != 0 || y != 0)) {
                fail("border pixel with the key colour", x, y);
                return false;
            }
            if (!see_through && OffByOne(c, f.key)) ++near_key;
        }
    }
    if (near_key < 3) fail("too few border pixels one step off the key colour", 0, 0);
    return ok;
}

// Pinks with roses, around a heart.
Frame DrawRoseFrame()
{
    constexpr int kW = 320, kH = 240;
    const Rgb key = C(255, 0, 255);
    const Rgb cream = C(255, 243, 247), rose = C(206, 46, 106), deep = C(168, 26, 80);
    Canvas c(kW, kH, C(253, 228, 236));

    // Polka dots on the pink ground.
    Shade(c, Whole(c), [&](int, int, double px, double py) -> std::optional<Rgb> {
        const double row = std::floor(py / 14);
        const double ox = std::fmod(row, 2) * 7;
        const double cx = std::floor((px - ox) / 14) * 14 + ox + 7;
        if (CircleDist(px, py, cx, row * 14 + 7, 2.3) <= 0) return C(246, 200, 217);
        return std::nullopt;
    });

    // Corner fans: a deep rose quarter disc with a lace edge and a dotted arc.
    const Pt corners[4] = {{0, 0}, {kW, 0}, {0, kH}, {kW, kH}};
    for (const Pt k : corners) {
        Shade(c, Around(k.x, k.y, 54, 54), [&](int, int, double px, double py) -> std::optional<Rgb> {
            const double r = std::hypot(px - k.x, py - k.y);
            const double a = std::atan2(py - k.y, px - k.x);
            if (r > 50 + 2.5 * std::cos(a * 24)) return std::nullopt;
            if (r > 44) return cream;
            if (r > 42.5) return deep;
            const double dot_a = std::round(a / (kPi / 20)) * (kPi / 20);
            if (CircleDist(px, py, k.x + 35 * std::cos(dot_a), k.y + 35 * std::sin(dot_a), 1.6) <= 0) {
                return C(255, 214, 228);
            }
            return Mix(rose, C(226, 84, 138), r / 42);
        });
    }

    // The heart, with rings around it. Scaling the heart about its centre gives
    // rings of nearly even width.
    const double hx = 160, hy = 131, hs = 87;
    auto heart = [&](double px, double py, double s) {
        const double u = (px - hx) / s, v = -(py - hy) / s;
        const double a = u * u + v * v - 1;
        return a * a * a - u * u * v * v * v <= 0;
    };
    Shade(c, Whole(c), [&](int, int, double px, double py) -> std::optional<Rgb> {
        const double a = std::atan2(py - hy, px - hx);
        if (heart(px, py, hs * 1.035)) return C(255, 236, 243);
        if (heart(px, py, hs * 1.065)) return C(246, 150, 184);
        if (heart(px, py, hs * 1.095)) return rose;
        if (heart(px, py, hs * (1.17 + 0.022 * std::cos(a * 40)))) {
            // Lace: cream with a row of little holes.
            const double t = Frac(a / (2 * kPi) * 80);
            if (heart(px, py, hs * 1.115) && !heart(px, py, hs * 1.105) && t < 0.5) {
                return C(244, 190, 208);
            }
            return cream;
        }
        return std::nullopt;
    });

    // Roses: a spiral of petals with a scalloped rim, and leaves.
    auto draw_rose = [&](double cx, double cy, double r, std::vector<double> leaf_angles) {
        for (double la : leaf_angles) {
            const double lx = cx + r * 0.95 * std::cos(la), ly = cy + r * 0.95 * std::sin(la);
            Paint(
                c, Around(lx, ly, r, r),
                [&](double px, double py) { return EllipseDist(px, py, lx, ly, r * 0.62, r * 0.3, la); },
                C(104, 170, 96), C(52, 112, 64), 1.3);
            Paint(
                c, Around(lx, ly, r, r),
                [&](double px, double py) {
                    return SegmentDist(
                        px, py, {cx, cy}, {lx + r * 0.45 * std::cos(la), ly + r * 0.45 * std::sin(la)}, 0.5);
                },
                C(64, 128, 72));
        }
        Shade(c, Around(cx, cy, r, r), [&](int, int, double px, double py) -> std::optional<Rgb> {
            const double d = std::hypot(px - cx, py - cy);
            const double a = std::atan2(py - cy, px - cx);
            const double rim = r * (0.86 + 0.14 * std::sqrt(std::abs(std::cos(2.5 * a))));
            if (d > rim) return std::nullopt;
            if (d > rim - 1.2) return deep;
            const double t = d / r;
            const double v = Frac(t * 2.6 - a / (2 * kPi));
            if (v < 0.16) return deep;
            const Rgb base = Mix(C(196, 30, 92), C(255, 122, 170), t);
            return Mix(base, C(255, 204, 222), v * 0.4);
        });
        // The heart of the rose: a few pixels one step off the key colour.
        const int x = static_cast<int>(std::floor(cx)), y = static_cast<int>(std::floor(cy));
        c.Set(x - 1, y - 1, C(254, 0, 255));
        c.Set(x, y - 1, C(255, 0, 254));
        c.Set(x - 1, y, C(255, 1, 255));
        c.Set(x, y, C(254, 0, 255));
    };
    draw_rose(kW - 18, 18, 16, {2.0, 3.3});
    draw_rose(18, kH - 18, 16, {-0.4, -1.8});
    draw_rose(kW - 18, kH - 18, 16, {-1.4, -2.8});
    draw_rose(160, 15, 12, {0.2, 2.9});
    draw_rose(28, 118, 15, {-1.2, 1.3});
    draw_rose(kW - 28, 118, 15, {-1.9, 1.8});
    draw_rose(70, 222, 10, {3.4, 0.1});
    draw_rose(kW - 70, 222, 10, {-0.3, 3.0});
    draw_rose(70, 16, 9, {3.3, 0.4});
    draw_rose(kW - 70, 16, 9, {-0.2, 2.8});

    return Finish("01-rose.bmp", std::move(c), key, [&](double px, double py) { return heart(px, py, hs); });
}

// Layered waves in blues, around a rounded window with a foam rim.
Frame DrawOceanFrame()
{
    constexpr int kW = 400, kH = 300;
    const Rgb key = C(0, 255, 0);
    const Rgb foam = C(238, 249, 255), navy = C(18, 46, 104);
    Canvas c(kW, kH, C(0, 0, 0));

    // Bands of water, each bounded above by a sine-shaped crest.
    constexpr double kBand = 22;
    auto crest = [&](int k, double px) {
        return k * kBand - 6 + 5 * std::sin(px * 2 * kPi / 72 + k * 1.9) + 0.8 * std::sin(px * 2 * kPi / 31 + k * 0.7);
    };
    Shade(c, Whole(c), [&](int, int, double px, double py) -> std::optional<Rgb> {
        int k = 0;
        while (crest(k + 1, px) <= py) ++k;
        const double depth = std::clamp(py / kH, 0.0, 1.0);
        const Rgb top = Mix(C(150, 214, 240), C(20, 84, 160), depth);
        const Rgb band = (k % 2 == 0) ? top : Mix(top, C(10, 40, 110), 0.22);
        const double below = py - crest(k, px);
        if (below < 2.2) return foam;
        if (below < 4.5) return Mix(band, foam, 0.55);
        return Mix(band, C(8, 30, 90), below / kBand * 0.25);
    });

    // Bubbles rising through the water.
    Lcg rng(20240517);
    for (int i = 0; i < 46; ++i) {
        const double bx = rng.Range(4, kW - 4), by = rng.Range(4, kH - 4), br = rng.Range(1.8, 4.2);
        Paint(
            c, Around(bx, by, br, br), [&](double px, double py) { return CircleDist(px, py, bx, by, br); },
            C(176, 222, 246), C(232, 247, 255), 1.0);
        c.Set(static_cast<int>(bx - br * 0.4), static_cast<int>(by - br * 0.4), C(250, 253, 255));
    }

    // Little fish: an ellipse with a forked tail, facing left or right.
    auto fish = [&](double fx, double fy, double size, int dir, Rgb body) {
        const std::vector<Pt> tail = {{fx - dir * size * 0.8, fy},
                                      {fx - dir * size * 1.45, fy - size * 0.55},
                                      {fx - dir * size * 1.25, fy},
                                      {fx - dir * size * 1.45, fy + size * 0.55}};
        const Rgb dark = Mix(body, C(90, 30, 10), 0.55);
        Paint(
            c, Around(fx, fy, size * 1.6, size), [&](double px, double py) { return PolygonDist(tail, px, py); }, body,
            dark, 1.0);
        Paint(
            c, Around(fx, fy, size * 1.1, size),
            [&](double px, double py) { return EllipseDist(px, py, fx, fy, size, size * 0.55); }, body, dark, 1.0);
        Paint(
            c, Around(fx, fy, size, size),
            [&](double px, double py) {
                return std::max(EllipseDist(px, py, fx, fy, size, size * 0.55) + 1.2,
                                std::abs(px - (fx - dir * size * 0.15)) - 1.3);
            },
            C(255, 240, 220));
        Paint(
            c, Around(fx, fy, size, size),
            [&](double px, double py) { return CircleDist(px, py, fx + dir * size * 0.55, fy - size * 0.1, 1.3); },
            C(20, 24, 40));
    };
    fish(26, 104, 9, 1, C(255, 142, 48));
    fish(kW - 26, 186, 9, -1, C(255, 186, 60));
    fish(250, 276, 8, -1, C(250, 110, 90));
    fish(140, 22, 7, 1, C(255, 160, 70));

    // Rounded window; its rim is foam with a navy line, gently scalloped.
    auto window = [&](double px, double py) { return RoundBoxDist(px, py, 52, 46, kW - 52, kH - 46, 28); };
    Shade(c, Box{40, 34, kW - 40, kH - 34}, [&](int, int, double px, double py) -> std::optional<Rgb> {
        const double d = window(px, py);
        const double scallop = 1.8 * std::abs(std::sin((px + py) * 0.16));
        if (d > 6.5 + scallop) return std::nullopt;
        if (d > 4.5 + scallop) return navy;
        if (d > 1.5) return foam;
        return C(120, 190, 228);
    });

    // Corner badges: navy quarter discs with a rope edge; the top-left one
    // carries the countdown digits.
    const Pt corners[4] = {{0, 0}, {kW, 0}, {0, kH}, {kW, kH}};
    for (const Pt k : corners) {
        Shade(c, Around(k.x, k.y, 46, 46), [&](int, int, double px, double py) -> std::optional<Rgb> {
            const double r = std::hypot(px - k.x, py - k.y);
            const double a = std::atan2(py - k.y, px - k.x);
            if (r > 44) return std::nullopt;
            if (r > 38) {
                // Rope: twisted strands.
                const double twist = Frac(a * 38 / kPi + r * 0.25);
                return twist < 0.5 ? C(236, 218, 176) : C(190, 160, 110);
            }
            if (r > 36.5) return C(10, 28, 70);
            return Mix(navy, C(34, 78, 150), r / 36);
        });
    }
    // A white anchor on each badge but the countdown one.
    auto anchor = [&](double ax, double ay) {
        const Rgb white = C(240, 246, 255);
        Paint(
            c, Around(ax, ay, 12, 14),
            [&](double px, double py) {
                return SegmentDist(px, py, {ax, ay - 8}, {ax, ay + 8}, 1.3);
            },
            white);
        Paint(
            c, Around(ax, ay, 12, 14),
            [&](double px, double py) {
                return SegmentDist(px, py, {ax - 5, ay - 4}, {ax + 5, ay - 4}, 1.1);
            },
            white);
        Paint(
            c, Around(ax, ay, 12, 14),
            [&](double px, double py) {
                const double ring = std::abs(CircleDist(px, py, ax, ay - 10.5, 2.3)) - 0.9;
                return ring;
            },
            white);
        Paint(
            c, Around(ax, ay, 12, 14),
            [&](double px, double py) {
                const double arc = std::abs(CircleDist(px, py, ax, ay + 1, 8)) - 1.1;
                return std::max(arc, ay + 3 - py);
            },
            white);
    };
    anchor(kW - 17, 17);
    anchor(17, kH - 19);
    anchor(kW - 17, kH - 19);

    // Seaweed swaying up from the sea floor below the window.
    auto seaweed = [&](double x0, double height, double phase) {
        std::vector<Pt> spine;
        for (double y = kH; y >= kH - height; y -= 2) {
            const double t = (kH - y) / height;
            spine.push_back({x0 + 5 * std::sin(y * 0.13 + phase) * t, y});
        }
        // Outline first, then the fill over it, so the segments join smoothly.
        for (const auto& [inset, colour] : {std::pair{0.0, C(26, 112, 62)}, {1.0, C(64, 170, 92)}}) {
            for (std::size_t i = 1; i < spine.size(); ++i) {
                const double t = (kH - spine[i].y) / height;
                const double w = 3.2 * (1 - 0.55 * t) - inset;
                Paint(
                    c, Around(spine[i].x, spine[i].y, 6, 6),
                    [&](double px, double py) { return SegmentDist(px, py, spine[i - 1], spine[i], w); }, colour);
            }
        }
        const Pt prev = spine.back();
        // The tip shines: a few pixels one step off the key colour.
        const int tx = static_cast<int>(std::floor(prev.x)), ty = static_cast<int>(std::floor(prev.y));
        c.Set(tx, ty, C(0, 254, 0));
        c.Set(tx, ty + 1, C(1, 255, 0));
        c.Set(tx, ty + 2, C(0, 255, 1));
    };
    seaweed(66, 36, 0.0);
    seaweed(80, 30, 1.7);
    seaweed(93, 22, 3.1);
    seaweed(kW - 66, 40, 2.2);
    seaweed(kW - 80, 28, 0.6);
    seaweed(kW - 93, 20, 4.0);

    return Finish("02-ocean.bmp", std::move(c), key, [&](double px, double py) { return window(px, py) <= 0; });
}

// A night sky with stars and a moon, around an oval window with a gold rim.
Frame DrawStarsFrame()
{
    constexpr int kW = 300, kH = 360;
    const Rgb key = C(0, 255, 255);
    Canvas c(kW, kH, C(0, 0, 0));

    // Night gradient with a faint band of the Milky Way across it.
    Shade(c, Whole(c), [&](int, int, double px, double py) -> std::optional<Rgb> {
        const Rgb sky = Mix(C(8, 12, 46), C(30, 24, 92), py / kH);
        const double band = (px * 0.8 + py - 260) / 60;
        const double glow = std::exp(-band * band) * (0.5 + 0.5 * std::sin(px * 0.05 + py * 0.031));
        return Mix(sky, C(70, 64, 140), glow * 0.5);
    });

    // Scattered small stars.
    Lcg rng(19700101);
    for (int i = 0; i < 260; ++i) {
        const int x = static_cast<int>(rng.Range(0, kW)), y = static_cast<int>(rng.Range(0, kH));
        const double bright = rng.Next();
        if (x < 20 && y < 32) continue;  // keep the countdown corner calm
        const Rgb star = Mix(C(110, 120, 190), C(250, 250, 236), bright);
        c.Set(x, y, star);
        if (bright > 0.82) {
            const Rgb arm = Mix(c.Get(x, y), C(150, 160, 220), 0.5);
            c.Set(x - 1, y, arm);
            c.Set(x + 1, y, arm);
            c.Set(x, y - 1, arm);
            c.Set(x, y + 1, arm);
        }
    }

    // A shooting star across the top right.
    Paint(
        c, Box{150, 0, kW, 60},
        [&](double px, double py) {
            return SegmentDist(px, py, {190, 14}, {246, 40}, 1.1);
        },
        C(200, 210, 255));
    Shade(c, Box{150, 0, kW, 60}, [&](int x, int y, double px, double py) -> std::optional<Rgb> {
        if (SegmentDist(px, py, {160, 0}, {246, 40}, 1.6) > 0) return std::nullopt;
        const double t = std::clamp((px - 160) / 86, 0.0, 1.0);
        return Mix(c.Get(x, y), C(230, 236, 255), t * 0.8);
    });

    // The moon: a crescent made of two circles.
    Shade(c, Around(256, 300, 26, 26), [&](int, int, double px, double py) -> std::optional<Rgb> {
        const double outer = CircleDist(px, py, 258, 306, 22);
        const double inner = CircleDist(px, py, 268, 298, 19);
        if (outer > 0 || inner < 0) return std::nullopt;
        if (outer > -1.2 || inner < 1.2) return C(226, 206, 140);
        return Mix(C(255, 246, 206), C(244, 226, 160), (px - 236) / 30);
    });

    // Golden five-pointed stars.
    struct BigStar {
        double x, y, r, turn;
    };
    const BigStar big[] = {{262, 54, 13, 0.15},  {30, 92, 11, -0.2}, {272, 150, 9, 0.4}, {24, 200, 13, 0.05},
                           {276, 238, 10, -0.3}, {32, 300, 10, 0.3}, {150, 22, 10, 0.0}, {200, 338, 9, 0.25},
                           {88, 342, 11, -0.1},  {70, 16, 7, 0.5}};
    for (const BigStar& s : big) {
        const std::vector<Pt> poly = StarPolygon(s.x, s.y, 5, s.r, s.r * 0.45, s.turn);
        Paint(
            c, Around(s.x, s.y, s.r, s.r), [&](double px, double py) { return PolygonDist(poly, px, py); },
            C(255, 222, 96), C(214, 156, 40), 1.2);
        const std::vector<Pt> glint = StarPolygon(s.x, s.y, 5, s.r * 0.45, s.r * 0.2, s.turn);
        Paint(
            c, Around(s.x, s.y, s.r, s.r), [&](double px, double py) { return PolygonDist(glint, px, py); },
            C(255, 244, 190));
    }

    // Pale cyan twinkles whose centres sit one step off the key colour.
    const Pt twinkles[] = {{114, 12}, {266, 104}, {12, 252}, {288, 292}, {150, 350}};
    const Rgb near_key[] = {C(0, 254, 255), C(0, 255, 254), C(1, 255, 255)};
    int n = 0;
    for (const Pt t : twinkles) {
        const std::vector<Pt> poly = StarPolygon(t.x, t.y, 4, 5.5, 1.3, 0);
        Paint(
            c, Around(t.x, t.y, 6, 6), [&](double px, double py) { return PolygonDist(poly, px, py); },
            C(176, 236, 250));
        c.Set(static_cast<int>(t.x), static_cast<int>(t.y), near_key[n++ % 3]);
    }

    // The oval window with a gold rim studded with little beads.
    const double ox = 150, oy = 190, oa = 108, ob = 148;
    auto oval = [&](double px, double py) { return EllipseDist(px, py, ox, oy, oa, ob); };
    Shade(c, Whole(c), [&](int, int, double px, double py) -> std::optional<Rgb> {
        const double d = oval(px, py);
        if (d > 7) return std::nullopt;
        const double a = std::atan2((py - oy) / ob, (px - ox) / oa);
        const double bead_a = std::round(a / (kPi / 36)) * (kPi / 36);
        const double bx = ox + (oa + 4.5) * std::cos(bead_a), by = oy + (ob + 4.5) * std::sin(bead_a);
        if (CircleDist(px, py, bx, by, 2.4) <= 0) {
            return CircleDist(px, py, bx - 0.6, by - 0.6, 1.0) <= 0 ? C(255, 246, 200) : C(240, 196, 86);
        }
        if (d > 6) return std::nullopt;
        if (d > 5 || d < 1.2) return C(150, 108, 40);
        return Mix(C(248, 214, 120), C(200, 150, 56), (d - 1.2) / 3.8);
    });

    return Finish("03-stars.bmp", std::move(c), key, [&](double px, double py) { return oval(px, py) <= 0; });
}

// A strip of film with sprocket holes and edge print, around one film window.
Frame DrawFilmFrame()
{
    constexpr int kW = 360, kH = 270;
    const Rgb key = C(255, 255, 0);
    const Rgb film = C(26, 24, 30), print = C(255, 160, 40);
    Canvas c(kW, kH, film);

    // A faint sheen on the film base.
    Shade(c, Whole(c), [&](int, int, double px, double py) -> std::optional<Rgb> {
        const double sheen = 0.5 + 0.5 * std::sin((px - py * 0.6) * 0.012);
        return Mix(film, C(48, 44, 54), sheen * 0.6);
    });

    // Sprocket holes along both edges; the light behind shows through them.
    constexpr double kPitch = 24;
    for (const double top : {11.0, kH - 11.0 - 16}) {
        for (double x = 30; x + 12 <= kW - 6; x += kPitch) {
            Shade(c,
                  Box{static_cast<int>(x) - 1, static_cast<int>(top) - 1, static_cast<int>(x) + 14,
                      static_cast<int>(top) + 18},
                  [&](int, int, double px, double py) -> std::optional<Rgb> {
                      const double d = RoundBoxDist(px, py, x, top, x + 12, top + 16, 3);
                      if (d > 0) return std::nullopt;
                      if (d > -1.5 && py < top + 4) return C(196, 190, 178);
                      return Mix(C(246, 242, 228), C(222, 216, 200), (py - top) / 16);
                  });
        }
    }

    // Edge print: maker, film speed, frame numbers and arrows.
    int x = DrawText3x5(c, 8, 33, "ZELVANI 400", print);
    (void)x;
    DrawText3x5(c, 300, 33, "12", print);
    DrawText3x5(c, 160, 232, "12A", print);
    DrawText3x5(c, 300, 232, "13", print);
    DrawText3x5(c, 8, 232, "12", print);
    // Arrows beside the frame numbers, one step off the key colour.
    auto arrow = [&](int ax, int ay) {
        const Rgb shades[] = {C(255, 254, 0), C(254, 255, 0), C(255, 255, 1)};
        for (int row = 0; row < 5; ++row) {
            const int len = 3 - std::abs(row - 2);
            for (int col = 0; col < len; ++col) c.Set(ax + col, ay + row, shades[(row + col) % 3]);
        }
    };
    arrow(312, 33);
    arrow(176, 232);
    arrow(20, 232);

    // The film window with rounded corners and a thin light edge.
    auto window = [&](double px, double py) { return RoundBoxDist(px, py, 22, 48, kW - 22, kH - 48, 9); };
    Paint(
        c, Box{16, 42, kW - 16, kH - 42}, [&](double px, double py) { return window(px, py) - 2.0; }, C(12, 10, 14),
        C(86, 80, 90), 1.0);

    return Finish("04-film.bmp", std::move(c), key, [&](double px, double py) { return window(px, py) <= 0; });
}

// ---------------------------------------------------------------------------
// The pictures the windows embed.

// The capture command's picture: a tiny photograph with rounded white edges.
Canvas DrawCamera()
{
    constexpr int kW = 14, kH = 12;
    const Rgb grey = C(192, 192, 192), white = C(255, 255, 255);
    Canvas c(kW, kH, white);
    for (int y = 1; y < kH - 1; ++y) {
        for (int x = 1; x < kW - 1; ++x) {
            const double hill = 6.6 - 1.6 * std::exp(-(x - 4.0) * (x - 4.0) / 6.0);
            if (y + 0.5 < hill) {
                c.Set(x, y, Mix(C(64, 128, 224), C(150, 200, 250), (y - 1) / 5.0));
            } else {
                c.Set(x, y, y >= kH - 3 ? C(40, 132, 48) : C(72, 176, 64));
            }
        }
    }
    // A sun in the sky.
    c.Set(10, 2, C(255, 220, 64));
    c.Set(11, 2, C(255, 220, 64));
    c.Set(10, 3, C(255, 220, 64));
    c.Set(11, 3, C(255, 236, 128));
    // Curved corners: the outer corner pixels are cut away, the inner ones
    // belong to the white border.
    for (const auto& [x, y] : {std::pair{0, 0}, {kW - 1, 0}, {0, kH - 1}, {kW - 1, kH - 1}}) {
        c.Set(x, y, grey);
    }
    for (const auto& [x, y] : {std::pair{1, 1}, {kW - 2, 1}, {1, kH - 2}, {kW - 2, kH - 2}}) {
        c.Set(x, y, white);
    }
    return c;
}

// Letters of the logo, a bold pixel face: stems two pixels wide. Each glyph
// lists rows from the ascender line down to the descender.
struct LogoGlyph {
    int top;  // first row, from the ascender line
    std::vector<const char*> rows;
};

const LogoGlyph& LogoLetter(char ch)
{
    static const LogoGlyph kP{
        0, {"#####.", "##..##", "##..##", "##..##", "#####.", "##....", "##....", "##....", "##....", "##...."}};
    static const LogoGlyph kE{3, {".###.", "##.##", "##.##", "#####", "##...", "##..#", ".###."}};
    static const LogoGlyph kL{0, {"##", "##", "##", "##", "##", "##", "##", "##", "##", "##"}};
    static const LogoGlyph kQ{
        3, {".####", "##.##", "##.##", "##.##", "##.##", "##.##", ".####", "...##", "...##", "...##"}};
    static const LogoGlyph kU{3, {"##.##", "##.##", "##.##", "##.##", "##.##", "##.##", ".####"}};
    static const LogoGlyph kO{3, {".###.", "##.##", "##.##", "##.##", "##.##", "##.##", ".###."}};
    static const LogoGlyph kR{3, {"##.##", "####.", "##...", "##...", "##...", "##...", "##..."}};
    switch (ch) {
    case 'P':
        return kP;
    case 'e':
        return kE;
    case 'l':
        return kL;
    case 'q':
        return kQ;
    case 'u':
        return kU;
    case 'o':
        return kO;
    default:
        return kR;
    }
}

// The about window's logo: a little turtle walking towards the name, on a
// ground bar. Drawn in full colour, then put into a colour table.
Canvas DrawLogo(Rgb background)
{
    constexpr int kW = 67, kH = 20;
    Canvas c(kW, kH, background);

    // Turtle: legs, tail and head first, then the shell over them.
    const Rgb skin = C(150, 200, 108), skin_edge = C(70, 124, 60);
    const Rgb shell = C(62, 148, 84), plate = C(104, 188, 104), rim = C(28, 88, 52);
    for (const double lx : {5.0, 15.0}) {
        Paint(
            c, Around(lx, 14.5, 3, 3), [&](double px, double py) { return EllipseDist(px, py, lx, 14.5, 2.0, 2.4); },
            skin, skin_edge, 0.9);
    }
    Paint(
        c, Around(1.5, 12, 3, 3),
        [&](double px, double py) {
            return SegmentDist(px, py, {1.2, 12.8}, {3.5, 11.5}, 0.8);
        },
        skin_edge);
    Paint(
        c, Around(19.5, 9.5, 4, 4), [&](double px, double py) { return CircleDist(px, py, 19.0, 9.6, 2.6); }, skin,
        skin_edge, 0.9);
    c.Set(19, 9, C(20, 30, 24));  // the eye
    Shade(c, Box{0, 0, 20, 16}, [&](int, int, double px, double py) -> std::optional<Rgb> {
        if (py > 13.2) return std::nullopt;
        const double d = EllipseDist(px, py, 10, 13.2, 8.6, 8.2);
        if (d > 0) return std::nullopt;
        if (d > -1.0 || py > 12.2) return rim;
        // Plates: a hexagon-ish pattern of lighter patches on the dome.
        const double cx = 10, cy = 9.0;
        if (std::abs(px - cx) + std::abs(py - cy) * 1.2 < 2.6) return plate;
        for (const double sx : {-4.2, 4.2}) {
            if (std::abs(px - cx - sx) + std::abs(py - cy - 0.8) * 1.2 < 2.0) return plate;
        }
        if (std::abs(px - cx) + std::abs(py - 4.6) * 1.4 < 2.0) return plate;
        return shell;
    });

    // The name, dark green with a lighter top.
    int x = 24;
    constexpr int kAscender = 3;
    for (char ch : std::string("Pellquor")) {
        const LogoGlyph& g = LogoLetter(ch);
        for (std::size_t row = 0; row < g.rows.size(); ++row) {
            const int y = kAscender + g.top + static_cast<int>(row);
            const Rgb ink = Mix(C(46, 140, 80), C(18, 78, 48), (y - kAscender) / 12.0);
            for (int col = 0; g.rows[row][col] != '\0'; ++col) {
                if (g.rows[row][col] == '#') c.Set(x + col, y, ink);
            }
        }
        x += static_cast<int>(std::string(g.rows[0]).size()) + 1;
    }

    // Ground bar under it all, warm and fading at the ends.
    for (int bx = 2; bx < kW - 1; ++bx) {
        const double fade = std::min({1.0, (bx - 2) / 10.0, (kW - 2 - bx) / 10.0});
        const Rgb bar = Mix(background, C(232, 150, 60), fade);
        if (c.Get(bx, 17) == background) c.Set(bx, 17, bar);
    }
    return c;
}

// A cute instant camera printing a photo, with flowers and sparkles.
Canvas DrawDecor(Rgb background)
{
    constexpr int kW = 73, kH = 96;
    Canvas c(kW, kH, background);
    const Rgb ink = C(150, 72, 100), paper = C(250, 250, 244);

    // Sparkles.
    auto sparkle = [&](double sx, double sy, double r, Rgb col) {
        if (r < 4) {  // too small for a star outline: a plus with a bright centre
            const int x = static_cast<int>(sx), y = static_cast<int>(sy);
            for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) c.Set(x + dx, y + dy, col);
            c.Set(x, y, Mix(col, C(255, 255, 240), 0.6));
            return;
        }
        const std::vector<Pt> poly = StarPolygon(sx, sy, 4, r, r * 0.28, 0);
        Paint(
            c, Around(sx, sy, r, r), [&](double px, double py) { return PolygonDist(poly, px, py); }, col);
    };
    sparkle(7, 8, 6, C(255, 200, 60));
    sparkle(18, 4, 3, C(255, 150, 190));
    sparkle(66, 7, 5, C(140, 190, 250));
    sparkle(67, 64, 3.5, C(255, 200, 60));
    sparkle(5, 58, 3, C(140, 190, 250));

    // The photo coming out of the slot: sky, a hill and a sun.
    Paint(
        c, Box{17, 56, 57, 93}, [&](double px, double py) { return RoundBoxDist(px, py, 18, 56, 55, 92, 1.5); }, paper,
        C(176, 176, 170), 1.0);
    Shade(c, Box{21, 63, 52, 85}, [&](int, int, double px, double py) -> std::optional<Rgb> {
        if (CircleDist(px, py, 45, 69, 3.5) <= 0) return C(255, 214, 80);
        if (CircleDist(px, py, 30, 100, 22) <= 0 || CircleDist(px, py, 52, 104, 24) <= 0) {
            return Mix(C(120, 200, 100), C(70, 150, 70), (py - 72) / 12);
        }
        return Mix(C(120, 186, 244), C(200, 228, 252), (py - 63) / 20);
    });
    // A red heart drawn on the photo's margin.
    const char* heart[] = {".##.##.", "#######", "#######", ".#####.", "..###..", "...#..."};
    for (int row = 0; row < 6; ++row) {
        for (int col = 0; heart[row][col] != '\0'; ++col) {
            if (heart[row][col] == '#') c.Set(23 + col, 85 + row, C(236, 74, 100));
        }
    }
    c.Set(24, 86, C(255, 170, 184));

    // Camera: viewfinder bump and button, then the body.
    Paint(
        c, Box{40, 10, 64, 28}, [&](double px, double py) { return RoundBoxDist(px, py, 43, 13, 61, 26, 3); },
        C(255, 178, 198), ink, 1.2);
    Paint(
        c, Box{44, 14, 60, 22}, [&](double px, double py) { return RoundBoxDist(px, py, 48, 16, 57, 21, 1.5); },
        C(64, 66, 90));
    Paint(
        c, Box{10, 12, 26, 24}, [&](double px, double py) { return RoundBoxDist(px, py, 12, 15, 23, 23, 2); },
        C(236, 72, 86), C(150, 40, 56), 1.2);
    Paint(
        c, Box{4, 18, 70, 64}, [&](double px, double py) { return RoundBoxDist(px, py, 6, 20, 67, 61, 8); },
        C(255, 178, 198), ink, 1.4);
    // Lighter top half of the body for some volume.
    Paint(
        c, Box{4, 18, 70, 64},
        [&](double px, double py) { return std::max(RoundBoxDist(px, py, 7.4, 21.4, 65.6, 59.6, 6.6), py - 30); },
        C(255, 204, 218));
    // Rainbow stripe.
    const Rgb stripes[] = {C(240, 92, 92), C(250, 176, 70), C(250, 220, 84), C(110, 200, 120), C(92, 160, 232)};
    for (int i = 0; i < 5; ++i) {
        for (int y = 22; y < 59; ++y) c.Set(57 + i, y, stripes[i]);
    }
    for (int y = 22; y < 59; ++y) c.Set(62, y, Mix(stripes[4], ink, 0.3));
    // Flash window.
    Paint(
        c, Box{10, 24, 28, 36}, [&](double px, double py) { return RoundBoxDist(px, py, 12, 26, 25, 34, 2); },
        C(255, 246, 196), C(196, 160, 90), 1.1);
    for (int y = 28; y < 33; y += 2) {
        for (int fx = 14; fx < 24; ++fx) c.Set(fx, y, C(246, 226, 150));
    }
    // Lens: rings, dark glass and a bright glint.
    const double lx = 37, ly = 41;
    Paint(
        c, Around(lx, ly, 16, 16), [&](double px, double py) { return CircleDist(px, py, lx, ly, 15); }, C(92, 92, 106),
        C(60, 56, 72), 1.2);
    Paint(
        c, Around(lx, ly, 13, 13), [&](double px, double py) { return CircleDist(px, py, lx, ly, 12); },
        C(204, 204, 216), C(160, 160, 176), 1.0);
    Paint(
        c, Around(lx, ly, 10, 10), [&](double px, double py) { return CircleDist(px, py, lx, ly, 9); }, C(38, 48, 92),
        C(24, 28, 56), 1.0);
    Paint(
        c, Around(lx, ly, 7, 7), [&](double px, double py) { return CircleDist(px, py, lx, ly, 5.5); }, C(72, 96, 156));
    Paint(
        c, Around(lx, ly, 5, 5), [&](double px, double py) { return CircleDist(px, py, lx - 3.2, ly - 3.2, 2.2); },
        C(236, 244, 255));
    c.Set(static_cast<int>(lx) + 3, static_cast<int>(ly) + 3, C(150, 170, 220));
    // The slot the photo comes out of.
    Paint(
        c, Box{12, 55, 62, 61}, [&](double px, double py) { return RoundBoxDist(px, py, 15, 56, 58, 59, 1.5); },
        C(84, 40, 60));

    // Flowers on stems.
    auto flower = [&](double fx, double fy, double stem_to, double r, Rgb petal, Rgb edge) {
        Paint(
            c, Box{static_cast<int>(fx) - 4, static_cast<int>(fy), static_cast<int>(fx) + 5, kH},
            [&](double px, double py) {
                return SegmentDist(px, py, {fx, fy}, {fx + 0.5, stem_to}, 0.9);
            },
            C(84, 160, 80));
        Paint(
            c, Around(fx + 3, fy + 9, 4, 3),
            [&](double px, double py) { return EllipseDist(px, py, fx + 3, fy + 9, 3.2, 1.5, -0.5); }, C(104, 184, 96),
            C(60, 130, 64), 0.9);
        for (int i = 0; i < 5; ++i) {
            const double a = i * 2 * kPi / 5 - kPi / 2;
            const double px0 = fx + r * std::cos(a), py0 = fy + r * std::sin(a);
            Paint(
                c, Around(px0, py0, r, r), [&](double px, double py) { return CircleDist(px, py, px0, py0, r * 0.85); },
                petal, edge, 0.9);
        }
        Paint(
            c, Around(fx, fy, r, r), [&](double px, double py) { return CircleDist(px, py, fx, fy, r * 0.7); },
            C(255, 214, 80), C(220, 160, 50), 0.8);
    };
    flower(9, 74, kH, 3.6, C(255, 156, 192), C(210, 90, 130));
    flower(64, 80, kH, 3.3, C(190, 168, 248), C(120, 100, 200));
    flower(5, 88, kH, 2.2, C(255, 214, 120), C(220, 150, 60));

    return c;
}

// Puts a full-colour picture into a colour table of exactly `size` entries:
// the background first, then the picture's own colours, then a colour cube
// and a grey ramp to fill the table.
bool ToIndexed(const Canvas& c, Rgb background, std::size_t size, std::vector<Rgb>& palette,
               std::vector<std::uint8_t>& indices)
{
    palette = {background};
    auto add = [&](Rgb p) {
        if (palette.size() < size && std::find(palette.begin(), palette.end(), p) == palette.end()) {
            palette.push_back(p);
        }
    };
    for (int y = 0; y < c.Height(); ++y) {
        for (int x = 0; x < c.Width(); ++x) add(c.Get(x, y));
    }
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) add(C(r * 51, g * 51, b * 51));
        }
    }
    for (int i = 1; palette.size() < size && i < 256; ++i) add(C(i, i, i));
    if (palette.size() != size) return false;
    indices.clear();
    for (int y = 0; y < c.Height(); ++y) {
        for (int x = 0; x < c.Width(); ++x) {
            const auto it = std::find(palette.begin(), palette.end(), c.Get(x, y));
            if (it == palette.end()) return false;  // more colours than the table holds
            indices.push_back(static_cast<std::uint8_t>(it - palette.begin()));
        }
    }
    return true;
}

// A picture shown with its bottom-left colour left unpainted must keep that
// colour for the background alone; `coverage` is the same drawing on another
// background, so it tells which pixels the drawing covers.
bool CheckBackground(const char* name, const Canvas& c, Rgb background, const Canvas& coverage, Rgb coverage_background)
{
    if (c.Get(0, c.Height() - 1) != background) {
        std::fprintf(stderr, "%s: bottom-left pixel is not the background\n", name);
        return false;
    }
    for (int y = 0; y < c.Height(); ++y) {
        for (int x = 0; x < c.Width(); ++x) {
            if (coverage.Get(x, y) != coverage_background && c.Get(x, y) == background) {
                std::fprintf(stderr, "%s: the drawing uses the background colour at (%d, %d)\n", name, x, y);
                return false;
            }
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <mask folder> <pictures folder>\n", argv[0]);
        return 2;
    }
    const std::string mask_dir = argv[1], pictures_dir = argv[2];
    bool ok = true;

    const Frame frames[] = {DrawRoseFrame(), DrawOceanFrame(), DrawStarsFrame(), DrawFilmFrame()};
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (frames[i].key == frames[j].key) {
                std::fprintf(stderr, "%s: same key colour as %s\n", frames[i].name.c_str(), frames[j].name.c_str());
                ok = false;
            }
        }
    }
    for (const Frame& f : frames) {
        if (!CheckFrame(f)) {
            ok = false;
            continue;
        }
        ok = WriteFile(mask_dir + "/" + f.name, EncodeBmp24(f.picture)) && ok;
    }

    ok = WriteFile(pictures_dir + "/camera.bmp", EncodeBmp24(DrawCamera())) && ok;

    // The logo and the decoration are drawn twice, on two backgrounds: a pixel
    // that differs between the two belongs to the background, so the check can
    // tell the drawing's own colours from the background's.
    const Rgb white = C(255, 255, 255), probe = C(1, 2, 3);
    {
        const Canvas logo = DrawLogo(white);
        std::vector<Rgb> palette;
        std::vector<std::uint8_t> indices;
        if (!CheckBackground("logo.bmp", logo, white, DrawLogo(probe), probe) ||
            !ToIndexed(logo, white, 252, palette, indices)) {
            std::fprintf(stderr, "logo.bmp: cannot be stored with 252 colours\n");
            ok = false;
        } else {
            ok = WriteFile(pictures_dir + "/logo.bmp", EncodeBmp8(logo.Width(), logo.Height(), palette, indices)) && ok;
        }
    }
    {
        const Canvas decor = DrawDecor(white);
        if (!CheckBackground("decor.bmp", decor, white, DrawDecor(probe), probe)) {
            ok = false;
        } else {
            ok = WriteFile(pictures_dir + "/decor.bmp", EncodeBmp24(decor)) && ok;
        }
    }
    return ok ? 0 : 1;
}
