/*
 * Wraps a libswscale context in a move-only handle that creates it on construction and frees it on
 * destruction. The constructor settles the flags first, then asks libswscale for the context, and
 * either throws or adds one to a process-wide counter. Default-constructed and moved-from handles
 * are empty, which the boolean test shows.
 */
#pragma once
// The owning handle of one libswscale context.

#include <memory>
#include <utility>

#include <boost/exception/error_info.hpp>

#include "Core/Interfaces/Exception.h"
#include "Proc/FFWrapper/SafeTypes.h"

namespace Tramid::Proc {

class SafeSwsContext {
public:
    // Carries every argument of the failed construction, flags as passed.
    struct Exception : virtual Tramid::Exception {};
    using TagSrcWidth = boost::error_info<struct TagSwsSrcWidth, int>;
    using TagSrcHeight = boost::error_info<struct TagSwsSrcHeight, int>;
    using TagSrcFormat = boost::error_info<struct TagSwsSrcFormat, AVPixelFormat>;
    using TagSrcFilter = boost::error_info<struct TagSwsSrcFilter, SwsFilter*>;
    using TagDstWidth = boost::error_info<struct TagSwsDstWidth, int>;
    using TagDstHeight = boost::error_info<struct TagSwsDstHeight, int>;
    using TagDstFormat = boost::error_info<struct TagSwsDstFormat, AVPixelFormat>;
    using TagDstFilter = boost::error_info<struct TagSwsDstFilter, SwsFilter*>;
    using TagFlags = boost::error_info<struct TagSwsFlags, int>;
    using TagParam = boost::error_info<struct TagSwsParam, double const*>;

    // Makes an empty handle, so get() returns null and the counter stays as it is.
    SafeSwsContext() = default;
    // Equal source and destination sizes only convert: SWS_POINT whatever
    // `flags` asks for.
    SafeSwsContext(int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH,
                   AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter,
                   double const* param)
        : context_(sws_getContext(srcW, srcH, srcFormat, dstW, dstH, dstFormat,
                                  EffectiveFlags(srcW, srcH, dstW, dstH, flags), srcFilter,
                                  dstFilter, param)) {
        if (!context_) {
            // The filter and parameter tags hold the bare pointers, so a handler may follow them
            // only while the caller's objects still exist.
            BOOST_THROW_EXCEPTION(Exception()
                                  << TagDescription("Can't create transformation")
                                  << TagCallStack(GetCallStack()) << TagSrcWidth(srcW)
                                  << TagSrcHeight(srcH) << TagSrcFormat(srcFormat)
                                  << TagSrcFilter(srcFilter) << TagDstWidth(dstW)
                                  << TagDstHeight(dstH) << TagDstFormat(dstFormat)
                                  << TagDstFilter(dstFilter) << TagFlags(flags) << TagParam(param));
        }
        // Reached only once a context exists, so failed attempts are not counted, and neither are
        // moves.
        CountBuilt();
    }
    SafeSwsContext(SafeSwsContext&&) noexcept = default;
    // Assigning frees the context this handle held before.
    SafeSwsContext& operator=(SafeSwsContext&&) noexcept = default;

    // Both dimensions must match: 1920x1080 to 1920x1080 gives SWS_POINT, while 1920x1080 to
    // 1920x1088 keeps `flags`.
    static int EffectiveFlags(int srcW, int srcH, int dstW, int dstH, int flags) {
        return srcW == dstW && srcH == dstH ? SWS_POINT : flags;
    }

    // Contexts built so far in the process: lets tests see reuse.
    static unsigned long Built();

    // Ownership stays with the handle, so the pointer must not be freed by the caller.
    SwsContext* get() const { return context_.get(); }
    explicit operator bool() const { return context_ != nullptr; }

private:
    static void CountBuilt();
    SwsContextPtr context_;
};

}  // namespace Tramid::Proc
