// Text, colour and 2D drawing on Qt's painter. Images are QImages at 72 dots per inch times their
// scale, so a font of 12 points is 12 pixels tall at scale 1 and 24 at scale 2, painted through
// a y-up transform in points; bezier paths keep their own element list (tests read it back) and
// are handed to the painter only to fill or stroke.
#include "platform/Drawing.h"

#include <pthread.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace platform {

namespace {
// 72 dots per inch: one point is one pixel.
constexpr int kDotsPerMeter = 2835;
// An image is at most this many pixels on a side.
constexpr double kMaxImageSide = 16384.0;

// An image to measure text on at 72 dots per inch; the main thread's fonts share one, a thread
// resolving a font makes its own.
QImage measuringImage() {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    return image;
}

QImage& measuringDevice() {
    static QImage device = measuringImage();
    return device;
}
}  // namespace

// ---- Fonts ----

struct Font::Impl {
    QFont font;
    // Measured at 72 dots per inch, as every image is.
    std::unique_ptr<QFontMetricsF> metrics;
    // The same font resolved on a thread of its own (see resolveFontsInBackground), joined
    // before the font's first use.
    mutable std::thread resolving;
    ~Impl() {
        if (resolving.joinable()) resolving.join();
    }
};

namespace {

bool gResolveInBackground = false;

// The font of that family at that size, or a face of the same kind (monospace or sans) in place
// of a family that is not installed.
QFont describedFont(const QString& name, double size, bool installed, bool mono) {
    QFont font(name);
    font.setPointSizeF(size > 0.0 && std::isfinite(size) ? size : 12.0);
    if (!installed) {
        if (mono) {
            font.setFamilies(
                {"DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "monospace"});
            font.setStyleHint(QFont::Monospace);
        } else {
            font.setStyleHint(QFont::SansSerif);
        }
    }
    return font;
}

}  // namespace

void resolveFontsInBackground(bool on) {
    gResolveInBackground = on;
}

Font::~Font() = default;

const Font::Impl* Font::impl() const {
    if (impl_->resolving.joinable()) impl_->resolving.join();
    return impl_.get();
}

std::shared_ptr<const Font> Font::fontWithName(const std::string& name, double size) {
    std::shared_ptr<Font> f(new Font);
    f->name_ = name;
    f->size_ = size;
    f->impl_ = std::make_unique<Impl>();
    static const char* const monospaced[] = {"Monaco", "Menlo", "Courier", "Courier New"};
    bool mono =
        std::find(std::begin(monospaced), std::end(monospaced), name) != std::end(monospaced);
    QString family = QString::fromStdString(name);
    // The database is asked whether the family is installed, not the face Qt would pick for the
    // name: finding that takes its fallbacks from fontconfig (10 to 15 ms with a desktop's
    // thousands of fonts), and the font asked for next takes them again.
    bool installed = QFontDatabase::hasFamily(family);
    QFont font = describedFont(family, size, installed, mono);
    f->impl_->font = font;
    f->impl_->metrics = std::make_unique<QFontMetricsF>(font, &measuringDevice());
    if (gResolveInBackground) {
        // Qt keeps a family's fallbacks process-wide and a thread's faces for that thread: a
        // font of its own, resolved there, leaves the fallbacks (most of the cost) ready for the
        // first use here.
        f->impl_->resolving = std::thread([family, size, installed, mono] {
            pthread_setname_np(pthread_self(), "font");
            QImage device = measuringImage();
            QFontMetricsF(describedFont(family, size, installed, mono), &device)
                .horizontalAdvance(QStringLiteral("Hg"));
        });
    }
    return f;
}

std::string Font::familyInUse() const {
    return QFontInfo(impl()->font).family().toStdString();
}

// ---- Images and their graphics context ----

struct GraphicsContext::Impl {
    bool antialias = true;
};

struct Image::Impl {
    QImage image;
    double scale = 1.0;  // pixels per point
    QPainter* painter = nullptr;
    QColor color = Qt::black;
    GraphicsContext::Impl contextImpl;
    GraphicsContext context{&contextImpl};
};

namespace {
std::vector<Image::Impl*>& focusStack() {
    static std::vector<Image::Impl*> stack;
    return stack;
}
Image::Impl* focused() {
    return focusStack().empty() ? nullptr : focusStack().back();
}

int pixelsFor(double points) {
    if (!(points > 0.0)) return 0;
    return static_cast<int>(std::ceil(std::min(points, kMaxImageSide)));
}

void applyAntialias(Image::Impl* d) {
    if (d && d->painter) {
        d->painter->setRenderHint(QPainter::Antialiasing, d->contextImpl.antialias);
        d->painter->setRenderHint(QPainter::TextAntialiasing, d->contextImpl.antialias);
    }
}
}  // namespace

Image::Image(Size size, double scale) : impl_(std::make_unique<Impl>()) {
    if (std::isfinite(scale) && scale > 0.0) impl_->scale = scale;
    int w = pixelsFor(size.width * impl_->scale), h = pixelsFor(size.height * impl_->scale);
    if (w > 0 && h > 0) {
        // Qt's raster painter is fastest on 32-bit premultiplied ARGB, and OpenGL reads it as is.
        impl_->image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        impl_->image.setDotsPerMeterX(kDotsPerMeter);
        impl_->image.setDotsPerMeterY(kDotsPerMeter);
        impl_->image.fill(Qt::transparent);
    }
}

Image::~Image() {
    auto& stack = focusStack();
    stack.erase(std::remove(stack.begin(), stack.end(), impl_.get()), stack.end());
    delete impl_->painter;
}

void Image::lockFocus() {
    if (!impl_->image.isNull() && !impl_->painter) {
        impl_->painter = new QPainter(&impl_->image);
        // y up, origin at the lower-left corner, in points.
        impl_->painter->translate(0, impl_->image.height());
        impl_->painter->scale(impl_->scale, -impl_->scale);
        applyAntialias(impl_.get());
    }
    focusStack().push_back(impl_.get());
}

void Image::unlockFocus() {
    auto& stack = focusStack();
    auto it = std::find(stack.rbegin(), stack.rend(), impl_.get());
    if (it != stack.rend()) stack.erase(std::next(it).base());
    if (impl_->painter) {
        impl_->painter->end();
        delete impl_->painter;
        impl_->painter = nullptr;
    }
}

GraphicsContext* GraphicsContext::currentContext() {
    Image::Impl* d = focused();
    return d ? &d->context : nullptr;
}

void GraphicsContext::setShouldAntialias(bool antialias) {
    impl_->antialias = antialias;
    applyAntialias(focused());
}

// ---- Colours ----

std::shared_ptr<const Color> Color::colorWithDeviceRed(double r, double g, double b, double a) {
    return std::shared_ptr<const Color>(new Color(r, g, b, a));
}

std::shared_ptr<const Color> Color::whiteColor() {
    return colorWithDeviceRed(1.0, 1.0, 1.0, 1.0);
}

namespace {
double unit(double v) {
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}
QColor toQColor(const Color& c) {
    return QColor::fromRgbF(float(unit(c.redComponent())), float(unit(c.greenComponent())),
                            float(unit(c.blueComponent())), float(unit(c.alphaComponent())));
}
}  // namespace

void Color::set() const {
    if (Image::Impl* d = focused()) d->color = toQColor(*this);
}

// ---- Attributes and attributed strings ----

std::shared_ptr<MutableDictionary> MutableDictionary::dictionary() {
    return std::make_shared<MutableDictionary>();
}
void MutableDictionary::setObject(FontRef font, AttributeKey) {
    font_ = std::move(font);
}
void MutableDictionary::setObject(ColorRef color, AttributeKey) {
    foreground_ = std::move(color);
}

std::shared_ptr<const AttributedString> AttributedString::initWithString(
    const std::string& string, const MutableDictionary* attrs) {
    std::shared_ptr<AttributedString> s(new AttributedString);
    s->string_ = string;
    if (attrs) {
        s->font_ = attrs->font();
        s->foreground_ = attrs->foregroundColor();
    }
    return s;
}

namespace {
const Font& fontOf(const AttributedString& s) {
    // Kept for the process's life: a font must not outlive the application's font caches.
    static const FontRef* const fallback = new FontRef(Font::fontWithName("Helvetica", 12.0));
    return s.font() ? *s.font() : **fallback;
}
QStringList linesOf(const std::string& s) {
    return QString::fromStdString(s).split('\n');
}
}  // namespace

struct AttributedString::Layout {
    QStringList lines;
    Size size;
    double lineSpacing = 0.0, ascent = 0.0;
};

AttributedString::AttributedString() = default;
AttributedString::~AttributedString() = default;

const AttributedString::Layout& AttributedString::layout() const {
    if (layout_) return *layout_;
    layout_ = std::make_unique<Layout>();
    if (string_.empty()) return *layout_;
    const QFontMetricsF& metrics = *fontOf(*this).impl()->metrics;
    layout_->lines = linesOf(string_);
    double width = 0.0;
    for (const QString& line : layout_->lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    layout_->size = Size{width, metrics.lineSpacing() * layout_->lines.size()};
    layout_->lineSpacing = metrics.lineSpacing();
    layout_->ascent = metrics.ascent();
    return *layout_;
}

Size AttributedString::size() const {
    return layout().size;
}

void AttributedString::drawAtPoint(Point point) const {
    Image::Impl* d = focused();
    if (!d || !d->painter || string_.empty()) return;
    const Layout& l = layout();
    double top = point.y + l.size.height;  // y up
    QPainter* p = d->painter;
    p->save();
    // Glyphs upright: draw in the image's own top-down coordinates, in points.
    p->setTransform(QTransform::fromScale(d->scale, d->scale));
    p->setFont(fontOf(*this).impl()->font);
    p->setPen(foreground_ ? toQColor(*foreground_) : d->color);
    double imageHeight = d->image.height() / d->scale;
    // Each line shaped as it is drawn, from its baseline: a label draws its text once, and a
    // shaping kept for later draws (a static text) costs more to make than it saves.
    for (int i = 0; i < l.lines.size(); ++i) {
        double lineTopUp = top - double(i) * l.lineSpacing;
        p->drawText(QPointF(point.x, imageHeight - lineTopUp + l.ascent), l.lines[i]);
    }
    p->restore();
}

// ---- Bezier paths ----

std::shared_ptr<BezierPath> BezierPath::bezierPath() {
    return std::make_shared<BezierPath>();
}

void BezierPath::moveToPoint(Point p) {
    elements_.push_back({ElementType::MoveTo, {p, {}, {}}});
    current_ = subpathStart_ = p;
    hasCurrent_ = true;
}

void BezierPath::lineToPoint(Point p) {
    if (!hasCurrent_) {
        moveToPoint(p);
        return;
    }
    elements_.push_back({ElementType::LineTo, {p, {}, {}}});
    current_ = p;
}

void BezierPath::curveToPoint(Point end, Point c1, Point c2) {
    if (!hasCurrent_) moveToPoint(c1);
    elements_.push_back({ElementType::CurveTo, {c1, c2, end}});
    current_ = end;
}

void BezierPath::closePath() {
    if (!hasCurrent_) return;
    elements_.push_back({ElementType::ClosePath, {subpathStart_, {}, {}}});
    current_ = subpathStart_;
}

void BezierPath::appendBezierPathWithRect(Rect r) {
    double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    moveToPoint({x0, y0});
    lineToPoint({x1, y0});
    lineToPoint({x1, y1});
    lineToPoint({x0, y1});
    closePath();
}

void BezierPath::appendBezierPathWithArcFromPoint(Point p1, Point p2, double radius) {
    if (!hasCurrent_) {
        moveToPoint(p1);
        return;
    }
    Point p0 = current_;
    double ax = p0.x - p1.x, ay = p0.y - p1.y;  // towards the current point
    double bx = p2.x - p1.x, by = p2.y - p1.y;  // towards point2
    double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    double cross = ax * by - ay * bx;
    if (!(radius > 0.0) || !std::isfinite(radius) || la == 0.0 || lb == 0.0 ||
        std::fabs(cross) <= 1e-12 * la * lb) {
        lineToPoint(p1);
        return;
    }
    ax /= la, ay /= la, bx /= lb, by /= lb;
    double cosTheta = std::clamp(ax * bx + ay * by, -1.0, 1.0);
    double theta = std::acos(cosTheta);  // the angle at point1 between the two lines
    double tangent = radius / std::tan(theta / 2.0);
    Point t1{p1.x + ax * tangent, p1.y + ay * tangent};
    Point t2{p1.x + bx * tangent, p1.y + by * tangent};
    double mx = ax + bx, my = ay + by, lm = std::hypot(mx, my);
    double toCentre = radius / std::sin(theta / 2.0);
    Point c{p1.x + mx / lm * toCentre, p1.y + my / lm * toCentre};
    lineToPoint(t1);

    double a0 = std::atan2(t1.y - c.y, t1.x - c.x);
    double sweep = M_PI - theta;      // the arc between the two tangent points
    if (cross > 0.0) sweep = -sweep;  // clockwise when turning right
    int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2.0) - 1e-9)));
    double step = sweep / segments;
    double k = 4.0 / 3.0 * std::tan(step / 4.0) * radius;
    for (int i = 0; i < segments; ++i) {
        double s = a0 + step * i, e = a0 + step * (i + 1);
        Point from{c.x + radius * std::cos(s), c.y + radius * std::sin(s)};
        Point to =
            i + 1 == segments ? t2 : Point{c.x + radius * std::cos(e), c.y + radius * std::sin(e)};
        Point c1{from.x - k * std::sin(s), from.y + k * std::cos(s)};
        Point c2{to.x + k * std::sin(e), to.y - k * std::cos(e)};
        curveToPoint(to, c1, c2);
    }
}

