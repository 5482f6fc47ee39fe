// Inside the OpenGL view: the state behind the view and its context, shared by the view
// (OpenGLView.cpp), its context (OpenGLContext.cpp) and the application's hold on it
// (OpenGLViewHosting.cpp). The application reaches the view through OpenGLViewHosting.h.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/GLWindow.h"
#include "platform/OpenGLView.h"

namespace platform {

struct OpenGLContext::Impl {
    GLWindow* surface = nullptr;
    bool gone = false;  // the window is closing: no more OpenGL through this context
    int swapInterval = 1;
    uint64_t swapCount = 0;
    // Called with the finished frame in the back buffer, just before it is presented.
    std::function<void()> beforePresent;
};

struct OpenGLView::Impl {
    Rect frame;
    std::shared_ptr<PixelFormat> format;
    GLWindow* surface = nullptr;
    OpenGLContext::Impl contextImpl;
    std::unique_ptr<OpenGLContext> context;
    bool prepared = false;
    bool needsDisplay = false;
    bool liveResize = false;
    std::optional<Size> boundsOverride;
    void markGone();
};

// Every view's context, for currentContext.
std::vector<OpenGLContext*>& allContexts();

}  // namespace platform
