#include "platform/GstLengthProbe.h"

#include "platform/GstInit.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <filesystem>

GstLengthProbe::GstLengthProbe() = default;

std::optional<int64_t> GstLengthProbe::probe(const std::string& path)
{
    // Only a file the headers do not settle needs GStreamer, and then on this worker thread.
    InitGstreamer();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;  // a FIFO or device would keep the discoverer to its timeout
    const std::string absolute = std::filesystem::absolute(path, error).string();
    gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
    if (!uri)
        return std::nullopt;
    std::optional<int64_t> length;
    GstDiscoverer* discoverer = gst_discoverer_new(GstClockTime(kTimeoutMs) * GST_MSECOND, nullptr);
    if (discoverer) {
        if (GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, nullptr)) {
            const GstClockTime duration = gst_discoverer_info_get_duration(info);
            if (gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK &&
                GST_CLOCK_TIME_IS_VALID(duration) && duration > 0)
                length = int64_t(duration / GST_MSECOND);
            gst_discoverer_info_unref(info);
        }
        g_object_unref(discoverer);
    }
    g_free(uri);
    return length;
}