namespace {
QPainterPath toQPath(const std::vector<BezierPath::Element>& elements) {
    QPainterPath path;
    for (const auto& e : elements) {
        const Point* p = e.points;
        switch (e.type) {
            case BezierPath::ElementType::MoveTo:
                path.moveTo(p[0].x, p[0].y);
                break;
            case BezierPath::ElementType::LineTo:
                path.lineTo(p[0].x, p[0].y);
                break;
            case BezierPath::ElementType::CurveTo:
                path.cubicTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
                break;
            case BezierPath::ElementType::ClosePath:
                path.closeSubpath();
                break;
        }
    }
    return path;
}
}  // namespace

namespace {
// The painter's form of a path, or of the outline of its stroke of a width, kept for the few
// paths last drawn: a label regenerates with the same box and border whenever only its text
// changes, and building and outlining them is much of a label's cost.
struct KeptPath {
    std::vector<BezierPath::Element> elements;
    bool outline;
    double width;
    QPainterPath path;
};

bool sameElements(const std::vector<BezierPath::Element>& a,
                  const std::vector<BezierPath::Element>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].type != b[i].type) return false;
        for (int k = 0; k < 3; ++k)
            if (a[i].points[k].x != b[i].points[k].x || a[i].points[k].y != b[i].points[k].y)
                return false;
    }
    return true;
}

