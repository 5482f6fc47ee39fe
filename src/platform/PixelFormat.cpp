// The pixel format: what the view's window asks of the window system (a window, double
// buffering, the depth bits), from the attribute list it is described by.
#include "platform/OpenGLView.h"

namespace platform {

std::shared_ptr<PixelFormat> PixelFormat::initWithAttributes(const uint32_t* attributes) {
    auto format = std::make_shared<PixelFormat>();
    for (const uint32_t* a = attributes; a && *a != 0; ++a) {
        switch (*a) {
            case OpenGLPFAWindow:
                format->window_ = true;
                break;
            case OpenGLPFADoubleBuffer:
                format->doubleBuffer_ = true;
                break;
            case OpenGLPFADepthSize:
                if (*++a == 0) return nullptr;
                format->depthSize_ = static_cast<int>(*a);
                break;
            default:
                return nullptr;
        }
    }
    return format;
}

}  // namespace platform