const QPainterPath& keptPath(const std::vector<BezierPath::Element>& elements, bool outline,
                             double width = 0.0) {
    static std::vector<KeptPath> cache;
    for (const KeptPath& c : cache)
        if (c.outline == outline && c.width == width && sameElements(c.elements, elements))
            return c.path;
    QPainterPath path = toQPath(elements);
    if (outline) {
        QPainterPathStroker stroker;
        stroker.setWidth(width);
        stroker.setJoinStyle(Qt::MiterJoin);
        stroker.setCapStyle(Qt::SquareCap);
        path = stroker.createStroke(path);
    }
    if (cache.size() >= 16) cache.erase(cache.begin());
    cache.push_back({elements, outline, width, std::move(path)});
    return cache.back().path;
}
}  // namespace

void BezierPath::fill() const {
    Image::Impl* d = focused();
    if (d && d->painter) d->painter->fillPath(keptPath(elements_, false), d->color);
}

void BezierPath::stroke() const {
    Image::Impl* d = focused();
    if (!d || !d->painter) return;
    // Filling the stroker's outline is what the painter's own stroke does, less the outlining.
    d->painter->fillPath(keptPath(elements_, true, lineWidth_), d->color);
}

// ---- Capture ----

std::unique_ptr<BitmapImageRep> BitmapImageRep::initWithFocusedViewRect(Rect rect) {
    Image::Impl* d = focused();
    if (!d) return nullptr;
    std::unique_ptr<BitmapImageRep> rep(new BitmapImageRep);
    // The raster painter draws straight into the image's memory: its rows are copied as they
    // stand, in the image's own layout, which OpenGL takes without reordering.
    int w = pixelsFor(rect.size.width * d->scale), h = pixelsFor(rect.size.height * d->scale);
    const QImage& image = d->image;
    int x0 = static_cast<int>(std::floor(rect.origin.x * d->scale));
    int top = image.height() - static_cast<int>(std::floor(rect.origin.y * d->scale)) - h;
    rep->width_ = w;
    rep->height_ = h;
    rep->bytesPerRow_ = w * 4;
    size_t rowBytes = static_cast<size_t>(w) * 4;
    if (!image.isNull() && x0 == 0 && top == 0 && w == image.width() && h == image.height() &&
        size_t(image.bytesPerLine()) == rowBytes) {
        rep->data_.assign(image.constBits(), image.constBits() + rowBytes * h);
        return rep;
    }
    rep->data_.assign(rowBytes * h, 0);
    if (image.isNull()) return rep;
    int firstCol = std::max(0, x0), lastCol = std::min(image.width(), x0 + w);
    for (int row = 0; row < h && lastCol > firstCol; ++row) {
        int srcRow = top + row;
        if (srcRow < 0 || srcRow >= image.height()) continue;
        std::memcpy(&rep->data_[row * rowBytes + size_t(firstCol - x0) * 4],
                    image.constScanLine(srcRow) + size_t(firstCol) * 4,
                    size_t(lastCol - firstCol) * 4);
    }
    return rep;
}

}  // namespace platform
